/*
 * Parses the inline Markdown of one block of text into the runs of a paragraph, in a single
 * forward pass. The parser first indexes backtick runs and bracket pairs, and searches for closers
 * through finders that remember their last answer, so looking ahead does not scan the text again
 * at each marker. The main loop picks a method by the character at the current position. A method
 * either consumes something and returns true, or returns false with nothing changed, and then the
 * character goes in as text. Formatting in force is kept in one style that each new piece of text
 * takes; constructs kept as source become object runs.
 */
#include "core/document/markdown/inline.h"

#include <algorithm>
#include <array>
#include <functional>

#include "core/document/html/css.h"
#include "core/document/html/tokenizer.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::markdown {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The first position at or after p that satisfies a test. Asked with positions
// that never decrease, it looks at every byte of the text at most once.
class NextFinder {
public:
    using Test = std::function<bool(std::size_t)>;
    NextFinder(std::size_t size, Test test) : size_(size), test_(std::move(test)) {}

    std::size_t at_or_after(std::size_t p) {
        // No position between `from_` and `found_` passes the test, so a question asked from
        // anywhere in that stretch has the same answer. An earlier or later position is scanned
        // afresh.
        if (scanned_ && p >= from_ && p <= found_) return found_;
        std::size_t q = p;
        while (q < size_ && !test_(q)) ++q;
        scanned_ = true;
        from_ = p;
        // A value not below the size means that nothing was found. A start past the end comes back
        // unchanged, so callers compare with "at least the size" and not with equality.
        found_ = q;
        return q;
    }

private:
    std::size_t size_;
    // The test is called only with positions below the size.
    Test test_;
    bool scanned_ = false;
    std::size_t from_ = 0;
    std::size_t found_ = 0;
};

// Runs of backticks and the first run after a given one of at least some length,
// through a max tree over the run lengths.
class BacktickRuns {
public:
    // Runs are recorded from left to right, so `starts_` is sorted, as the binary searches below
    // need.
    explicit BacktickRuns(std::string_view text) {
        for (std::size_t i = 0; i < text.size();) {
            if (text[i] != '`') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < text.size() && text[j] == '`') ++j;
            starts_.push_back(i);
            lengths_.push_back(j - i);
            i = j;
        }
        // The leaf count is the smallest power of two that holds all runs. Run lengths 1, 3, 2
        // make four leaves, at indexes 4 to 7 of the tree, holding 1, 3, 2, 0. The 0 is padding,
        // which no search for one or more backticks can match.
        leaves_ = 1;
        while (leaves_ < starts_.size()) leaves_ *= 2;
        tree_.assign(2 * leaves_, 0);
        for (std::size_t k = 0; k < lengths_.size(); ++k) tree_[leaves_ + k] = lengths_[k];
        // Filled from the bottom up, so both children are final before their parent takes the
        // larger. In the example node 2 gets 3, node 3 gets 2 and the root, node 1, gets 3.
        for (std::size_t k = leaves_; k-- > 1;) tree_[k] = std::max(tree_[2 * k], tree_[2 * k + 1]);
    }

    // The start of the first run beginning after `pos` that holds `n` backticks; npos when none.
    std::size_t find(std::size_t pos, std::size_t n) const {
        // The search is strictly after `pos`, so a run that begins at `pos` never finds itself as
        // its own closer.
        std::size_t first = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin());
        if (first >= starts_.size()) return npos;
        // A run longer than `n` qualifies too; the position returned is where that run begins.
        std::size_t k = first_at_least(first, n);
        return k == npos ? npos : starts_[k];
    }

    // The first run beginning after `pos`, as (start, length); none past the last.
    std::optional<std::pair<std::size_t, std::size_t>> run_after(std::size_t pos) const {
        std::size_t k = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), pos) - starts_.begin());
        if (k >= starts_.size()) return std::nullopt;
        return std::pair{starts_[k], lengths_[k]};
    }

