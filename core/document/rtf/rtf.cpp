/*
 * Entry points that turn RTF bytes into a document. A plain buffer goes through parse with no
 * folder, while a bundle's "TXT.rtf" is loaded whole first and parsed with its folder, which is
 * where attachments are looked up. Both paths meet in parse, which checks the header before a
 * Parser is built.
 */
#include "core/document/rtf/rtf.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/document/rtf/parser.h"

namespace kavrin_core::document::rtf {

namespace {

constexpr std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};

}  // namespace

Result<Document> parse(std::span<const std::uint8_t> bytes, const std::optional<std::filesystem::path>& folder) {
    if (bytes.size() >= 3 && std::equal(bytes.begin(), bytes.begin() + 3, kBom)) bytes = bytes.subspan(3);
    std::size_t start = 0;
    while (start < bytes.size() &&
           (bytes[start] == '\t' || bytes[start] == '\n' || bytes[start] == '\f' || bytes[start] == '\r' || bytes[start] == ' '))
        ++start;
    // The parser gets the trimmed span, so its input offsets count from the "{" and not from the
    // start of the file.
    bytes = bytes.subspan(start);
    static constexpr std::string_view kHeader = "{\\rtf";
    if (bytes.size() < kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), bytes.begin()))
        return fail(CoreError::conversion("not an RTF document"));
    Parser parser(bytes, folder);
    return parser.run();
}

Result<Document> read(std::span<const std::uint8_t> bytes) { return parse(bytes, std::nullopt); }

Result<Document> read_rtfd(const std::filesystem::path& folder) {
    std::filesystem::path file = folder / "TXT.rtf";
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return fail(CoreError::io(file, ec));
    Bytes bytes;
    // The size only reserves room; the loop below reads until the end, whatever the length then
    // is.
    bytes.reserve(static_cast<std::size_t>(size));
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return fail(CoreError::io_errno(file, errno));
    std::uint8_t chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // Read before fclose, after which the stream may no longer be asked.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) return fail(CoreError::io(file, std::make_error_code(std::errc::io_error)));
    return parse(bytes, folder);
}

}  // namespace kavrin_core::document::rtf
