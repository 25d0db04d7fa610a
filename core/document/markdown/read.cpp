/*
 * Turns Markdown text into a document's blocks, images and notes, one line at a time. The text is
 * split into lines and scanned once for link reference definitions, then the line handler consumes
 * one or more lines per call until none are left. Paragraph lines gather with a pending format and
 * marks until a flush joins them, parses their inline markup and sends the result to the blocks or
 * to the open note. State is set up for the next paragraph only after the previous one is flushed,
 * because a flush resets it. Note labels are resolved and list start numbers settled once all
 * lines are read.
 */
#include <algorithm>
#include <cctype>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include "core/document/html/css.h"
#include "core/document/html/html.h"
#include "core/document/html/tokenizer.h"
#include "core/document/html/note_labels.h"
#include "core/document/markdown/inline.h"
#include "core/document/markdown/markdown.h"
#include "core/document/markdown/rows.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::markdown {

namespace {

// U+2028, the line separator, in UTF-8: it stands for a hard line break inside the joined text of
// a paragraph.
constexpr std::string_view kLineBreak = "\xE2\x80\xA8";

using unicode::trim_white_space;

// Leading white space stays. The end is found by pointer distance, so trim_white_space must return
// a view into `s`; a blank `s` returns before that arithmetic.
std::string_view trim_end(std::string_view s) {
    std::string_view t = trim_white_space(s);
    if (t.empty()) return s.substr(0, 0);
    return s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

// A tab counts as four columns wherever it stands, not up to the next tab stop: a space and a tab
// give 5.
std::size_t indent_width(std::string_view line) {
    std::size_t width = 0;
    for (char c : line) {
        if (c == ' ') width += 1;
        else if (c == '\t') width += 4;
        else break;
    }
    return width;
}

// False for an empty string, so a table cell without dashes does not pass for a separator.
bool all_of(std::string_view s, char c) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [c](char x) { return x == c; });
}

bool has_white_space(std::string_view s) {
    std::size_t p = 0;
    while (p < s.size()) {
        if (unicode::is_white_space(utf8::next(s, p))) return true;
    }
    return false;
}

// A link reference definition on one line, "[label]: destination" with an
// optional title: the label and the destination.
std::optional<std::pair<std::string_view, std::string_view>> definition(std::string_view line) {
    std::size_t indent = 0;
    while (indent < line.size() && line[indent] == ' ') ++indent;
    // Four or more spaces before the bracket rule a definition out, as does a tab, since only
    // spaces are skipped.
    if (indent > 3 || indent >= line.size() || line[indent] != '[') return std::nullopt;
    std::size_t close = indent + 1;
    while (close < line.size() && line[close] != ']') {
        if (line[close] == '[') return std::nullopt;
        // A backslash takes the next character with it, so "\]" does not close the label. The step
        // can go past the end, which the size test after the loop catches.
        close += line[close] == '\\' ? 2 : 1;
    }
    if (close >= line.size() || close + 1 >= line.size() || line[close + 1] != ':') return std::nullopt;
    const std::string_view label = line.substr(indent + 1, close - indent - 1);
    // A label that begins with "^" belongs to a footnote, not a link.
    if (trim_white_space(label).empty() || label.starts_with('^')) return std::nullopt;
    std::string_view rest = trim_white_space(line.substr(close + 2));
    if (rest.empty()) return std::nullopt;
    std::size_t end = 0;
    // A destination in angle brackets runs to the ">", so it may hold spaces; a bare one stops at
    // the first space or tab.
    if (rest.starts_with('<')) {
        end = rest.find('>');
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view target = rest.substr(1, end - 1);
        ++end;
        rest = rest.substr(end);
        const std::string_view title = trim_white_space(rest);
        if (!title.empty() && !(title.size() >= 2 && (title.front() == '"' || title.front() == '\'' || title.front() == '(')))
            return std::nullopt;
        return std::pair{label, target};
    }
    while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') ++end;
    const std::string_view target = rest.substr(0, end);
    const std::string_view title = trim_white_space(rest.substr(end));
    if (!title.empty()) {
        const char open = title.front();
        // A title closes with the character that opened it, except that "(" closes with ")".
        const char want = open == '(' ? ')' : open;
        if ((open != '"' && open != '\'' && open != '(') || title.size() < 2 || title.back() != want) return std::nullopt;
    }
    return std::pair{label, target};
}