private:
    std::size_t first_at_least(std::size_t from, std::size_t n) const {
        // Walk up from the leaf, then down the leftmost subtree with a long enough run.
        std::size_t node = leaves_ + from;
        // The starting run may itself be long enough, and the climb below looks only at what lies
        // to its right.
        if (tree_[node] >= n) return from;
        while (node > 1) {
            // Only a left child has a sibling further right, and that sibling covers later runs
            // only. The first one found with a long enough run therefore holds the nearest. With
            // lengths 1, 3, 2, from run 0 and for n = 2, leaf 4 holds 1, its sibling leaf 5 holds
            // 3, and the answer is run 1.
            if (node % 2 == 0 && tree_[node + 1] >= n) {
                node = node + 1;
                while (node < leaves_) node = tree_[2 * node] >= n ? 2 * node : 2 * node + 1;
                return node - leaves_;
            }
            node /= 2;
        }
        return npos;
    }

    // Parallel arrays: `starts_[k]` and `lengths_[k]` describe run k, and `tree_[leaves_ + k]`
    // repeats its length.
    std::vector<std::size_t> starts_, lengths_, tree_;
    std::size_t leaves_ = 1;
};

// Each "[" and the "]" that closes it, brackets balanced; escaped ones do not count.
class BracketPairs {
public:
    // Pairs brackets with a stack of those still open. A "]" with nothing open is ignored, and a
    // "[" left on the stack at the end gets no pair.
    explicit BracketPairs(std::string_view text) {
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\') {
                // Steps over the escaped character as well, so an escaped ")" is not recorded
                // either.
                ++i;
            } else if (text[i] == '[') {
                open.push_back(i);
            } else if (text[i] == ']' && !open.empty()) {
                pairs_.emplace_back(open.back(), i);
                open.pop_back();
            } else if (text[i] == ')') {
                parens_.push_back(i);
            }
        }
        // Pairs are found in the order they close: "[a[b]]" gives (2, 4) before (0, 5). Sorting by
        // the opening bracket makes the binary search in `partner` valid.
        std::sort(pairs_.begin(), pairs_.end());
    }

    // The "]" closing the "[" at `open`; npos when it has no partner.
    std::size_t partner(std::size_t open) const {
        // A closing bracket always lies past position 0, so a pair made with 0 sorts just before
        // the real pair with the same opening.
        auto it = std::lower_bound(pairs_.begin(), pairs_.end(), std::pair{open, std::size_t{0}});
        return it != pairs_.end() && it->first == open ? it->second : npos;
    }

    // The first ")" at or after `p`; npos when none.
    std::size_t paren(std::size_t p) const {
        // The positions were collected in rising order and need no sorting.
        auto it = std::lower_bound(parens_.begin(), parens_.end(), p);
        return it == parens_.end() ? npos : *it;
    }

private:
    std::vector<std::pair<std::size_t, std::size_t>> pairs_;
    std::vector<std::size_t> parens_;
};

bool is_space(char32_t c) { return unicode::is_white_space(c); }

// The four ranges are the ASCII characters that are neither letters, digits, spaces nor controls.
// A backslash before any other character stays a backslash.
bool ascii_punct(char c) {
    auto u = static_cast<unsigned char>(c);
    return (u >= 33 && u <= 47) || (u >= 58 && u <= 64) || (u >= 91 && u <= 96) || (u >= 123 && u <= 126);
}

// Goes into the run's text for a br tag, so the break stays inside the paragraph.
constexpr std::string_view kLineBreak = "\xE2\x80\xA8";

// Names the member of the current style that `toggle` flips.
enum class Flag { Strike, Bold, Italic };

// A link whose text is being parsed. At `text_end` the main loop puts back the `saved` link and
// jumps to `resume`, past the target.
struct LinkEntry {
    std::optional<Symbol> saved;
    std::size_t text_end;
    std::size_t resume;
};

// What `bracketed` found. `target` is a view into the parsed text with its escapes still in place,
// so it must not outlive that text.
struct Bracketed {
    std::size_t text_end;  // the "]" of "]("
    std::size_t resume;    // after ")"
    std::string_view target;
    bool angle = false;  // written as <...>, the brackets not in `target`
};

