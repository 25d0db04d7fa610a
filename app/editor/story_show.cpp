/*
 * Shows one story for a frame and lets the text widget edit it. show_story puts the story in a
 * StoryModel, wraps that in a StoryBuffer and gives the widget the buffer with a layout callback.
 * An edit tries the paragraphs where they stand in the document's blocks, and otherwise fetches
 * them as a list through taken(). Its order is fixed: locate the range, let changed() open the
 * journal and drop the starts, edit, close the journal, drop the cached text. A layout with a memo
 * sets the starts again; an edit made before that goes through the list. Decorations are painted
 * last, over the laid-out text.
 */
#include "app/editor/story_show.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include <imgui_internal.h>

#include "app/text/galley.h"
#include "app/text/paint.h"
#include "core/document/edit/flow.h"
#include "core/document/edit/style.h"
#include "core/document/edit/text_edit.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::editor::story {

namespace edit = kavrin_core::document::edit;
namespace unicode = kavrin_core::document::unicode;
namespace doc = kavrin_core::document;

namespace {

// Markers are set in this ink, replacing whatever colour document_format() gives.
constexpr ImU32 kInk = IM_COL32(31, 35, 40, 255);
constexpr ImU32 kQuoteBar = IM_COL32(192, 198, 207, 255);

// Exactly one character that is not white space: a typed letter. Anything
// else (a space, a line break, a paste) never folds into the typing before it.
bool is_typing(std::string_view text) {
    // Counted in decoded characters, not bytes, so an accented letter of two UTF-8 bytes still
    // counts as one.
    const auto chars = text::decode_chars(text);
    return chars.size() == 1 && !unicode::is_white_space(chars.front());
}

// Edges count: rectangles that only touch meet, and so does one of no width or height lying on the
// other.
bool meets(const ImRect& a, const ImRect& b) {
    return a.Min.x <= b.Max.x && b.Min.x <= a.Max.x && a.Min.y <= b.Max.y && b.Min.y <= a.Max.y;
}

// In points, so callers multiply by pt. A line whose style is None still adds its width and space,
// which keeps the box's extent the same whether or not the side is drawn; an absent side adds 0.
float room(const std::optional<doc::BorderLine>& line) { return line ? line->width + line->space : 0.0f; }
// A side that only keeps room draws nothing.
bool drawn(const std::optional<doc::BorderLine>& line) { return line && line->style != doc::BorderStyle::None; }

// A box's lines beside its rows, as the export draws them: each line its space
// outside the text, a part for each run of rows on one page (a page cut opens
// and closes the box there).
void paint_box(ImDrawList* list, const layout::Box& box, const text::Galley& block, ImVec2 pos, float zoom,
               const ImRect& clip) {
    // Pixels to one point at this zoom; border widths and spaces are in points, while the rows and
    // box.left, right, above and below are used as pixels already.
    const float pt = layout::px(1.0f, zoom);
    const doc::ParagraphBorders& b = box.borders;
    const auto ink = [](const doc::BorderLine& line) {
        // The colour is packed as 0xRRGGBB: 0xC08000 gives red 192, green 128, blue 0. Alpha is
        // fixed at opaque.
        return IM_COL32(line.colour >> 16 & 0xFF, line.colour >> 8 & 0xFF, line.colour & 0xFF, 255);
    };
    // At least one pixel, so a hairline does not fade away at a small zoom.
    const auto stroke = [&](const doc::BorderLine& line) { return std::max(line.width * pt, 1.0f); };
    const float left = pos.x + box.left, right = pos.x + box.right;
    const float x0 = left - room(b.left) * pt, x1 = right + room(b.right) * pt;
    // The box's row range is half open and may reach past the rows the galley has, so it is cut to
    // them.
    const std::size_t end = std::min(box.rows.second, block.rows.size());
    for (std::size_t r = box.rows.first; r < end;) {
        std::size_t last = r;
        while (last + 1 < end && std::abs(block.rows[last + 1].rect.Min.y - block.rows[last].rect.Max.y) < 0.5f) ++last;
        // A part after a gap opens the box again and a part before a gap closes it, whatever the
        // box's own flags say. With rows 0 to 3 and a gap after row 1, rows 0-1 close at the gap
        // and rows 2-3 open after it.
        const bool opens = r > box.rows.first || box.opens, closes = last + 1 < end || box.closes;
        const float top = pos.y + block.rows[r].rect.Min.y, bottom = pos.y + block.rows[last].rect.Max.y;
        // An open top reaches up by the top line's room. Otherwise the sides run on by box.above,
        // to bridge the distance to what stands above.
        const float y0 = opens ? top - room(b.top) * pt : top - box.above;
        const float y1 = closes ? bottom + room(b.bottom) * pt : bottom + box.below;
        // Moved on before the clip test, since the continue below would otherwise repeat the same
        // part for ever.
        r = last + 1;
        if (!meets(ImRect(ImVec2(x0, y0), ImVec2(x1, y1)), clip)) continue;
        // A DOCX's side lines stand in the page's margin, outside the text column the story clips to.
        list->PushClipRect(ImVec2(std::min(clip.Min.x, x0 - 2.0f), clip.Min.y),
                           ImVec2(std::max(clip.Max.x, x1 + 2.0f), clip.Max.y), false);
        const auto across = [&](const doc::BorderLine& line, float y) {
            list->AddLine(ImVec2(x0, y), ImVec2(x1, y), ink(line), stroke(line));
        };
        // AddLine centres its stroke on the given position, hence half the width: with space 4 and
        // width 1 the centre is 4.5 points above the text, and the stroke fills 4 to 5, ending at
        // the box's outer edge. The other sides are placed the same way.
        if (opens && drawn(b.top)) across(*b.top, top - (b.top->space + b.top->width / 2.0f) * pt);
        if (!opens && drawn(b.between)) across(*b.between, top - (b.between->space + b.between->width / 2.0f) * pt);
        if (closes && drawn(b.bottom)) across(*b.bottom, bottom + (b.bottom->space + b.bottom->width / 2.0f) * pt);
        if (drawn(b.left)) {
            const float x = left - (b.left->space + b.left->width / 2.0f) * pt;
            list->AddLine(ImVec2(x, y0), ImVec2(x, y1), ink(*b.left), stroke(*b.left));
        }
        if (drawn(b.right)) {
            const float x = right + (b.right->space + b.right->width / 2.0f) * pt;
            list->AddLine(ImVec2(x, y0), ImVec2(x, y1), ink(*b.right), stroke(*b.right));
        }
        list->PopClipRect();
    }
}


}  // namespace

