#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/document/html/html.h"
#include "core/document/markdown/markdown.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::markdown {

namespace {

constexpr char32_t kBreak = 0x2028;
constexpr char32_t kObject = 0xFFFC;

enum class Mark { Strike, Bold, Italic, Underline, Superscript, Subscript };
constexpr Mark kMarkOrder[] = {Mark::Strike, Mark::Bold, Mark::Italic, Mark::Underline, Mark::Superscript,
                               Mark::Subscript};

std::string_view opener(Mark m) {
    switch (m) {
        case Mark::Strike: return "~~";
        case Mark::Bold: return "**";
        case Mark::Italic: return "*";
        case Mark::Underline: return "<u>";
        case Mark::Superscript: return "<sup>";
        case Mark::Subscript: return "<sub>";
    }
    return "";
}

std::string_view closer(Mark m) {
    switch (m) {
        case Mark::Strike: return "~~";
        case Mark::Bold: return "**";
        case Mark::Italic: return "*";
        case Mark::Underline: return "</u>";
        case Mark::Superscript: return "</sup>";
        case Mark::Subscript: return "</sub>";
    }
    return "";
}

bool has_mark(const RunStyle& s, Mark m) {
    switch (m) {
        case Mark::Strike: return s.strike;
        case Mark::Bold: return s.bold;
        case Mark::Italic: return s.italic;
        case Mark::Underline: return s.underline;
        case Mark::Superscript: return s.vertical == VerticalAlign::Superscript;
        case Mark::Subscript: return s.vertical == VerticalAlign::Subscript;
    }
    return false;
}

// A link target read back whole, here and by other readers. One holding white
// space, brackets or parentheses, "<", ">" or "\\" is written as <...> with "\\",
// "<", ">", "[" and "]" escaped; a line end, which no form can hold, is
// percent-encoded. "&" is written "&amp;" in either form, as it would begin a
// character reference.
std::string link_target(std::string_view target) {
    bool angle = target.empty() || target.starts_with('<');
    std::size_t p = 0;
    while (p < target.size() && !angle) {
        char32_t c = utf8::next(target, p);
        angle = unicode::is_white_space(c) || (c < 0x80 && std::string_view("()<>[]\\").find(static_cast<char>(c)) !=
                                                                  std::string_view::npos);
    }
    std::string out;
    if (angle) out += '<';
    for (char c : target) {
        if (c == '\n' || c == '\r') out += fmt::format("%{:02X}", static_cast<unsigned char>(c));
        else if (c == '&') out += "&amp;";
        else if (angle && std::string_view("<>[]\\").find(c) != std::string_view::npos) out += '\\', out += c;
        else out += c;
    }
    if (angle) out += '>';
    return out;
}

// The paragraph as its tracked changes would leave it, as the plain text is written:
// Markdown cannot mark them, and a moved text is a deletion and an insertion.
const Paragraph& accepted(const Paragraph& p, std::optional<Paragraph>& holder) {
    auto deleted = [](const Run& r) { return r.change && r.change->kind == RevisionKind::Deletion; };
    if (std::none_of(p.runs.begin(), p.runs.end(), deleted)) return p;
    holder.emplace();
    holder->format = p.format;
    for (const Run& r : p.runs) {
        if (!deleted(r)) holder->runs.push_back(r);
    }
    return *holder;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

class InlineWriter {
public:
    InlineWriter(const Paragraph& p, const std::vector<Image>* images, std::string_view prefix, bool in_table,
                 bool heading)
        : paragraph_(p), images_(images), prefix_(prefix), in_table_(in_table) {
        for (const Run& r : p.runs) {
            std::size_t pos = 0;
            while (pos < r.text.size()) chars_.push_back(utf8::next(r.text, pos));
        }
        // A heading's closing "#"s are not its text, so "#"s at its end are escaped.
        hash_tail_ = chars_.size();
        if (heading) {
            while (hash_tail_ > 0 && (chars_[hash_tail_ - 1] == U'#' || chars_[hash_tail_ - 1] == kObject)) --hash_tail_;
        }
    }

    std::string write();

private:
    void close_marks() {
        while (!marks_.empty()) {
            out_ += closer(marks_.back());
            marks_.pop_back();
        }
    }
    void close_link() {
        if (!link_) return;
        out_ += "](";
        out_ += link_target(link_->view());
        out_ += ')';
        link_.reset();
    }
    void enter_link(const RunStyle& s);
    void text_run(const Run& run, std::size_t first);
    bool code_span(const Run& run);
    void character(std::size_t i, bool first, bool last);

    const Paragraph& paragraph_;
    const std::vector<Image>* images_;
    std::string_view prefix_;
    bool in_table_;
    std::vector<char32_t> chars_;
    std::size_t hash_tail_ = 0;
    std::vector<Mark> marks_;
    std::optional<Symbol> link_;
    std::string out_;
};

std::string write_inline(const Paragraph& p, const std::vector<Image>* images, std::string_view prefix, bool in_table,
                         bool heading = false) {
    std::optional<Paragraph> holder;
    return InlineWriter(accepted(p, holder), images, prefix, in_table, heading).write();
}

std::string plain(std::string_view text) {
    Paragraph p;
    p.runs.push_back(Run::text_run(std::string(text)));
    return write_inline(p, nullptr, "", false);
}

std::string InlineWriter::write() {
    std::size_t index = 0;
    ObjectSpacing spacing;
    for (const Run& run : paragraph_.runs) {
        std::size_t count = utf8::count(run.text);
        if (run.image) {
            close_marks();
            enter_link(run.style);
            if (images_ && *run.image < images_->size()) out_ += fmt::format("![]({})", html::data_uri((*images_)[*run.image]));
        } else if (run.native) {
            close_marks();
            enter_link(run.style);
            if (run.native->format == DocFormat::Markdown) {
                out_ += run.native->markup;
            } else {
                if (spacing.space_before(run.native->text, !run.is_inline_text())) out_ += ' ';
                out_ += plain(run.native->text);
            }
        } else if (run.note) {
            out_ += fmt::format("[^{}]", *run.note + 1);
        } else if (!run.field && !run.comment) {
            if (spacing.space_before(run.text, false)) out_ += ' ';
            text_run(run, index);
        }
        index += count;
    }
    close_marks();
    close_link();
    return std::move(out_);
}

// Opens the run's link, closing a different one first.
void InlineWriter::enter_link(const RunStyle& s) {
    if (link_ == s.link) return;
    close_marks();
    close_link();
    if (!s.link) return;
    out_ += '[';
    link_ = s.link;
}

// Whether a run is written as a code span: text in the code face on one line.
bool spans_code(const Run& run) {
    const std::string_view text = run.text;
    if (!run.style->font || run.style->font->view() != kCodeFace || text.empty()) return false;
    return text.find("\xE2\x80\xA8") == std::string_view::npos && text.find('\n') == std::string_view::npos;
}

void InlineWriter::text_run(const Run& run, std::size_t first) {
    const RunStyle& s = run.style;
    const std::size_t n = utf8::count(run.text);
    // White space at the edges of a marked run goes outside its marks
    // ("**Walk:** A"): a closer after punctuation and before a letter, as in
    // "**Walk:&#32;**A", is no closer to CommonMark readers.
    auto edge_space = [&](std::size_t k) { return chars_[first + k] != kBreak && unicode::is_white_space(chars_[first + k]); };
    const bool marked = std::any_of(std::begin(kMarkOrder), std::end(kMarkOrder), [&](Mark m) { return has_mark(s, m); });
    std::size_t lead = 0, trail = 0;
    // A code span keeps its text whole, edge spaces included.
    if (marked && !spans_code(run)) {
        while (lead < n && edge_space(lead)) ++lead;
        while (trail < n - lead && edge_space(n - 1 - trail)) ++trail;
    }
    enter_link(s);
    for (std::size_t k = 0; k < marks_.size(); ++k) {
        if (has_mark(s, marks_[k])) continue;
        while (marks_.size() > k) {
            out_ += closer(marks_.back());
            marks_.pop_back();
        }
        break;
    }
    for (std::size_t k = 0; k < lead; ++k) character(first + k, false, false);
    if (lead == n) return;
    for (Mark m : kMarkOrder) {
        if (!has_mark(s, m)) continue;
        bool open = false;
        for (Mark o : marks_) open = open || o == m;
        if (open) continue;
        out_ += opener(m);
        marks_.push_back(m);
    }
    if (code_span(run)) return;
    for (std::size_t k = lead; k < n - trail; ++k) character(first + k, k == 0, k + 1 == n);
    if (trail == 0) return;
    close_marks();
    for (std::size_t k = n - trail; k < n; ++k) character(first + k, false, false);
}

// A run in the code face as a code span: its text as it is, between more
// backticks than it holds in a row, spaced off a backtick at either end. A line
// break has no place in a span: such a run is written as text.
bool InlineWriter::code_span(const Run& run) {
    if (!spans_code(run)) return false;
    const std::string_view text = run.text;
    std::size_t longest = 0, ticks = 0;
    for (char c : text) {
        ticks = c == '`' ? ticks + 1 : 0;
        longest = std::max(longest, ticks);
    }
    const std::string fence(longest + 1, '`');
    const bool all_spaces = text.find_first_not_of(' ') == std::string_view::npos;
    const bool pad = !all_spaces && (text.front() == '`' || text.back() == '`' ||
                                     (text.front() == ' ' && text.back() == ' '));
    out_ += fence;
    if (pad) out_ += ' ';
    for (char c : text) {
        if (c == '|' && in_table_) out_ += '\\';
        out_ += c;
    }
    if (pad) out_ += ' ';
    out_ += fence;
    return true;
}

void InlineWriter::character(std::size_t i, bool first, bool last) {
    char32_t c = chars_[i];
    bool line_start = i == 0 || chars_[i - 1] == kBreak;
    if (c == kBreak) {
        if (in_table_) {
            out_ += "<br>";
        } else {
            out_ += "\\\n";
            out_ += prefix_;
        }
        return;
    }
    if (unicode::is_white_space(c)) {
        bool next_break = i + 1 < chars_.size() && chars_[i + 1] == kBreak;
        bool end = i + 1 == chars_.size();
        bool edge = !marks_.empty() && (first || last);
        if ((!in_table_ && line_start) || next_break || end || edge) out_ += fmt::format("&#{};", static_cast<std::uint32_t>(c));
        else utf8::append(out_, c);
        return;
    }
    if (c == 0) {
        // A NUL byte would make the file look like UTF-16; CommonMark reads "&#0;" so.
        out_ += kReplacement;
        return;
    }
    bool escape = false;
    if (c < 0x80 && std::string_view("\\*_~`[]<>&").find(static_cast<char>(c)) != std::string_view::npos) escape = true;
    if (c == U'|' && in_table_) escape = true;
    if (c == U'#' && i >= hash_tail_) escape = true;
    if (!in_table_ && line_start && c < 0x80 && std::string_view("#-+>=|").find(static_cast<char>(c)) != std::string_view::npos)
        escape = true;
    if (!in_table_ && (c == U'.' || c == U')')) {
        // Digits from a line start followed by "." or ")" would make a list item.
        std::size_t k = i;
        while (k > 0 && chars_[k - 1] >= U'0' && chars_[k - 1] <= U'9') --k;
        if (k < i && (k == 0 || chars_[k - 1] == kBreak)) escape = true;
    }
    if (escape) out_ += '\\';
    utf8::append(out_, c);
}

std::string code_line(const Paragraph& p) {
    std::string out;
    for (const Run& r : p.runs) {
        if (r.change && r.change->kind == RevisionKind::Deletion) continue;
        std::size_t pos = 0;
        while (pos < r.text.size()) {
            char32_t c = utf8::next(r.text, pos);
            if (c == kObject) continue;
            if (c == kBreak) out += '\n';
            else if (c == 0) out += kReplacement;
            else utf8::append(out, c);
        }
    }
    return out;
}

// Code lines inside fences. A line that begins with the fence would close it,
// so a block uses "~~~" when a line begins with "```", and is split where the
// fence must change when it holds lines beginning with each.
std::string fenced(const std::vector<std::string>& texts, std::string_view info) {
    std::vector<std::string_view> lines;
    for (const std::string& t : texts) {
        std::size_t at = 0;
        while (true) {
            std::size_t nl = t.find('\n', at);
            lines.push_back(std::string_view(t).substr(at, nl == std::string::npos ? std::string::npos : nl - at));
            if (nl == std::string::npos) break;
            at = nl + 1;
        }
    }
    auto begins = [](std::string_view line, std::string_view fence) {
        return unicode::trim_leading_white_space(line).starts_with(fence);
    };
    // The next line at or after each index that begins with each fence.
    std::size_t n = lines.size();
    std::vector<std::size_t> next_ticks(n + 1, n), next_tildes(n + 1, n);
    for (std::size_t i = n; i-- > 0;) {
        next_ticks[i] = begins(lines[i], "```") ? i : next_ticks[i + 1];
        next_tildes[i] = begins(lines[i], "~~~") ? i : next_tildes[i + 1];
    }
    std::string out;
    std::size_t i = 0;
    do {
        bool tildes = next_ticks[i] < next_tildes[i];
        std::string_view fence = tildes ? "~~~" : "```";
        std::size_t end = tildes ? next_tildes[i] : next_ticks[i];
        if (!out.empty()) out += '\n';
        out += fence;
        if (i == 0) out += info;
        for (; i < end; ++i) {
            out += '\n';
            out += lines[i];
        }
        out += '\n';
        out += fence;
    } while (i < n);
    return out;
}

std::string write_table(const Table& t) {
    if (t.rows.empty()) return {};
    std::size_t columns = t.columns();
    std::string out;
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const Row& row = t.rows[r];
        out += '|';
        for (std::size_t c = 0; c < columns; ++c) {
            std::string text;
            // Grid columns the row skips stay empty.
            if (c >= row.skip_before && c - row.skip_before < row.cells.size()) {
                const Cell& cell = row.cells[c - row.skip_before];
                for (std::size_t k = 0; k < cell.paragraphs.size(); ++k) {
                    if (k > 0) text += "<br>";
                    text += write_inline(cell.paragraphs[k], nullptr, "", true);
                }
            }
            out += fmt::format(" {} |", text);
        }
        out += '\n';
        if (r == 0) {
            out += '|';
            for (std::size_t c = 0; c < columns; ++c) out += " --- |";
            out += '\n';
        }
    }
    out.pop_back();
    return out;
}

std::string write_note(const Note& note, std::size_t i, const std::vector<Image>& images) {
    std::string joined;
    for (std::size_t k = 0; k < note.paragraphs.size(); ++k) {
        if (k > 0) joined += "\n\n    ";
        joined += write_inline(note.paragraphs[k], &images, "    ", false);
    }
    std::string out = fmt::format("[^{}]: {}", i + 1, joined);
    std::string_view trimmed = unicode::trim_white_space(out);
    out.resize(static_cast<std::size_t>(trimmed.data() - out.data()) + trimmed.size());
    return out;
}

// How the source marked the paragraph, when its reader kept it.
const Native* marks(const Paragraph& p) {
    return p.native && p.native->format == DocFormat::Markdown ? &*p.native : nullptr;
}

// The info string of the fence a code line came from ("python" of "```python").
std::string_view fence_info(const Paragraph& p) {
    const Native* n = marks(p);
    if (!n || n->markup.empty() || (n->markup[0] != '`' && n->markup[0] != '~')) return {};
    std::string_view line = n->markup;
    line.remove_prefix(std::min(line.find_first_not_of(line[0]), line.size()));
    line = unicode::trim_white_space(line);
    // An info string with a backtick cannot follow a backtick fence, nor a line end any fence.
    if (line.find('`') != std::string_view::npos || line.find('\n') != std::string_view::npos) return {};
    return line;
}

// Whether code lines were read from a block of indented lines, not from a fence.
bool indented_code(const Paragraph& p) {
    const Native* n = marks(p);
    return n && !n->markup.empty() && n->markup.find_first_not_of(' ') == std::string::npos;
}

// Code lines written back as the indented block they were read from.
std::string indented(const std::vector<std::string>& texts) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += '\n';
        if (!texts[i].empty()) out += "    " + texts[i];
    }
    return out;
}