// Backslash escapes of ASCII punctuation and character references in a link
// target give their characters.
std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            if (auto e = html::decode_entity(s.substr(i))) {
                out += e->ch == 0 ? std::string("\xEF\xBF\xBD") : utf8::encode(e->ch);
                // One less than the reference's length, because the loop itself adds one.
                i += e->length - 1;
                continue;
            }
        }
        // The escaped character is copied without another look, so an escaped "&" does not start a
        // character reference.
        if (s[i] == '\\' && i + 1 < s.size() && ascii_punct(s[i + 1])) ++i;
        out += s[i];
    }
    return out;
}

// Link destinations nest parentheses no deeper than this (as other readers do),
// which also keeps every attempt short.
constexpr int kMaxParenDepth = 32;

// The ASCII white space allowed around a link target. Wider than this is `is_space`, which knows
// Unicode.
bool link_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Parses one text and is then done with: the position only moves forward, and the indexes belong
// to that text. It holds references to the paragraph, images, labels and definitions, so all of
// them must outlive it.
class Inline {
public:
    Inline(std::string_view text, Paragraph& paragraph, std::vector<Image>& images, html::NoteLabels& labels,
           const References& references, StyleTable* styles)
        : text_(text), paragraph_(paragraph), images_(images), labels_(labels), references_(references),
          styles_(styles), ticks_(text),
          brackets_(text),
          bracket_(text.size(), [text](std::size_t p) { return text[p] == ']'; }),
          space_(text.size(), [text](std::size_t p) {
              // Only the first byte of a character is decoded; a continuation byte is never taken
              // for white space.
              if (!utf8::is_lead(static_cast<unsigned char>(text[p]))) return false;
              std::size_t q = p;
              return is_space(utf8::next(text, q));
          }) {
        // The order here is the order of the indexes in `closers`. The finders are made in the
        // body because `closer_finder` reads `text_`.
        for (std::string_view d : {"~~", "**", "__", "*", "_"}) closers_.emplace_back(closer_finder(d));
    }

    void parse();

private:
    NextFinder closer_finder(std::string_view delim) {
        std::string_view text = text_;
        return NextFinder(text.size(), [text, delim](std::size_t q) {
            // A marker at the very start has nothing before it to close.
            if (q == 0 || text.compare(q, delim.size(), delim) != 0) return false;
            std::size_t p = q;
            return !is_space(utf8::prev(text, p));
        });
    }
    // Each delimiter has its own finder, since a finder remembers one stretch of the text only and
    // questions about different markers would keep pushing each other out.
    NextFinder& closers(std::string_view delim) {
        if (delim == "~~") return closers_[0];
        if (delim == "**") return closers_[1];
        if (delim == "__") return closers_[2];
        if (delim == "*") return closers_[3];
        return closers_[4];
    }

    void push(std::string_view s) { push_text(s, style_); }
    void push_text(std::string_view s, const RunStyle& style) {
        const std::size_t before = paragraph_.runs.size();
        paragraph_.push_text(s, style);
        // Only a run that was added needs sharing. Text that went into the run before it leaves
        // that run's style as it was.
        if (paragraph_.runs.size() > before) share_last();
    }
    // The last run takes the read's record of its formatting.
    void share_last() {
        if (styles_) paragraph_.runs.back().style = styles_->share(paragraph_.runs.back().style);
    }
    bool toggle(Flag flag, std::string_view delim, bool underscore);
    std::optional<Bracketed> bracketed(std::size_t open);
    void push_object(Run run);
    bool image();
    bool bracket();
    bool backticks();
    bool tag();
    bool raw_html();
    bool reference();
    bool code_span_across(std::size_t open, std::size_t mid) const;
    static std::string_view first_word(std::string_view s);

    std::string_view text_;
    std::size_t pos_ = 0;
    // The formatting in force at `pos_`. Markers, tags and links change it, and text pushed
    // afterwards takes it.
    RunStyle style_;
    // The links still open, innermost last; the main loop compares its position with the last one
    // only.
    std::vector<LinkEntry> links_;
    Paragraph& paragraph_;
    std::vector<Image>& images_;
    html::NoteLabels& labels_;
    const References& references_;
    StyleTable* styles_;  // none: each run its own record