// Positions in the decorations are relative to the block and moved by pos here. Rows are looked up
// by index in the galley, so both must come from the same layout; an index past its rows is
// skipped.
void paint_decorations(text::Context& ui, const std::vector<layout::Decoration>& decorations,
                       const text::Galley& block, ImVec2 pos, float zoom) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Taken once, before anything is drawn; the clip rectangles pushed below are popped again, so
    // it holds for the whole loop.
    const ImRect clip(list->GetClipRectMin(), list->GetClipRectMax());
    for (const layout::Decoration& d : decorations) {
        if (const auto* marker = std::get_if<layout::Marker>(&d)) {
            if (marker->row >= block.rows.size()) continue;
            const ImRect row = block.rows[marker->row].rect;
            const ImVec2 anchor(marker->x + pos.x, row.Min.y + marker->top + pos.y);
            // The marker's width is not known before it is laid out, so the row height serves as a
            // margin around the clip. This spares the layout of markers that are well out of view.
            const float h = row.GetHeight();
            if (anchor.x < clip.Min.x - h || anchor.x > clip.Max.x + h || anchor.y < clip.Min.y - h ||
                anchor.y > clip.Max.y + h)
                continue;
            text::LayoutJob job;
            text::TextFormat format = layout::document_format();
            format.family = marker->font.family;
            format.size = marker->font.size;
            format.color = kInk;
            job.append(marker->text, 0.0f, format);
            const auto galley = ui.layout(std::move(job));
            // x is the marker's left edge or its right edge, depending on from_left; in the second
            // case a wider number grows to the left.
            const float from = marker->from_left ? anchor.x : anchor.x - galley->rect.GetWidth();
            text::paint_galley(list, ImVec2(from, anchor.y), *galley, ui);
        } else if (const auto* object = std::get_if<layout::ObjectText>(&d)) {
            if (object->row >= block.rows.size()) continue;
            const ImRect row = block.rows[object->row].rect;
            // A nested table is drawn as the export sets it, other objects as their words.
            const float scale = layout::px(1.0f, zoom);
            std::shared_ptr<const text::Galley> galley;
            ImVec2 size;
            if (object->table) {
                size = ImVec2(object->table->width * scale, object->table->height * scale);
            } else {
                galley = ui.layout(layout::object_text_job(object->font, object->text, object->wrap));
                size = galley->rect.GetSize();
            }
            const auto draw = [&](ImVec2 at) {
                if (galley) text::paint_galley(list, at, *galley, ui);
                else nested::paint(list, ui, *object->table, at, scale);
            };
            // The object hangs from its bottom right corner: object->x is its right edge, and its
            // bottom stands on the row's bottom.
            const ImVec2 at(object->x + pos.x - size.x, row.Max.y + pos.y - size.y);
            if (object->bands.empty()) {
                if (!meets(ImRect(at, ImVec2(at.x + size.x, row.Max.y + pos.y)), clip)) continue;
                draw(at);
                continue;
            }
            // Over the pages: each band shows its lines only.
            for (const layout::ObjectBand& band : object->bands) {
                const float x = at.x + band.shift;
                const ImRect room(ImVec2(x, band.top + pos.y), ImVec2(x + size.x, band.bottom + pos.y));
                if (!meets(room, clip)) continue;
                list->PushClipRect(ImVec2(clip.Min.x, room.Min.y), ImVec2(clip.Max.x, room.Max.y), true);
                // The whole object is drawn for each band, moved so that line_top falls on the
                // band's top, and the clip hides the rest. With line_top 40 and a band starting at
                // 300 it is drawn from 260, so what lies 40 down shows first.
                draw(ImVec2(x, room.Min.y - band.line_top));
                list->PopClipRect();
            }
        } else if (const auto* box = std::get_if<layout::Box>(&d)) {
            paint_box(list, *box, block, pos, zoom, clip);
        } else {
            const auto& bar = std::get<layout::Bar>(d);
            for (std::size_t r = bar.rows.first; r < bar.rows.second && r < block.rows.size(); ++r) {
                ImRect rect = block.rows[r].rect;
                rect.Translate(pos);
                if (!meets(rect, clip)) continue;
                const float x = bar.x + pos.x;
                // One stroke per row, so the bar breaks wherever the rows do, as between pages.
                // The width follows the zoom only upwards: 3 pixels at zoom 0.5, 6 at zoom 2.
                list->AddLine(ImVec2(x, rect.Min.y), ImVec2(x, rect.Max.y), kQuoteBar, 3.0f * std::max(zoom, 1.0f));
            }
        }
    }
}

