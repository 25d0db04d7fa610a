// DOCX bodies of sections in a row, each closed by a paragraph's own w:sectPr
// and the last by the body's, with what LibreOffice makes of them: its page
// count is read in the test by converting the same package to PDF.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <utility>
#include <variant>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tests/core/document/docx/fixture.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"

namespace section_breaks {

struct Section {
    std::string text;
    std::string type;  // w:type's value; none when empty
    int columns = 1;
};

struct Case {
    const char* name;
    std::vector<Section> sections;
};

inline std::string sect_pr(const Section& s) {
    return fmt::format(R"(<w:sectPr>{}<w:pgSz w:w="11906" w:h="16838"/>{}</w:sectPr>)",
                       s.type.empty() ? "" : fmt::format(R"(<w:type w:val="{}"/>)", s.type),
                       s.columns > 1 ? fmt::format(R"(<w:cols w:num="{}"/>)", s.columns) : "");
}

inline std::string body(const std::vector<Section>& sections) {
    std::string out;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const bool last = i + 1 == sections.size();
        out += fmt::format(R"(<w:p>{}<w:r><w:t>{}</w:t></w:r></w:p>)",
                           last ? "" : "<w:pPr>" + sect_pr(sections[i]) + "</w:pPr>", sections[i].text);
        if (last) out += sect_pr(sections[i]);
    }
    return out;
}

// The package, with the content types LibreOffice needs.
inline kavrin_core::document::Bytes package(const std::vector<Section>& sections) {
    docx_fixture::Spec spec;
    spec.body = body(sections);
    spec.parts["[Content_Types].xml"] = docx_fixture::kOfficeContentTypes;
    return docx_fixture::package_of(spec);
}

// Five sections in a row, the second to fifth started by each type in turn:
// new page, odd page, even page, next column (one column: a new page).
inline const std::vector<Case>& cases() {
    static const std::vector<Case> all{
        {"continuous, new page, odd, even, new column",
         {{"Birinchi", "continuous"}, {"Ikkinchi", ""}, {"Uchinchi", "oddPage"}, {"Tortinchi", "evenPage"},
          {"Beshinchi", "nextColumn"}}},
        {"a contents page, then a continuous part",
         {{"Sarlavha", ""}, {"Mundarija", "nextPage"}, {"Uzluksiz", "continuous"}, {"Matn", ""}}},
        {"a continuous break before two columns",
         {{"Kirish", ""}, {"Ikki ustun", "continuous", 2}}},
    };
    return all;
}

// Each page's words, one space apart, as pdftotext reads them; none when it fails.
inline std::optional<std::vector<std::string>> pdf_pages(const std::filesystem::path& pdf) {
    std::string text;
    if (kavrin_test::run({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}, &text) != 0) return std::nullopt;
    std::vector<std::string> pages{""};
    bool gap = false;
    for (char c : text) {
        if (c == '\f') {
            pages.emplace_back();
            gap = false;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            gap = !pages.back().empty();
        } else {
            if (std::exchange(gap, false)) pages.back() += ' ';
            pages.back() += c;
        }
    }
    if (pages.back().empty()) pages.pop_back();  // after the last page's form feed
    return pages;
}

// LibreOffice's pages for the package written to `dir`; none when it made no PDF.
inline std::optional<std::vector<std::string>> libreoffice_pages(const std::filesystem::path& dir,
                                                                 const kavrin_core::document::Bytes& docx) {
    const std::filesystem::path input = dir / "sections.docx";
    kavrin_test::write_file(input, std::string_view(reinterpret_cast<const char*>(docx.data()), docx.size()));
    auto pdf = kavrin_test::soffice_convert(input, "pdf", dir / "lo", dir / "profile");
    if (!pdf) return std::nullopt;
    return pdf_pages(*pdf);
}

// The texts of the paragraphs between page breaks, as pages.
inline std::vector<std::string> block_pages(const std::vector<kavrin_core::document::Block>& blocks) {
    std::vector<std::string> pages{""};
    for (const auto& b : blocks) {
        if (std::holds_alternative<kavrin_core::document::PageBreak>(b)) {
            pages.emplace_back();
        } else if (const auto* p = std::get_if<kavrin_core::document::Paragraph>(&b)) {
            if (!pages.back().empty()) pages.back() += ' ';
            pages.back() += p->text();
        }
    }
    return pages;
}

}  // namespace section_breaks
