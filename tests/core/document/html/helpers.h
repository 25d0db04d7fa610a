// Small views of documents for the HTML and Markdown tests.
#pragma once

#include <string>
#include <vector>

#include "core/document/document.h"

namespace doc_view {

using namespace kavrin_core::document;
using DocRun = kavrin_core::document::Run;

inline const std::string kBreak = "\xE2\x80\xA8";
inline const std::string kObject(kObjectReplacement);

// Each block as one short line: P[text], T[rows], PB, HR, N.
inline std::vector<std::string> outline(const Document& d) {
    std::vector<std::string> out;
    for (const Block& b : d.blocks) {
        if (auto* p = std::get_if<Paragraph>(&b)) {
            out.push_back(p->text());
        } else if (auto* t = std::get_if<Table>(&b)) {
            std::string s = "T[";
            for (const Row& r : t->rows) {
                s += "(";
                for (std::size_t k = 0; k < r.cells.size(); ++k) {
                    if (k) s += "|";
                    s += r.cells[k].text();
                }
                s += ")";
            }
            out.push_back(s + "]");
        } else if (std::holds_alternative<PageBreak>(b)) {
            out.push_back("PB");
        } else if (std::holds_alternative<Rule>(b)) {
            out.push_back("HR");
        } else {
            out.push_back("N");
        }
    }
    return out;
}

inline const Paragraph& para(const Document& d, std::size_t i) { return std::get<Paragraph>(d.blocks.at(i)); }
inline const Table& table(const Document& d, std::size_t i) { return std::get<Table>(d.blocks.at(i)); }

inline Paragraph with_format(Paragraph p, ParagraphFormat f) {
    p.format = f;
    return p;
}

inline DocRun styled(std::string text, RunStyle style) { return DocRun::text_run(std::move(text), style); }

}  // namespace doc_view