StoryBuffer::StoryBuffer(std::shared_ptr<StoryModel> model, bool editable)
    : model_(std::move(model)), editable_(editable) {}

// Making the text calls taken(), which ends editing in place for this model. The view points into
// text_, so it holds only until the next edit resets that.
std::string_view StoryBuffer::as_str() const {
    if (!text_) text_ = edit::flow_text(model_->taken());
    return *text_;
}

// Uses the whole text if it is cached, else builds text for the paragraphs from start to end
// alone. An end before start is raised to start and gives an empty string.
std::string StoryBuffer::text_between(std::size_t start, std::size_t end) const {
    if (text_) return TextBuffer::text_between(start, end);
    const std::vector<Paragraph>& paragraphs = model_->taken();
    end = std::max(start, end);
    const edit::Location a = locate(paragraphs, model_->starts, start);
    const std::size_t base = start - a.offset;  // where paragraph a starts
    const std::size_t last =
        a.paragraph + edit::locate(std::span(paragraphs).subspan(a.paragraph), end - base).paragraph;
    if (paragraphs.empty()) return {};
    const std::string text = edit::flow_text(std::span(paragraphs).subspan(a.paragraph, last - a.paragraph + 1));
    // Offsets count characters but substr counts bytes, so both ends are converted. They are taken
    // from base, where this partial text begins, not from the story's start.
    const std::size_t b0 = edit::byte_of(text, a.offset);
    const std::size_t b1 = edit::byte_of(text, end - base);
    return text.substr(b0, b1 - b0);
}

// Must run before any paragraph is moved or altered, because the journal opens on the paragraphs
// as they are; each caller closes it after the edit. Callers locate their range first, since the
// starts are dropped here.
void StoryBuffer::changed(std::uint8_t kind, std::size_t first, std::size_t last) {
    model_->starts = nullptr;
    model_->journal.open(model_->view(), first, last);
    // The first edit sets the kind and equal ones keep it; a mixture, such as typing and then
    // deleting, becomes kOther and stays so.
    model_->kind = model_->kind == kNoEdit || model_->kind == kind ? kind : kOther;
}

