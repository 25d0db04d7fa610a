/*
 * Edits a flow in place by cutting, moving and joining runs, while keeping the marks in each
 * paragraph's native data in step with the text. A flow offset goes through locate to a paragraph
 * and an offset inside it, then through boundary to the run index where the vector can be cut. The
 * marks are updated with lengths measured before the runs change. Normalizing comes after the
 * cuts, because merging runs makes earlier run indexes stale.
 */
#include "core/document/edit/text_edit.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "core/document/edit/flow.h"
#include "core/document/edit/kept_marks.h"
#include "core/utf8.h"

namespace kavrin_core::document::edit {

namespace {

// Merging keeps only the first run's attributes and appends the second run's text, so all of them
// have to be equal or something would be lost.
bool mergeable(const Run& a, const Run& b) {
    return is_text_run(a) && is_text_run(b) && a.style == b.style && a.change == b.change &&
           a.properties == b.properties;
}

std::ptrdiff_t at_index(std::size_t i) { return static_cast<std::ptrdiff_t>(i); }

// Runs from `from` to the end, moved out of the paragraph.
std::vector<Run> take_tail(Paragraph& paragraph, std::size_t from) {
    auto first = paragraph.runs.begin() + at_index(from);
    std::vector<Run> tail(std::make_move_iterator(first), std::make_move_iterator(paragraph.runs.end()));
    // The runs moved from are still in the vector as hollow shells until they are erased here.
    paragraph.runs.erase(first, paragraph.runs.end());
    return tail;
}

void append_runs(Paragraph& paragraph, std::vector<Run>&& runs) {
    paragraph.runs.insert(paragraph.runs.end(), std::make_move_iterator(runs.begin()),
                          std::make_move_iterator(runs.end()));
}

// One line of inserted text (no line feed) at a paragraph offset.
void insert_piece(Paragraph& paragraph, std::size_t offset, std::string_view piece, const RunStyle& style) {
    std::size_t b = boundary(paragraph, offset);
    const Run* neighbour = nullptr;
    // The run before the insertion point comes first; the one after it is used only at the
    // paragraph's start.
    if (b > 0) neighbour = &paragraph.runs[b - 1];
    else if (b < paragraph.runs.size()) neighbour = &paragraph.runs[b];
    Run run = Run::text_run(std::string(piece), style);
    // Without the neighbour's properties, text typed in the same style would fail the mergeable
    // test wherever those properties are set, and would remain a separate run.
    if (neighbour && is_text_run(*neighbour)) run.properties = neighbour->properties;
    // The last argument is the paragraph's length before the insertion, so this has to precede
    // adding the run.
    if (paragraph.native)
        paragraph.native = insert_kept(paragraph.native, offset, run.char_len(), paragraph.char_len());
    // Inserting can move the runs in memory, so neighbour must not be used from here on.
    paragraph.runs.insert(paragraph.runs.begin() + at_index(b), std::move(run));
    normalize(paragraph);
}

}  // namespace

// Compacts in one pass: the first `kept` runs are the finished result, and each later run is
// dropped, appended to the last finished one or moved down. For "ab", "", "cd" in one style, the
// empty run is skipped, "cd" joins "ab", kept is 1 and the erase leaves "abcd".
void normalize(Paragraph& paragraph) {
    std::vector<Run>& runs = paragraph.runs;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (is_text_run(runs[i]) && runs[i].text.empty()) continue;
        if (kept > 0 && mergeable(runs[kept - 1], runs[i])) {
            runs[kept - 1].text += runs[i].text;
            continue;
        }
        // The test avoids moving a run onto itself, which could lose its text.
        if (kept != i) runs[kept] = std::move(runs[i]);
        ++kept;
    }
    runs.erase(runs.begin() + at_index(kept), runs.end());
}

// Works line by line. Inserting "a\nb" at offset 1 of "xy" first makes "xay", splits it at 2 into
// "xa" and "y", then puts "b" at the start of the second, giving "xa" and "by". The result is 1 +
// 3 = 4, just after the "b".
std::size_t insert(Flow& paragraphs, std::size_t at, std::string_view text, const RunStyle& style) {
    if (paragraphs.empty()) paragraphs.emplace_back();
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != '\r') clean += c;
    auto [index, offset] = locate(paragraphs, at);
    // A view into clean, which therefore must not change while the loop runs.
    std::string_view rest = clean;
    while (true) {
        std::size_t lf = rest.find('\n');
        // Without another line feed lf is npos, and substr then takes all that is left.
        std::string_view piece = rest.substr(0, lf);
        if (!piece.empty()) {
            insert_piece(paragraphs[index], offset, piece, style);
            offset += count_chars(piece);
        }
        if (lf == std::string_view::npos) break;
        Paragraph tail = split_paragraph(paragraphs[index], offset);
        // Growing the flow can move its paragraphs, so the loop holds an index and looks the
        // paragraph up again each time.
        paragraphs.insert(paragraphs.begin() + at_index(index + 1), std::move(tail));
        ++index;
        offset = 0;
        rest.remove_prefix(lf + 1);
    }
    // Carriage returns are already gone from clean, and a line feed counts as one character, just
    // as a paragraph break takes one offset.
    return at + count_chars(clean);
}