    BacktickRuns ticks_;
    BracketPairs brackets_;
    NextFinder bracket_, space_;
    std::vector<NextFinder> closers_;
};

// Opens or closes one formatting flag at the current position. An opener needs a character other
// than white space after it, a closer one before it. Underscores have a further rule against
// letters and digits on the outer side, so the "_" in "snake_case" stays text.
bool Inline::toggle(Flag flag, std::string_view delim, bool underscore) {
    if (text_.compare(pos_, delim.size(), delim) != 0) return false;
    std::optional<char32_t> prev, next;
    if (pos_ > 0) {
        std::size_t p = pos_;
        prev = utf8::prev(text_, p);
    }
    if (pos_ + delim.size() < text_.size()) {
        std::size_t p = pos_ + delim.size();
        next = utf8::next(text_, p);
    }
    bool& on = flag == Flag::Strike ? style_.strike : flag == Flag::Bold ? style_.bold : style_.italic;
    if (on) {
        if (!prev || is_space(*prev)) return false;
        if (underscore && next && unicode::is_alphanumeric(*next)) return false;
    } else {
        if (!next || is_space(*next)) return false;
        if (underscore && prev && unicode::is_alphanumeric(*prev)) return false;
        // A closer must follow, not right after the opener and not after white space.
        if (closers(delim).at_or_after(pos_ + delim.size() + 1) >= text_.size()) return false;
    }
    on = !on;
    pos_ += delim.size();
    return true;
}

// A link's text is the bracket pair closed right before "(": an earlier "["
// without its partner stays text instead of swallowing what follows.
std::optional<Bracketed> Inline::bracketed(std::size_t open) {
    // Takes the position of a "[" and changes nothing, so both pictures and links can try it and
    // fall back when it returns none.
    std::size_t mid = brackets_.partner(open);
    if (mid == npos || mid + 1 >= text_.size() || text_[mid + 1] != '(') return std::nullopt;
    if (code_span_across(open, mid)) return std::nullopt;
    // A target in <...> may hold spaces and parentheses; it ends at the first ">"
    // not escaped, and a "<" or a line end before it makes it no such target.
    std::size_t lt = mid + 2;
    while (lt < text_.size() && (text_[lt] == ' ' || text_[lt] == '\t')) ++lt;
    if (lt < text_.size() && text_[lt] == '<') {
        std::size_t q = lt + 1;
        // A backslash takes the next character along, so an escaped ">" does not end the target; a
        // line end is never stepped over this way.
        while (q < text_.size() && text_[q] != '>' && text_[q] != '<' && text_[q] != '\n')
            q += text_[q] == '\\' && q + 1 < text_.size() && text_[q + 1] != '\n' ? 2 : 1;
        if (q < text_.size() && text_[q] == '>') {
            std::size_t close = brackets_.paren(q + 1);
            if (close != npos) return Bracketed{mid, close + 1, text_.substr(lt + 1, q - lt - 1), true};
        }
    }
    // A bare target: no white space, parentheses balanced; then an optional
    // title in quotes or parentheses, and ")". Anything else there makes the
    // brackets text: "[x](/a b)" is no link.
    std::size_t p = mid + 2;
    while (p < text_.size() && link_space(text_[p])) ++p;
    // Starts again right after the "(": a "<" that led to no angle target is read as part of a
    // bare one.
    const std::size_t dest = p;
    int depth = 0;
    while (p < text_.size()) {
        const char c = text_[p];
        // An escaped parenthesis is part of the target and does not count towards the depth.
        if (c == '\\' && p + 1 < text_.size() && ascii_punct(text_[p + 1])) {
            p += 2;
            continue;
        }
        if (link_space(c) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) break;
        if (c == '(' && ++depth > kMaxParenDepth) return std::nullopt;
        if (c == ')') {
            // A ")" at depth 0 ends the link itself. In "[x](a(b)c)" the first ")" brings the
            // depth from 1 back to 0, the second ends the target, and the target is "a(b)c".
            if (depth == 0) break;
            --depth;
        }
        ++p;
    }
    // White space or the end of the text came inside an open parenthesis.
    if (depth != 0) return std::nullopt;
    const std::size_t dest_end = p;
    while (p < text_.size() && link_space(text_[p])) ++p;
    // A title needs white space between it and the target, hence the test that `p` moved. The
    // title is checked and stepped over, but it is not part of the result.
    if (p > dest_end && p < text_.size() && (text_[p] == '"' || text_[p] == '\'' || text_[p] == '(')) {
        const char close = text_[p] == '(' ? ')' : text_[p];
        std::size_t q = p + 1;
        while (q < text_.size() && text_[q] != close) {
            // A title in parentheses cannot hold another "(" unless it is escaped.
            if (close == ')' && text_[q] == '(') return std::nullopt;
            q += text_[q] == '\\' && q + 1 < text_.size() ? 2 : 1;
        }
        if (q >= text_.size()) return std::nullopt;
        p = q + 1;
        while (p < text_.size() && link_space(text_[p])) ++p;
    }
    // An empty target gets this far too: "[x]()" gives a result whose target is empty.
    if (p >= text_.size() || text_[p] != ')') return std::nullopt;
    return Bracketed{mid, p + 1, text_.substr(dest, dest_end - dest)};
}

