// Huge DOCX files made small: the package the program writes for one paragraph,
// its document part replaced by a head, an item repeated and a tail, deflated as it
// is made (a few hundred KiB for tens of millions of characters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/io/io.h"
#include "tests/support/zip_raw.h"

namespace kavrin_test {

// The document part's root and body around what `streamed_docx` repeats.
inline constexpr std::string_view kDocxBodyHead =
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
inline constexpr std::string_view kDocxBodyTail = "</w:body></w:document>";

// The document part is `head`, `count` times `item`, then `tail`, its root and body included.
inline std::vector<std::uint8_t> streamed_docx(std::string_view head, std::string_view item, std::size_t count,
                                               std::string_view tail) {
    namespace doc = kavrin_core::document;
    const doc::Bytes fresh = *doc::write(doc::Document::from_paragraphs({doc::Paragraph::plain("a")}), doc::DocFormat::Docx);
    std::vector<zip_raw::Written> out;
    for (const zip_raw::Entry& e : zip_raw::entries(fresh)) {
        if (e.name == "word/document.xml") out.push_back(zip_raw::streamed(e.name, head, item, count, tail));
        else out.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    }
    return zip_raw::build(out);
}

// The same with the usual root and body around `head` and `tail`.
inline std::vector<std::uint8_t> streamed_docx_body(std::string_view head, std::string_view item, std::size_t count,
                                                    std::string_view tail) {
    return streamed_docx(std::string(kDocxBodyHead) + std::string(head), item, count,
                         std::string(tail) + std::string(kDocxBodyTail));
}

}  // namespace kavrin_test
