/*
 * Decides what kind of document a path holds, trusting content over the file name wherever the
 * content is telling. The detect function settles folders first, then reads one head of the file
 * and tests it against signatures in a fixed order, where the first match wins. ZIP archives go to
 * zip_kind, which opens the file again by path, and non-binary heads go to text_kind. The kind
 * suggested by the extension is worked out early and passed along as a tie-breaker, and fallback
 * uses it when the content says nothing. Open, read and archive errors are never reported; they
 * only leave less evidence.
 */
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/document/kind/kind.h"
#include "core/document/package/zip_handles.h"
#include "core/document/text/decode.h"
#include "core/document/text/detect.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::kind {

namespace fs = std::filesystem;

namespace {

using K = DocumentKind;
using Head = std::vector<std::uint8_t>;

// Every test on the head, text sniffing included, sees no more than this, so a marker further into
// the file goes unnoticed.
constexpr std::size_t head_size = 8192;

// The extension of a file name: after its last dot; none for a name without a
// dot or whose only dot is its first character.
std::optional<std::string> extension_of(const fs::path& path) {
    std::string name = path.filename().native();
    auto dot = name.rfind('.');
    // "Report.DOCX" gives "docx", ".profile" gives nothing, and "notes." gives an empty extension
    // rather than none.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (!utf8::valid(ext)) return std::nullopt;
    // Only ASCII letters are folded, which is the lower-case form extension_kind expects.
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return ext;
}

// At most the first 8192 bytes; an error keeps what was read before it.
Head read_head(const fs::path& path) {
    Head head;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return head;
    head.resize(head_size);
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until the head is full, the file
    // ends or an error occurs.
    while (got < head_size) {
        ssize_t n = ::read(fd, head.data() + got, head_size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Cut to the bytes really read, so the zero padding from the first resize is not taken for
    // file content.
    head.resize(got);
    return head;
}

// The length test comes first, so a short head is a plain mismatch. Signatures containing a zero
// byte must be passed as sv literals, since a plain C string would end at that zero.
bool at(const Head& h, std::size_t offset, std::string_view sig) {
    return h.size() >= offset + sig.size() && std::memcmp(h.data() + offset, sig.data(), sig.size()) == 0;
}

// The ZIP step: decided by the mimetype entry, iWork markers, the OOXML folders
// or, failing those, an office extension.
std::optional<DocumentKind> zip_kind(const fs::path& path, const std::optional<DocumentKind>& by_extension) {
    // Only an office extension is kept here; it names the result when the archive's own entries
    // don't settle it, and it outranks the Pages guess.
    std::optional<DocumentKind> office;
    if (by_extension && by_extension->is_office()) office = by_extension;

    int error = 0;
    package::ZipPtr archive(zip_open(path.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        // A damaged .docx or .odt still goes to its reader, which says what is wrong with it.
        const auto* document = by_extension ? std::get_if<K::Document>(&by_extension->kind) : nullptr;
        if (document && (document->format == DocFormat::Docx || document->format == DocFormat::Odt)) return by_extension;
        return office;
    }

    zip_int64_t found = zip_name_locate(archive.get(), "mimetype", ZIP_FL_ENC_RAW);
    if (found >= 0) {
        package::ZipFilePtr file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(found), 0));
        if (file) {
            char buffer[256];
            std::size_t got = 0;
            // Reads up to 256 bytes of the entry; a read error simply ends the text early.
            while (got < sizeof buffer) {
                zip_int64_t n = zip_fread(file.get(), buffer + got, sizeof buffer - got);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            std::string_view text(buffer, got);
            if (!utf8::valid(text)) text = {};
            // Trimmed because mimetype_kind matches from the start of the text. An unknown type is
            // no verdict, and the entry names are examined next.
            if (auto kind = mimetype_kind(unicode::trim_white_space(text))) return kind;
        }
    }

    std::vector<std::string> names;
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (name) names.emplace_back(name);
    }
    for (const std::string& name : names) {
        if (name == "Index/Document.iwa" || name == "Index.zip") {
            // These entries mark an iWork file without telling which application made it, so an
            // office extension decides and Pages is the default.
            return office ? office : std::optional<DocumentKind>(K::WordProcessor{WordProcessorFormat::Pages});
        }
    }
    static const std::pair<std::string_view, DocumentKind> folders[] = {
        {"word/", K::Document{DocFormat::Docx}},
        {"xl/", K::Spreadsheet{OfficeFamily::Ooxml}},
        {"ppt/", K::Presentation{OfficeFamily::Ooxml}},
    };
    // The folders form the outer loop, so precedence follows the table and not the order of
    // entries: an archive with both "xl/" and "word/" is a Docx.
    for (const auto& [prefix, kind] : folders) {
        for (const std::string& name : names) {
            if (name.starts_with(prefix)) return kind;
        }
    }
    return office;
}

// An HTML page: after an optional prologue of declarations, processing
// instructions and comments, a document type or an html start tag.
bool looks_like_html(std::string_view s) {
    // Expects lower-cased text without leading white space. Each pass removes one "<?...?>" or
    // "<!--...-->" and the space after it; one left unclosed within the head means no HTML.
    while (true) {
        if (s.size() < 2) return false;
        bool pi = s.starts_with("<?");
        if (!pi && s.size() < 4) return false;
        std::size_t close = std::string_view::npos;
        if (pi) {
            close = s.find("?>", 2);
            if (close == std::string_view::npos) return false;
            s = unicode::trim_leading_white_space(s.substr(close + 2));
        } else if (s.starts_with("<!--")) {
            close = s.find("-->", 4);
            if (close == std::string_view::npos) return false;
            s = unicode::trim_leading_white_space(s.substr(close + 3));
        } else {
            break;
        }
    }
    return s.starts_with("<!doctype html") || s.starts_with("<html");
}

// The text step: flat OpenDocument, AbiWord or HTML by content.
std::optional<DocumentKind> text_kind(const Head& head) {
    std::string decoded = text::decode(head).text;
    std::string_view view = decoded;
    while (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
    view = unicode::trim_leading_white_space(view);
    // Lower-cased once, so all the markup searches below ignore ASCII case, including the media
    // type taken from the attribute.
    std::string lower(view);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (lower.find("office:document") != std::string::npos) {
        constexpr std::string_view attribute = "office:mimetype=\"";
        auto start = lower.find(attribute);
        if (start != std::string::npos) {
            // Moves past the opening quote, so the value runs up to the next quote; without a
            // closing quote in the head, the later tests still get their turn.
            start += attribute.size();
            auto end = lower.find('"', start);
            if (end != std::string::npos) {
                if (auto kind = mimetype_kind(std::string_view(lower).substr(start, end - start))) return kind;
            }
        }
    }
    if (lower.find("<abiword") != std::string::npos) return K::WordProcessor{WordProcessorFormat::AbiWord};
    if (looks_like_html(lower)) return K::Document{DocFormat::Html};
    return std::nullopt;
}

// Whether the text holds the start of a numbered PDF object ("12 0 obj"): a .pdf
// that lost its header line is still read by the PDF tools, which repair it.
bool has_pdf_object(std::string_view window) {
    // Returns the index where the run of digits ending just before `end` starts, or npos when
    // there is no digit there.
    auto digits_before = [&](std::size_t end) {
        std::size_t start = end;
        while (start > 0 && window[start - 1] >= '0' && window[start - 1] <= '9') --start;
        return start < end ? start : std::string_view::npos;
    };
    auto space = [](char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\0' || c == '\f'; };
    for (std::size_t at = window.find("obj"); at != std::string_view::npos; at = window.find("obj", at + 1)) {
        // The shortest match, "1 0 obj", has "obj" at index 4. From there the generation digit is
        // found at 2, the space at 1 and the object number at 0. "endobj" drops out because a
        // letter precedes "obj".
        if (at < 4 || !space(window[at - 1])) continue;
        const std::size_t generation = digits_before(at - 1);
        if (generation == std::string_view::npos || generation < 2 || !space(window[generation - 1])) continue;
        if (digits_before(generation - 1) != std::string_view::npos) return true;
    }
    return false;
}

// Last resort, when no content test matched. Office extensions are believed even for binary data,
// while text, HTML and Markdown need a non-binary head. Other kinds, such as Pdf, Image or Docx,
// give nothing, as their signature should have matched earlier.
std::optional<DocumentKind> fallback(const std::optional<DocumentKind>& by_extension, bool binary) {
    if (!by_extension) return binary ? std::nullopt : std::optional<DocumentKind>(K::Text{});
    if (by_extension->is_office()) return by_extension;
    if (by_extension->is<K::Text>()) return binary ? std::nullopt : by_extension;
    if (const auto* doc = std::get_if<K::Document>(&by_extension->kind)) {
        bool textual = doc->format == DocFormat::Html || doc->format == DocFormat::Markdown;
        if (textual && !binary) return by_extension;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DocumentKind> DocumentKind::detect(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        // A folder counts only as an RTFD bundle, recognised by the TXT.rtf inside it.
        if (fs::is_regular_file(path / "TXT.rtf", ec)) return K::Document{DocFormat::Rtfd};
        return std::nullopt;
    }
    if (!fs::is_regular_file(path, ec)) return std::nullopt;

    std::optional<DocumentKind> by_extension;
    if (auto ext = extension_of(path)) by_extension = extension_kind(*ext);

    const Head head = read_head(path);
    const std::size_t n = head.size();
    using namespace std::string_view_literals;

    if (n >= 5) {
        // The PDF header may sit anywhere in the first 1024 bytes, so leading junk is tolerated.
        // The weaker object test applies only when the extension already says PDF.
        std::string_view window(reinterpret_cast<const char*>(head.data()), std::min<std::size_t>(n, 1024));
        if (window.find("%PDF-") != std::string_view::npos) return K::Pdf{};
        if (by_extension && by_extension->is<K::Pdf>() && has_pdf_object(window)) return K::Pdf{};
    }
    if (n >= 16 && at(head, 0, "AT&TFORM") && (at(head, 12, "DJVU") || at(head, 12, "DJVM") || at(head, 12, "DJVI"))) {
        return K::Djvu{};
    }
    if (n >= 12 && at(head, 0, "RIFF") && at(head, 8, "WEBP")) return K::Image{};
    // Two letters alone could begin ordinary text, so four zero bytes at offset 6 are required as
    // well.
    if (n >= 10 && at(head, 0, "BM") && at(head, 6, "\0\0\0\0"sv)) return K::Image{};
    if (n >= 8 && at(head, 0, "\x89PNG\r\n\x1A\n"sv)) return K::Image{};
    if (n >= 3 && at(head, 0, "\xFF\xD8\xFF"sv)) return K::Image{};
    if (n >= 4 && (at(head, 0, "II\x2A\0"sv) || at(head, 0, "MM\0\x2A"sv))) return K::Image{};
    // The answer of zip_kind is final: when it finds nothing, fallback is not tried.
    if (n >= 4 && at(head, 0, "PK\x03\x04"sv)) return zip_kind(path, by_extension);
    if (n >= 8 && at(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) {
        // This container is shared by several office formats, so the extension picks among them
        // and Doc is assumed without one.
        if (by_extension && by_extension->is_office()) return by_extension;
        return K::WordProcessor{WordProcessorFormat::Doc};
    }
    if (n >= 5 && at(head, 0, "{\\rtf")) return K::Document{DocFormat::Rtf};
    if (n >= 4 && at(head, 0, "\xFFWPC"sv)) return K::WordProcessor{WordProcessorFormat::WordPerfect};

    const bool binary = text::is_binary(head);
    // An empty head skips the text step and is left to the extension.
    if (n >= 1 && !binary) {
        if (auto kind = text_kind(head)) return kind;
    }
    return fallback(by_extension, binary);
}

}  // namespace kavrin_core::document::kind
