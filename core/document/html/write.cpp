/*
 * Turns a Document into the text of one HTML page. write() builds the head, then passes the blocks
 * in order to a Writer, which appends to a single output string. Paragraphs of the body and of
 * table cells go through flow_paragraph, which opens and closes lists and shared pre elements, and
 * their runs end up in inline_runs and text_run. The caller owns the stack of open lists and must
 * call close_lists before it writes anything else; the open pre and the open spans are state of
 * the Writer. Markup kept from a page goes out as it was read, while text of the model passes
 * through escape_char.
 */
#include <charconv>

#include <fmt/format.h>

#include "core/base64.h"
#include "core/document/html/html.h"
#include "core/document/html/kept.h"
#include "core/document/html/tokenizer.h"
#include "core/document/xml/ruby.h"
#include "core/utf8.h"

namespace kavrin_core::document::html {

namespace {

constexpr std::string_view kStyleSheet =
    "body{font-family:sans-serif;line-height:1.4}table{border-collapse:collapse}"
    "td{border:1px solid #999;padding:4px 8px;vertical-align:top}";

// In run text U+2028 is a line break, written as br. U+FFFC is the object replacement character;
// page_title leaves both out.
constexpr char32_t kBreak = 0x2028;
constexpr char32_t kObject = 0xFFFC;

// Appends to `out`, which is taken by value so that a caller can move a vector in and have it back
// longer, as inline_runs does from run to run.
std::vector<char32_t> chars_of(std::string_view text, std::vector<char32_t> out = {}) {
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(utf8::next(text, pos));
    return out;
}

// For values in double quotes. The quotes are replaced after escape_plain, so the "&" of the new
// reference is not escaped a second time.
std::string attribute_text(std::string_view text) {
    std::string escaped = escape_plain(text);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// The attributes a paragraph read from a page keeps for its element (its id),
// and the start number of the numbered list it opens.
std::string_view kept_markup(const Paragraph& p) {
    return p.native && p.native->format == DocFormat::Html ? std::string_view(p.native->markup) : std::string_view();
}

// Gives the attribute exactly as it stands in the markup, with its leading space and both quotes,
// such as ' start="5"'. kept_attributes depends on this to find and erase the same text. The 8 is
// the length of ' start="'.
std::string kept_start(const Paragraph& p) {
    const std::string_view markup = kept_markup(p);
    const auto at = markup.find(" start=\"");
    if (at == std::string_view::npos) return {};
    const auto end = markup.find('"', at + 8);
    return std::string(markup.substr(at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at));
}

// The start attribute of the ol a paragraph opens: the one its markup kept, else its list's own.
std::string list_start(const Paragraph& p) {
    std::string kept = kept_start(p);
    if (kept.empty() && p.format.list && p.format.list->start) kept = fmt::format(R"( start="{}")", *p.format.list->start);
    return kept;
}

// What belongs on the paragraph's own element: the start number is taken out because it goes on
// the ol. From ' id="a" start="5"' this leaves ' id="a"'.
std::string kept_attributes(const Paragraph& p) {
    std::string markup(kept_markup(p));
    const std::string start = kept_start(p);
    if (!start.empty()) markup.erase(markup.find(start), start.size());
    return markup;
}

// The kept attributes with the paragraph's own style: one style attribute holding
// what the model gives and then what the page had beside it.
std::string attributes_with_css(const Paragraph& p) {
    // A second style attribute on one element would be ignored by HTML parsers, so the two are
    // merged. With own ' style="text-align:center"' and kept ' id="x" style="color:red"' the
    // result is ' id="x" style="text-align:center;color:red"'. The kept part comes last, so in CSS
    // it wins where both set the same property.
    std::string kept = kept_attributes(p);
    const std::string own = paragraph_css(p.format);
    const auto at = kept.find(" style=\"");
    if (at == std::string::npos) return kept + own;
    const auto end = kept.find('"', at + 8);
    if (end == std::string::npos) return kept + own;
    const std::string kept_css = kept.substr(at + 8, end - at - 8);
    kept.erase(at, end + 1 - at);
    // Cuts the bare declarations out of what paragraph_css returned: 8 characters of ' style="' at
    // the front and the closing quote at the end. It must change together with that function's
    // format.
    std::string css = own.empty() ? std::string() : own.substr(8, own.size() - 9);
    if (!css.empty() && !css.ends_with(';')) css += ';';
    return kept + fmt::format(R"( style="{}{}")", css, kept_css);
}

// A paragraph that is only markup kept whole from a page between blocks (a table read
// inside a cell, a form's tags, a script): written as that markup, outside any paragraph element.
const Native* kept_block(const Paragraph& p) {
    // The markup must be the paragraph's only run; beside other runs it is written inline. The
    // returned pointer refers into `p`.
    if (p.runs.size() != 1 || !p.runs[0].native || p.runs[0].native->format != DocFormat::Html) return nullptr;
    const Native& n = *p.runs[0].native;
    if (!kept_markup_is_block(n.markup)) return nullptr;
    return &n;
}

// The start tags of the spans a run read from a page sat in, outermost first.
std::vector<std::string> kept_spans(const Run& run) {
    std::vector<std::string> out;
    if (!run.properties || run.properties->format != DocFormat::Html || run.is_atomic()) return out;
    const std::string_view kept = run.properties->markup;
    // The markup holds the start tags one after the other. '<span class="a"><span lang="de">'
    // gives two strings, which open_spans compares one by one.
    for (std::size_t at = kept.find("<span"); at != std::string_view::npos; at = kept.find("<span", at + 1)) {
        const std::size_t end = kept.find('>', at);
        if (end == std::string_view::npos) break;
        out.emplace_back(kept.substr(at, end + 1 - at));
    }
    return out;
}

// Two digits for each channel, without the "#": 255, 0, 16 gives "ff0010".
std::string hex(const Rgb& c) { return fmt::format("{:02x}{:02x}{:02x}", c.red, c.green, c.blue); }

// Keeps a reference to the document's images, which runs name by index, so the document must
// outlive the writer.
class Writer {
public:
    explicit Writer(const Document& document) : images_(document.images) {}

    std::string out;

    void flow_paragraph(std::vector<ListKind>& lists, const Paragraph& p);
    void close_lists(std::vector<ListKind>& lists);
    void paragraph(const Paragraph& p);
    void inline_runs(const std::vector<Run>& runs);
    void table(const Table& t);

private:
    // Code lines outside lists share one pre element, so blank lines stay inside it.
    bool code_line(std::vector<ListKind>& lists, const Paragraph& p);
    // code_line writes a line feed only before a further line, so the last line is ended here.
    // Does nothing when no pre is open.
    void close_code() {
        if (!code_) return;
        out += "\n</pre>\n";
        code_.reset();
    }
    // Needs at least one open list. Every list on the stack has an open li whenever flow_paragraph
    // returns, which is why one is closed here each time.
    void close_one(std::vector<ListKind>& lists) {
        out += "</li>";
        out += lists.back() == ListKind::Bullet ? "</ul>\n" : "</ol>\n";
        lists.pop_back();
    }
    void text_run(const Run& run, std::span<const char32_t> chars, std::size_t& index);
    // Opens and closes the spans a page had around its text so that those around the next
    // run are open, sharing the ones runs side by side share as the page did.
    void open_spans(const std::vector<std::string>& spans);

    const std::vector<Image>& images_;
    std::optional<ParagraphFormat> code_;  // the format of the open pre element
    std::vector<std::string> spans_;       // the kept spans open in the paragraph being written
};

// Closes an open pre as well, so what is written next lands outside both.
void Writer::close_lists(std::vector<ListKind>& lists) {
    close_code();
    while (!lists.empty()) close_one(lists);
}

// Returns true when it has written the paragraph. On false the caller still has to write it, and
// any open pre has been closed. A code paragraph inside a list is left to the caller too.
bool Writer::code_line(std::vector<ListKind>& lists, const Paragraph& p) {
    if (p.format.list || !p.format.role.is<Role::Code>()) {
        close_code();
        return false;
    }
    // The format must be equal as a whole, because its CSS sits on the shared pre; a line with
    // another indent starts a new one. The lines "a", "" and "b" in one format become a, a blank
    // line and b inside a single pre.
    if (code_ && *code_ == p.format) {
        out += '\n';
    } else {
        close_lists(lists);
        // A reader drops the line feed right after the start tag, so a first blank line needs it.
        out += "<pre";
        out += paragraph_css(p.format);
        out += ">\n";
        code_ = p.format;
    }
    inline_runs(p.runs);
    return true;
}

namespace {

// The ul of a bullet item whose mark is one of the three HTML draws: that
// kind of list; other marks HTML cannot name, and the browser's own stands.
std::string bullet_list(const ListItem& item) {
    if (!item.label) return "<ul>\n";
    const std::string& mark = item.label->text;
    std::string_view type;
    // The whole label must equal one of these marks. For anything else, such as a dash, the type
    // stays empty and a plain ul is opened.
    if (mark == "\u2022" || mark == "\u25CF") type = "disc";
    else if (mark == "\u25E6" || mark == "\u25CB" || mark == "o") type = "circle";
    else if (mark == "\u25AA" || mark == "\u25A0") type = "square";
    if (type.empty()) return "<ul>\n";
    return fmt::format("<ul style=\"list-style-type:{}\">\n", type);
}

}  // namespace

// Leaves the last li and its lists open so that the next paragraph can continue them. The caller
// passes the same vector each time and calls close_lists at the end.
void Writer::flow_paragraph(std::vector<ListKind>& lists, const Paragraph& p) {
    if (const Native* kept = kept_block(p)) {
        close_lists(lists);
        out += kept->markup;
        out += '\n';
        return;
    }
    // Has to run before the list branch, even for list items, because it also closes a pre left
    // open by earlier code lines.
    if (code_line(lists, p)) return;
    if (!p.format.list) {
        close_lists(lists);
        paragraph(p);
        out += '\n';
        return;
    }
    ListKind kind = p.format.list->kind;
    // Level 0 is one open list. After the next loop the stack is at most this deep.
    std::size_t depth = std::size_t{p.format.list->level} + 1;
    while (lists.size() > depth) close_one(lists);
    // A numbered item that kept its ol's start from a page opens a list of its own.
    const bool opens_list = kind == ListKind::Numbered && !kept_start(p).empty();
    // Same depth and same kind: only the previous item ends. The size is tested first, and as
    // depth is at least 1, back() is never called on an empty stack.
    if (lists.size() == depth && lists.back() == kind && !opens_list) {
        out += "</li>\n";
    } else {
        // A list of the other kind, or one that must restart its numbering, ends before its
        // replacement opens at the same depth.
        if (lists.size() == depth) close_one(lists);
        // Opens the missing levels. With one ul open, a numbered item at level 1 adds a single ol
        // inside the open li; with nothing open, a bullet at level 2 adds three ul. Only the
        // innermost gets the item's mark or start number.
        while (lists.size() < depth) {
            const bool innermost = lists.size() + 1 == depth;
            out += kind == ListKind::Bullet ? (innermost ? bullet_list(*p.format.list) : std::string("<ul>\n"))
                                            : fmt::format("<ol{}>\n", innermost ? list_start(p) : "");
            lists.push_back(kind);
            // An outer level without an item of its own still needs an li to hold the nested list,
            // and close_one will close it.
            if (lists.size() < depth) out += "<li>";
        }
    }
    out += "<li";
    // A heading, quote or code item needs its own element inside the li. The li then takes the
    // kept attributes and paragraph() adds only the CSS, so an id is not written twice. A normal
    // item has no inner element, so its li carries both.
    if (!p.format.role.is<Role::Normal>()) {
        out += kept_attributes(p);
        out += '>';
        paragraph(p);
    } else {
        out += attributes_with_css(p);
        out += '>';
        inline_runs(p.runs);
    }
}

void Writer::paragraph(const Paragraph& p) {
    // `open` stops before the ">" of its innermost element, so the attributes added below land
    // there: for a quote on the p, not on the blockquote.
    std::string open, close;
    const Role& role = p.format.role;
    if (role.is<Role::Title>()) {
        // The class tells a title from a level 1 heading, which is an h1 as well.
        open = "<h1 class=\"title\"", close = "</h1>";
    } else if (auto level = role.heading_level()) {
        // Level 0 becomes h1 and everything above 3 becomes h3, so a level 5 heading is written as
        // h3.
        int n = *level == 0 ? 1 : *level > 3 ? 3 : *level;
        open = fmt::format("<h{}", n), close = fmt::format("</h{}>", n);
    } else if (role.is<Role::Quote>()) {
        open = "<blockquote><p", close = "</p></blockquote>";
    } else if (role.is<Role::Code>()) {
        open = "<pre", close = "</pre>";
    } else {
        open = "<p", close = "</p>";
    }
    out += open;
    out += p.format.list ? paragraph_css(p.format) : attributes_with_css(p);
    out += '>';
    inline_runs(p.runs);
    out += close;
}

void Writer::inline_runs(const std::vector<Run>& runs) {
    std::vector<char32_t> chars;
    // The characters of all runs are joined first, because escape_char looks at the neighbours of
    // a space and these may sit in another run. With "a " followed by " b", the second space is
    // seen to come after a space.
    for (const Run& r : runs) chars = chars_of(r.text, std::move(chars));
    std::size_t index = 0;
    // One object for the whole paragraph. Only runs written as text, and objects of other formats
    // that fall back to their text, ask it for a space.
    ObjectSpacing spacing;
    for (const Run& run : runs) {
        std::size_t start = index;
        // Comes before anything the run writes, so its link and formatting tags nest inside the
        // kept spans.
        open_spans(kept_spans(run));
        if (run.image) {
            // An index beyond the document's images writes nothing.
            if (*run.image < images_.size()) {
                const Image& image = images_[*run.image];
                if (run.style->link) out += fmt::format(R"(<a href="{}">)", attribute_text(run.style->link->view()));
                out += fmt::format(R"(<img src="{}" alt="" style="width:{}pt;height:{}pt">)", data_uri(image),
                                   number_text(image.width), number_text(image.height));
                if (run.style->link) out += "</a>";
            }
        } else if (run.note) {
            // Note indices count from 0 and the page from 1, so note 0 links to "#fn1", the id
            // that write() gives the first footnote.
            out += fmt::format(R"(<sup><a href="#fn{}">{}</a></sup>)", *run.note + 1, *run.note + 1);
        } else if (run.native) {
            if (run.native->format == DocFormat::Html) {
                // The link is held in the run's style, not in the kept markup, so it is put around
                // it here.
                if (run.style->link) out += fmt::format(R"(<a href="{}">)", attribute_text(run.style->link->view()));
                out += run.native->markup;
                if (run.style->link) out += "</a>";
            } else if (auto ruby = xml::ruby_of(run.native->markup)) {
                out += fmt::format("<ruby>{}<rt>{}</rt></ruby>", escape_plain(ruby->base), escape_plain(ruby->annotation));
            } else {
                // Markup of another format does not fit into a page, so unless it is a ruby its
                // text stands in for it.
                if (spacing.space_before(run.native->text, !run.is_inline_text())) out += ' ';
                out += escape_plain(run.native->text);
            }
        } else if (!run.field && !run.comment) {
            if (spacing.space_before(run.text, false)) out += ' ';
            text_run(run, chars, index);
        }
        // Advances past the run's characters even when they were not written, as with images,
        // notes, fields and comments. Otherwise `index` would no longer match `chars` for the runs
        // that follow.
        index = start + utf8::count(run.text);
    }
    // Closes what is still open before the paragraph's end tag. It also leaves spans_ empty, as
    // the next paragraph expects.
    open_spans({});
}

// Keeps the common outer part open. Going from spans A, B to A, C writes one end tag and then C,
// while A stays open.
void Writer::open_spans(const std::vector<std::string>& spans) {
    std::size_t shared = 0;
    while (shared < spans.size() && shared < spans_.size() && spans[shared] == spans_[shared]) ++shared;
    for (std::size_t k = spans_.size(); k > shared; --k) out += "</span>";
    for (std::size_t k = shared; k < spans.size(); ++k) out += spans[k];
    spans_ = spans;
}

// `chars` holds the whole paragraph and `index` is the place of this run's first character in it.
// The wrappers are collected outermost first and closed in reverse, so the tags nest properly.
void Writer::text_run(const Run& run, std::span<const char32_t> chars, std::size_t& index) {
    std::vector<std::pair<std::string, std::string>> wrappers;
    const RunStyle& s = run.style;
    if (s.link) wrappers.emplace_back(fmt::format(R"(<a href="{}">)", attribute_text(s.link->view())), "</a>");
    if (run.change) {
        std::string_view name = run.change->kind == RevisionKind::Insertion ? "ins" : "del";
        std::string open = fmt::format("<{}", name);
        if (run.change->author) open += fmt::format(R"( data-author="{}")", attribute_text(run.change->author->view()));
        open += '>';
        wrappers.emplace_back(std::move(open), fmt::format("</{}>", name));
    }
    auto simple = [&](bool on, std::string_view name) {
        if (on) wrappers.emplace_back(fmt::format("<{}>", name), fmt::format("</{}>", name));
    };
    simple(s.bold, "strong");
    simple(s.italic, "em");
    simple(s.underline, "u");
    simple(s.strike, "s");
    simple(s.vertical == VerticalAlign::Superscript, "sup");
    simple(s.vertical == VerticalAlign::Subscript, "sub");
    std::string css;
    if (s.color) css += fmt::format("color:#{};", hex(*s.color));
    if (s.size) css += fmt::format("font-size:{}pt;", number_text(*s.size));
    if (s.font) css += fmt::format("font-family:'{}';", attribute_text(s.font->view()));
    if (s.highlight) css += fmt::format("background-color:#{};", hex(*s.highlight));
    if (s.caps) css += "text-transform:uppercase;";
    if (s.small_caps) css += "font-variant:small-caps;";
    if (!css.empty()) {
        // Each declaration ends with ";", and the last one is dropped.
        css.pop_back();
        wrappers.emplace_back(fmt::format(R"(<span style="{}">)", css), "</span>");
    }
    for (const auto& w : wrappers) out += w.first;
    // Counts characters, not bytes, because `chars` has one entry per character.
    std::size_t n = utf8::count(run.text);
    for (std::size_t k = 0; k < n; ++k) escape_char(out, chars, index + k);
    for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it) out += it->second;
}

// Expects no open list, pre or span; write() calls close_lists before it.
void Writer::table(const Table& t) {
    out += "<table>\n";
    if (!t.widths.empty()) {
        out += "<colgroup>";
        for (float w : t.widths) out += fmt::format(R"(<col style="width:{}pt">)", number_text(w));
        out += "</colgroup>\n";
    }
    // Grid columns a row skips stay as empty cells, so its cells keep their columns.
    auto skipped = [&](std::size_t n) {
        if (n == 1) out += "<td></td>";
        else if (n >= 2) out += fmt::format(R"(<td colspan="{}"></td>)", n);
    };
    // The leading heading rows make the table's head.
    std::size_t heads = 0;
    while (heads < t.rows.size() && t.rows[heads].header) ++heads;
    if (heads > 0) out += "<thead>\n";
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const Row& row = t.rows[r];
        // Closes the head before the first ordinary row: with 2 heading rows of 5, at r == 2. If
        // all rows are headings this is never reached, and the check after the loop closes it
        // instead.
        if (heads > 0 && r == heads) out += "</thead>\n";
        out += "<tr>";
        skipped(row.skip_before);
        // A heading row's cells are header cells.
        const std::string_view name = row.header ? "th" : "td";
        // In a table without merges the lookups per cell are skipped.
        const bool merges = has_merges(t);
        for (std::size_t c = 0; c < row.cells.size(); ++c) {
            const Cell& cell = row.cells[c];
            // A cell merged down is one cell spanning its rows; the places it covers are left out.
            if (merges && covered_by_merge(t, r, c)) continue;
            // A cell merged over 3 rows gets rowspan 3, and the two places below it are passed
            // over by the check above.
            const std::size_t down = merges ? rows_covered(t, r, c) : 1;
            out += fmt::format("<{}", name);
            if (cell.span >= 2) out += fmt::format(R"( colspan="{}")", cell.span);
            if (down >= 2) out += fmt::format(R"( rowspan="{}")", down);
            out += '>';
            // Each cell has its own list stack, emptied before the end tag, so neither a list nor
            // a pre runs on into the next cell.
            std::vector<ListKind> lists;
            for (const Paragraph& p : cell.paragraphs) flow_paragraph(lists, p);
            close_lists(lists);
            out += fmt::format("</{}>", name);
        }
        skipped(row.skip_after);
        out += "</tr>\n";
    }
    if (heads > 0 && heads == t.rows.size()) out += "</thead>\n";
    out += "</table>\n";
}

// The first title or heading in document order, without breaks and objects.
std::string page_title(const Document& document) {
    for (const Block& block : document.blocks) {
        for (const Paragraph& p : Document::block_paragraphs(block)) {
            if (!p.format.role.is<Role::Title>() && !p.format.role.is<Role::Heading>()) continue;
            std::string cleaned;
            for (const Run& r : p.runs) {
                std::size_t pos = 0;
                while (pos < r.text.size()) {
                    char32_t c = utf8::next(r.text, pos);
                    if (c != kBreak && c != kObject) utf8::append(cleaned, c);
                }
            }
            // The first title or heading settles it, even when nothing is left of its text.
            return escape_plain(cleaned);
        }
    }
    return {};
}

}  // namespace

// Gives the shortest digits that read back as the same float, with no exponent and with "." in
// every locale: 12.5 gives "12.5" and 12 gives "12".
std::string number_text(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

// `chars` must be the whole text around the character, since how a space is written depends on its
// neighbours.
void escape_char(std::string& out, std::span<const char32_t> chars, std::size_t index) {
    char32_t c = chars[index];
    switch (c) {
        case U'&': out += "&amp;"; return;
        case U'<': out += "&lt;"; return;
        case U'>': out += "&gt;"; return;
        case 0xA0: out += "&nbsp;"; return;
        case kBreak: out += "<br>"; return;
        case U' ': {
            // Whitespace collapsing acts on spaces at either end, after another space and beside a
            // break, so these are written as references and stand out from layout in the source.
            // In "a  b" the first space stays plain and the second becomes "&#32;".
            bool edge = index == 0 || index + 1 == chars.size();
            bool after = index > 0 && (chars[index - 1] == U' ' || chars[index - 1] == kBreak);
            bool before = index + 1 < chars.size() && chars[index + 1] == kBreak;
            out += edge || after || before ? "&#32;" : " ";
            return;
        }
        default: break;
    }
    // Control characters go out as numbers: a tab becomes "&#9;", and a line feed in the text is
    // not mistaken for a line of the page source.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) {
        out += fmt::format("&#{};", static_cast<std::uint32_t>(c));
        return;
    }
    utf8::append(out, c);
}

// The text counts as complete, so a space at its start or end is an edge: " a" gives "&#32;a".
std::string escape_plain(std::string_view text) {
    std::vector<char32_t> chars = chars_of(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < chars.size(); ++i) escape_char(out, chars, i);
    return out;
}

// "JPG" gives "jpeg" and "svg+xml" passes unchanged, while an empty name or one with another
// character, such as "a/b", gives "png".
std::string image_subtype(std::string_view format) {
    std::string subtype = ascii_lower(format);
    if (subtype == "jpg") return "jpeg";
    if (subtype.empty()) return "png";
    for (char c : subtype) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
        // A format from a hostile file could otherwise close the attribute and add markup.
        if (!ok) return "png";
    }
    return subtype;
}