// A code span opening inside the brackets and closing past the "]": code binds
// first, so the brackets make no link ("[a `b](c`)").
bool Inline::code_span_across(std::size_t open, std::size_t mid) const {
    // In "[a `b](c`)" the brackets are at 0 and 5. The backtick at 3 finds its partner at 8, past
    // 5, so the answer is true.
    std::size_t at = open;
    while (auto run = ticks_.run_after(at)) {
        const auto [start, n] = *run;
        if (start >= mid) return false;
        const std::size_t close = ticks_.find(start, n);
        if (close == npos) {
            // A run without a partner is literal text, so the search moves on to the run after it.
            at = start;
            continue;
        }
        if (close > mid) return true;
        // This span lies wholly inside the brackets. The search goes on after its closing run,
        // which would otherwise look like an opener.
        at = close;
    }
    return false;
}

// Pictures and kept source objects inside a link's text keep the link.
void Inline::push_object(Run run) {
    run.style.edit().link = style_.link;
    paragraph_.runs.push_back(std::move(run));
    share_last();
}

// The text up to the first white space, with any before it dropped. A bare target has no ASCII
// white space left, but it can still hold Unicode white space, which `link_space` does not know.
std::string_view Inline::first_word(std::string_view s) {
    std::size_t p = 0;
    while (p < s.size()) {
        std::size_t q = p;
        if (!is_space(utf8::next(s, q))) break;
        p = q;
    }
    std::size_t end = p;
    while (end < s.size()) {
        std::size_t q = end;
        if (is_space(utf8::next(s, q))) break;
        end = q;
    }
    return s.substr(p, end - p);
}

// Only a picture written as a data URI is decoded and stored; its run refers to it by index in
// `images_`. Anything else becomes an object run that keeps its source.
bool Inline::image() {
    if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '[') return false;
    auto b = bracketed(pos_ + 1);
    if (!b) return false;
    std::string_view target = first_word(b->target);
    if (auto uri = html::parse_data_uri(target)) {
        images_.push_back(Image::from_data(std::move(uri->data), std::move(uri->format)));
        push_object(Run::image_run(images_.size() - 1));
    } else {
        // Outside pictures are never fetched: the source is kept for writing back.
        Run run = Run::text_run(std::string(kObjectReplacement));
        // The source and the text between the brackets. For "![cat](a.png)" at 0, `text_end` is 5
        // and `resume` 13, so the source is all 13 characters and the text is "cat".
        run.native = Native{std::string(text_.substr(pos_, b->resume - pos_)),
                            std::string(text_.substr(pos_ + 2, b->text_end - pos_ - 2)), DocFormat::Markdown};
        push_object(std::move(run));
    }
    pos_ = b->resume;
    return true;
}