namespace {

// Paragraphs [at, at + count) of the story moved out, for an edit to work on them alone.
std::vector<Paragraph> take(std::vector<Paragraph>& paragraphs, std::size_t at, std::size_t count) {
    std::vector<Paragraph> out;
    out.reserve(count);
    for (std::size_t i = at; i < at + count; ++i) out.push_back(std::move(paragraphs[i]));
    return out;
}

// What they became, put back in their place.
void put_back(std::vector<Paragraph>& paragraphs, std::size_t at, std::size_t count, std::vector<Paragraph> edited) {
    const auto first = paragraphs.begin() + static_cast<std::ptrdiff_t>(at);
    // With the count unchanged nothing after the edit has to shift; this is the common case of
    // typing inside a paragraph.
    if (edited.size() == count) {
        std::move(edited.begin(), edited.end(), first);
        return;
    }
    paragraphs.erase(first, first + static_cast<std::ptrdiff_t>(count));
    // Counted from begin() again, because erase invalidates iterators from the first erased place
    // on.
    paragraphs.insert(paragraphs.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(edited.begin()),
                      std::make_move_iterator(edited.end()));
}

}  // namespace

// Returns null to send the caller another way, also when the block found is no paragraph. A size
// mismatch means the starts do not describe the present paragraphs, so they are not used.
Paragraph* StoryBuffer::one_in_place(std::size_t start, std::size_t end, edit::Location& loc) const {
    const std::vector<std::size_t>* starts = model_->starts;
    if (!model_->in_place() || !starts || starts->size() != model_->count || model_->count == 0 || end < start)
        return nullptr;
    const layout::Paragraphs paragraphs = model_->view();
    loc = locate(paragraphs, starts, start);
    // Past the flow's end, or reaching into the next paragraph: the long way.
    if ((*starts)[loc.paragraph] + loc.offset != start ||
        loc.offset + (end - start) > edit::paragraph_len(paragraphs[loc.paragraph]))
        return nullptr;
    return model_->at(loc.paragraph);
}

bool StoryBuffer::in_place_span(std::size_t start, std::size_t end, edit::Location& a, edit::Location& b) const {
    const std::vector<std::size_t>* starts = model_->starts;
    if (!model_->in_place() || !starts || starts->size() != model_->count || model_->count == 0 || end < start)
        return false;
    const layout::Paragraphs paragraphs = model_->view();
    a = locate(paragraphs, starts, start);
    b = locate(paragraphs, starts, end);
    const auto lands = [&](const edit::Location& at, std::size_t offset) {
        // locate() pulls a place past the flow's end back to the end, so the sum no longer equals
        // the offset asked for; that case is refused here.
        return (*starts)[at.paragraph] + at.offset == offset && at.offset <= edit::paragraph_len(paragraphs[at.paragraph]);
    };
    if (!lands(a, start) || !lands(b, end)) return false;
    // Every block from a to b must be a paragraph, as edit_in_place dereferences each of them
    // without a check.
    for (std::size_t k = a.paragraph; k <= b.paragraph; ++k)
        if (!model_->at(k)) return false;
    return true;
}