// Lets a spaced rule such as "- - -" be tested as "---". Whole UTF-8 characters are copied, so
// multi-byte white space goes too.
std::string without_white_space(std::string_view s) {
    std::string out;
    std::size_t p = 0;
    while (p < s.size()) {
        std::size_t start = p;
        if (!unicode::is_white_space(utf8::next(s, p))) out.append(s.substr(start, p - start));
    }
    return out;
}

struct ListMarker {
    ListKind kind;
    std::string_view rest;  // the text after the marker, leading white space removed
    std::uint32_t number = 0;  // a numbered item's own number
    char mark = '-';            // the bullet character or the number's delimiter
};

// An item's number has at most nine digits; a longer one is text ("1234567890. a").
constexpr std::size_t kMaxNumberDigits = 9;

std::optional<ListMarker> list_marker(std::string_view item) {
    if (item.empty()) return std::nullopt;
    std::size_t after;
    ListKind kind;
    std::uint32_t number = 0;
    if (item[0] == '-' || item[0] == '*' || item[0] == '+') {
        kind = ListKind::Bullet;
        after = 1;
    } else {
        std::size_t d = 0;
        for (; d < item.size() && item[d] >= '0' && item[d] <= '9'; ++d) {
            // Digits past the ninth are counted but not added, so `number` stays at or below
            // 999999999 and cannot overflow; the count then rejects the item.
            if (d < kMaxNumberDigits) number = number * 10 + static_cast<std::uint32_t>(item[d] - '0');
        }
        if (d == 0 || d > kMaxNumberDigits || d >= item.size() || (item[d] != '.' && item[d] != ')')) return std::nullopt;
        kind = ListKind::Numbered;
        after = d + 1;
    }
    // The marker must end the line or be followed by a space or tab: "-a" and "1.5" are text, a
    // lone "-" is an empty item.
    if (after < item.size() && item[after] != ' ' && item[after] != '\t') return std::nullopt;
    // The character before `after` is the bullet itself for a bullet item and the "." or ")" for a
    // numbered one.
    return ListMarker{kind, unicode::trim_leading_white_space(item.substr(after)), number, item[after - 1]};
}

// Gives every numbered item the first number of its list. Items of one level
// are one list until a paragraph outside lists, a block, an item of another kind,
// bullet character or delimiter, or an item further out; the item that begins it
// holds its own number in its start. A list from 1 keeps no start, as other readers do.
class ListStarts {
public:
    void reset() { levels_.clear(); }
    // Must be called for the paragraphs in document order, since each item is compared with the
    // last one seen at its level.
    void item(Paragraph& p) {
        if (!p.format.list) {
            reset();
            return;
        }
        ListItem& list = *p.format.list;
        const std::size_t level = list.level;
        // Only "*", "+" and ")" items carry a one-character markup; "-" and "1." items have none
        // and both read as '-' here, which is harmless to the comparison because their kinds
        // differ.
        const char mark = p.native && p.native->format == DocFormat::Markdown && p.native->markup.size() == 1
                              ? p.native->markup[0] : '-';
        // Going back out to this level forgets the deeper ones, so a later nested list begins
        // anew. Levels skipped on the way in are filled with empty entries.
        if (levels_.size() > level + 1) levels_.resize(level + 1);
        while (levels_.size() < level + 1) levels_.push_back(std::nullopt);
        std::optional<Level>& here = levels_[level];
        if (!here || here->kind != list.kind || here->mark != mark) here = Level{list.kind, mark, list.start};
        // Items numbered 3, 7 and 4 in one list all end with start 3. Bullets have no start and
        // keep none.
        list.start = here->start == 1u ? std::nullopt : here->start;
    }

private:
    struct Level {
        ListKind kind;
        char mark;
        std::optional<std::uint32_t> start;
    };
    // Indexed by list level; an entry is empty where no item has been met at that level.
    std::vector<std::optional<Level>> levels_;
};

// A table, rule, page break or kept markup between two items parts them into two lists.
void settle_starts(std::vector<Block>& blocks) {
    ListStarts starts;
    for (Block& b : blocks) {
        if (auto* p = std::get_if<Paragraph>(&b)) starts.item(*p);
        else starts.reset();
    }
}

