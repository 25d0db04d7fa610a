// Read-only questions asked of a document, its paragraphs and cells.
#include <algorithm>
#include <string>
#include <utility>

#include "core/document/document.h"

namespace kavrin_core::document {

std::string Paragraph::text() const {
    std::string out;
    for (const Run& run : runs) out += run.text;
    return out;
}

std::size_t Paragraph::char_len() const {
    std::size_t n = 0;
    for (const Run& run : runs) n += run.char_len();
    return n;
}

bool Paragraph::has_atomic() const {
    for (const Run& run : runs)
        if (run.is_atomic()) return true;
    return false;
}

void Paragraph::push_text(std::string_view text, const RunStyle& style) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().is_plain_text() && runs.back().style == style) {
        runs.back().text += text;
        return;
    }
    runs.push_back(Run::text_run(std::string(text), style));
}

std::string Cell::text() const {
    std::string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        if (i > 0) out += '\n';
        out += paragraphs[i].text();
    }
    return out;
}

// ---- paragraphs of a block ----

BlockParagraphs::iterator BlockParagraphs::begin() const {
    iterator it;
    if (const auto* p = std::get_if<Paragraph>(block_)) {
        it.current_ = p;
    } else if (const auto* t = std::get_if<Table>(block_)) {
        it.table_ = t;
        it.settle();
    }
    return it;
}

void BlockParagraphs::iterator::settle() {
    while (row_ < table_->rows.size()) {
        const Row& row = table_->rows[row_];
        while (cell_ < row.cells.size()) {
            const Cell& cell = row.cells[cell_];
            if (para_ < cell.paragraphs.size()) {
                current_ = &cell.paragraphs[para_];
                return;
            }
            ++cell_;
            para_ = 0;
        }
        ++row_;
        cell_ = 0;
        para_ = 0;
    }
    current_ = nullptr;
}

BlockParagraphs::iterator& BlockParagraphs::iterator::operator++() {
    if (table_ == nullptr) {
        current_ = nullptr;
    } else {
        ++para_;
        settle();
    }
    return *this;
}

// ---- plain text ----

namespace {

void append_plain(std::string& out, const Block& block) {
    auto runs = [](std::string& o, const Paragraph& p) {
        bool after_object = false;
        for (const Run& run : p.runs) run.append_shown(o, after_object);
    };
    if (const auto* p = std::get_if<Paragraph>(&block)) {
        runs(out, *p);
    } else if (const auto* t = std::get_if<Table>(&block)) {
        for (std::size_t r = 0; r < t->rows.size(); ++r) {
            if (r > 0) out += '\n';
            const Row& row = t->rows[r];
            for (std::size_t c = 0; c < row.cells.size(); ++c) {
                if (c > 0) out += '\t';
                const Cell& cell = row.cells[c];
                for (std::size_t i = 0; i < cell.paragraphs.size(); ++i) {
                    if (i > 0) out += '\n';
                    runs(out, cell.paragraphs[i]);
                }
            }
        }
    } else if (std::holds_alternative<PageBreak>(block)) {
        out += '\f';
    } else if (const auto* n = std::get_if<Native>(&block)) {
        out += n->text;
    }
}

// Atomic runs leave nothing behind.
std::string without_objects(std::string out) {
    if (out.find(kObjectReplacement) == std::string::npos) return out;
    std::string clean;
    clean.reserve(out.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = out.find(kObjectReplacement, pos);
        clean.append(out, pos, hit == std::string::npos ? std::string::npos : hit - pos);
        if (hit == std::string::npos) break;
        pos = hit + kObjectReplacement.size();
    }
    return clean;
}

}  // namespace

std::string Document::plain_text() const {
    std::string out;
    bool first = true;
    for (const Block& block : blocks) {
        // A table without rows gives no line at all.
        if (const auto* t = std::get_if<Table>(&block); t && t->rows.empty()) continue;
        if (!std::exchange(first, false)) out += '\n';
        append_plain(out, block);
    }
    return without_objects(std::move(out));
}

std::string Document::plain_text_of(const Block& block) {
    std::string out;
    append_plain(out, block);
    return without_objects(std::move(out));
}

// ---- loss check ----