std::size_t insert_atom(Flow& paragraphs, std::size_t at, const Run& run) {
    if (paragraphs.empty()) paragraphs.emplace_back();
    auto [index, offset] = locate(paragraphs, at);
    Paragraph& p = paragraphs[index];
    std::size_t b = boundary(p, offset);
    // Like insert_piece, this needs the old paragraph length and so comes before the run is added.
    if (p.native) p.native = insert_kept(p.native, offset, run_len(run), p.char_len());
    p.runs.insert(p.runs.begin() + at_index(b), run);
    normalize(p);
    return at + run_len(run);
}

// Pasting "A" and "B" at offset 1 of "xy" gives "xA" and "By". Only the runs of the fragment's
// first paragraph are used; the later paragraphs are copied whole.
std::size_t insert_fragment(Flow& paragraphs, std::size_t at, const Flow& fragment) {
    if (fragment.empty()) return at;
    if (paragraphs.empty()) paragraphs.emplace_back();
    auto [index, offset] = locate(paragraphs, at);
    Paragraph& target = paragraphs[index];
    Flow copied(fragment.begin() + 1, fragment.end());
    // The marks of the pasted copies name what the document holds already.
    for (Paragraph& p : copied) p.native = without_marks(p.native, p.char_len());
    if (!copied.empty()) {
        // The target's text after the offset ends the last pasted paragraph, and its marks go with it.
        KeptHalves halves = split_kept(target.native, offset, target.char_len());
        Paragraph& last = copied.back();
        // An offset past the end counts as the end; otherwise the unsigned subtraction would wrap.
        const std::size_t tail_length = target.char_len() - std::min(offset, target.char_len());
        last.native = join_kept(last.native, last.char_len(), halves.tail, tail_length);
        target.native = std::move(halves.head);
    } else if (target.native) {
        target.native = insert_kept(target.native, offset, paragraph_len(fragment.front()), target.char_len());
    }
    // The rest of the target is taken out first, so the pasted runs can simply be added at its
    // end.
    std::vector<Run> tail = take_tail(target, boundary(target, offset));
    target.runs.insert(target.runs.end(), fragment.front().runs.begin(), fragment.front().runs.end());
    append_runs(copied.empty() ? target : copied.back(), std::move(tail));
    normalize(target);
    for (Paragraph& p : copied) normalize(p);
    // This comes last because growing the flow may leave the reference target dangling.
    paragraphs.insert(paragraphs.begin() + at_index(index + 1), std::make_move_iterator(copied.begin()),
                      std::make_move_iterator(copied.end()));
    return at + flow_len(fragment);
}

void delete_range(Flow& paragraphs, std::size_t start, std::size_t end) {
    if (start >= end || paragraphs.empty()) return;
    Location a = locate(paragraphs, start);
    Location b = locate(paragraphs, end);
    if (a.paragraph == b.paragraph) {
        Paragraph& p = paragraphs[a.paragraph];
        // The marks are cut while the paragraph still has its full length, before any run is
        // erased.
        if (p.native) p.native = erase_kept(p.native, a.offset, b.offset, p.char_len());
        std::size_t from = boundary(p, a.offset);
        std::size_t to = boundary(p, b.offset);
        p.runs.erase(p.runs.begin() + at_index(from), p.runs.begin() + at_index(to));
        normalize(p);
        return;
    }
    // The marks of the text that goes, of the whole paragraphs between as well,
    // stay where the join is: nothing the file held is dropped or doubled.
    Paragraph& last = paragraphs[b.paragraph];
    Paragraph& first = paragraphs[a.paragraph];
    // Both lengths are taken now, since the run moves below change them.
    const std::size_t first_length = first.char_len(), last_length = last.char_len();
    const std::size_t kept_first = std::min(a.offset, first_length), from_last = std::min(b.offset, last_length);
    const KeptHalves cut_first = split_kept(first.native, kept_first, first_length);
    const KeptHalves cut_last = split_kept(last.native, from_last, last_length);
    // Each part pairs marks with the count of characters that survive beside them, 0 for deleted
    // text. Deleting 2..8 from "abcd", "x", "efg" gives the counts 2, 0, 0, 0, 2 for the joined
    // "abfg". The parts hold pointers, so the halves and the paragraphs must stay in place until
    // join_kept has run.
    std::vector<KeptPart> parts = {{&cut_first.head, kept_first}, {&cut_first.tail, 0}};
    for (std::size_t i = a.paragraph + 1; i < b.paragraph; ++i) parts.push_back({&paragraphs[i].native, 0});
    parts.push_back({&cut_last.head, 0});
    parts.push_back({&cut_last.tail, last_length - from_last});
    first.native = join_kept(parts);
    std::vector<Run> tail = take_tail(last, boundary(last, b.offset));
    // The returned runs are the deleted text of the first paragraph and are dropped on purpose.
    take_tail(first, boundary(first, a.offset));
    append_runs(first, std::move(tail));
    normalize(first);
    // Goes from the paragraph after the first through the last, whose remaining runs have already
    // been moved out. The reference first stays valid because it lies before the erased part.
    paragraphs.erase(paragraphs.begin() + at_index(a.paragraph + 1), paragraphs.begin() + at_index(b.paragraph + 1));
}

