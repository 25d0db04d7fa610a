// Paragraphs of many runs in two formats in turn, bold "b" then plain "a", in
// each format that marks a run's format: what shows whether equal formats read
// apart share one record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/core/document/odt/fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/streamed_docx.h"

namespace run_pairs {

inline std::string repeated(std::string_view head, std::string_view item, std::size_t n, std::string_view tail) {
    std::string out(head);
    out.reserve(head.size() + item.size() * n + tail.size());
    for (std::size_t i = 0; i < n; ++i) out += item;
    out += tail;
    return out;
}

inline std::vector<std::uint8_t> docx(std::size_t pairs) {
    return kavrin_test::streamed_docx_body("<w:p>", "<w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r><w:r><w:t>a</w:t></w:r>",
                                           pairs, "</w:p>");
}

inline std::vector<std::uint8_t> odt(std::size_t pairs) {
    odt_fixture::Spec spec;
    spec.automatic = R"(<style:style style:name="B" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>)";
    spec.body = repeated("<text:p>", R"(<text:span text:style-name="B">b</text:span>a)", pairs, "</text:p>");
    return odt_fixture::package_of(spec);
}

inline std::vector<std::uint8_t> rtf(std::size_t pairs) {
    return kavrin_test::bytes_of(repeated(R"({\rtf1\ansi )", R"({\b b}a)", pairs, "\\par}"));
}

inline std::vector<std::uint8_t> html(std::size_t pairs) {
    return kavrin_test::bytes_of(repeated("<html><body><p>", "<b>b</b>a", pairs, "</p></body></html>"));
}

inline std::vector<std::uint8_t> markdown(std::size_t pairs) {
    return kavrin_test::bytes_of(repeated("", "**b**a ", pairs, "\n"));
}

}  // namespace run_pairs
