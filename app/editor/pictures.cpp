// Document pictures as textures: decoded once per picture through the shared
// decoder (whose caps refuse absurd headers before allocating) on a thread of its
// own, scaled down to the sink's largest side there, uploaded as "doc-image-{i}"
// by the frame that finds it done; a placeholder shows meanwhile. A failure is
// kept as an empty texture so it is not decoded again every frame.
#include <algorithm>
#include <atomic>
#include <cmath>

#include <fmt/format.h>

#include "app/editor/rich.h"
#include "app/editor/handle.h"
#include "app/repaint.h"
#include "app/text/paint.h"
#include "core/document/edit/text_edit.h"
#include "core/document/metrics/metrics.h"
#include "core/picture/decode.h"

#include <imgui_internal.h>

namespace kavrin_desktop::editor::rich {

namespace picture = kavrin_core::picture;
namespace edit = kavrin_core::document::edit;

namespace {

constexpr ImU32 kGlyph = IM_COL32(138, 147, 160, 255);
constexpr ImU32 kSelection = IM_COL32(37, 99, 235, 255);
constexpr ImU32 kPlaceholder = IM_COL32(226, 230, 236, 255);
constexpr ImU32 kBroken = IM_COL32(154, 160, 168, 255);
constexpr const char* kMissing = "\uE2CA";
// The least divisor where a fit or a width may be 0.
constexpr float kTiny = 1.1920929e-7f;

// Each hash seeds the next, from `base` through `b` and `a` to the name. The four handles of one
// picture thus get different ids, and none equals the picture's own except by a hash collision.
ImGuiID salted(ImGuiID base, const char* name, std::size_t a, std::size_t b = 0) {
    return ImHashStr(name, 0, ImHashData(&a, sizeof a, ImHashData(&b, sizeof b, base)));
}

// NaN, infinity and negative sizes count as 0, so a bad size in a document cannot spread through
// the layout.
float finite_or_zero(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// A picture's size on screen at `zoom`, shrunk to `width` when wider (by `scale`), and how
// far its paragraph's alignment moves it in.
struct Shown {
    ImVec2 size;
    float offset;
    float scale;
};

// An index outside the document's images gives a size of 0, which callers treat as nothing to
// show.
Shown shown_in(const doc::Document& document, std::size_t image, float zoom, float width, doc::Align align) {
    ImVec2 natural(0.0f, 0.0f);
    if (image < document.images.size())
        natural = ImVec2(layout::px(finite_or_zero(document.images[image].width), zoom),
                         layout::px(finite_or_zero(document.images[image].height), zoom));
    // The cap of 1 means a picture is shrunk but never enlarged: 800 x 400 px in a width of 600
    // gives 0.75 and 600 x 300. The least divisor of 1 covers a picture without width.
    const float f = std::min(width / std::max(natural.x, 1.0f), 1.0f);
    const ImVec2 size(natural.x * f, natural.y * f);
    float offset = 0.0f;
    if (align == doc::Align::Center) offset = (width - size.x) / 2.0f;
    if (align == doc::Align::Right) offset = width - size.x;
    return {size, std::max(offset, 0.0f), f};
}

}  // namespace

// Runs one picture through its stages over several frames: asked for, waiting, then uploaded and
// kept. Nothing is returned both while it waits and after it has failed, and `pending` is what
// tells the two apart.
std::optional<ImTextureID> RichEditor::picture_texture(text::Context& ui, std::size_t index, bool* pending) {
    if (pending) *pending = false;
    if (index >= document.images.size()) return std::nullopt;
    const doc::Image& image = document.images[index];
    const std::size_t bytes = image.data.size();
    auto it = textures.find(index);
    // The byte count stands for the picture's data: another count under the same index means the
    // entry is of an earlier picture. An entry with an empty texture is a failure already known.
    if (it != textures.end() && it->second.first == bytes) {
        if (!it->second.second) return std::nullopt;
        return it->second.second.id();
    }
    auto wait = decoding.find(index);
    if (wait == decoding.end() || wait->second.bytes != bytes) {
        // The picture changed while its old bytes were waiting or being decoded, so that job is
        // given up before its entry is replaced.
        if (wait != decoding.end()) wait->second.job->dropped = true;
        if (!picture_queue) picture_queue = std::make_shared<PictureQueue>();
        // At least 1, since fit_side takes 0 as no limit and would hand back a picture larger than
        // a texture may be.
        const auto side = static_cast<std::uint32_t>(std::max(ui.textures().max_side(), 1));
        wait = decoding.insert_or_assign(index, PictureWait{bytes, picture_queue->submit(image.data, side)}).first;
    }
    // Keeps this entry through the next drop_unwanted_pictures.
    wait->second.wanted = true;
    if (!wait->second.job->done.load(std::memory_order_acquire)) {
        if (pending) *pending = true;
        // The worker does not ask for a repaint when it finishes, so the frame that would pick up
        // the result has to be asked for here.
        repaint::request_after(std::chrono::milliseconds(50));
        return std::nullopt;
    }
    // Stays empty when decoding or uploading fails, and is stored like that below. `rgba` may be
    // read only because `done` was seen set above.
    text::Texture texture;
    if (const auto& fitted = wait->second.job->rgba) {
        if (auto uploaded = ui.textures().upload(fmt::format("doc-image-{}", index), static_cast<int>(fitted->width),
                                                 static_cast<int>(fitted->height), fitted->pixels))
            texture = std::move(*uploaded);
    }
    // Only now, because `fitted` refers into the job this entry holds. `wait` is invalid from here
    // on.
    decoding.erase(wait);
    it = textures.insert_or_assign(index, std::pair{bytes, std::move(texture)}).first;
    if (!it->second.second) return std::nullopt;
    return it->second.second.id();
}

// Forgets the decodes nobody asked for since the last call, then clears the marks for the next
// round. The pictures have to be drawn between two calls, or the second drops them all. A job
// already begun still ends on its worker, which holds its own reference.
void RichEditor::drop_unwanted_pictures() {
    std::erase_if(decoding, [](const auto& entry) {
        if (!entry.second.wanted) entry.second.job->dropped = true;
        return !entry.second.wanted;
    });
    for (auto& [index, wait] : decoding) wait.wanted = false;
}

// Places the pictures of block `b` one below the other through the pager, then the paragraph's
// words under them. The block must be a paragraph, or std::get throws.
void RichEditor::picture_step(text::Context& ui, std::size_t b, layout::Pager& pager, ImVec2 origin) {
    const page::PageGrid& grid = pager.grid;
    const float z = grid.zoom;
    const float content = grid.content_width(pager.page);
    // The indices are copied out first, since image_handles below can delete runs from this very
    // paragraph while the loop goes on.
    std::vector<std::size_t> indices;
    for (const doc::Run& run : std::get<Paragraph>(document.blocks[b]).runs)
        if (run.image) indices.push_back(*run.image);
    const doc::Align align = kavrin_core::document::metrics::align(std::get<Paragraph>(document.blocks[b]).format);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t i : indices) {
        const auto [shown, offset, f] = shown_in(document, i, z, content, align);
        // A picture without a size still takes 24 px times the zoom, the room of the glyph shown
        // in its place.
        const ImVec2 at = pager.place(std::max(shown.y, 24.0f * z));
        const ImVec2 row(origin.x + at.x, origin.y + at.y);
        const ImRect rect(ImVec2(row.x + offset, row.y), ImVec2(row.x + offset + shown.x, row.y + shown.y));
        // A picture out of view is neither decoded nor drawn.
        const ImRect clip(list->GetClipRectMin(), list->GetClipRectMax());
        // Includes the glyph's room, as the rectangle of a picture without a size would be empty
        // and its glyph might not be drawn.
        const ImRect room(row, ImVec2(std::max(rect.Max.x, row.x + 24.0f * z), std::max(rect.Max.y, row.y + 24.0f * z)));
        if (room.Overlaps(clip)) {
            bool pending = false;
            const auto texture = picture_texture(ui, i, &pending);
            // A picture without width goes on to the glyph even while pending, because there is no
            // rectangle to fill.
            if (pending && shown.x > 0.0f) {
                list->AddRectFilled(rect.Min, rect.Max, kPlaceholder);
            } else if (!texture || shown.x <= 0.0f) {
                // A picture nothing here decodes: its room framed and crossed as on the exported page, never
                // left blank.
                if (shown.x > 0.0f && shown.y > 0.0f) {
                    list->AddRect(rect.Min, rect.Max, kBroken, 0.0f, 0, z);
                    list->AddLine(rect.Min, rect.Max, kBroken, z);
                    list->AddLine(ImVec2(rect.Min.x, rect.Max.y), ImVec2(rect.Max.x, rect.Min.y), kBroken, z);
                }
                text::TextFormat glyph;
                glyph.family = text::kIcons;
                glyph.size = 24.0f * z;
                glyph.color = kGlyph;
                // The label draws at the window's cursor, which has to be moved to the row first.
                ImGui::SetCursorScreenPos(row);
                text::label(ui, kMissing, glyph);
            } else {
                list->AddImage(*texture, rect.Min, rect.Max);
            }
        }
        // The handles overlap the picture's corners, so they are offered first.
        if (selected_image == i && editable) image_handles(ui, i, rect, f);
        const ImGuiID pid = salted(id, "image", i);
        if (rect.GetWidth() > 0.0f && rect.GetHeight() > 0.0f) {
            ImGui::ItemAdd(rect, pid);
            bool hovered = false, held = false;
            if (ImGui::ButtonBehavior(rect, pid, &hovered, &held)) {
                selected_image = i;
                // image_handles takes Delete and Backspace only while no item is active, so the
                // click must not leave the picture active.
                ImGui::ClearActiveID();
                focus.reset();
            }
            ui.note_item(pid, rect);
        }
    }
    // The caption or words beside the pictures, read-only under them.
    if (auto words = layout::beside_pictures(std::get<Paragraph>(document.blocks[b]))) {
        layout::FlowStyle style;
        style.zoom = z;
        const layout::FlowLayout laid = layout::layout_flow(ui, {std::move(*words)}, content, style, std::nullopt);
        // Words without a character take no place on the page.
        if (laid.galley && laid.galley->chars > 0) {
            const ImVec2 at = pager.place(std::max(laid.galley->rect.GetHeight(), 1.0f));
            const ImVec2 pos(origin.x + at.x, origin.y + at.y);
            text::paint_galley(list, pos, *laid.galley, ui);
            story::paint_decorations(ui, laid.decorations, *laid.galley, pos, z);
        }
    }
}

// Returns the height of the laid out paragraphs and paints them only when `paint_at` is given.
// Measuring and painting run the same layout, so a height measured first fits what is painted
// later at the same width and zoom.
float RichEditor::band_flow(text::Context& ui, const std::vector<Paragraph>& paragraphs, float width, float zoom,
                            const ImVec2* paint_at) {
    // Pictures hold their room in their lines, beside the words around them, as
    // the export and office programs set them and as the band is edited.
    const auto rooms = picture_rooms(width, zoom);
    layout::FlowStyle style;
    style.zoom = zoom;
    // The layout reserves exactly the sizes that paint_inline_pictures fills afterwards.
    style.picture_rooms = rooms;
    const layout::FlowLayout laid = layout::layout_flow(ui, paragraphs, width, style, std::nullopt);
    if (!laid.galley) return 0.0f;
    if (paint_at && laid.galley->chars > 0) {
        text::paint_galley(ImGui::GetWindowDrawList(), *paint_at, *laid.galley, ui);
        paint_inline_pictures(ui, paragraphs, *laid.galley, *paint_at, *rooms, zoom);
    }
    return laid.galley->rect.GetHeight();
}

// Stretches the picture over the given rectangle, whose proportions are up to the caller.
void RichEditor::paint_picture(text::Context& ui, std::size_t i, ImVec2 min, ImVec2 max, float zoom) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    bool pending = false;
    if (const auto texture = picture_texture(ui, i, &pending)) {
        list->AddImage(*texture, min, max);
    } else if (pending) {
        list->AddRectFilled(min, max, kPlaceholder);
    } else {
        // Framed and crossed as on the exported page, never left blank.
        list->AddRect(min, max, kBroken, 0.0f, 0, zoom);
        list->AddLine(min, max, kBroken, zoom);
        list->AddLine(ImVec2(min.x, max.y), ImVec2(max.x, min.y), kBroken, zoom);
    }
}