// Tries a note reference first, then a link, then a reference to a definition. So "[^1](x)" is a
// note followed by plain text, not a link.
bool Inline::bracket() {
    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '^') {
        std::size_t close = bracket_.at_or_after(pos_ + 2);
        // The label must have at least one character and no white space before the "]". "[^1]" at
        // 0 closes at 3, gives the label "1" and goes on at 4.
        if (close < text_.size() && close > pos_ + 2 && space_.at_or_after(pos_ + 2) > close) {
            paragraph_.runs.push_back(Run::note_run(labels_.id(text_.substr(pos_ + 2, close - pos_ - 2))));
            pos_ = close + 1;
            return true;
        }
    }
    auto b = bracketed(pos_);
    if (!b) return reference();
    // The link in force is saved before it is replaced, so that a link inside another gives the
    // outer one back when it ends.
    links_.push_back(LinkEntry{style_.link, b->text_end, b->resume});
    std::string target = unescape(b->angle ? b->target : first_word(b->target));
    // With an empty target the link in force stays as it is; the brackets and parentheses still
    // vanish from the text.
    if (!target.empty()) style_.link = Symbol::intern(target);
    // Only the "[" is consumed. The main loop parses the link's text like any other, so it can
    // hold formatting, code and pictures.
    pos_ += 1;
    return true;
}

// "[text][label]", "[label][]" or "[label]" naming a definition of the text: kept
// as written, shown as its text, so a save leaves link and definition paired.
bool Inline::reference() {
    if (references_.empty()) return false;
    const std::size_t mid = brackets_.partner(pos_);
    // Empty brackets name no definition, and a code span that crosses the "]" wins over the
    // brackets.
    if (mid == npos || mid == pos_ + 1 || code_span_across(pos_, mid)) return false;
    const std::string_view shown = text_.substr(pos_ + 1, mid - pos_ - 1);
    std::string_view label = shown;
    std::size_t end = mid + 1;
    if (end < text_.size() && text_[end] == '[') {
        if (const std::size_t second = brackets_.partner(end); second != npos) {
            // With "[text][]" the second pair is empty: the label stays the first pair's text, but
            // `end` still moves past both pairs, so the kept source includes them.
            if (second > end + 1) label = text_.substr(end + 1, second - end - 1);
            end = second + 1;
        }
    }
    // Looked up in the form `reference_key` gives, so letter case in ASCII and the amount of white
    // space make no difference.
    auto it = references_.find(reference_key(label));
    if (it == references_.end()) return false;
    Run run = Run::text_run(std::string(kObjectReplacement));
    run.native = Native{std::string(text_.substr(pos_, end - pos_)), std::string(shown), DocFormat::Markdown};
    push_object(std::move(run));
    pos_ = end;
    return true;
}

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alnum(char c) { return ascii_alpha(c) || (c >= '0' && c <= '9'); }
bool tag_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

// The length of the HTML comment, open tag or closing tag at `p` of `s`; 0 when there is none.
std::size_t html_markup_length(std::string_view s, std::size_t p) {
    if (s.compare(p, 4, "<!--") == 0) {
        // A comment that never ends is no markup, and its "<" becomes plain text.
        const std::size_t end = s.find("-->", p + 4);
        return end == npos ? 0 : end + 3 - p;
    }
    // The character at `p` is taken to be "<" without a test; the main loop calls only at one.
    std::size_t q = p + 1;
    const bool closing = q < s.size() && s[q] == '/';
    if (closing) ++q;
    // A name must begin with a letter, so "a < b" and "<3" stay text, as do declarations.
    if (q >= s.size() || !ascii_alpha(s[q])) return 0;
    while (q < s.size() && (ascii_alnum(s[q]) || s[q] == '-')) ++q;
    // A closing tag takes no attributes: after its name only white space may come before the ">".
    if (closing) {
        while (q < s.size() && tag_space(s[q])) ++q;
        return q < s.size() && s[q] == '>' ? q + 1 - p : 0;
    }
    // One attribute per round, until the tag ends or something does not fit and the whole is no
    // tag.
    for (;;) {
        const std::size_t before = q;
        while (q < s.size() && tag_space(s[q])) ++q;
        if (q >= s.size()) return 0;
        if (s[q] == '>') return q + 1 - p;
        if (s.compare(q, 2, "/>") == 0) return q + 2 - p;
        if (q == before) return 0;  // an attribute needs white space before it
        if (!(ascii_alpha(s[q]) || s[q] == '_' || s[q] == ':')) return 0;
        while (q < s.size() && (ascii_alnum(s[q]) || s[q] == '_' || s[q] == '.' || s[q] == ':' || s[q] == '-')) ++q;
        // Looks past white space for "=" with a second index. When there is none, `q` stays right
        // after the name, so the white space still counts as the separator before the next
        // attribute.
        std::size_t r = q;
        while (r < s.size() && tag_space(s[r])) ++r;
        if (r < s.size() && s[r] == '=') {
            ++r;
            while (r < s.size() && tag_space(s[r])) ++r;
            if (r >= s.size()) return 0;
            if (s[r] == '"' || s[r] == '\'') {
                // A quoted value runs to the same quote and may hold ">" and line ends;
                // backslashes mean nothing here.
                const std::size_t close = s.find(s[r], r + 1);
                if (close == npos) return 0;
                q = close + 1;
            } else {
                const std::size_t start = r;
                while (r < s.size() && !tag_space(s[r]) && std::string_view("\"'=<>`").find(s[r]) == npos) ++r;
                // An "=" must be followed by a value; an unquoted one cannot be empty.
                if (r == start) return 0;
                q = r;
            }
        }
    }
}