std::string data_uri(const Image& image) {
    return fmt::format("data:image/{};base64,{}", image_subtype(image.format), base64_encode(image.data));
}

// Returns a ready attribute with its leading space, or an empty string when all is at its default,
// so callers can append it straight to an open tag. Left alignment is the default and writes
// nothing.
std::string paragraph_css(const ParagraphFormat& f) {
    std::string css;
    switch (f.align) {
        case Align::Center: css += "text-align:center;"; break;
        case Align::Right: css += "text-align:right;"; break;
        case Align::Justify: css += "text-align:justify;"; break;
        case Align::Left: break;
    }
    auto length = [&](std::string_view property, float value) {
        css += fmt::format("{}:{}pt;", property, number_text(value));
    };
    // The spacings are optional, so a 0 that was set is still written and overrides the browser's
    // own margin. The indents are plain numbers, and their 0 is left out.
    if (f.space_before) length("margin-top", *f.space_before);
    if (f.space_after) length("margin-bottom", *f.space_after);
    if (f.indent_left != 0) length("margin-left", f.indent_left);
    if (f.indent_right != 0) length("margin-right", f.indent_right);
    if (f.first_line != 0) length("text-indent", f.first_line);
    // Without a unit the number is a multiple of the font size.
    if (f.line_spacing) css += fmt::format("line-height:{};", number_text(*f.line_spacing));
    if (css.empty()) return css;
    css.pop_back();
    return fmt::format(R"( style="{}")", css);
}