// Code lines of one fence: the same kept fence line (or none) as the line before.
bool same_fence(const Paragraph& a, const Paragraph& b) {
    const Native* x = marks(a);
    const Native* y = marks(b);
    if (!x || !y) return !x && !y;
    return *x == *y;
}

// A heading's level as written: past the model's three when the source had more "#"s.
std::size_t heading_marks(const Paragraph& p, std::uint8_t level) {
    const Native* n = marks(p);
    if (level == 3 && n && n->markup.size() > 3 && n->markup.size() <= 6 &&
        n->markup.find_first_not_of('#') == std::string::npos)
        return n->markup.size();
    return level;
}

// A bullet item's character: "*" or "+" as the source wrote it, else "-".
char bullet_of(const Paragraph& p) {
    const Native* n = marks(p);
    if (n && (n->markup == "*" || n->markup == "+")) return n->markup[0];
    return '-';
}

// A numbered item's delimiter: ")" as the source wrote it, else ".".
char delimiter_of(const Paragraph& p) {
    const Native* n = marks(p);
    return n && n->markup == ")" ? ')' : '.';
}

// A nested item is at least this far in from its parent; an item's number has at most nine digits.
constexpr std::size_t kMinItemIndent = 4;
constexpr std::size_t kMaxItemNumber = 999'999'999;