// Inline HTML the model does not read (a span, a comment): kept as written.
bool Inline::raw_html() {
    const std::size_t n = html_markup_length(text_, pos_);
    if (n == 0) return false;
    Run run = Run::text_run(std::string(kObjectReplacement));
    run.native = Native{std::string(text_.substr(pos_, n)), {}, DocFormat::Markdown};
    push_object(std::move(run));
    pos_ += n;
    return true;
}

bool Inline::backticks() {
    std::size_t n = 0;
    while (pos_ + n < text_.size() && text_[pos_ + n] == '`') ++n;
    // The opening run begins at or before `pos_` and so cannot be found as its own closer.
    std::size_t close = ticks_.find(pos_, n);
    if (close == npos) {
        // A run of backticks without its partner is literal text, the whole run.
        push(text_.substr(pos_, n));
        pos_ += n;
        return true;
    }
    std::string_view content = text_.substr(pos_ + n, close - pos_ - n);
    // One space at each end is padding that lets code begin or end with a backtick: " `a` "
    // becomes "`a`". Content of one or two characters is left alone, so a span of spaces keeps
    // them.
    if (content.size() > 2 && content.front() == ' ' && content.back() == ' ')
        content = content.substr(1, content.size() - 2);
    // A copy, so code keeps the bold, link and other formatting around it, and the font ends with
    // the span.
    RunStyle code = style_;
    code.font = Symbol::intern(kCodeFace);
    // Pushed as it stands: escapes, references and markers inside code are plain characters.
    push_text(content, code);
    pos_ = close + n;
    return true;
}

bool Inline::tag() {
    // Six characters hold the longest tags in the table. Lower case makes the match ignore ASCII
    // case.
    std::string head = html::ascii_lower(text_.substr(pos_, 6));
    struct Known {
        std::string_view tag;
        int action;
    };
    static constexpr std::array<Known, 9> kTags = {{{"<br>", 0}, {"<br/>", 0}, {"<br />", 0}, {"<u>", 1},
                                                     {"</u>", 2}, {"<sup>", 3}, {"<sub>", 4}, {"</sup>", 5},
                                                     {"</sub>", 5}}};
    for (const Known& k : kTags) {
        if (!std::string_view(head).starts_with(k.tag)) continue;
        switch (k.action) {
            case 0: push(kLineBreak); break;
            case 1: style_.underline = true; break;
            case 2: style_.underline = false; break;
            case 3: style_.vertical = VerticalAlign::Superscript; break;
            case 4: style_.vertical = VerticalAlign::Subscript; break;
            // Either closing tag returns to the baseline, whichever of the two opened. Nothing is
            // counted, so one closing tag ends several openings.
            default: style_.vertical = VerticalAlign::Baseline; break;
        }
        pos_ += k.tag.size();
        return true;
    }
    return false;
}