// Each note is settled by itself, so a list does not run on from one note into another.
void settle_starts(std::vector<Paragraph>& paragraphs) {
    ListStarts starts;
    for (Paragraph& p : paragraphs) starts.item(p);
}

// Holds the state of one pass over one text. A line is read by what is open before it: a fence, an
// indented code block, a note, a list or a paragraph.
class Reader {
public:
    Document read(std::string_view text);

private:
    // Handles the line at `i` and returns how many lines it took, at least one, so the caller's
    // loop always advances.
    std::size_t line(const std::vector<std::string_view>& lines, std::size_t i);
    void flush();
    void push_paragraph(Paragraph p);
    std::size_t table(const std::vector<std::string_view>& lines, std::size_t start);
    Cell cell(std::string_view text);
    void item_or_text(std::string_view text, bool quoted);
    std::optional<std::size_t> kept_block(const std::vector<std::string_view>& lines, std::size_t i,
                                          std::string_view trimmed);
    void keep_lines(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to, bool html_text);

    std::vector<Block> blocks_;
    std::vector<Image> images_;
    // The lines of the open paragraph, copied without their leading white space; empty means that
    // no paragraph is open.
    std::vector<std::string> pending_;
    ParagraphFormat format_;
    // The indents of the open list items, outermost first; their count gives the next item's
    // level. Blank lines leave them alone, so a list can go on after one.
    std::vector<std::size_t> indents_;
    html::NoteLabels labels_;
    References references_;
    StyleTable run_styles_;  // the formats its runs share
    bool in_note_ = false;
    // The run of fence characters that opened the block, a view into the text being read; empty
    // outside a fence.
    std::optional<std::string_view> fence_;
    // The open fence's own line and number, kept on each of its code lines.
    std::optional<Native> fence_line_;
    // Counts fenced and indented code blocks together, so two neighbouring blocks have different
    // numbers even if their opening lines are alike.
    std::size_t fences_ = 0;
    // How the next flushed paragraph was marked, where the model has no place for it.
    std::optional<Native> marks_;
    // In a code block of indented lines, and the blank lines met since its last one.
    bool indented_code_ = false;
    std::size_t code_blanks_ = 0;
};

Native markdown_marks(std::string markup, std::string text = {}) {
    return Native{std::move(markup), std::move(text), DocFormat::Markdown};
}

Document Reader::read(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        std::string_view l = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        // Only a carriage return just before a newline is dropped; one at the end of a text
        // without a final newline stays in the line.
        if (nl != std::string_view::npos && l.ends_with('\r')) l.remove_suffix(1);
        lines.push_back(l);
        if (nl == std::string_view::npos) break;
        at = nl + 1;
    }
    // A pass of its own, before any paragraph is parsed, so that a link can refer to a definition
    // further down.
    for (std::string_view l : lines)
        if (auto d = definition(l)) references_.insert(reference_key(d->first));
    std::size_t i = 0;
    // Front matter: a block of metadata between two "---" lines at the very top.
    if (!lines.empty() && trim_end(lines[0]) == "---") {
        for (std::size_t k = 1; k < lines.size(); ++k) {
            const std::string_view t = trim_end(lines[k]);
            if (t == "---" || t == "...") {
                // With nothing between the two lines this is no front matter, and "---" twice
                // becomes two rules.
                if (k > 1) {
                    keep_lines(lines, 0, k + 1, false);
                    i = k + 1;
                }
                break;
            }
            // A blank line before the closing marker also means no front matter; the lines are
            // then read as ordinary Markdown from the top.
            if (trim_white_space(lines[k]).empty()) break;
        }
    }
    while (i < lines.size()) i += line(lines, i);
    // The last paragraph may have no blank line after it to end it.
    flush();
    Document document;
    // Resolving needs the blocks while they are still here, and the notes it returns must exist
    // before their lists can be settled.
    document.notes = labels_.resolve(blocks_);
    settle_starts(blocks_);
    for (Note& note : document.notes) settle_starts(note.paragraphs);
    document.blocks = std::move(blocks_);
    document.images = std::move(images_);
    return document;
}