// Holds one size for each of the document's images, in their order, so a run's image index can be
// used directly. The alignment does not matter here, as only the size is kept.
std::shared_ptr<const std::vector<ImVec2>> RichEditor::picture_rooms(float width, float zoom) const {
    auto rooms = std::make_shared<std::vector<ImVec2>>();
    rooms->reserve(document.images.size());
    for (std::size_t i = 0; i < document.images.size(); ++i)
        rooms->push_back(shown_in(document, i, zoom, width, doc::Align::Left).size);
    return rooms;
}

void RichEditor::paint_inline_pictures(text::Context& ui, const std::vector<Paragraph>& paragraphs,
                                       const text::Galley& galley, ImVec2 pos, const std::vector<ImVec2>& rooms,
                                       float zoom) {
    // Position in the galley's characters over all paragraphs. With "ab" and a picture in the
    // first, the picture is at 2, the paragraph's end at 3 and the next paragraph starts at 4.
    // Runs without a picture have to advance it as well, or later pictures land on the wrong
    // character.
    std::size_t at = 0;
    for (const Paragraph& p : paragraphs) {
        for (const doc::Run& run : p.runs) {
            const std::size_t len = edit::run_len(run);
            // Only a run of exactly one character can hold a room. An index beyond `rooms` is
            // passed over.
            if (run.image && *run.image < rooms.size() && len == 1) {
                // The room ends at the holding character, on its row's foot.
                const text::RowCursor c = galley.cursor_of(at);
                const ImVec2 size = rooms[*run.image];
                // A cursor at a row's end has no glyph to measure from, so nothing is drawn there.
                if (c.row < galley.rows.size() && c.column < galley.rows[c.row].glyphs.size() && size.x > 0.0f &&
                    size.y > 0.0f) {
                    const text::Row& row = galley.rows[c.row];
                    // The lower right corner; the picture extends up and left from it. A glyph at
                    // x 120 on a row whose foot is at 80 puts a 100 x 50 picture from (20, 30) to
                    // (120, 80), relative to `pos`.
                    const ImVec2 max(pos.x + row.rect.Min.x + row.glyphs[c.column].x, pos.y + row.rect.Max.y);
                    paint_picture(ui, *run.image, ImVec2(max.x - size.x, max.y - size.y), max, zoom);
                }
            }
            at += len;
        }
        ++at;  // the paragraph's end
    }
}