// Every round moves the position forward, either by what a method consumed or by the one character
// pushed at the bottom.
void Inline::parse() {
    while (pos_ < text_.size()) {
        // Tested before the character is looked at, so the "]" that ends a link's text is never
        // pushed as text.
        if (!links_.empty() && pos_ == links_.back().text_end) {
            style_.link = links_.back().saved;
            pos_ = links_.back().resume;
            links_.pop_back();
            continue;
        }
        char c = text_[pos_];
        bool done = false;
        switch (c) {
            case '!': done = image(); break;
            case '&':
                if (auto e = html::decode_entity(text_.substr(pos_))) {
                    push(e->ch == 0 ? std::string("\xEF\xBF\xBD") : utf8::encode(e->ch));
                    pos_ += e->length;
                    done = true;
                }
                break;
            case '*':
            case '_': {
                bool underscore = c == '_';
                std::string_view pair = underscore ? "__" : "**";
                std::string_view single = underscore ? "_" : "*";
                // Bold is tried first. When the pair cannot open or close bold, the first
                // character alone is tried as an italic marker.
                done = (text_.compare(pos_, 2, pair) == 0 && toggle(Flag::Bold, pair, underscore)) ||
                       toggle(Flag::Italic, single, underscore);
                break;
            }
            case '~': done = toggle(Flag::Strike, "~~", false); break;
            case '<': done = tag() || raw_html(); break;
            case '[': done = bracket(); break;
            case '\\':
                // A backslash before anything else falls through and is pushed as itself.
                if (pos_ + 1 < text_.size() && ascii_punct(text_[pos_ + 1])) {
                    push(text_.substr(pos_ + 1, 1));
                    pos_ += 2;
                    done = true;
                }
                break;
            case '`': done = backticks(); break;
            default: {
                // Ordinary characters up to the next special one or the link's end go in at once.
                std::size_t end = text_.find_first_of("!&*_~<[\\`", pos_ + 1);
                if (end == npos) end = text_.size();
                // "]" is not among the special characters, so without this bound the stretch could
                // run past the link's end, and the test at the top of the loop would never match
                // it.
                if (!links_.empty() && links_.back().text_end > pos_) end = std::min(end, links_.back().text_end);
                push(text_.substr(pos_, end - pos_));
                pos_ = end;
                done = true;
                break;
            }
        }
        // The characters that reach this point are all ASCII, so pushing one byte never splits a
        // UTF-8 character.
        if (!done) {
            push(text_.substr(pos_, 1));
            ++pos_;
        }
    }
}

}  // namespace

// The same measure for callers outside: the length of the markup at `p`, 0 when there is none.
std::size_t html_markup_at(std::string_view s, std::size_t p) { return html_markup_length(s, p); }

// Trims the label, turns each stretch of white space into one space and lowers ASCII letters: "
// Foo   Bar " becomes "foo bar".
std::string reference_key(std::string_view label) {
    std::string out;
    bool space = false;
    std::size_t p = 0;
    while (p < label.size()) {
        const std::size_t start = p;
        if (is_space(utf8::next(label, p))) {
            // Only remembered here and written before the next character, so trailing white space
            // adds nothing; with `out` still empty, leading white space is dropped.
            space = !out.empty();
            continue;
        }
        if (std::exchange(space, false)) out += ' ';
        out += label.substr(start, p - start);
    }
    return html::ascii_lower(out);
}

// Without a style table, so each run keeps a formatting record of its own.
void parse_inline(std::string_view text, Paragraph& paragraph, std::vector<Image>& images, html::NoteLabels& labels,
                  const References& references) {
    Inline(text, paragraph, images, labels, references, nullptr).parse();
}

// The runs added take their formatting records from `styles`, which can be shared over many calls.
void parse_inline(std::string_view text, Paragraph& paragraph, std::vector<Image>& images, html::NoteLabels& labels,
                  const References& references, StyleTable& styles) {
    Inline(text, paragraph, images, labels, references, &styles).parse();
}

}  // namespace kavrin_core::document::markdown