std::size_t Reader::line(const std::vector<std::string_view>& lines, std::size_t i) {
    std::string_view raw = lines[i];
    std::string_view trimmed = trim_white_space(raw);
    if (fence_) {
        // Only a line of the opening character, at least as long, closes the fence.
        if (trimmed.size() >= fence_->size() && all_of(trimmed, fence_->front())) {
            fence_.reset();
        } else {
            Paragraph p;
            p.format.role = Role::Code{};
            p.native = fence_line_;
            // The raw line keeps its indent and is not parsed for inline markup; an empty one
            // becomes a code paragraph without runs.
            if (!raw.empty()) p.runs.push_back(Run::text_run(std::string(raw)));
            push_paragraph(std::move(p));
        }
        return 1;
    }
    if (trimmed.empty()) {
        // Blank lines are only counted here. They become code lines if more indented code follows,
        // so those after the last code line are dropped.
        if (indented_code_) ++code_blanks_;
        flush();
        return 1;
    }
    std::size_t indent = indent_width(raw);
    // Four columns in, outside a paragraph, a list or a note: a line of code.
    if (indent >= 4 && pending_.empty() && indents_.empty() && !in_note_) {
        // The block's lines keep that they were indented, and which block they are, as
        // fenced lines keep their fence: a save writes them back the same way.
        if (!indented_code_) fence_line_ = markdown_marks(std::string(4, ' '), std::to_string(++fences_));
        for (; code_blanks_ > 0; --code_blanks_) {
            Paragraph blank;
            blank.format.role = Role::Code{};
            blank.native = fence_line_;
            push_paragraph(std::move(blank));
        }
        std::string_view code = raw;
        // Removes at most four columns; deeper indentation belongs to the code. Six spaces leave
        // two, and a single tab is removed whole.
        for (std::size_t width = 0; width < 4 && !code.empty() && (code[0] == ' ' || code[0] == '\t');) {
            width += code[0] == '\t' ? 4 : 1;
            code.remove_prefix(1);
        }
        Paragraph p;
        p.format.role = Role::Code{};
        p.runs.push_back(Run::text_run(std::string(code)));
        p.native = fence_line_;
        push_paragraph(std::move(p));
        indented_code_ = true;
        return 1;
    }
    indented_code_ = false;
    code_blanks_ = 0;
    // After a blank line, text indented by less than four columns ends the note; deeper text adds
    // another paragraph to it.
    if (in_note_ && pending_.empty() && indent <= 3) in_note_ = false;
    if (indent <= 3 && trimmed.starts_with("[^")) {
        std::size_t close = trimmed.find("]:", 2);
        // The label must be non-empty and free of white space, otherwise the line is read on as
        // ordinary text.
        if (close != std::string_view::npos && close > 2 && !has_white_space(trimmed.substr(2, close - 2))) {
            // The open paragraph has to go out before the new label is defined, since paragraphs
            // of a note are added to the label defined last.
            flush();
            labels_.define(trimmed.substr(2, close - 2));
            in_note_ = true;
            std::string_view rest = trim_white_space(trimmed.substr(close + 2));
            if (!rest.empty()) pending_.emplace_back(rest);
            return 1;
        }
    }
    if (trimmed.size() >= 3 && (trimmed.starts_with("```") || trimmed.starts_with("~~~"))) {
        flush();
        // For "~~~~cpp" this is "~~~~", which sets both the character and the least length of the
        // closing line.
        fence_ = trimmed.substr(0, trimmed.find_first_not_of(trimmed[0]));
        fence_line_ = markdown_marks(std::string(trimmed), std::to_string(++fences_));
        return 1;
    }
    if (trimmed == "\\pagebreak" || (trimmed.starts_with("<div") && trimmed.find("page-break") != std::string_view::npos)) {
        flush();
        blocks_.emplace_back(PageBreak{});
        return 1;
    }
    if (indent <= 3 && indents_.empty() && !in_note_) {
        if (auto taken = kept_block(lines, i, trimmed)) return *taken;
    }
    // Comes before the rule test, so "---" under a paragraph makes it a level 2 heading and does
    // not draw a rule. A single "=" or "-" is enough. List items are left out, so there "---" is a
    // rule.
    if (!pending_.empty() && !format_.list && (all_of(trimmed, '=') || all_of(trimmed, '-'))) {
        format_.role = Role::heading(trimmed[0] == '=' ? 1 : 2);
        flush();
        return 1;
    }
    // Comes before the list markers are tried, or "* * *" would be read as a bullet item.
    if (std::string packed = without_white_space(trimmed);
        packed.size() >= 3 && (all_of(packed, '-') || all_of(packed, '*') || all_of(packed, '_'))) {
        flush();
        blocks_.emplace_back(Rule{});
        return 1;
    }
    std::size_t hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == '#') ++hashes;
    // "#tag" and seven or more "#"s are text; "#" alone is an empty heading.
    if (hashes >= 1 && hashes <= 6 &&
        (hashes == trimmed.size() || trimmed[hashes] == ' ' || trimmed[hashes] == '\t')) {
        std::string_view heading = trim_white_space(trimmed.substr(hashes));
        std::size_t run = heading.size();
        while (run > 0 && heading[run - 1] == '#') --run;
        // Closing "#"s are dropped only when white space parts them from the text: "## a ##" gives
        // "a", while "# C#" keeps "C#". A heading of nothing but "#"s is empty.
        if (run == 0) {
            heading = {};
        } else if (run < heading.size() && (heading[run - 1] == ' ' || heading[run - 1] == '\t')) {
            heading = trim_end(heading.substr(0, run));
        }
        flush();
        indents_.clear();
        format_.role = Role::heading(static_cast<std::uint8_t>(std::min<std::size_t>(hashes, 3)));
        // Set after the flush above, which would have cleared it. A "#####" heading gets level 3
        // and keeps its five characters as markup.
        if (hashes > 3) marks_ = markdown_marks(std::string(hashes, '#'));
        // Added even when empty, because a flush with nothing pending makes no paragraph.
        pending_.emplace_back(heading);
        flush();
        return 1;
    }
    // A table needs a pipe in this line and in the next, and each cell of the next must be dashes
    // with optional colons at its ends, as in "|:--|--:|".
    if (i + 1 < lines.size() && lines[i + 1].find('|') != std::string_view::npos &&
        trimmed.find('|') != std::string_view::npos) {
        bool separator = true;
        for (const std::string& c : split_row(lines[i + 1])) {
            std::string_view s = c;
            while (s.starts_with(':')) s.remove_prefix(1);
            while (s.ends_with(':')) s.remove_suffix(1);
            if (!all_of(s, '-')) separator = false;
        }
        if (separator) {
            flush();
            return table(lines, i);
        }
    }
    if (trimmed.starts_with('>')) {
        std::string_view rest = trimmed.substr(1);
        if (rest.starts_with(' ')) rest.remove_prefix(1);
        // A bare ">" ends the paragraph, so two quoted paragraphs can be parted by it.
        if (trim_white_space(rest).empty()) {
            flush();
            return 1;
        }
        // A quoted line continues an open quote but not an unquoted paragraph.
        if (!pending_.empty() && !format_.role.is<Role::Quote>()) flush();
        item_or_text(rest, true);
        return 1;
    }
    // Passes the raw line, as the indent that sets a list item's level is lost in `trimmed`.
    item_or_text(raw, false);
    return 1;
}

