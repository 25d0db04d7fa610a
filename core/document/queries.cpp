// Read-only questions asked of a document, its paragraphs and cells.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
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

// Extends the last run when it is plain text of the same style, so pushing "ab" and then "cd" in
// one style leaves a single run "abcd". A last run that is not plain text, or has another style,
// is left alone and a new run follows it. Empty text returns first, so it never creates an empty
// run.
void Paragraph::push_text(std::string_view text, const RunStyle& style) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().is_plain_text() && runs.back().style == style) {
        runs.back().text += text;
        return;
    }
    runs.push_back(Run::text_run(std::string(text), style));
}

// The newline goes between paragraphs, so none trails, and an empty paragraph still keeps its
// line: "a", "" and "b" give "a\n\nb". A cell without paragraphs gives an empty string.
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
    // A paragraph block is its own single stop and leaves table_ unset, which operator++ later
    // uses to tell the two cases apart. A table starts at its first position and settles, since
    // its first cells may hold no paragraph. Other blocks return the iterator as constructed.
    iterator it;
    if (const auto* p = std::get_if<Paragraph>(block_)) {
        it.current_ = p;
    } else if (const auto* t = std::get_if<Table>(block_)) {
        it.table_ = t;
        it.settle();
    }
    return it;
}

// Moves forward from row_, cell_ and para_ to the nearest position that holds a paragraph, staying
// put if the present one does. Rows without cells and cells without paragraphs are passed over.
// With cells of 0 and 2 paragraphs in a row, it first stops at cell 1, paragraph 0. Needs table_
// set; current_ becomes null once the rows run out.
void BlockParagraphs::iterator::settle() {
    while (row_ < table_->rows.size()) {
        const Row& row = table_->rows[row_];
        while (cell_ < row.cells.size()) {
            const Cell& cell = row.cells[cell_];
            if (para_ < cell.paragraphs.size()) {
                current_ = &cell.paragraphs[para_];
                return;
            }
            // Each step to a new cell or row must reset the inner indexes, or the first paragraphs
            // there would be skipped.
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
        // This may run past the end of the cell; settle then carries it into the next cell or row.
        ++para_;
        settle();
    }
    return *this;
}

// ---- plain text ----

namespace {

// Appends one block's text, with tabs between cells and newlines between rows and between a cell's
// paragraphs: two rows of two cells read "a\tb\nc\td". A block kind with no branch here, such as
// Rule, adds nothing. The result can still hold object placeholders, so both callers pass it
// through without_objects.
void append_plain(std::string& out, const Block& block) {
    auto runs = [](std::string& o, const Paragraph& p) {
        // The flag lasts for one paragraph: the same variable goes to append_shown for each run in
        // turn, and the next paragraph starts again from false.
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
    // Text with no placeholder is handed back without building a second string.
    if (out.find(kObjectReplacement) == std::string::npos) return out;
    std::string clean;
    clean.reserve(out.size());
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = out.find(kObjectReplacement, pos);
        // Copies the stretch between the previous placeholder and this one; after the last hit, a
        // count of npos takes the rest of the string. Two placeholders side by side give an empty
        // stretch.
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
        // The separator goes before every written block but the first. Skipped tables never reach
        // this line, so they neither use up `first` nor leave a blank line: "A", a table without
        // rows and "B" give "A\nB".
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

std::string_view loss_key(Loss loss) {
    // With no default case, the compiler can warn when a new Loss has no key here. The return
    // after the switch serves only values outside the enumerators.
    switch (loss) {
        case Loss::TextBoxes: return "text_boxes";
        case Loss::Shapes: return "shapes";
        case Loss::ContentControls: return "content_controls";
        case Loss::Tables: return "tables";
        case Loss::MergedCells: return "merged_cells";
        case Loss::NestedTables: return "nested_tables";
        case Loss::Pictures: return "pictures";
        case Loss::Notes: return "notes";
        case Loss::Comments: return "comments";
        case Loss::Bookmarks: return "bookmarks";
        case Loss::Links: return "links";
        case Loss::Fields: return "fields";
        case Loss::Sections: return "sections";
        case Loss::HeadersFooters: return "headers_footers";
        case Loss::PageSetup: return "page_setup";
        case Loss::RawMarkup: return "raw_markup";
        case Loss::Styles: return "styles";
        case Loss::Changes: return "changes";
    }
    return "styles";
}

namespace {

// A set with one bit per Loss, numbered by the enumerator's value. Adding a kind twice changes
// nothing, and list gives the kinds in enumerator order, whatever order they were found in. The
// values must stay below 32 to fit bits_, and below kLossKinds for list to reach them.
class Losses {
public:
    void add(Loss loss) { bits_ |= 1u << static_cast<unsigned>(loss); }
    bool has(Loss loss) const { return (bits_ >> static_cast<unsigned>(loss)) & 1u; }
    std::vector<Loss> list() const {
        std::vector<Loss> out;
        for (std::size_t i = 0; i < kLossKinds; ++i)
            if (has(static_cast<Loss>(i))) out.push_back(static_cast<Loss>(i));
        return out;
    }

private:
    std::uint32_t bits_ = 0;
};

// A plain substring search with no parsing of the markup, so a name also matches inside a longer
// one; the names passed in must be chosen with that in mind.
bool holds(std::string_view markup, std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(names, [&](std::string_view n) { return markup.find(n) != std::string_view::npos; });
}

// What a piece of kept source markup holds, read from the names it uses; markup
// naming none of them is formatting.
void add_kinds(Losses& out, const Native& n) {
    const std::string_view m = n.markup;
    bool found = false;
    // Records a kind and notes that this piece matched something. `found` is kept apart from `out`
    // because `out` may already hold kinds from earlier pieces, while the fallbacks below ask
    // about this one alone.
    auto mark = [&](bool hit, Loss loss) {
        if (!hit) return;
        out.add(loss);
        found = true;
    };
    switch (n.format) {
        case DocFormat::Html:
            if (m.empty()) return;
            // Spans kept around a run's text: the classes and styles of its look.
            if (m.starts_with("<span")) return out.add(Loss::Styles);
            // Markup that opens with a tag is a kept element, judged by that first tag alone: a
            // table, an image, or otherwise raw markup.
            if (m.starts_with('<')) {
                mark(m.starts_with("<table"), Loss::NestedTables);
                mark(m.starts_with("<img"), Loss::Pictures);
                if (!found) out.add(Loss::RawMarkup);
                return;
            }
            // Attributes kept for the paragraph's element: its id, its classes, its list's start.
            if (m.find(" id=\"") != std::string_view::npos) out.add(Loss::Bookmarks);
            // The leading space ties the match to a whole attribute name, so data-class=" does not
            // count as a class.
            if (m.find(" class=\"") != std::string_view::npos || m.find(" style=\"") != std::string_view::npos) out.add(Loss::Styles);
            return;
        case DocFormat::Markdown: return out.add(Loss::RawMarkup);
        case DocFormat::Rtf:
        case DocFormat::Rtfd:
            // These two constants are compared with the whole markup, not searched for, and settle
            // the kind before the control word searches begin.
            if (m == kNestedTables) return out.add(Loss::NestedTables);
            if (m == kStoryTable) return out.add(Loss::Tables);
            mark(holds(m, {"\\shptxt"}), Loss::TextBoxes);
            mark(holds(m, {"\\shp", "\\object", "\\pict"}) && !out.has(Loss::TextBoxes), Loss::Shapes);
            // An RTF paragraph's bookmarks follow its style lines under "bookmarks".
            mark(m.starts_with("bookmarks\n") || holds(m, {"\nbookmarks\n", "\\bkmkstart"}), Loss::Bookmarks);
            mark(holds(m, {"\\field"}), Loss::Fields);
            mark(holds(m, {"\\sect"}), Loss::Sections);
            mark(holds(m, {"\\clvmgf", "\\clvmrg"}), Loss::MergedCells);
            if (!found) out.add(Loss::Styles);
            return;
        case DocFormat::Docx:
        case DocFormat::Odt:
        case DocFormat::Text:
            mark(holds(m, {"w:sdt"}), Loss::ContentControls);
            mark(holds(m, {"txbx", "v:textbox", "draw:text-box"}), Loss::TextBoxes);
            mark(!out.has(Loss::TextBoxes) && holds(m, {"w:drawing", "w:pict", "w:object", "draw:frame", "draw:custom-shape",
                                                        "draw:rect", "draw:ellipse", "draw:line", "m:oMath", "math:math"}),
                 Loss::Shapes);
            mark(holds(m, {"w:bookmarkStart", "text:bookmark"}), Loss::Bookmarks);
            mark(holds(m, {"w:fldChar", "w:fldSimple", "w:instrText", "text:page-number", "text:date", "text:toc",
                           "text:sequence", "text:reference-ref", "text:bookmark-ref"}),
                 Loss::Fields);
            mark(holds(m, {"w:sectPr", "text:section"}), Loss::Sections);
            mark(holds(m, {"w:vMerge", "number-rows-spanned"}), Loss::MergedCells);
            mark(holds(m, {"w:footnoteReference", "w:endnoteReference", "text:note"}), Loss::Notes);
            mark(holds(m, {"w:commentRangeStart", "w:commentReference", "office:annotation"}), Loss::Comments);
            // The space after "text:a" is part of the name; without it "text:anchor-type" would
            // count as a link.
            mark(holds(m, {"w:hyperlink", "text:a "}), Loss::Links);
            // The space or ">" ends the element name, so "w:instrText" is not taken for an
            // insertion nor "w:delText" for a deletion.
            mark(holds(m, {"w:ins ", "w:del ", "w:ins>", "w:del>", "text:changed-region", "text:change"}), Loss::Changes);
            if (!found) out.add(Loss::Styles);
            return;
    }
}

// Declared ahead because add_structure calls both before their definitions further down.
bool markdown_marks_only(const Native& n);
bool rtf_style_only(const Native& n);

// The kinds a kept piece of markup holds that are content rather than its look:
// what a plain-text save drops beside the words.
void add_structure(Losses& out, const Native& n) {
    if (markdown_marks_only(n) || rtf_style_only(n)) return;
    // Gathers into a set of its own so that Styles can be dropped without touching what `out`
    // already holds. HTML attributes with both an id and a class yield Bookmarks and Styles, and
    // only Bookmarks is passed on.
    Losses all;
    add_kinds(all, n);
    for (Loss loss : all.list())
        if (loss != Loss::Styles) out.add(loss);
}

// A separate first or even page setup counts by being present, even if its own bands hold nothing.
bool has_bands(const Document& doc) {
    const HeaderFooter& hf = doc.section.header_footer;
    return !hf.header.empty() || !hf.footer.empty() || doc.section.first_page.has_value() ||
           doc.section.even_page.has_value();
}

// Absent markup is never foreign, so callers may dereference the optional once this returns true.
bool foreign(const std::optional<Native>& n, DocFormat target) { return n && n->format != target; }

// How a Markdown paragraph was marked (its bullet, its code fence) is no content;
// a heading level past those the model holds is.
bool markdown_marks_only(const Native& n) { return n.format == DocFormat::Markdown && !n.markup.starts_with('#'); }

// Nor is the style an RTF paragraph had (its number in the file's sheet), where
// the paragraph has no bookmarks beside it.
bool rtf_style_only(const Native& n) {
    return n.format == DocFormat::Rtf && n.markup.starts_with("style\n") && n.markup.find("\nbookmarks\n") == std::string::npos;
}

// Leaves out the same paragraph markup as add_paragraph_foreign below; change the two together, or
// has_foreign_parts and losses_as will judge a paragraph differently. Run markup has no such
// exception.
bool paragraph_foreign(const Paragraph& p, DocFormat target) {
    if (foreign(p.native, target) && !markdown_marks_only(*p.native) && !rtf_style_only(*p.native)) return true;
    for (const Run& run : p.runs)
        if (foreign(run.native, target) || foreign(run.properties, target)) return true;
    return false;
}

void add_foreign(Losses& out, const std::optional<Native>& n, DocFormat target) {
    if (foreign(n, target)) add_kinds(out, *n);
}

void add_paragraph_foreign(Losses& out, const Paragraph& p, DocFormat target) {
    // The foreign test must stay first: it proves that p.native holds a value before the other two
    // dereference it.
    if (foreign(p.native, target) && !markdown_marks_only(*p.native) && !rtf_style_only(*p.native))
        add_kinds(out, *p.native);
    for (const Run& run : p.runs) {
        add_foreign(out, run.native, target);
        add_foreign(out, run.properties, target);
    }
}

// Kept markup of another format anywhere a writer of `target` drops it: the
// body's blocks, rules, notes, header and footer bands and pictures.
void add_foreign_parts(Losses& out, const Document& doc, DocFormat target) {
    for (const Block& block : doc.blocks) {
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            add_paragraph_foreign(out, *p, target);
        } else if (const auto* t = std::get_if<Table>(&block)) {
            // A DOCX or ODT table's own markup is its look; what it holds shows in its cells.
            add_foreign(out, t->native, target);
            for (const Row& row : t->rows)
                for (const Cell& cell : row.cells)
                    for (const Paragraph& p : cell.paragraphs) add_paragraph_foreign(out, p, target);
        } else if (const auto* n = std::get_if<Native>(&block)) {
            if (n->format != target) add_kinds(out, *n);
        } else if (const auto* r = std::get_if<Rule>(&block)) {
            add_foreign(out, r->native, target);
        }
    }
    for (const Note& note : doc.notes)
        for (const Paragraph& p : note.paragraphs) add_paragraph_foreign(out, p, target);
    // The first and even page setups have the same shape as the main one, so one walk over header
    // and footer serves all three.
    auto bands = [&](const HeaderFooter& hf) {
        for (const Paragraph& p : hf.header) add_paragraph_foreign(out, p, target);
        for (const Paragraph& p : hf.footer) add_paragraph_foreign(out, p, target);
    };
    bands(doc.section.header_footer);
    if (doc.section.first_page) bands(*doc.section.first_page);
    if (doc.section.even_page) bands(*doc.section.even_page);
    // A picture's placement beside the text; one set in the line is kept as it is.
    for (const Image& image : doc.images)
        if (foreign(image.native, target) && holds(image.native->markup, {"wp:anchor", "\\shp", "anchor-type=\"paragraph\"",
                                                                           "anchor-type=\"page\"", "anchor-type=\"char\""}))
            out.add(Loss::Shapes);
}

// True only when every listed setting is at its neutral value; a single list, heading role or
// indent makes the paragraph count as styled.
bool format_is_plain(const ParagraphFormat& f) {
    return f.role.is<Role::Normal>() && !f.list && f.align == Align::Left && !f.line_spacing && !f.space_before &&
           !f.space_after && f.indent_left == 0.0f && f.indent_right == 0.0f && f.first_line == 0.0f;
}

// A link is not tested here, because add_text_losses reports it under its own kind, Links.
bool style_is_plain(const RunStyle& s) {
    return !s.size && !s.font && !s.color && !s.highlight && !s.bold && !s.italic && !s.underline && !s.strike &&
           !s.caps && !s.small_caps && s.width_scale == 1.0f && s.vertical == VerticalAlign::Baseline;
}

// Calls `fn` on every paragraph of the blocks (table cells included) and then of
// the notes.
template <class Fn>
void each_paragraph(const Document& doc, Fn fn) {
    // Header and footer paragraphs are not visited, so a field standing only in a footer does not
    // reach the callbacks; has_bands reports the bands as a whole instead.
    for (const Block& block : doc.blocks)
        for (const Paragraph& p : Document::block_paragraphs(block)) fn(p);
    for (const Note& note : doc.notes)
        for (const Paragraph& p : note.paragraphs) fn(p);
}

template <class Fn>
void each_run(const Document& doc, Fn fn) {
    each_paragraph(doc, [&](const Paragraph& p) {
        for (const Run& r : p.runs) fn(r);
    });
}

// A table read from an RTF file with a table inside a cell (kept as its text).
void add_row_spans(Losses& out, const Document& doc) {
    // Looks at the table's own markup whatever the target is. An RTF save needs this, because
    // add_foreign_parts passes over markup already in the target's format.
    for (const Block& b : doc.blocks) {
        const auto* t = std::get_if<Table>(&b);
        if (!t || !t->native) continue;
        if (t->native->format == DocFormat::Rtf && t->native->markup == kNestedTables) out.add(Loss::NestedTables);
    }
}

// Lists what a plain-text save drops. A table block counts as Tables and its cells are not
// examined further, while a paragraph block is checked for its format, its own markup and each of
// its runs.
void add_text_losses(Losses& out, const Document& doc) {
    if (has_bands(doc)) out.add(Loss::HeadersFooters);
    for (const Block& block : doc.blocks) {
        if (std::holds_alternative<Table>(block)) out.add(Loss::Tables);
        // A Native block is judged in full, Styles included, while a rule goes through
        // add_structure, which keeps only content.
        if (const auto* n = std::get_if<Native>(&block)) add_kinds(out, *n);
        if (const auto* r = std::get_if<Rule>(&block); r && r->native) add_structure(out, *r->native);
        for (const Paragraph& p : Document::block_paragraphs(block)) {
            // Formatting and kept markup of a cell's paragraph go with the table.
            if (!std::holds_alternative<Paragraph>(block)) break;
            if (!format_is_plain(p.format)) out.add(Loss::Styles);
            if (p.native) add_structure(out, *p.native);
            for (const Run& r : p.runs) {
                if (!style_is_plain(r.style)) out.add(Loss::Styles);
                if (r.style->link) out.add(Loss::Links);
                if (r.image) out.add(Loss::Pictures);
                if (r.note) out.add(Loss::Notes);
                if (r.field) out.add(Loss::Fields);
                if (r.comment) out.add(Loss::Comments);
                // A run's native markup may report Styles, but its properties go through
                // add_structure, so markup that is only formatting adds nothing there.
                if (r.native) add_kinds(out, *r.native);
                if (r.properties) add_structure(out, *r.properties);
            }
        }
    }
}

// foreign_target names the format whose own kept markup is not a loss. It is a parameter because
// add_markdown_losses builds on this function and passes Markdown, which makes kept HTML count as
// foreign there.
void add_html_losses(Losses& out, const Document& doc, DocFormat foreign_target) {
    if (has_bands(doc)) out.add(Loss::HeadersFooters);
    add_row_spans(out, doc);
    // Any difference from a default-built PageSetup counts as a page setup that would be lost.
    if (!(doc.section.page == PageSetup{})) out.add(Loss::PageSetup);
    if (!doc.comments.empty()) out.add(Loss::Comments);
    each_run(doc, [&](const Run& r) {
        if (r.field) out.add(Loss::Fields);
        if (r.comment) out.add(Loss::Comments);
    });
    add_foreign_parts(out, doc, foreign_target);
}

void add_markdown_losses(Losses& out, const Document& doc) {
    add_html_losses(out, doc, DocFormat::Markdown);
    if (!doc.images.empty()) out.add(Loss::Pictures);
    each_paragraph(doc, [&](const Paragraph& p) {
        // Among roles only Title is tested, so other roles and lists add no loss here. The indents
        // and spacings are reported together as Styles.
        const ParagraphFormat& f = p.format;
        if (f.align != Align::Left || f.role.is<Role::Title>() || f.line_spacing || f.space_before || f.space_after ||
            f.first_line != 0.0f || f.indent_right != 0.0f || f.indent_left != 0.0f)
            out.add(Loss::Styles);
    });
    each_run(doc, [&](const Run& r) {
        const RunStyle& s = r.style;
        // The code face is the one font that is no loss; a run in any other named font adds
        // Styles.
        if (s.size || (s.font && s.font->view() != kCodeFace) || s.color || s.highlight) out.add(Loss::Styles);
        if (r.change) out.add(Loss::Changes);
    });
    for (const Block& block : doc.blocks) {
        const auto* t = std::get_if<Table>(&block);
        if (t == nullptr) continue;
        // Stored column widths count as Styles; spanning or merged cells are reported separately
        // below.
        if (!t->widths.empty()) out.add(Loss::Styles);
        for (const Row& row : t->rows)
            for (const Cell& cell : row.cells)
                if (cell.span > 1 || cell.merged_above) out.add(Loss::MergedCells);
    }
}

}  // namespace

// Answers at the first foreign markup found in the body's paragraphs, tables or Native blocks,
// without working out its kind. Paragraph style marks that paragraph_foreign excuses do not count.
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

// Each target picks its own collector, and all of them fill one set, so a kind found by several
// checks appears once. The Docx, Odt, Rtf and Rtfd targets share one path: foreign markup plus
// nested RTF tables. An empty list means these checks found nothing to report.
std::vector<Loss> Document::losses_as(DocFormat target) const {
    Losses out;
    switch (target) {
        case DocFormat::Text: add_text_losses(out, *this); break;
        case DocFormat::Html: add_html_losses(out, *this, DocFormat::Html); break;
        case DocFormat::Markdown: add_markdown_losses(out, *this); break;
        case DocFormat::Docx:
        case DocFormat::Odt:
        case DocFormat::Rtf:
        case DocFormat::Rtfd:
            add_foreign_parts(out, *this, target);
            add_row_spans(out, *this);
            break;
    }
    return out.list();
}

// Builds the whole list even though one entry would decide it, so its answer always agrees with
// losses_as.
bool Document::is_lossy_as(DocFormat target) const { return !losses_as(target).empty(); }

bool break_opens_no_page(std::span<const Block> blocks, std::size_t b, std::optional<DocFormat> format) {
    // An index past the end gives a null pointer, as does a block that is no page break, and both
    // return false.
    const auto* br = b < blocks.size() ? std::get_if<PageBreak>(&blocks[b]) : nullptr;
    if (!br || br->closes) return false;
    // A break that is the last block has nothing after it to put on a new page: with two blocks
    // and b = 1, b + 1 equals the size and the answer is true.
    if (b + 1 == blocks.size()) return true;
    if (format != DocFormat::Docx) return false;
    // For DOCX, the pattern is this break, then a paragraph of zero length, then a break with
    // `closes` set. The bound on b + 2 is checked before blocks[b + 2] is read, so a document
    // ending at the empty paragraph returns false.
    const auto* empty = std::get_if<Paragraph>(&blocks[b + 1]);
    if (!empty || empty->char_len() != 0 || b + 2 >= blocks.size()) return false;
    const auto* closing = std::get_if<PageBreak>(&blocks[b + 2]);
    return closing && closing->closes;
}

}  // namespace kavrin_core::document