// Frames the selected picture, offers a handle at each corner, and takes the keys that delete it.
// `fit` is the shrink factor the picture is shown with, needed to turn a dragged width back into a
// stored one.
void RichEditor::image_handles(text::Context& ui, std::size_t i, const ImRect& rect, float fit) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRect(ImVec2(rect.Min.x - 1.0f, rect.Min.y - 1.0f), ImVec2(rect.Max.x + 1.0f, rect.Max.y + 1.0f),
                  kSelection, 0.0f, 0, 1.0f);
    // The order matters below: corners 0 and 2 are the left ones.
    const ImVec2 corners[] = {rect.Min, ImVec2(rect.Max.x, rect.Min.y), ImVec2(rect.Min.x, rect.Max.y), rect.Max};
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float z = frame.grid ? frame.grid->zoom : zoom_;
    for (std::size_t k = 0; k < 4; ++k) {
        const ImRect handle(ImVec2(corners[k].x - 4.0f, corners[k].y - 4.0f),
                            ImVec2(corners[k].x + 4.0f, corners[k].y + 4.0f));
        list->AddRectFilled(handle.Min, handle.Max, IM_COL32_WHITE, 1.0f);
        list->AddRect(handle.Min, handle.Max, kSelection, 1.0f, 0, 1.0f);
        const ImGuiID hid = salted(id, "image-handle", i, k);
        const HandleState state = drag_handle(ui, hid, handle);
        // GLFW 3.3 has no diagonal cursor; the toolkit shows its arrow for it.
        if (state.hovered || state.held) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE);
        if (!state.held || !ImGui::IsMousePosValid(&mouse)) continue;
        // Records the undo state once, before the first change, so a whole drag is undone in one
        // step. The starting width and mouse position are kept, and later frames measure from them
        // instead of adding up small moves.
        if (state.pressed || !image_drag) {
            history.record_with(EditKind::Other, [&] { return snapshot_state(); });
            image_drag = std::pair{rect.GetWidth(), mouse.x};
        }
        float dx = mouse.x - image_drag->second;
        // Dragging a left handle to the left widens the picture. Vertical movement has no effect.
        if (k == 0 || k == 2) dx = -dx;
        const float w = std::max(image_drag->first + dx, 8.0f);
        if (i < document.images.size() && frame.grid) {
            const auto& setup = frame.grid->setup;
            // At least 36, which also keeps the clamp's upper bound above its lower one when the
            // margins fill the page.
            const float largest = std::max(setup.width - setup.margins.left - setup.margins.right, 36.0f);
            doc::Image& image = document.images[i];
            // Undoes the shrinking, then the px scale: 320 px at a fit of 0.8 and zoom 1 is 400 px
            // in full, so 300 pt.
            const float width = std::clamp(w / std::max(fit, kTiny) / (page::kPxPerPt * z), 1.0f, largest);
            // Must be read before the width is overwritten. A picture of 400 x 300 has 0.75, so a
            // new width of 200 gives a height of 150.
            const float ratio = finite_or_zero(image.height) / std::max(finite_or_zero(image.width), kTiny);
            image.width = width;
            image.height = width * ratio;
            // The texture does not depend on the display size: it is kept.
            ++revision;
        }
    }
    // Ends the drag once the button is up, so the next one records its own undo state.
    if (image_drag && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) image_drag.reset();
    text::InputFrame& input = ui.input();
    // The single | is needed: both keys are consumed even when the first was pressed, where ||
    // would leave the second to other readers.
    const bool del = input.consume(text::kNone, text::Key::Delete) | input.consume(text::kNone, text::Key::Backspace);
    if (del && ImGui::GetActiveID() == 0) remove_image(i);
}

// Removes the picture's runs from the first paragraph that has any and stops there. The entry in
// document.images stays, so the indices held by other runs remain valid.
void RichEditor::remove_image(std::size_t i) {
    Snapshot snapshot = snapshot_state();
    for (doc::Block& block : document.blocks) {
        auto* p = std::get_if<Paragraph>(&block);
        if (!p || std::ranges::none_of(p->runs, [&](const doc::Run& r) { return r.image == i; })) continue;
        // Recorded only after a run was found, so a call for a picture no paragraph holds leaves
        // no undo step. The snapshot may be moved out because the function returns in this same
        // pass.
        history.record_with(EditKind::Other, [&] { return std::move(snapshot); });
        std::erase_if(p->runs, [&](const doc::Run& r) { return r.image == i; });
        selected_image.reset();
        ensure_tail();
        ++revision;
        return;
    }
}

}  // namespace kavrin_desktop::editor::rich