// The HTML elements whose start or end begins a block of raw HTML, even inside a paragraph.
bool html_block_name(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
        "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
        "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr", "html",
        "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol", "optgroup", "option",
        "p", "param", "section", "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title", "tr", "track",
        "ul"};
    // The comparison is exact, so the name must already be in lower case.
    return std::ranges::find(kNames, name) != std::end(kNames);
}

// Lines `from` to `to` (past the end) kept whole as a block of the file's own markup;
// an HTML block shows the text a page of it would.
void Reader::keep_lines(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to, bool html_text) {
    // Puts the open paragraph before the block it precedes.
    flush();
    std::string markup;
    for (std::size_t k = from; k < to; ++k) {
        if (k > from) markup += '\n';
        markup += lines[k];
    }
    std::string text;
    if (html_text) {
        // If the markup cannot be read as HTML the block is still kept, with an empty text.
        if (auto page = html::read(markup)) text = page->plain_text();
    }
    blocks_.emplace_back(markdown_marks(std::move(markup), std::move(text)));
}

// What the model does not read and a save must give back as written: HTML
// blocks and comments, and link reference definitions. The lines taken, or none.
std::optional<std::size_t> Reader::kept_block(const std::vector<std::string_view>& lines, std::size_t i,
                                              std::string_view trimmed) {
    auto until_blank = [&](std::size_t from) {
        std::size_t k = from;
        while (k < lines.size() && !trim_white_space(lines[k]).empty()) ++k;
        return k;
    };
    if (trimmed.starts_with("<!--")) {
        // On the first line the search starts after "<!--", so the dashes of "<!-->" do not count
        // as the comment's end.
        std::size_t k = i;
        while (k < lines.size() && lines[k].find("-->", k == i ? lines[k].find("<!--") + 4 : 0) == std::string_view::npos) ++k;
        // A comment that is not closed before the end of the text is not taken, and its line is
        // read as text.
        if (k >= lines.size()) return std::nullopt;
        // Text after the comment's end on its line makes it inline.
        const std::string_view last = lines[k];
        if (!trim_white_space(last.substr(last.find("-->", k == i ? last.find("<!--") + 4 : 0) + 3)).empty()) return std::nullopt;
        keep_lines(lines, i, k + 1, false);
        return k + 1 - i;
    }
    if (trimmed.starts_with('<') && trimmed.size() > 1) {
        const std::size_t name_at = trimmed[1] == '/' ? 2 : 1;
        std::size_t end = name_at;
        while (end < trimmed.size() && (std::isalnum(static_cast<unsigned char>(trimmed[end])) != 0 || trimmed[end] == '-')) ++end;
        const std::string name = html::ascii_lower(trimmed.substr(name_at, end - name_at));
        // The name must end here: "<p>", "<p class" and "<p/>" pass, "<p:x>" does not.
        const bool after_name = end == trimmed.size() || trimmed[end] == ' ' || trimmed[end] == '\t' || trimmed[end] == '>' ||
                                trimmed.compare(end, 2, "/>") == 0;
        if (!name.empty() && after_name && html_block_name(name)) {
            const std::size_t k = until_blank(i);
            keep_lines(lines, i, k, true);
            return k - i;
        }
        // Any other lone tag on a line of its own starts one, but not inside a paragraph.
        const std::size_t n = html_markup_at(trimmed, 0);
        // The tag must fill the whole line. The four names left out stay in the paragraph for the
        // inline parser.
        if (pending_.empty() && n > 0 && n == trimmed.size() && name != "br" && name != "u" && name != "sup" && name != "sub") {
            const std::size_t k = until_blank(i);
            keep_lines(lines, i, k, true);
            return k - i;
        }
        return std::nullopt;
    }
    // A definition cannot interrupt a paragraph. Adjacent ones are kept together as one block.
    if (pending_.empty() && definition(lines[i])) {
        std::size_t k = i;
        while (k < lines.size() && definition(lines[k])) ++k;
        keep_lines(lines, i, k, false);
        return k - i;
    }
    return std::nullopt;
}