// Needs a range that in_place_span has accepted. The blocks may be inserted or erased here, so
// pointers got from at() earlier must not be used afterwards.
void StoryBuffer::edit_in_place(std::uint8_t kind, std::size_t first, std::size_t last,
                                const std::function<void(std::vector<Paragraph>&)>& op) {
    changed(kind, first, last);
    std::vector<Paragraph> local;
    local.reserve(last - first + 1);
    for (std::size_t k = first; k <= last; ++k) local.push_back(std::move(*model_->at(k)));
    op(local);
    // An edit that leaves nothing still leaves one empty paragraph, so the story keeps a place in
    // the blocks.
    if (local.empty()) local.emplace_back();
    std::vector<kavrin_core::document::Block>& blocks = *model_->blocks;
    const std::size_t had = last - first + 1;
    const std::size_t common = std::min(had, local.size());
    const std::size_t at = model_->first + first;
    // Places that exist before and after are overwritten, and only the difference is inserted or
    // erased. One paragraph split into three overwrites one block and inserts two.
    for (std::size_t k = 0; k < common; ++k) blocks[at + k] = std::move(local[k]);
    const auto from = blocks.begin() + static_cast<std::ptrdiff_t>(at + common);
    if (local.size() > had) {
        std::vector<kavrin_core::document::Block> more;
        more.reserve(local.size() - had);
        for (std::size_t k = common; k < local.size(); ++k) more.emplace_back(std::move(local[k]));
        blocks.insert(from, std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    } else if (had > local.size()) {
        blocks.erase(from, from + static_cast<std::ptrdiff_t>(had - local.size()));
    }
    // The count must be right before the journal closes, since view() spans [first, first +
    // count). Ten paragraphs with one split into three become 12. A later taken() passes this
    // count to the source too.
    model_->count = model_->count - had + local.size();
    model_->journal.close(model_->view());
    text_.reset();
}

// The edits find their paragraphs once and work on those alone: a search
// from the story's start for every step would cost the whole story a key.
std::size_t StoryBuffer::insert_text(std::string_view text, std::size_t at) {
    if (text.empty()) return 0;
    edit::Location here;
    Paragraph* in_place = text.find('\n') == std::string_view::npos ? one_in_place(at, at, here) : nullptr;
    if (in_place) {
        // Words without a break stay in their paragraph: it is changed where it stands.
        changed(is_typing(text) ? kTyping : kOther, here.paragraph, here.paragraph);
        std::vector<Paragraph> local;
        local.push_back(std::move(*in_place));
        // The exchange empties pending, so the chosen style serves this insertion alone; later
        // ones take the style found at their place in the text.
        RunStyle style = model_->pending ? *std::exchange(model_->pending, std::nullopt) : edit::style_at(local, here.offset);
        const std::size_t end = edit::insert(local, here.offset, text, style);
        *in_place = std::move(local.front());
        model_->journal.close(model_->view());
        text_.reset();
        return end - here.offset;
    }
    edit::Location a, b;
    if (in_place_span(at, at, a, b)) {
        // A break or a paste of lines: its paragraph is split where it stands, the new ones put after it.
        std::size_t end = 0;
        edit_in_place(kOther, a.paragraph, a.paragraph, [&](std::vector<Paragraph>& local) {
            RunStyle style = model_->pending ? *std::exchange(model_->pending, std::nullopt) : edit::style_at(local, a.offset);
            end = edit::insert(local, a.offset, text, style);
        });
        return end - a.offset;
    }
    std::vector<Paragraph>& paragraphs = model_->taken();
    const edit::Location loc = locate(paragraphs, model_->starts, at);
    // An empty story has no paragraph to take: the edit starts from an empty list, and put_back
    // inserts whatever it made.
    const std::size_t count = paragraphs.empty() ? 0 : 1;
    changed(is_typing(text) ? kTyping : kOther, loc.paragraph, loc.paragraph);
    std::vector<Paragraph> local = take(paragraphs, loc.paragraph, count);
    RunStyle style = model_->pending ? *std::exchange(model_->pending, std::nullopt) : edit::style_at(local, loc.offset);
    const std::size_t end = edit::insert(local, loc.offset, text, style);
    put_back(paragraphs, loc.paragraph, count, std::move(local));
    model_->journal.close(paragraphs);
    text_.reset();
    return end - loc.offset;
}

// An empty or reversed range does nothing and leaves no trace in the journal. Otherwise the ways
// are tried in the same order as for an insertion.
void StoryBuffer::delete_char_range(std::size_t start, std::size_t end) {
    if (start >= end) return;
    edit::Location here;
    if (Paragraph* in_place = one_in_place(start, end, here)) {
        // Inside one paragraph: it is changed where it stands.
        changed(kDeleting, here.paragraph, here.paragraph);
        std::vector<Paragraph> local;
        local.push_back(std::move(*in_place));
        edit::delete_range(local, here.offset, here.offset + (end - start));
        *in_place = std::move(local.front());
        model_->journal.close(model_->view());
        text_.reset();
        return;
    }
    edit::Location from, to;
    if (in_place_span(start, end, from, to)) {
        // Over a paragraph's end: the paragraphs it reaches are joined where they stand.
        edit_in_place(kDeleting, from.paragraph, to.paragraph, [&](std::vector<Paragraph>& local) {
            edit::delete_range(local, from.offset, from.offset + (end - start));
        });
        return;
    }
    std::vector<Paragraph>& paragraphs = model_->taken();
    const edit::Location a = locate(paragraphs, model_->starts, start);
    const std::size_t base = start - a.offset;  // where paragraph a starts
    // Searched from paragraph a on, with end made relative to its start. With paragraphs of 5, 3
    // and 4 characters, deleting 8 to 12 gives a.offset 2 and base 6; 6 characters on from there
    // is offset 2 of the next paragraph, so two are taken.
    const std::size_t last = a.paragraph + edit::locate(std::span(paragraphs).subspan(a.paragraph), end - base).paragraph;
    const std::size_t count = paragraphs.empty() ? 0 : last - a.paragraph + 1;
    changed(kDeleting, a.paragraph, last);
    std::vector<Paragraph> local = take(paragraphs, a.paragraph, count);
    edit::delete_range(local, a.offset, end - base);
    put_back(paragraphs, a.paragraph, count, std::move(local));
    model_->journal.close(paragraphs);
    text_.reset();
}

// The model is shared by the buffer and the layout callback, so a layout run after an edit sees
// the edited paragraphs. Its contents are moved to the output once the widget is done.
StoryOutput show_story(text::Context& ui, std::vector<Paragraph> paragraphs, const StoryInput& input) {
    auto model = std::make_shared<StoryModel>();
    model->paragraphs = std::move(paragraphs);
    model->source = input.source;
    // Given as a list, the story came from as many places as it has paragraphs.
    model->count = input.source ? input.count : model->paragraphs.size();
    // Blocks without a source are ignored, as the model counts as in place only when it has both.
    if (input.source && input.blocks) {
        model->blocks = input.blocks;
        model->first = input.first;
    }
    model->pending = input.pending;
    FlowMemo* memo = input.memo.get();
    // A memo the caller may reuse was laid out from these very paragraphs.
    if (memo && memo->reusable) model->starts = &memo->paragraphs.starts;
    StoryBuffer buffer(model, input.editable);
    std::vector<layout::Decoration> decorations;
    std::optional<layout::Pager> pager = input.pager;
    // Runs when the widget asks for a layout, perhaps more than once a frame. Each run replaces
    // decorations and pager, so what is painted and returned belongs to the latest one.
    const text::Layouter layouter = [&](float wrap) {
        const bool untouched = model->journal.empty();
        // Reuse needs all of these: the caller's word, no edit this frame, a kept layout and
        // exactly the same wrap width.
        if (memo && memo->reusable && untouched && memo->laid && memo->wrap == wrap) {
            decorations = memo->laid->decorations;
            pager = memo->laid->pager;
            return memo->laid->galley;
        }
        // The layout given before is no longer the story's: what the new pass
        // does not keep of it goes now, not after the pass.
        if (memo) memo->laid.reset();
        // Without blocks to read from, view() fetches the paragraphs from the source, so a layout
        // that cannot be reused may be what takes them.
        const layout::Paragraphs paragraphs = model->view();
        layout::Unchanged unchanged = model->journal.unchanged(paragraphs.size());
        // The caller's kept ends and the journal's both limit what may be reused, so an edited
        // story takes the smaller of each: heads of 5 and 3 give 3. Ends that together exceed the
        // story would overlap and are ignored.
        if (input.kept && input.kept->head + input.kept->tail <= paragraphs.size())
            unchanged = untouched ? *input.kept
                                  : layout::Unchanged{std::min(unchanged.head, input.kept->head),
                                                      std::min(unchanged.tail, input.kept->tail)};
        // Each pass begins from input.pager, not from the one an earlier pass left, so a second
        // layout in a frame does not carry the first one's pages along.
        layout::FlowLayout laid = layout::layout_flow(ui, paragraphs, wrap, input.style, input.pager,
                                                      memo ? &memo->paragraphs : nullptr, unchanged);
        if (memo) {
            // The memo's starts fit the paragraphs again, which lets the next edit work in place.
            // Without a memo they stay unset and edits go through the list.
            model->starts = &memo->paragraphs.starts;
            // Edited, the layout is not for the paragraphs the caller gave; it
            // is reused only when the caller says so, having put them back.
            memo->reusable = untouched;
            memo->wrap = wrap;
            // A copy, because the decorations and pager are moved out of laid just below.
            memo->laid = laid;
        }
        decorations = std::move(laid.decorations);
        pager = std::move(laid.pager);
        return laid.galley;
    };
    text::StoryEditOptions options;
    options.id = input.id;
    options.width = input.width;
    options.interactive = input.interactive;
    options.fields = input.fields;
    text::StoryEditOutput shown = text::story_edit(ui, buffer, layouter, options);
    if (shown.galley) paint_decorations(ui, decorations, *shown.galley, shown.text_pos, input.style.zoom);

    StoryOutput out;
    if (shown.cursor) out.cursor = CharSpan{shown.cursor->min(), shown.cursor->max()};
    out.taken = !model->source;
    // Read before the journal is moved out further down; an in-place story without edits reports
    // false.
    out.in_place = model->in_place() && !model->journal.empty();
    out.count = model->count;
    out.starts = model->starts;
    out.paragraphs = std::move(model->paragraphs);
    out.journal = std::move(model->journal);
    out.pending = std::move(model->pending);
    out.kind = model->kind;
    out.pager = std::move(pager);
    out.response = shown.response;
    out.text_block = std::move(shown.galley);
    out.text_pos = shown.text_pos;
    out.has_focus = shown.has_focus;
    return out;
}

// Uses a binary search when the starts match the paragraphs in number, and otherwise walks from
// the first paragraph. An empty story gives the first paragraph at offset 0.
edit::Location locate(const layout::Paragraphs& paragraphs, const std::vector<std::size_t>* starts, std::size_t at) {
    if (paragraphs.list() && (!starts || starts->size() != paragraphs.size() || paragraphs.empty()))
        return edit::locate(*paragraphs.list(), at);
    if (paragraphs.empty()) return {};
    if (!starts || starts->size() != paragraphs.size()) {
        // Counted from the start, as a list is.
        std::size_t rest = at;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            const std::size_t len = edit::paragraph_len(paragraphs[i]);
            if (rest <= len) return {i, rest};
            // The extra one is the break between paragraphs. After one of 5 characters, place 5 is
            // still its end and place 6 is the start of the next.
            rest -= len + 1;
        }
        return {paragraphs.size() - 1, edit::paragraph_len(paragraphs[paragraphs.size() - 1])};
    }
    // The last paragraph starting at or before `at`; past the flow's end, the end.
    const auto after = std::upper_bound(starts->begin(), starts->end(), at);
    // upper_bound finds the first start beyond at, so the paragraph is the one before it. With
    // starts 0, 6 and 10, place 6 gives index 1 at offset 0, and place 5 gives index 0 at offset
    // 5.
    const std::size_t i = static_cast<std::size_t>(after - starts->begin()) - (after == starts->begin() ? 0 : 1);
    const std::size_t rest = at - (*starts)[i];
    if (i + 1 == paragraphs.size()) return {i, std::min(rest, edit::paragraph_len(paragraphs[i]))};
    return {i, rest};
}

