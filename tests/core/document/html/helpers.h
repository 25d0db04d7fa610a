// Small views of documents for the HTML and Markdown tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/document.h"

namespace doc_view {

using namespace kavrin_core::document;
using DocRun = kavrin_core::document::Run;

inline const std::string kBreak = "\xE2\x80\xA8";
inline const std::string kObject(kObjectReplacement);

// What `read` makes of `text`; a failed read fails the test and gives an empty document.
template <class Read>
Document read_ok(Read read, std::string_view text) {
    auto d = read(text);
    EXPECT_TRUE(d);
    return d ? std::move(*d) : Document{};
}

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

inline Paragraph with_runs(std::vector<DocRun> runs, ParagraphFormat f = {}) {
    Paragraph out;
    out.runs = std::move(runs);
    out.format = f;
    return out;
}

inline ParagraphFormat listed(ListKind kind, std::uint8_t level, Role role = {}) {
    ParagraphFormat f;
    f.list = ListItem{kind, level};
    f.role = role;
    return f;
}

inline Paragraph item(std::string text, ListKind kind, std::uint8_t level, Role role = {}) {
    Paragraph p = Paragraph::plain(std::move(text));
    p.format = listed(kind, level, role);
    return p;
}

inline Paragraph role(std::string text, Role r) {
    Paragraph p = Paragraph::plain(std::move(text));
    p.format.role = r;
    return p;
}

// The paragraph whose text is `text`, else the first holding it; body and cells.
inline const Paragraph* find_paragraph(const Document& d, std::string_view text) {
    for (bool exact : {true, false}) {
        for (const Block& b : d.blocks) {
            for (const Paragraph& p : Document::block_paragraphs(b)) {
                std::string t = p.text();
                if (exact ? t == text : t.find(text) != std::string::npos) return &p;
            }
        }
    }
    return nullptr;
}

inline std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

inline std::size_t occurrences(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// The blocks without the marks a Markdown reader keeps of how its paragraphs were
// written (fence lines, bullet characters), for comparing content read two ways.
inline std::vector<Block> without_marks(std::vector<Block> blocks) {
    for (Block& b : blocks)
        if (auto* p = std::get_if<Paragraph>(&b); p && p->native && p->native->format == DocFormat::Markdown)
            p->native.reset();
    return blocks;
}

inline Document without_marks(Document d) {
    d.blocks = without_marks(std::move(d.blocks));
    return d;
}

}  // namespace doc_view