void Reader::item_or_text(std::string_view text, bool quoted) {
    std::size_t indent = indent_width(text);
    std::string_view item = unicode::trim_leading_white_space(text);
    auto marker = list_marker(item);
    // Only a list from 1 may begin inside a paragraph: "in\n2. b" is one paragraph.
    if (marker && marker->kind == ListKind::Numbered && marker->number != 1 && !pending_.empty() && !format_.list)
        marker.reset();
    if (marker) {
        flush();
        // Items as deep as this one or deeper are closed, and those left are its parents. With
        // indents 0, 2 and 4 open, a marker at 2 leaves only 0, so its level is 1.
        std::erase_if(indents_, [indent](std::size_t w) { return w >= indent; });
        // The level is held in eight bits, so deeper nesting stays at 255.
        auto level = static_cast<std::uint8_t>(std::min<std::size_t>(indents_.size(), 255));
        indents_.push_back(indent);
        // The item's own number until the whole text is read; then the number its list starts at.
        format_.list = ListItem{marker->kind, level,
                                marker->kind == ListKind::Numbered ? std::optional(marker->number) : std::nullopt};
        // "*" and "+" items are a list of their own beside "-" items, and "1)" items beside "1." ones.
        if (marker->mark == '*' || marker->mark == '+' || marker->mark == ')')
            marks_ = markdown_marks(std::string(1, marker->mark));
        if (quoted) format_.role = Role::Quote{};
        pending_.emplace_back(marker->rest);
        return;
    }
    // Unindented text that begins a paragraph ends the list; indented text leaves the open levels
    // for later items.
    if (pending_.empty() && indent == 0) indents_.clear();
    if (quoted) format_.role = Role::Quote{};
    // Trailing spaces are left on the line, because a flush reads two of them as a hard break.
    pending_.emplace_back(item);
}