struct Chunk {
    std::string text;
    bool list_item = false;
    std::optional<std::uint8_t> item_level;  // of a list item's text
};

}  // namespace

std::string write(const Document& document) {
    std::vector<Chunk> chunks;
    struct Counter {
        ListKind kind;
        std::optional<std::size_t> number;  // the last item's, none before the list's first
        char bullet = '-';  // or a numbered list's delimiter
        std::size_t width = kMinItemIndent;  // where the last item's text begins, past its indent
    };
    std::vector<Counter> counters;
    const auto& blocks = document.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        if (const auto* source = std::get_if<Paragraph>(&block)) {
            std::optional<Paragraph> holder;
            const Paragraph* p = &accepted(*source, holder);
            if (p->format.role.is<Role::Code>()) {
                std::vector<std::string> texts;
                std::size_t j = i;
                for (; j < blocks.size(); ++j) {
                    const auto* q = std::get_if<Paragraph>(&blocks[j]);
                    if (!q || !q->format.role.is<Role::Code>() || !same_fence(*p, *q)) break;
                    texts.push_back(code_line(*q));
                }
                bool listed = p->format.list.has_value();
                if (!listed) counters.clear();
                // Lines that need no fence to stay apart from what is around them go back
                // indented, as they came.
                const bool as_indented = indented_code(*p) && !listed && !texts.empty() && !texts.front().empty() &&
                                         !texts.back().empty() && (chunks.empty() || !chunks.back().list_item);
                chunks.push_back({as_indented ? indented(texts) : fenced(texts, fence_info(*p)), listed});
                i = j - 1;
                continue;
            }
            if (p->runs.empty() && !p->format.list) {
                counters.clear();
                continue;
            }
            std::string quote = p->format.role.is<Role::Quote>() ? "> " : "";
            if (!p->format.list) {
                counters.clear();
                std::string heading;
                if (p->format.role.is<Role::Title>()) heading = "# ";
                else if (auto level = p->format.role.heading_level()) heading = std::string(heading_marks(*p, *level), '#') + " ";
                chunks.push_back({quote + heading + write_inline(*p, &document.images, quote, false, !heading.empty()), false});
                continue;
            }
            const ListKind kind = p->format.list->kind;
            const std::uint8_t level = p->format.list->level;
            if (counters.size() > std::size_t{level} + 1) counters.resize(std::size_t{level} + 1);
            // Another bullet character or number delimiter starts a list of its own.
            const char bullet = kind == ListKind::Bullet ? bullet_of(*p) : delimiter_of(*p);
            while (counters.size() < std::size_t{level} + 1) counters.push_back({kind, std::nullopt, bullet});
            if (counters[level].kind != kind || counters[level].bullet != bullet) counters[level] = {kind, std::nullopt, bullet};
            Counter& counter = counters[level];
            // A list's first item gives the number it counts from, which is all a reader takes of it.
            const bool first = !counter.number;
            counter.number = first ? p->format.list->start.value_or(1) : *counter.number + 1;
            const std::size_t number = std::min(*counter.number, kMaxItemNumber);
            std::string marker = kind == ListKind::Numbered ? fmt::format("{}{} ", number, bullet) : fmt::format("{} ", bullet);
            // An item nests inside the one before only as far in as that one's text:
            // "100. a" holds a list five columns in, and four would be code.
            std::size_t columns = 0;
            for (std::size_t k = 0; k < level; ++k) columns += counters[k].width;
            counter.width = std::max(kMinItemIndent, marker.size());
            const std::string indent(columns, ' ');
            std::string text = quote + indent + marker +
                               write_inline(*p, &document.images, quote + indent + std::string(counter.width, ' '), false);
            // A list from another number than 1 cannot begin inside a paragraph, so one
            // nested right under its parent's text is set off by a blank line.
            const bool under_parent = !chunks.empty() && chunks.back().item_level && *chunks.back().item_level < level;
            if (kind == ListKind::Numbered && first && number != 1 && under_parent)
                text = fmt::format("{}\n{}", quote.empty() ? "" : ">", text);
            // An empty item is its marker alone.
            while (text.ends_with(' ')) text.pop_back();
            chunks.push_back({std::move(text), true, level});
            continue;
        }
        counters.clear();
        if (const auto* t = std::get_if<Table>(&block)) {
            chunks.push_back({write_table(*t), false});
        } else if (std::holds_alternative<PageBreak>(block)) {
            chunks.push_back({"<div style=\"page-break-after: always\"></div>", false});
        } else if (std::holds_alternative<Rule>(block)) {
            chunks.push_back({"---", false});
        } else if (const auto* n = std::get_if<Native>(&block)) {
            chunks.push_back({n->format == DocFormat::Markdown ? n->markup : plain(n->text), false});
        }
    }
    for (std::size_t i = 0; i < document.notes.size(); ++i)
        chunks.push_back({write_note(document.notes[i], i, document.images), false});

    std::string out;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0) out += chunks[i - 1].list_item && chunks[i].list_item ? "\n" : "\n\n";
        out += chunks[i].text;
    }
    if (!out.empty()) out += '\n';
    return out;
}

}  // namespace kavrin_core::document::markdown