std::string own_style_element() { return fmt::format("<style>{}</style>", kStyleSheet); }

std::string write(const Document& document) {
    Writer w(document);
    // A page read from a file keeps its own title, meta and style elements and so its
    // own look (a page this writer made keeps the sheet it was given); a fresh one
    // gets a title from its first heading and the built-in sheet.
    const std::string_view kept = document.html_head ? std::string_view(*document.html_head) : std::string_view();
    // Searched in a lower-case copy, so a TITLE element in capitals counts too.
    const bool own_title = ascii_lower(kept).find("<title") != std::string::npos;
    const std::string title = own_title ? std::string() : fmt::format("<title>{}</title>\n", page_title(document));
    // Decided apart from the title: a kept head without a title still gets one, but no built-in
    // sheet, and neither does a kept head that is empty.
    const std::string sheet = document.html_head ? std::string() : own_style_element() + "\n";
    w.out = fmt::format("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n{}{}{}</head>\n<body>\n", title,
                        sheet, kept);
    std::vector<ListKind> lists;
    for (const Block& block : document.blocks) {
        if (auto* p = std::get_if<Paragraph>(&block)) {
            w.flow_paragraph(lists, *p);
            continue;
        }
        // Only consecutive paragraphs can share a list or a pre; any other block ends them.
        w.close_lists(lists);
        if (auto* t = std::get_if<Table>(&block)) {
            w.table(*t);
        } else if (std::holds_alternative<PageBreak>(block)) {
            w.out += "<div style=\"page-break-after: always\"></div>\n";
        } else if (std::holds_alternative<Rule>(block)) {
            w.out += "<hr>\n";
        } else if (auto* n = std::get_if<Native>(&block)) {
            if (n->format == DocFormat::Html) w.out += n->markup + "\n";
            else w.out += fmt::format("<p>{}</p>\n", escape_plain(n->text));
        }
    }
    w.close_lists(lists);
    if (!document.notes.empty()) {
        w.out += "<ol class=\"footnotes\">\n";
        for (std::size_t k = 0; k < document.notes.size(); ++k) {
            w.out += fmt::format("<li id=\"fn{}\">", k + 1);
            // Uses paragraph() directly, so a note's paragraphs open no lists, and each code line
            // gets its own pre.
            for (const Paragraph& p : document.notes[k].paragraphs) w.paragraph(p);
            w.out += "</li>\n";
        }
        w.out += "</ol>\n";
    }
    w.out += "</body>\n</html>\n";
    // A member is not moved on return by itself, so without std::move the whole page would be
    // copied.
    return std::move(w.out);
}

}  // namespace kavrin_core::document::html