void Reader::flush() {
    // Format and marks are taken even when nothing is pending, so that they cannot reach a later
    // paragraph.
    ParagraphFormat format = std::exchange(format_, ParagraphFormat{});
    std::optional<Native> marks = std::exchange(marks_, std::nullopt);
    if (pending_.empty()) return;
    std::string text;
    for (std::size_t k = 0; k < pending_.size(); ++k) {
        std::string_view l = pending_[k];
        std::string_view t = trim_end(l);
        // The last line has nothing to break from, so a backslash at its end stays in the text.
        if (k + 1 == pending_.size()) {
            text.append(t);
            break;
        }
        std::size_t slashes = 0;
        while (slashes < t.size() && t[t.size() - 1 - slashes] == '\\') ++slashes;
        // An odd run of backslashes ends in a free one, which is a hard break and is removed; in
        // an even run they escape one another and all stay.
        if (slashes % 2 == 1) {
            text.append(t.substr(0, t.size() - 1));
            text.append(kLineBreak);
        } else if (l.ends_with("  ")) {
            text.append(t);
            text.append(kLineBreak);
        } else {
            text.append(t);
            text += ' ';
        }
    }
    pending_.clear();
    Paragraph p;
    p.format = format;
    p.native = std::move(marks);
    // The lines are parsed as one text, so emphasis or a link may run across a line end.
    parse_inline(text, p, images_, labels_, references_, run_styles_);
    push_paragraph(std::move(p));
}

void Reader::push_paragraph(Paragraph p) {
    if (!in_note_) {
        blocks_.emplace_back(std::move(p));
        return;
    }
    // While a note is open its paragraphs go to the label defined last.
    if (!labels_.definitions().empty()) labels_.definitions().back().second.push_back(std::move(p));
}

std::size_t Reader::table(const std::vector<std::string_view>& lines, std::size_t start) {
    Table t;
    std::size_t i = start;
    for (; i < lines.size(); ++i) {
        std::string_view l = lines[i];
        // The table ends before the first line that is blank or has no pipe; that line is left for
        // the caller.
        if (trim_white_space(l).empty() || l.find('|') == std::string_view::npos) break;
        // The separator line gives no row but is counted in the lines taken.
        if (i == start + 1) continue;
        Row row;
        for (const std::string& c : split_row(l)) row.cells.push_back(cell(c));
        t.rows.push_back(std::move(row));
    }
    indents_.clear();
    blocks_.emplace_back(std::move(t));
    return i - start;
}

Cell Reader::cell(std::string_view text) {
    Cell c;
    c.span = 1;
    text = trim_white_space(text);
    if (text.empty()) return c;
    // Tags are searched for in the lower-case copy and the pieces cut from `text` at the same
    // offsets, which needs both to have the same length.
    std::string lower = html::ascii_lower(text);
    std::size_t at = 0;
    while (true) {
        std::size_t best = std::string::npos, best_len = 0;
        for (std::string_view tag : {"<br>", "<br/>", "<br />"}) {
            std::size_t f = lower.find(tag, at);
            // Picks the nearest break of the three spellings; a search that finds nothing gives
            // npos, which is never less than `best`.
            if (f < best) best = f, best_len = tag.size();
        }
        std::string_view piece = trim_white_space(text.substr(at, best == std::string::npos ? std::string::npos : best - at));
        // "a<br>" gives one paragraph, while "<br>a" gives an empty one and then "a".
        if (best == std::string::npos && piece.empty() && at > 0) break;  // a tag at the very end
        Paragraph p;
        parse_inline(piece, p, images_, labels_, references_, run_styles_);
        c.paragraphs.push_back(std::move(p));
        if (best == std::string::npos) break;
        at = best + best_len;
    }
    return c;
}

}  // namespace

Result<Document> read(std::string_view text) {
    // A new Reader for each text, so no state passes from one call to the next.
    Reader reader;
    return reader.read(text);
}

}  // namespace kavrin_core::document::markdown