std::size_t replace(Flow& paragraphs, std::size_t start, std::size_t end, std::string_view text,
                    const RunStyle& style) {
    // For an empty or reversed range nothing is deleted, and the call is a plain insert at start.
    delete_range(paragraphs, start, end);
    return insert(paragraphs, start, text, style);
}

Paragraph split_paragraph(Paragraph& paragraph, std::size_t offset) {
    Paragraph tail;
    // The split needs the length of the uncut paragraph, so it comes before take_tail.
    KeptHalves halves = split_kept(paragraph.native, offset, paragraph.char_len());
    tail.runs = take_tail(paragraph, boundary(paragraph, offset));
    normalize(paragraph);
    paragraph.native = std::move(halves.head);
    tail.native = std::move(halves.tail);
    tail.format = paragraph.format;
    const Role& role = paragraph.format.role;
    // Splitting a heading at its end thus continues with a Normal paragraph, while splitting it in
    // the middle of its text gives two headings.
    bool has_text = std::any_of(tail.runs.begin(), tail.runs.end(), [](const Run& r) { return !r.text.empty(); });
    if ((role.is<Role::Title>() || role.is<Role::Heading>()) && !has_text) tail.format.role = Role::Normal{};
    return tail;
}

std::size_t split_at(Flow& paragraphs, std::size_t at) {
    if (paragraphs.empty()) paragraphs.emplace_back();
    auto [index, offset] = locate(paragraphs, at);
    Paragraph tail = split_paragraph(paragraphs[index], offset);
    paragraphs.insert(paragraphs.begin() + at_index(index + 1), std::move(tail));
    return index + 1;
}

Flow slice(const Flow& paragraphs, std::size_t start, std::size_t end) {
    // Only the paragraphs the range touches are copied; the first one takes on
    // the flow's first paragraph's properties, as cutting the copy of the whole
    // flow down to the range would leave them.
    if (paragraphs.empty()) return {};
    std::size_t len = flow_len(paragraphs);
    // A reversed range collapses to an empty one at end, which yields a single paragraph without
    // text.
    std::size_t from = std::min(start, end);
    std::size_t to = std::min(end, len);
    Location a = locate(paragraphs, from);
    // The maximum keeps b from falling before a, which would make the iterator range below run
    // backwards.
    Location b = locate(paragraphs, std::max(from, to));
    Flow out(paragraphs.begin() + at_index(a.paragraph), paragraphs.begin() + at_index(b.paragraph + 1));
    std::size_t base = paragraph_start(paragraphs, a.paragraph);
    // The end is cut first, while offsets from the copy's start still hold. For 5..9 of "abc",
    // "def", "gh" the copy is "def", "gh" with base 4; removing 5..6 leaves "def", "g", and
    // removing 0..1 then leaves "ef", "g".
    delete_range(out, to - base, flow_len(out));
    delete_range(out, 0, a.offset);
    // Cutting normalises the paragraphs it cuts, even where nothing was left to cut.
    if (to < len) normalize(out.back());
    if (from > 0) normalize(out.front());
    if (a.paragraph > 0) {
        out.front().native = paragraphs.front().native;
        out.front().format = paragraphs.front().format;
    }
    return out;
}

Paragraph& ensure_editable(std::vector<Block>& blocks) {
    if (!blocks.empty())
        if (auto* p = std::get_if<Paragraph>(&blocks.back()); p && !has_image(*p)) return *p;
    blocks.emplace_back(Paragraph{});
    // The reference points into blocks and lasts only until that vector next reallocates.
    return std::get<Paragraph>(blocks.back());
}

}  // namespace kavrin_core::document::edit
