/*
 * Reads a page in one pass over its tokens, with a stack of open elements in place of a tree.
 * start() first closes what the new tag ends, then pushes its Element; text goes into the current
 * paragraph with the style at the top of the stack; pop_to() closes elements and is the one place
 * where the stack shrinks. finish_paragraph() sends a paragraph to the open table cell, the
 * current note or the document's blocks. The lists of lists, items, pres and formatted elements
 * hold positions in the stack, so they have to shrink together with it. Elements the model cannot
 * hold are stored as source markup.
 */
#include "core/document/html/html.h"
#include "core/document/html/reader.h"

#include <array>
#include <algorithm>
#include <initializer_list>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "core/document/html/css.h"
#include "core/document/html/kept.h"
#include "core/utf8.h"

namespace kavrin_core::document::html {

namespace {

// Opening or closing one of these ends the current paragraph. The array size has to follow the
// list: too small does not compile, too large adds empty names.
constexpr std::array<std::string_view, 35> kBlockTags = {
    "html",   "body",   "p",      "div",        "h1",     "h2",      "h3",         "h4",      "h5",
    "h6",     "ul",     "ol",     "li",         "table",  "thead",   "tbody",      "tfoot",   "tr",
    "td",     "th",     "blockquote", "pre",    "section", "article", "header",    "footer",  "main",
    "nav",    "aside",  "figure", "figcaption", "address", "dt",     "dd",         "form"};

using Names = std::initializer_list<std::string_view>;

bool is_one_of(std::string_view name, Names names) {
    for (std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

// What a br becomes inside a run's text. Whitespace right after it is dropped, which is why
// ends_with_break looks for it.
constexpr std::string_view kLineBreak = "\xE2\x80\xA8";

// These outlive each call, so the top_ functions can return references to them when no element is
// open.
const RunStyle kDefaultStyle{};
const std::optional<Revision> kNoMark{};
const std::string kNoSpans;

bool ends_with_break(const Paragraph& p) { return !p.runs.empty() && p.runs.back().text.ends_with(kLineBreak); }

// The result stands between double quotes, so a single quote needs no escape.
std::string attribute_escaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

}  // namespace

bool is_block_tag(std::string_view name) {
    for (std::string_view n : kBlockTags) {
        if (n == name) return true;
    }
    return false;
}

namespace {

void push_revised_from(std::vector<Run>& runs, std::string_view text, const RunStyle& style,
                       const std::optional<Revision>& mark, StyleTable* styles) {
    if (text.empty()) return;
    if (!runs.empty()) {
        Run& last = runs.back();
        // A run that stands for an object, a note or a field, or carries kept markup, must not
        // take in further text, or that text would become part of it.
        bool plain = !last.image && !last.note && !last.comment && !last.field && !last.native && !last.properties;
        if (plain && last.style == style && last.change == mark) {
            last.text.append(text);
            return;
        }
    }
    Run run = Run::text_run(std::string(text));
    // With a table the style is taken from it; without one the run gets a shared style of its own.
    run.style = styles ? styles->share(style) : SharedStyle(style);
    run.change = mark;
    runs.push_back(std::move(run));
}

}  // namespace

void push_revised(std::vector<Run>& runs, std::string_view text, const RunStyle& style,
                  const std::optional<Revision>& mark) {
    push_revised_from(runs, text, style, mark, nullptr);
}

void push_revised(std::vector<Run>& runs, std::string_view text, const RunStyle& style,
                  const std::optional<Revision>& mark, StyleTable& styles) {
    push_revised_from(runs, text, style, mark, &styles);
}

namespace {

// The source text of a head element: the tag alone for meta, through its end tag for
// title and style. Without an end tag the element is closed here, a title where its
// text meets the next tag and a style sheet at the end: kept whole, it would carry
// the body (and what the next save writes) into the head again on every save. A
// meta declaring the charset is left out: the page is always written as UTF-8 and
// says so itself.
std::string head_element(std::string_view input, const Tag& tag) {
    if (tag.name == "meta" && (tag.attr("charset") || tag.attr("http-equiv"))) return {};
    // A tag the page ends inside (an attribute value never closed) is no element: kept, it
    // would take the rest of every later save into its value.
    if (!tag.raw.ends_with('>')) return {};
    const std::size_t start = static_cast<std::size_t>(tag.raw.data() - input.data());
    std::size_t end = start + tag.raw.size();
    if (!is_one_of(tag.name, {"meta", "link", "base"})) {
        const std::string close = "</" + tag.name;
        std::size_t at = end;
        while (at < input.size()) {
            at = input.find("</", at);
            if (at == std::string_view::npos) break;
            if (ascii_lower(input.substr(at, close.size())) == close) break;
            // An end tag of another name, or "</" inside a style sheet, is stepped over and the
            // search goes on.
            at += 2;
        }
        if (at >= input.size()) {
            // The smaller value turns "not found" into the end of the page. "<title>News<p>" gives
            // "<title>News</title>".
            const std::size_t text_end = tag.name == "title" ? std::min(input.find('<', end), input.size()) : input.size();
            return fmt::format("{}</{}>", input.substr(start, text_end - start), tag.name);
        }
        const std::size_t gt = input.find('>', at);
        end = gt == std::string_view::npos ? input.size() : gt + 1;
    }
    return std::string(input.substr(start, end - start));
}

}  // namespace

// Stops at the body's start tag or the head's end tag, so the content of an ordinary page is not
// scanned. Elements come out one a line in source order, and nullopt means there were none.
std::optional<std::string> kept_head(std::string_view page) {
    Tokenizer tokens(page);
    bool in_head = false;
    std::string head;
    while (auto token = tokens.next()) {
        if (auto* tag = std::get_if<Tag>(&*token)) {
            if (tag->name == "head") in_head = true;
            if (tag->name == "body") break;
            if (!is_one_of(tag->name, {"title", "meta", "style", "link", "script", "base"})) continue;
            // A title before the body counts where a page has no head element around it.
            if (!in_head && tag->name != "title") continue;
            std::string element = head_element(page, *tag);
            if (element.empty()) continue;
            head += element;
            head += '\n';
        } else if (auto* end_tag = std::get_if<EndTag>(&*token); end_tag && end_tag->name == "head") {
            break;
        }
    }
    if (head.empty()) return std::nullopt;
    return head;
}

Result<Document> read(std::string_view text) {
    // A new Reader for each page, because its stacks, pending space and note labels belong to one
    // page.
    Reader reader;
    return reader.read(text);
}

Document Reader::read(std::string_view input) {
    input_ = input;
    kept_ = KeptFinder(input);
    Tokenizer tokens(input);
    bool in_head = false;
    for (;;) {
        // The offsets on both sides of the token are noted because keep_nested cuts a nested
        // table's source out of the page with them.
        token_start_ = tokens.offset();
        auto token = tokens.next();
        token_end_ = tokens.offset();
        if (!token) break;
        if (auto* tag = std::get_if<Tag>(&*token)) {
            if (tag->name == "head") {
                in_head = true;
                continue;
            }
            // A body start tag ends the head even where the head's end tag is missing. The head
            // element itself never reaches the stack.
            if (tag->name == "body") in_head = false;
            if (in_head) continue;
            start(std::move(*tag));
            // An element kept whole is read no further.
            if (resume_) tokens.seek(*std::exchange(resume_, std::nullopt));
        } else if (auto* end_tag = std::get_if<EndTag>(&*token)) {
            if (end_tag->name == "head") {
                in_head = false;
                continue;
            }
            if (!in_head) {
                // Tells keep_nested that a table is closed by its own end tag rather than by
                // something around it. It is cleared afterwards because the end tag may match no
                // open table.
                closing_table_ = end_tag->name == "table";
                end(end_tag->name);
                closing_table_ = false;
            }
        } else if (!in_head) {
            text(std::get<TextToken>(*token).text);
        }
    }
    // Both offsets move to the end, so a nested table still open takes its source up to there.
    // Closing the stack comes first, then the paragraph of any text outside elements.
    token_start_ = token_end_ = input.size();
    pop_to(0);
    finish_paragraph(false);
    while (!tables_.empty()) end_table();

    Document document;
    // The notes are resolved while blocks_ still holds the paragraphs, since the references in
    // them are renumbered in place.
    document.notes = note_labels_.resolve(blocks_);
    document.blocks = std::move(blocks_);
    document.images = std::move(images_);
    return document;
}

const RunStyle& Reader::top_style() const { return stack_.empty() ? kDefaultStyle : stack_.back().style; }
const std::string& Reader::top_spans() const { return stack_.empty() ? kNoSpans : stack_.back().spans; }

void Reader::push_text(std::string_view chars, const RunStyle& style, const std::optional<Revision>& mark,
                       const std::string& spans) {
    std::vector<Run>& runs = paragraph().runs;
    if (spans.empty()) {
        push_revised(runs, chars, style, mark, styles_);
        return;
    }
    if (chars.empty()) return;
    if (!runs.empty()) {
        Run& last = runs.back();
        // With spans around the text, runs join only if the stored span markup is equal too;
        // otherwise writing back would move text into another span.
        const bool same = !last.is_atomic() && last.properties && last.properties->format == DocFormat::Html &&
                          last.properties->markup == spans && last.style == style && last.change == mark;
        if (same) {
            last.text.append(chars);
            return;
        }
    }
    Run run = Run::text_run(std::string(chars));
    run.style = styles_.share(style);
    run.change = mark;
    run.properties = Native{spans, "", DocFormat::Html};
    runs.push_back(std::move(run));
}
const std::optional<Revision>& Reader::top_change() const { return stack_.empty() ? kNoMark : stack_.back().change; }

void Reader::text(std::string_view text) {
    // Text inside a title or a footnote link is left out; the counter stays above zero until the
    // element that raised it is popped.
    if (skipping_ > 0) return;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (pre_ > 0 && (c == '\n' || c == '\r')) {
            // A line feed alone ends a line in pre; a carriage return is dropped, so both kinds of
            // line ending read the same.
            if (c == '\n') pre_line_feed();
            ++i;
        } else if (pre_ == 0 && is_html_space(c)) {
            // Whitespace is not written yet, only remembered, with the style of the latest
            // whitespace character. At the start of a paragraph or after a break it is forgotten.
            // In "<b>a </b> b" the second space replaces the first, and one space that is not bold
            // is written before "b".
            if (current_ && !current_->paragraph.runs.empty() && !ends_with_break(current_->paragraph))
                pending_space_ = PendingSpace{top_style(), top_change(), top_spans()};
            ++i;
        } else if (c == '&') {
            if (auto e = decode_entity(text.substr(i))) {
                // A decoded character goes in as content even when it is a space, so entities for
                // spaces are not collapsed.
                literal(utf8::encode(e->ch));
                i += e->length;
            } else {
                literal("&");
                ++i;
            }
        } else {
            // A stretch of ordinary characters goes in at once: the same as one by one.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '&' && !is_html_space(text[j])) ++j;
            // The stretch has at least one character, so the loop moves on. In pre a space begins
            // the next stretch and is kept, as the branch above takes spaces only outside pre.
            literal(text.substr(i, j - i));
            i = j;
        }
    }
}

Paragraph& Reader::paragraph() {
    // Text with no paragraph element around it gets a paragraph without an owner, which the next
    // block boundary finishes.
    if (!current_) current_ = Current{new_paragraph(), std::nullopt};
    // An id seen while no paragraph was open goes to the first one that opens after it.
    if (pending_id_) keep_attributes(current_->paragraph, *std::exchange(pending_id_, std::nullopt));
    return current_->paragraph;
}

// Called just before content is added, so a space survives only between two pieces of content.
void Reader::flush_pending_space() {
    if (!pending_space_) return;
    PendingSpace space = std::move(*pending_space_);
    pending_space_.reset();
    push_text(" ", space.style, space.mark, space.spans);
}

// A line feed in pre ends a code line, but only once more of the pre follows: the
// one right after the start tag and the one before the end tag are layout.
void Reader::pre_line_feed() {
    if (pre_head_) {
        pre_head_ = false;
        return;
    }
    // A line feed that was already waiting now ends its line. In a pre holding "a", two line
    // feeds, "b" and a last line feed, this gives the paragraphs "a", an empty one and "b"; the
    // last line feed is dropped by close_pre.
    if (pre_line_) start_pre_line();
    pre_line_ = true;
}

// Has to come before anything is added inside pre: it carries out the waiting line feed, so that
// the content starts the next line instead of joining the last one.
void Reader::continue_pre_line() {
    if (pre_ == 0) return;
    pre_head_ = false;
    if (pre_line_) start_pre_line();
    pre_line_ = false;
}

void Reader::close_pre() {
    // Pres can nest, so this is a count, held at zero if there is nothing to close.
    pre_ = pre_ > 0 ? pre_ - 1 : 0;
    pre_head_ = pre_line_ = false;
}

void Reader::start_pre_line() {
    // Blank code lines are paragraphs too, so an empty one is kept. The new line belongs to the
    // innermost pre, whose closing then finishes it.
    finish_paragraph(true);
    current_ = Current{new_paragraph(), pres_.empty() ? std::nullopt : std::optional(pres_.back())};
}

void Reader::literal(std::string_view chars) {
    // Starting the pre line comes first because it may finish the paragraph that the text would
    // otherwise join.
    continue_pre_line();
    flush_pending_space();
    push_text(chars, top_style(), top_change(), top_spans());
}

// Adds without writing a pending space or starting a pre line; the caller has dealt with both.
void Reader::append(std::string_view chars, const RunStyle& style, const std::optional<Revision>& mark) {
    push_text(chars, style, mark, top_spans());
}

// An end tag closes the nearest open element of its name together with all that is open inside it.
// One that matches nothing is ignored.
void Reader::end(std::string_view name) {
    for (std::size_t i = stack_.size(); i-- > 0;) {
        if (stack_[i].name == name) {
            pop_to(i);
            return;
        }
    }
}

void Reader::implicit_close(std::string_view name) {
    // Which open element a start tag closes, searching no deeper than its boundary.
    static constexpr std::string_view kLi[] = {"li"}, kLists[] = {"ul", "ol"}, kCells[] = {"td", "th"},
                                      kRowEnd[] = {"tr", "table"}, kRowParts[] = {"tr", "td", "th"},
                                      kTable[] = {"table"}, kTerms[] = {"dt", "dd"}, kDl[] = {"dl"}, kP[] = {"p"},
                                      kListEnd[] = {"li", "td", "th", "body"},
                                      kBlockEnd[] = {"td", "th", "li", "div", "table", "blockquote", "body"};
    std::span<const std::string_view> closing, boundary;
    if (name == "li") {
        closing = kLi, boundary = kLists;
    } else if (name == "td" || name == "th") {
        closing = kCells, boundary = kRowEnd;
    } else if (name == "tr") {
        closing = kRowParts, boundary = kTable;
    } else if (name == "dt" || name == "dd") {
        closing = kTerms, boundary = kDl;
    } else if (name == "ul" || name == "ol") {
        closing = kP, boundary = kListEnd;
    } else if (is_block_tag(name)) {
        closing = kP, boundary = kBlockEnd;
    } else {
        return;
    }
    auto in = [](std::string_view n, std::span<const std::string_view> set) {
        return std::find(set.begin(), set.end(), n) != set.end();
    };
    std::optional<std::size_t> target;
    for (std::size_t i = stack_.size(); i-- > 0;) {
        // The boundary keeps nested structures apart: an li inside an inner ul stops at that ul
        // and leaves the outer li open.
        if (in(stack_[i].name, boundary)) break;
        // The search goes outward and overwrites the target, so the outermost match wins. For a
        // new tr with a tr and a td open, the target ends at the tr, and popping to it closes the
        // td as well.
        if (in(stack_[i].name, closing)) target = i;
    }
    if (target) pop_to(*target);
}

void Reader::start(Tag tag) {
    const std::string& name = tag.name;
    pre_head_ = false;  // only a line feed right after the pre start tag is dropped
    if (auto kind = kept_kind(name)) {
        // Done before any implicit closing, so a script or a control inside a p does not end the
        // paragraph.
        keep_element(tag, *kind);
        return;
    }
    if (is_one_of(name, {"area", "source", "wbr"})) return;
    if (name == "br") {
        continue_pre_line();
        // Whitespace before a line break is dropped here, and text() drops the whitespace after
        // it.
        pending_space_.reset();
        append(kLineBreak, top_style(), top_change());
        return;
    }
    if (name == "hr") {
        finish_paragraph(false);
        // Only the document's own blocks can hold a rule; in a table or in the notes it just ends
        // the paragraph.
        if (!footnotes_ && tables_.empty()) blocks_.emplace_back(Rule{});
        return;
    }
    Declarations declarations = parse_css(tag.attr("style").value_or(""));
    if (name == "img") {
        image(tag, declarations);
        return;
    }
    if (name == "col") {
        col(tag, declarations);
        return;
    }
    // Comes before the formatting is worked out, or the new element would inherit from one that is
    // about to close.
    implicit_close(name);
    if (is_block_tag(name)) finish_paragraph(false);
    if (has_page_break(declarations, "before")) {
        finish_paragraph(false);
        if (tables_.empty()) blocks_.emplace_back(PageBreak{});
    }
    // A title outside the head is still the page's title (kept_head keeps it), no body text.
    bool skip = name == "title";
    if (name == "a") {
        auto href = tag.attr("href");
        if (href && href->size() >= 3 && href->starts_with("#fn")) {
            skip = true;
            if (!href->starts_with("#fnref")) {
                flush_pending_space();
                // For "#fn1" the label is "fn1", which is compared with the id of the note itself.
                // A link back, such as "#fnref1", adds no run, and the text of both kinds is
                // skipped.
                std::size_t label = note_labels_.id(href->substr(1));
                paragraph().runs.push_back(Run::note_run(label));
            }
        }
    }
    // Past the limit a tag opens nothing and its text goes on in the element at the top. Leaving
    // before the counters and position lists change keeps them in step with the stack.
    if (stack_.size() >= kMaxOpenElements) return;

    // The parent pointer refers into stack_ and is used only during this call; the push further
    // down may move the elements.
    Element element = element_formatting(tag, declarations, stack_.empty() ? nullptr : &stack_.back());
    element.skip_text = skip;
    // A span's classes and the styles the model does not read go back around its text.
    if (!stack_.empty()) element.spans = stack_.back().spans;
    if (name == "span") {
        std::string attributes;
        if (auto classes = tag.attr("class"); classes && !trim(*classes).empty())
            attributes += fmt::format(R"( class="{}")", attribute_escaped(*classes));
        if (std::string rest = unmodelled_css(declarations); !rest.empty())
            attributes += fmt::format(R"( style="{}")", attribute_escaped(rest));
        if (!attributes.empty()) element.spans += fmt::format("<span{}>", attributes);
    }
    skipping_ += skip;
    std::size_t index = stack_.size();
    // Only elements that set some paragraph property are listed, so new_paragraph need not walk
    // the whole stack.
    if (element.role || element.align || element.line_spacing || element.space_before || element.space_after ||
        element.indent_left || element.indent_right || element.first_line)
        formatted_.push_back(index);
    if (name == "li") items_.push_back(index);
    if (name == "ul" || name == "ol") lists_.push_back(index);
    if (name == "ol") {
        // An ol stays in this list until its first item opens.
        fresh_lists_.push_back(index);
        if (auto first = tag.attr("start")) {
            if (auto n = parse_unsigned(trim(*first), 1000000000)) {
                // The trimmed text is kept for the first item's attribute, the number for the list
                // format. start="3" fills both lists; start="1" fills only the first, as 1 is the
                // usual beginning.
                list_starts_.emplace_back(index, std::string(trim(*first)));
                if (*n != 1) ol_starts_.emplace_back(index, static_cast<std::uint32_t>(*n));
            }
        }
    }
    if (name == "pre") pres_.push_back(index);
    stack_.push_back(std::move(element));
    // A form's own tags are kept around what it holds, which is read as the page's own.
    if (name == "form") keep_block(std::string(tag.raw), "");

    if (name == "tr") {
        // The row is started after the push because start_row looks through the stack for a thead.
        start_row();
    } else if (name == "td" || name == "th") {
        start_cell(tag);
    } else if (name == "li" && footnotes_) {
        // In the notes an li is a definition, not a list item. No paragraph is opened for it: the
        // text inside opens one when it comes.
        note_labels_.define(tag.attr("id").value_or(""));
        return;
    } else if (name == "pre") {
        ++pre_;
        pre_head_ = true;
        pre_line_ = false;
    } else if (name == "table") {
        tables_.emplace_back();
        tables_.back().source = static_cast<std::size_t>(tag.raw.data() - input_.data());
    }
    // Office libraries write each note as a block holding the note's id rather than as a list item.
    if (footnotes_ && is_one_of(name, {"p", "div", "section", "aside"})) {
        // Only an id that a reference or an earlier definition has named starts a note; blocks
        // with other ids stay part of the note being read.
        if (auto note = tag.attr("id"); note && !note->empty() && note_labels_.known(*note)) note_labels_.define(*note);
    }
    // Set after the definition tests above, so the container is not taken for a note itself. A
    // second such class inside it changes nothing.
    if (!footnotes_ && has_class(tag, "footnotes")) footnotes_ = index;
    const bool opens = is_one_of(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li", "dt", "dd", "figcaption", "pre"});
    // Nothing is lost by replacing current_, as each of these is a block tag and the paragraph
    // before was finished above. The owner makes an empty p survive, whereas an empty div leaves
    // no paragraph.
    if (opens) current_ = Current{new_paragraph(), index};
    // True for the first li of the innermost list if that list is an ol. Taking the list out right
    // after makes the later items ordinary ones.
    const bool first_item = opens && name == "li" && !fresh_lists_.empty() && !lists_.empty() && fresh_lists_.back() == lists_.back();
    if (first_item) fresh_lists_.pop_back();
    if (opens && name == "li" && !list_starts_.empty() && !lists_.empty() && list_starts_.back().first == lists_.back()) {
        keep_attributes(current_->paragraph, fmt::format(R"( start="{}")", list_starts_.back().second));
        list_starts_.pop_back();
    } else if (first_item && follows_list_item(current_->paragraph)) {
        // A list right after another at its level is a list of its own: the kept start opens it.
        keep_attributes(current_->paragraph, R"( start="1")");
    }
    // The classes the page's style sheet selects the paragraph's look by go back on its element.
    if (opens && !footnotes_) {
        // Not the title class the writer marks a title's heading with: the role says it.
        if (auto classes = tag.attr("class"); classes && !trim(*classes).empty() && !(name == "h1" && trim(*classes) == "title"))
            keep_attributes(current_->paragraph, fmt::format(R"( class="{}")", attribute_escaped(*classes)));
    }
    // Of its style attribute, what the model does not hold (a border, a background, padding).
    if (opens && !footnotes_) {
        if (std::string rest = unmodelled_css(declarations); !rest.empty())
            keep_attributes(current_->paragraph, fmt::format(R"( style="{}")", attribute_escaped(rest)));
    }
    // A link target: kept by the paragraph it starts or stands in, as the id of its element.
    if (auto id = tag.attr("id"); id && !id->empty() && !footnotes_ && !skip) {
        std::string attribute = fmt::format(R"( id="{}")", attribute_escaped(*id));
        if (current_) keep_attributes(current_->paragraph, attribute);
        else pending_id_ = std::move(attribute);
    }
}

void Reader::keep_element(const Tag& tag, KeptKind kind) {
    if (skipping_ > 0) return;
    const std::size_t start = static_cast<std::size_t>(tag.raw.data() - input_.data());
    KeptElement element = kept_.find(tag);
    // read() moves the tokenizer here once start() returns, so the inside of the element is not
    // read a second time as page content.
    resume_ = element.end;
    std::string markup(input_.substr(start, element.end - start));
    // Between blocks an element that draws nothing stays there; in a line it goes with the line.
    if (kind == KeptKind::Invisible && !current_) {
        keep_block(std::move(markup), std::move(element.text));
        return;
    }
    // The same steps in the same order as for text: the object takes its place after the waiting
    // line feed and space.
    continue_pre_line();
    flush_pending_space();
    Run run = Run::text_run(std::string(kObjectReplacement));
    run.native = Native{std::move(markup), std::move(element.text), DocFormat::Html};
    paragraph().runs.push_back(std::move(run));
}

void Reader::keep_block(std::string markup, std::string text) {
    Native native{std::move(markup), std::move(text), DocFormat::Html};
    // A cell or a note holds paragraphs only: the markup stands alone in one.
    if (footnotes_ || (!tables_.empty() && tables_.back().cell)) {
        // Text that is already open has to be stored first, so that it stays ahead of the markup.
        finish_paragraph(false);
        Run run = Run::text_run(std::string(kObjectReplacement));
        run.native = std::move(native);
        // A bare paragraph rather than new_paragraph(), so the markup takes on no list item, role
        // or indent from the elements around it.
        current_ = Current{Paragraph{}, std::nullopt};
        current_->paragraph.runs.push_back(std::move(run));
        finish_paragraph(true);
        return;
    }
    // The callers have no paragraph open at this point; with one open, the markup would come out
    // ahead of text that was read before it.
    blocks_.emplace_back(std::move(native));
}

// Each attribute string starts with its own space, so the pieces join directly into what follows a
// tag name, such as ' start="3" class="x"'.
void Reader::keep_attributes(Paragraph& p, std::string_view attributes) {
    if (!p.native) p.native = Native{"", "", DocFormat::Html};
    // Only the first id counts: an element has one.
    if (attributes.starts_with(" id=") && p.native->markup.find(" id=") != std::string::npos) return;
    p.native->markup += attributes;
}

void Reader::image(const Tag& tag, const Declarations& declarations) {
    continue_pre_line();
    flush_pending_space();
    std::string_view src = tag.attr("src").value_or("");
    if (auto uri = parse_data_uri(src)) {
        Image image = Image::from_data(std::move(uri->data), std::move(uri->format));
        // The style declaration goes before the attribute, and a value that does not parse or is
        // not positive falls through to the next. width="96" is 96 CSS pixels, which makes 72
        // points.
        auto size = [&](std::string_view property) -> std::optional<float> {
            if (auto v = lookup(declarations, property)) {
                if (auto len = parse_signed_length(*v); len && *len > 0) return len;
            }
            if (auto v = tag.attr(property)) {
                if (auto len = parse_signed_length(*v); len && *len > 0) return len;
            }
            return std::nullopt;
        };
        if (auto w = size("width")) image.width = *w;
        if (auto h = size("height")) image.height = *h;
        images_.push_back(std::move(image));
        Run run = Run::image_run(images_.size() - 1);
        run.style.edit().link = top_style().link;  // a picture inside a link keeps it
        paragraph().runs.push_back(std::move(run));
        return;
    }
    // Outside pictures are never fetched: the tag is kept for writing back.
    Run run = Run::text_run(std::string(kObjectReplacement));
    run.native = Native{std::string(tag.raw), std::string(tag.attr("alt").value_or("")), DocFormat::Html};
    run.style.edit().link = top_style().link;
    paragraph().runs.push_back(std::move(run));
}

void Reader::col(const Tag& tag, const Declarations& declarations) {
    if (tables_.empty()) return;
    std::optional<float> width;
    if (auto v = lookup(declarations, "width")) {
        if (auto len = parse_signed_length(*v); len && *len > 0) width = len;
    }
    if (!width) {
        if (auto v = tag.attr("width")) {
            if (auto len = parse_signed_length(*v); len && *len > 0) width = len;
        }
    }
    // A col without a usable width adds nothing. The count then differs from the table's columns,
    // and end_table drops the widths altogether.
    if (!width) return;
    std::size_t span = 1;
    if (auto v = tag.attr("span")) {
        // A larger span is cut to one more than the column limit: small enough to add without
        // overflow, yet still refused by the check below.
        if (auto n = parse_unsigned(trim(*v), std::numeric_limits<std::uint64_t>::max() / 10); n && *n > 0)
            span = *n > kMaxTableColumns ? kMaxTableColumns + 1 : static_cast<std::size_t>(*n);
    }
    std::vector<float>& widths = tables_.back().table.widths;
    // Widths that would pass the limit are left out whole, not in part.
    if (widths.size() + span > kMaxTableColumns) return;
    widths.insert(widths.end(), span, *width);
}

// Closes from the top down to and including `index`. The order within a round matters: the
// paragraph is finished while the cell or note that receives it is still open, and only then are
// the cell, the table or the notes closed.
void Reader::pop_to(std::size_t index) {
    while (stack_.size() > index) {
        std::size_t top = stack_.size() - 1;
        Element element = std::move(stack_.back());
        stack_.pop_back();
        skipping_ -= element.skip_text;
        // A position is in these lists only if its element was put there, so each is compared with
        // the top before it is removed.
        for (auto* indices : {&formatted_, &items_, &lists_, &pres_}) {
            if (!indices->empty() && indices->back() == top) indices->pop_back();
        }
        if (!list_starts_.empty() && list_starts_.back().first == top) list_starts_.pop_back();
        if (!fresh_lists_.empty() && fresh_lists_.back() == top) fresh_lists_.pop_back();
        if (!ol_starts_.empty() && ol_starts_.back().first == top) ol_starts_.pop_back();
        // The paragraph this element opened is kept even when empty. At any other block end an
        // empty paragraph is dropped.
        if (current_ && current_->owner == top) finish_paragraph(true);
        else if (is_block_tag(element.name)) finish_paragraph(false);
        // The last paragraph is stored by now, so the end tag stands after the form's content.
        if (element.name == "form") keep_block("</form>", "");
        if (footnotes_ == top) footnotes_.reset();
        if (element.name == "td" || element.name == "th") end_cell();
        else if (element.name == "pre") close_pre();
        else if (element.name == "table") end_table();
        if (element.break_after) {
            finish_paragraph(false);
            if (tables_.empty()) blocks_.emplace_back(PageBreak{});
        }
    }
}

// Names are compared in the lower case parse_css gives them. From "color: red; border: 1px solid;
// padding: 4px" the result is "border: 1px solid;padding: 4px".
std::string unmodelled_css(const Declarations& declarations) {
    static constexpr std::string_view kModelled[] = {
        "text-align", "line-height", "margin", "margin-top", "margin-bottom", "margin-left", "margin-right",
        "text-indent", "color", "background", "background-color", "font", "font-family", "font-size", "font-style",
        "font-variant", "font-weight", "text-decoration", "text-decoration-line", "text-transform", "vertical-align",
        "page-break-before", "page-break-after", "break-before", "break-after"};
    std::string out;
    for (const auto& [name, value] : declarations) {
        if (std::ranges::find(kModelled, name) != std::end(kModelled)) continue;
        if (!out.empty()) out += ';';
        out += fmt::format("{}: {}", name, value);
    }
    return out;
}

bool Reader::follows_list_item(const Paragraph& item) const {
    if (!item.format.list || item.format.list->kind != ListKind::Numbered) return false;
    // The item itself is still open, so the last stored paragraph is the one before it. If a rule,
    // a table or other block stands there, the lists are already apart and the pointer stays null.
    const Paragraph* before = nullptr;
    if (!tables_.empty() && tables_.back().cell) {
        if (!tables_.back().cell->paragraphs.empty()) before = &tables_.back().cell->paragraphs.back();
    } else if (!blocks_.empty()) {
        before = std::get_if<Paragraph>(&blocks_.back());
    }
    return before && before->format.list && before->format.list->kind == ListKind::Numbered &&
           before->format.list->level == item.format.list->level;
}

Paragraph Reader::new_paragraph() const {
    Paragraph p;
    ParagraphFormat& f = p.format;
    bool role = false, align = false, line = false, before = false, after = false, left = false, right = false,
         first = false;
    // Goes from the innermost element outward and settles each property by itself: a p with
    // "margin-left: 0pt" in a centred div with "margin-left: 20pt" is centred with no indent.
    // Margins are not added up.
    for (auto it = formatted_.rbegin(); it != formatted_.rend(); ++it) {
        const Element& e = stack_[*it];
        if (!role && e.role) role = true, f.role = *e.role;
        if (!align && e.align) align = true, f.align = *e.align;
        if (!line && e.line_spacing) line = true, f.line_spacing = e.line_spacing;
        if (!before && e.space_before) before = true, f.space_before = e.space_before;
        if (!after && e.space_after) after = true, f.space_after = e.space_after;
        if (!left && e.indent_left) left = true, f.indent_left = *e.indent_left;
        if (!right && e.indent_right) right = true, f.indent_right = *e.indent_right;
        if (!first && e.first_line) first = true, f.first_line = *e.first_line;
    }
    // In the notes an li stands for a note, so its paragraphs get no list format.
    if (!footnotes_ && !items_.empty()) {
        // The lists below the nearest item give its level and kind.
        std::size_t item = items_.back();
        // Positions in lists_ rise, so the search counts the lists opened before the item. With a
        // ul at 2, li at 3, ol at 4 and li at 5, two lists lie below item 5, which gives level 1,
        // and the ol makes it numbered.
        auto below = static_cast<std::size_t>(std::lower_bound(lists_.begin(), lists_.end(), item) - lists_.begin());
        // An item outside a list gets level 0 and a bullet. The cap of 255 makes the level fit its
        // eight bits.
        std::size_t level = below == 0 ? 0 : std::min<std::size_t>(below - 1, 255);
        bool numbered = below > 0 && stack_[lists_[below - 1]].name == "ol";
        std::optional<std::uint32_t> start;
        // The start belongs to the list, so each of its items carries it. The comparison keeps an
        // outer list's start from reaching an inner one.
        if (numbered && !ol_starts_.empty() && ol_starts_.back().first == lists_[below - 1])
            start = ol_starts_.back().second;
        f.list = ListItem{numbered ? ListKind::Numbered : ListKind::Bullet, static_cast<std::uint8_t>(level), start};
    }
    return p;
}

void Reader::finish_paragraph(bool keep_empty) {
    // Whitespace still waiting is at the end of the paragraph and is dropped.
    pending_space_.reset();
    if (!current_) return;
    Paragraph p = std::move(current_->paragraph);
    current_.reset();
    if (p.runs.empty() && !keep_empty) return;
    // An open cell comes first, so a table inside a note keeps its own text. In the notes but
    // before the first definition there is no note to take a paragraph, and it is dropped.
    if (!tables_.empty() && tables_.back().cell) {
        tables_.back().cell->paragraphs.push_back(std::move(p));
    } else if (!footnotes_) {
        blocks_.emplace_back(std::move(p));
    } else if (!note_labels_.definitions().empty()) {
        note_labels_.definitions().back().second.push_back(std::move(p));
    }
}

void Reader::start_row() {
    if (tables_.empty()) return;
    // Completes the row before: places at its end that a rowspan still covers get their cells now.
    close_covered(tables_.back());
    Row& row = tables_.back().table.rows.emplace_back();
    tables_.back().row_columns = 0;
    tables_.back().row_all_th = true;
    // A row of the table's head repeats on each page the table runs onto.
    for (auto it = stack_.rbegin(); it != stack_.rend() && it->name != "table"; ++it)
        if (it->name == "thead") row.header = true;
    // Stored apart from the row because end_cell sets the header flag anew after each cell.
    tables_.back().row_in_head = row.header;
}

// covered[c] is the number of rows still to come in which a cell above fills column c. If the next
// free column is one of them, a placeholder cell goes in and the count drops by one; otherwise
// nothing changes and the result is false.
bool Reader::fill_covered(TableState& t) {
    const std::size_t at = t.row_columns;
    if (t.table.rows.empty() || at >= t.covered.size() || t.covered[at] == 0 || at >= kMaxTableColumns) return false;
    // A spanning cell's whole width is covered as one cell, unless a later cell broke into it.
    std::size_t span = at < t.covered_span.size() ? std::max<std::size_t>(t.covered_span[at], 1) : 1;
    // Where the counts differ across the width, the places are filled one column at a time.
    for (std::size_t c = at + 1; c < at + span; ++c)
        if (c >= t.covered.size() || t.covered[c] != t.covered[at]) span = 1;
    for (std::size_t c = at; c < at + span; ++c) --t.covered[c];
    Cell cell = Cell::empty();
    cell.span = span;
    cell.merged_above = true;
    t.table.rows.back().cells.push_back(std::move(cell));
    t.row_columns += span;
    return true;
}

// Fills neighbouring covered places in turn and stops at the first free column. Each round moves
// row_columns forward, so it ends.
void Reader::close_covered(TableState& t) {
    while (fill_covered(t)) {
    }
}

void Reader::start_cell(const Tag& tag) {
    if (tables_.empty()) return;
    TableState& t = tables_.back();
    if (t.cell) end_cell();  // never lose a cell that is somehow still open
    // A cell may come without a tr before it; it gets a row of its own.
    if (t.table.rows.empty()) {
        t.table.rows.emplace_back();
        t.row_columns = 0;
    }
    std::size_t span = 1;
    // A colspan of zero, or one that would pass the column limit, leaves the span at 1.
    if (auto v = tag.attr("colspan")) {
        if (auto n = parse_unsigned(trim(*v), kMaxTableColumns); n && *n > 0 && t.row_columns + *n <= kMaxTableColumns)
            span = static_cast<std::size_t>(*n);
    }
    if (tag.name != "th") t.row_all_th = false;
    // The places a rowspan above still covers go on with it, so this cell keeps its column.
    close_covered(t);
    if (auto v = tag.attr("rowspan")) {
        if (auto n = parse_unsigned(trim(*v), 65534); n && *n > 1) {
            if (t.covered.size() < t.row_columns + span) {
                t.covered.resize(t.row_columns + span, 0);
                t.covered_span.resize(t.row_columns + span, 0);
            }
            for (std::size_t c = t.row_columns; c < t.row_columns + span; ++c) {
                // A cell with colspan 2 and rowspan 3 at column 1 sets columns 1 and 2 to 2 rows
                // each. Its width goes to column 1 alone, and the 0 in column 2 is read as width 1
                // by fill_covered. The larger count wins where an earlier rowspan reaches further
                // down.
                t.covered[c] = std::max(t.covered[c], static_cast<std::size_t>(*n) - 1);
                t.covered_span[c] = c == t.row_columns ? span : 0;
            }
        }
    }
    // From here until end_cell, finished paragraphs go into this cell.
    t.cell = Cell{{}, span};
}

// Called by the cell's own end, by a new cell and by the end of the table; with no cell open it
// does nothing, so the overlap is harmless.
void Reader::end_cell() {
    if (tables_.empty() || !tables_.back().cell) return;
    TableState& t = tables_.back();
    Cell cell = std::move(*t.cell);
    t.cell.reset();
    if (t.table.rows.empty()) return;
    // The column moves on only when the cell closes; until then row_columns is the place where the
    // cell starts.
    t.row_columns += cell.effective_span();
    t.table.rows.back().cells.push_back(std::move(cell));
    // A row of header cells is the table's heading row.
    t.table.rows.back().header = t.row_in_head || t.row_all_th;
}

void Reader::end_table() {
    // A cell still open and the covered places of the last row are completed before the table is
    // taken out.
    end_cell();
    close_covered(tables_.back());
    Table table = std::move(tables_.back().table);
    const std::size_t source = tables_.back().source;
    tables_.pop_back();
    // Rows without cells go, and a table left with no rows leaves nothing behind.
    std::erase_if(table.rows, [](const Row& r) { return r.cells.empty(); });
    if (table.rows.empty()) return;
    // Widths hold only if there is one for each column: two widths for three columns are dropped
    // together.
    if (table.widths.size() != table.columns()) table.widths.clear();
    if (tables_.empty() || !tables_.back().cell) {
        blocks_.emplace_back(std::move(table));
        return;
    }
    // This table is already off the list, so one left means it sits in a cell of the outermost
    // table.
    if (tables_.size() == 1) {
        keep_nested(table, source);
        return;
    }
    // Deeper down its words join the cell around it: the object made of the
    // outermost nested table keeps this one's source inside its own, and a copy at
    // every depth would grow with the square of the nesting.
    auto& into = tables_.back().cell->paragraphs;
    for (Row& row : table.rows) {
        for (Cell& cell : row.cells) {
            into.insert(into.end(), std::make_move_iterator(cell.paragraphs.begin()),
                        std::make_move_iterator(cell.paragraphs.end()));
        }
    }
}

void Reader::keep_nested(const Table& table, std::size_t source) {
    // Its own end tag closes it through that tag; a table closed by its cell's end
    // or by the end of the page is closed here, before what closed it.
    std::string markup;
    if (closing_table_) {
        closing_table_ = false;  // only the innermost open table matches the end tag
        markup = std::string(input_.substr(source, token_end_ - source));
    } else {
        // The larger offset keeps the length from falling below zero.
        markup = fmt::format("{}</table>", input_.substr(source, std::max(token_start_, source) - source));
    }
    // Its paragraphs one a line, as a table kept inside a cell of a DOCX file shows.
    std::string text;
    for (const Row& row : table.rows) {
        for (const Cell& cell : row.cells) {
            for (const Paragraph& p : cell.paragraphs) {
                std::string line;
                bool after_object = false;
                for (const Run& run : p.runs)
                    if (!run.is_atomic() || run.has_native_text()) run.append_shown(line, after_object);
                // A paragraph that shows nothing leaves no blank line in the text.
                if (line.empty()) continue;
                if (!text.empty()) text += '\n';
                text += line;
            }
        }
    }
    Run object = Run::text_run(std::string(kObjectReplacement));
    object.native = Native{std::move(markup), std::move(text), DocFormat::Html};
    Paragraph holder;
    holder.runs.push_back(std::move(object));
    // The caller has checked that the table around this one has a cell open. The nested table
    // becomes a single paragraph in it, holding the object.
    tables_.back().cell->paragraphs.push_back(std::move(holder));
}

}  // namespace kavrin_core::document::html
