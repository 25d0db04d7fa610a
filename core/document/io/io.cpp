#include "core/document/io/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/document/limits.h"
#include "core/document/docx/docx.h"
#include "core/document/docx/writer.h"
#include "core/document/odt/odt.h"
#include "core/document/html/html.h"
#include "core/document/markdown/markdown.h"
#include "core/document/rtf/rtf.h"
#include "core/document/text/decode.h"
#include "core/document/text/encode.h"
#include "core/document/text/plain_text.h"

namespace kavrin_core::document {

namespace fs = std::filesystem;

namespace {

std::string_view format_name(DocFormat format) {
    switch (format) {
        case DocFormat::Docx: return "DOCX";
        case DocFormat::Odt: return "ODT";
        case DocFormat::Rtf: return "RTF";
        case DocFormat::Rtfd: return "RTFD";
        case DocFormat::Html: return "HTML";
        case DocFormat::Markdown: return "Markdown";
        case DocFormat::Text: return "plain text";
    }
    return "";
}

// The whole file; errors name the path.
Result<Bytes> read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(CoreError::io_errno(path, errno));
    Bytes bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t chunk[1 << 16];
    while (true) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            return fail(CoreError::io_errno(path, e));
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace

Result<Document> read(std::span<const std::uint8_t> bytes, DocFormat format) {
    Document document;
    switch (format) {
        case DocFormat::Docx:
            document = KV_TRY(docx::read(bytes));
            break;
        case DocFormat::Odt:
            document = KV_TRY(odt::read(bytes));
            break;
        case DocFormat::Rtf:
            // Counted before anything is built: a tree of millions of paragraphs costs gigabytes.
            KV_CHECK(check_rtf_size(bytes));
            document = KV_TRY(rtf::read(bytes));
            break;
        case DocFormat::Rtfd:
            return fail(CoreError::conversion("rtfd is a directory bundle; use read_path"));
        case DocFormat::Html: {
            // The page's own charset declaration is not consulted.
            text::Decoded decoded = text::decode(bytes);
            KV_CHECK(check_html_size(decoded.text));
            document = KV_TRY(html::read(decoded.text));
            // Present even when empty: the page had a look of its own, kept on a save.
            document.html_head = html::kept_head(decoded.text).value_or(std::string());
            break;
        }
        case DocFormat::Markdown: {
            text::Decoded decoded = text::decode(bytes);
            document = KV_TRY(markdown::read(decoded.text));
            document.text = decoded.format();
            break;
        }
        case DocFormat::Text:
            document = text::read(bytes);
            break;
    }
    // Plain text has its own read-only limit; every rich model is held to what it will cost.
    if (format != DocFormat::Text) KV_CHECK(check_size(document));
    document.format = format;
    return document;
}

Result<Document> read_path(const fs::path& path, DocFormat format) {
    if (format == DocFormat::Rtfd) {
        Document document = KV_TRY(rtf::read_rtfd(path));
        document.format = format;
        return document;
    }
    Bytes bytes = KV_TRY(read_file(path));
    if (format == DocFormat::Text) {
        // Large plain files: the bytes go once decoded, before the document is built.
        Document document = text::read(std::move(bytes));
        document.format = format;
        return document;
    }
    return read(bytes, format);
}

Result<Bytes> write(const Document& document, DocFormat format, std::vector<std::string>* left_out) {
    switch (format) {
        case DocFormat::Docx:
            return docx::write(document, left_out);
        case DocFormat::Odt:
            return odt::write(document, left_out);
        case DocFormat::Rtf:
            return rtf::write(document);
        case DocFormat::Rtfd:
            return fail(CoreError::conversion("saving rtfd is not supported"));
        case DocFormat::Markdown: {
            std::string markdown = markdown::write(document);
            return text::encode_like(markdown, document);
        }
        case DocFormat::Html: {
            // The page declares utf-8, so it is always written so; line ends
            // and the byte-order mark follow the source.
            std::string page = html::write(document);
            text::TextFormat format_out;
            if (document.text) {
                format_out.newline = document.text->newline;
                format_out.bom = document.text->bom;
            }
            return text::encode(page, format_out);
        }
        case DocFormat::Text:
            return text::write(document);
    }
    return fail(CoreError::conversion(fmt::format("writing {} documents is not supported", format_name(format))));
}

std::optional<text::Unmappable> unmappable(const Document& document, DocFormat format) {
    if (!document.text) return std::nullopt;
    const text::Encoding encoding = document.text->encoding;
    // The Unicode encodings hold every character: nothing to write twice.
    if (encoding == text::Encoding::utf8() || encoding == text::Encoding::utf16le() ||
        encoding == text::Encoding::utf16be())
        return std::nullopt;
    if (format == DocFormat::Markdown) return text::encode_reporting(markdown::write(document), *document.text).unmappable;
    if (format == DocFormat::Text) return text::encode_reporting(text::written_text(document), *document.text).unmappable;
    return std::nullopt;
}

fs::path part_path(const fs::path& target, DocFormat format) {
    fs::path part = target;
    part.replace_extension(fmt::format("{}.part", extension(format)));
    return part;
}

Result<void> save(const Document& document, const fs::path& requested, DocFormat format,
                  std::vector<std::string>* left_out, const atomic_file::Guard* guard) {
    // A read-only file is refused and a link written through before anything is made.
    const fs::path target =
        guard && guard->replace_entry ? requested : KV_TRY(atomic_file::replaceable_target(requested));
    Bytes bytes = KV_TRY(write(document, format, left_out));
    // Made afresh, never through whatever someone left at its name.
    atomic_file::PartFile part =
        KV_TRY(atomic_file::PartFile::begin(requested, part_path(target, format).filename().string(), guard));
    KV_CHECK(part.write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    return part.commit();
}

}  // namespace kavrin_core::document