void select(text::Context& ui, ImGuiID id, std::size_t start, std::size_t end) { text::select(ui, id, start, end); }

// Walks the rows by adding up their character counts, so they must be consecutive and first_offset
// must belong to the first one given. A row the range only touches at its edge yields nothing.
std::vector<ImRect> char_rects(std::span<const text::Row> rows, std::size_t first_offset, ImVec2 origin,
                               CharSpan range) {
    std::vector<ImRect> out;
    const auto [start, end] = range;
    std::size_t row_start = first_offset;
    for (const text::Row& row : rows) {
        if (row_start > end) break;
        const std::size_t glyphs = row.glyphs.size();
        const std::size_t row_end = row_start + row.char_count();
        if (start < row_end && end > row_start) {
            const std::size_t from = std::max(start, row_start) - row_start;
            const std::size_t to = std::min(end, row_end) - row_start;
            const float x0 = from < glyphs ? row.glyphs[from].x : row.width();
            // A place at or past the last glyph has no glyph to give its x, so the row's full
            // width is used; a range running on beyond the row thus reaches to its end.
            const float x1 = to < glyphs ? row.glyphs[to].x : row.width();
            out.emplace_back(ImVec2(row.rect.Min.x + x0 + origin.x, row.rect.Min.y + origin.y),
                             ImVec2(row.rect.Min.x + x1 + origin.x, row.rect.Max.y + origin.y));
        }
        row_start = row_end;
    }
    return out;
}

ImRect row_rect(const text::Galley& block, ImVec2 origin, std::size_t at) {
    ImRect r = block.caret_rect(at);
    r.Translate(origin);
    return r;
}

}  // namespace kavrin_desktop::editor::story