namespace {

bool has_bands(const Document& doc) {
    const HeaderFooter& hf = doc.section.header_footer;
    return !hf.header.empty() || !hf.footer.empty() || doc.section.first_page.has_value();
}

bool foreign(const std::optional<Native>& n, DocFormat target) { return n && n->format != target; }

// How a Markdown paragraph was marked (its bullet, its code fence) is no content;
// a heading level past those the model holds is.
bool markdown_marks_only(const Native& n) { return n.format == DocFormat::Markdown && !n.markup.starts_with('#'); }

// Nor is the style an RTF paragraph had (its number in the file's sheet), where
// the paragraph has no bookmarks beside it.
bool rtf_style_only(const Native& n) {
    return n.format == DocFormat::Rtf && n.markup.starts_with("style\n") && n.markup.find("\nbookmarks\n") == std::string::npos;
}

bool paragraph_foreign(const Paragraph& p, DocFormat target) {
    if (foreign(p.native, target) && !markdown_marks_only(*p.native) && !rtf_style_only(*p.native)) return true;
    for (const Run& run : p.runs)
        if (foreign(run.native, target) || foreign(run.properties, target)) return true;
    return false;
}

bool format_is_plain(const ParagraphFormat& f) {
    return f.role.is<Role::Normal>() && !f.list && f.align == Align::Left && !f.line_spacing && !f.space_before &&
           !f.space_after && f.indent_left == 0.0f && f.indent_right == 0.0f && f.first_line == 0.0f;
}

bool run_is_plain_for_text(const Run& r) {
    const RunStyle& s = r.style;
    return !s.size && !s.font && !s.link && !s.color && !s.highlight && !s.bold && !s.italic && !s.underline &&
           !s.strike && !s.caps && !s.small_caps && s.width_scale == 1.0f && s.vertical == VerticalAlign::Baseline && !r.image && !r.native && !r.field && !r.note &&
           !r.comment;
}

// Calls `fn` on every paragraph of the blocks (table cells included) and then of
// the notes, stopping when it returns true.
template <class Fn>
bool any_paragraph(const Document& doc, Fn fn) {
    for (const Block& block : doc.blocks)
        for (const Paragraph& p : Document::block_paragraphs(block))
            if (fn(p)) return true;
    for (const Note& note : doc.notes)
        for (const Paragraph& p : note.paragraphs)
            if (fn(p)) return true;
    return false;
}

template <class Fn>
bool any_run(const Document& doc, Fn fn) {
    return any_paragraph(doc, [&](const Paragraph& p) {
        for (const Run& r : p.runs)
            if (fn(r)) return true;
        return false;
    });
}

bool lossy_as_text(const Document& doc) {
    if (has_bands(doc)) return true;
    for (const Block& block : doc.blocks) {
        if (std::holds_alternative<Table>(block) || std::holds_alternative<Native>(block)) return true;
        const auto* p = std::get_if<Paragraph>(&block);
        if (p == nullptr) continue;
        if (!format_is_plain(p->format)) return true;
        for (const Run& r : p->runs)
            if (!run_is_plain_for_text(r)) return true;
    }
    return false;
}

// A table read from a page with cells spanning rows (the model keeps their places
// as empty cells, not the merge), or from an RTF file with a table inside a cell
// (kept as its text).
bool has_row_spans(const Document& doc) {
    return std::ranges::any_of(doc.blocks, [](const Block& b) {
        const auto* t = std::get_if<Table>(&b);
        if (!t || !t->native) return false;
        if (t->native->format == DocFormat::Rtf) return t->native->markup == kNestedTables;
        return t->native->format == DocFormat::Html && t->native->markup == "rowspan";
    });
}

bool lossy_as_html(const Document& doc, DocFormat foreign_target) {
    if (has_bands(doc) || has_row_spans(doc)) return true;
    if (!(doc.section.page == PageSetup{})) return true;
    if (!doc.comments.empty()) return true;
    if (any_run(doc, [](const Run& r) { return r.field.has_value() || r.comment.has_value(); })) return true;
    return doc.has_foreign_parts(foreign_target);
}

bool lossy_as_markdown(const Document& doc) {
    if (lossy_as_html(doc, DocFormat::Markdown)) return true;
    if (!doc.images.empty()) return true;
    if (any_paragraph(doc, [](const Paragraph& p) {
            const ParagraphFormat& f = p.format;
            return f.align != Align::Left || f.role.is<Role::Title>() || f.line_spacing || f.space_before ||
                   f.space_after || f.first_line != 0.0f || f.indent_right != 0.0f || f.indent_left != 0.0f;
        }))
        return true;
    if (any_run(doc, [](const Run& r) {
            const RunStyle& s = r.style;
            return s.size || (s.font && s.font->view() != kCodeFace) || s.color || s.highlight || r.change;
        }))
        return true;
    for (const Block& block : doc.blocks) {
        const auto* t = std::get_if<Table>(&block);
        if (t == nullptr) continue;
        if (!t->widths.empty()) return true;
        for (const Row& row : t->rows)
            for (const Cell& cell : row.cells)
                if (cell.span > 1) return true;
    }
    return false;
}

}  // namespace

bool Document::has_foreign_parts(DocFormat target) const {
    for (const Block& block : blocks) {
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            if (paragraph_foreign(*p, target)) return true;
        } else if (const auto* t = std::get_if<Table>(&block)) {
            if (foreign(t->native, target)) return true;
            for (const Row& row : t->rows)
                for (const Cell& cell : row.cells)
                    for (const Paragraph& p : cell.paragraphs)
                        if (paragraph_foreign(p, target)) return true;
        } else if (const auto* n = std::get_if<Native>(&block)) {
            if (n->format != target) return true;
        }
    }
    return false;
}

bool Document::is_lossy_as(DocFormat target) const {
    switch (target) {
        case DocFormat::Text: return lossy_as_text(*this);
        case DocFormat::Html: return lossy_as_html(*this, DocFormat::Html);
        case DocFormat::Markdown: return lossy_as_markdown(*this);
        case DocFormat::Docx:
        case DocFormat::Odt:
        case DocFormat::Rtf:
        case DocFormat::Rtfd: return has_foreign_parts(target) || has_row_spans(*this);
    }
    return false;
}

}  // namespace kavrin_core::document
