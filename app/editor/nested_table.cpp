/*
 * Sets nested tables and embedded drawings with the PDF export's typesetter into lists of items
 * measured in points, and draws such a list on screen at a given scale. Both setters share one
 * process-wide state, a typesetter made at first need and two maps of finished results, and hold
 * its lock from lookup to store. What they return is constant, so painting leaves that lock alone:
 * it reads the items, finds their faces in the list kept beside them and scales points to pixels.
 */
#include "app/editor/nested_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "app/editor/fonts.h"
#include "app/editor/layout.h"
#include "app/text/paint.h"
#include "core/document/pdf_export/cells.h"
#include "core/fonts/catalog.h"

namespace kavrin_desktop::editor::nested {

namespace {

namespace doc = kavrin_core::document;
namespace pdf_export = kavrin_core::document::pdf_export;

// Set tables kept by table and width; many more than a long document holds are forgotten at once.
constexpr std::size_t kKept = 512;

struct Shared {
    std::mutex lock;
    doc::Document none;  // the typesetter's document: a nested table's own runs say all it needs
    std::optional<pdf_export::Typesetter> typesetter;
    // The value holds the table as well as its layout: while an entry stands its table stays
    // alive, so the address in the key cannot come to mean another table.
    std::map<std::tuple<const doc::Table*, float, std::vector<std::string>>,
             std::pair<std::shared_ptr<const doc::Table>, std::shared_ptr<const Laid>>>
        kept;
    // Keyed by the width shown, not the one asked for: asks at 300 and at 400 for a drawing 200
    // wide share an entry.
    std::map<std::pair<const doc::svm::Drawing*, float>,
             std::pair<std::shared_ptr<const doc::svm::Drawing>, std::shared_ptr<const Laid>>>
        drawings;
};

Shared& shared() {
    static Shared s;
    return s;
}

ImU32 colour(const doc::Rgb& c) { return IM_COL32(c.red, c.green, c.blue, 255); }

}  // namespace

std::shared_ptr<const Laid> lay(const std::shared_ptr<const doc::Table>& table, float width,
                                const std::vector<std::string>* note_labels) {
    if (!table) return nullptr;
    Shared& s = shared();
    // Held through the setting too, since the labels put on the shared typesetter below must still
    // be this call's when the bands are made.
    std::lock_guard guard(s.lock);
    auto key = std::make_tuple(table.get(), width, note_labels ? *note_labels : std::vector<std::string>{});
    if (auto it = s.kept.find(key); it != s.kept.end()) return it->second.second;
    if (!s.typesetter)
        s.typesetter.emplace(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), s.none);
    pdf_export::Typesetter& ts = *s.typesetter;
    // The marks read as the text's: the editor's labels, else the notes' numbers.
    ts.set_note_labels(std::get<2>(key));
    auto laid = std::make_shared<Laid>();
    float y = 0.0f;
    // Bands are stacked from y 0, each starting where the last ended: heights 12 and 20 give (0,
    // 12) and (12, 32), and a table height of 32.
    for (const pdf_export::Line& band : pdf_export::table_bands(ts, *table, width, pdf_export::Context{})) {
        pdf_export::layout::emit(ts.faces().loaded(), laid->items, band, 0.0f, y);
        laid->bands.emplace_back(y, y + band.height);
        laid->width = std::max(laid->width, band.width);
        y += band.height;
    }
    laid->height = y;
    // Copied in the loaded list's order, because a text item names its face by index; done after
    // the bands are emitted, so that a face loaded on the way is in it.
    for (const pdf_export::Loaded& face : ts.faces().loaded())
        laid->faces.push_back(Face{face.face.family, face.face.bold, face.face.italic, face.ascent, face.descent});
    // Cleared before the new entry goes in, so that one stays; layouts that callers still hold
    // live on through their own pointers.
    if (s.kept.size() >= kKept) s.kept.clear();
    s.kept.emplace(std::move(key), std::make_pair(table, laid));
    return laid;
}

std::shared_ptr<const Laid> drawn(const std::shared_ptr<const doc::svm::Drawing>& drawing, float width) {
    if (!drawing || !(drawing->width > 0.0f) || !(drawing->height > 0.0f)) return nullptr;
    // As the export sets a picture wider than its line: shrunk, keeping its shape.
    const float shown = width > 0.0f ? std::min(width, drawing->width) : drawing->width;
    // A drawing 200 by 100 asked for at 150 is shown 150 wide, with k 0.75 and height 75; at 300,
    // or at a width of 0, it keeps its own size.
    const float k = shown / drawing->width;
    Shared& s = shared();
    std::lock_guard guard(s.lock);
    const auto key = std::make_pair(drawing.get(), shown);
    if (auto it = s.drawings.find(key); it != s.drawings.end()) return it->second.second;
    if (!s.typesetter)
        s.typesetter.emplace(pdf_export::FaceSet::make(kavrin_core::fonts::FontCatalog::shared()), s.none);
    pdf_export::Typesetter& ts = *s.typesetter;
    auto laid = std::make_shared<Laid>();
    const auto sketch = ts.sketch(drawing);
    pdf_export::layout::sketch(ts.faces().loaded(), laid->items, *sketch, 0.0f, 0.0f, shown);
    laid->width = shown;
    laid->height = drawing->height * k;
    laid->bands.emplace_back(0.0f, laid->height);
    for (const pdf_export::Loaded& face : ts.faces().loaded())
        laid->faces.push_back(Face{face.face.family, face.face.bold, face.face.italic, face.ascent, face.descent});
    if (s.drawings.size() >= kKept) s.drawings.clear();
    s.drawings.emplace(key, std::make_pair(drawing, laid));
    return laid;
}

namespace {

// Rings filled by the even-odd rule, a pixel row at a time (the toolkit fills
// convex shapes only): each row's spans between pairs of the edges it crosses.
void fill_rings(ImDrawList* list, const std::vector<ImVec2>& points, const std::vector<std::uint32_t>& rings, ImU32 c) {
    if (points.size() < 3) return;
    float top = points[0].y, bottom = points[0].y;
    for (const ImVec2& p : points) top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    // Rows off the clip are not worked out.
    top = std::max(top, list->GetClipRectMin().y);
    bottom = std::min(bottom, list->GetClipRectMax().y);
    std::vector<std::pair<ImVec2, ImVec2>> edges;
    edges.reserve(points.size());
    // `rings` holds where the rings after the first begin, so there is one more ring than entries:
    // 7 points with rings {4} are points 0 to 3 and 4 to 6. The last point of a ring is joined
    // back to its first.
    for (std::size_t r = 0; r <= rings.size(); ++r) {
        const std::size_t from = r == 0 ? 0 : rings[r - 1];
        const std::size_t to = r < rings.size() ? std::min<std::size_t>(rings[r], points.size()) : points.size();
        for (std::size_t i = from; i < to; ++i) edges.emplace_back(points[i], points[i + 1 < to ? i + 1 : from]);
    }
    std::vector<float> xs;
    // Rows start on whole pixels, and the edges crossed at a row's middle decide its spans for the
    // full pixel of height.
    for (float y = std::floor(top); y < bottom; y += 1.0f) {
        const float mid = y + 0.5f;
        xs.clear();
        // An end exactly on the middle line counts as above it, so a corner where the outline
        // passes through is met once, not twice. Level edges fail the test, which also keeps the
        // division from being by zero.
        for (const auto& [a, b] : edges)
            if ((a.y <= mid) != (b.y <= mid)) xs.push_back(a.x + (b.x - a.x) * (mid - a.y) / (b.y - a.y));
        // Sorted crossings pair off as enter and leave: 2, 5, 8, 11 fills 2 to 5 and 8 to 11 and
        // leaves the hole between.
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            if (xs[i + 1] > xs[i]) list->AddRectFilled(ImVec2(xs[i], y), ImVec2(xs[i + 1], y + 1.0f), c);
    }
}

}  // namespace

void paint(ImDrawList* list, text::Context& ui, const Laid& laid, ImVec2 origin, float scale) {
    const auto at = [&](float x, float y) { return ImVec2(origin.x + x * scale, origin.y + y * scale); };
    // The line width for frames: half a point but at least a pixel, so scale 1.5 gives 1 px and
    // scale 4 gives 2.
    const float stroke = std::max(scale * 0.5f, 1.0f);
    for (const pdf_export::Item& item : laid.items) {
        if (const auto* t = std::get_if<pdf_export::item::Text>(&item)) {
            if (t->look.face >= laid.faces.size() || !(t->look.size > 0.0f)) continue;
            const Face& face = laid.faces[t->look.face];
            const fonts::Resolved resolved =
                fonts::resolve(ui, fonts::FaceRequest{doc::Symbol(face.family), std::nullopt, face.bold, face.italic});
            text::TextFormat format = layout::document_format();  // measured as the export measures it
            format.family = resolved.family;
            format.size = t->look.size * scale;
            format.width_scale = t->look.scale;
            format.color = colour(t->look.color);
            format.italic = resolved.synthetic && face.italic;
            text::LayoutJob job;
            job.append(t->text, 0.0f, format);
            const auto galley = ui.layout(std::move(job));
            // The baseline where the export puts it: the row's foot is the face's descent below it.
            const ImVec2 base = at(t->x, t->y);
            // With the baseline at 100, size 10, descent 0.2 and a galley 12 high, the foot is at
            // 102 and the top goes to 90.
            text::paint_galley(list, ImVec2(base.x, base.y + face.descent * format.size - galley->rect.GetHeight()),
                               *galley, ui);
        } else if (const auto* r = std::get_if<pdf_export::item::Rule>(&item)) {
            list->AddLine(at(r->x0, r->y0), at(r->x1, r->y1), colour(r->color), std::max(r->width * scale, 1.0f));
        } else if (const auto* f = std::get_if<pdf_export::item::Fill>(&item)) {
            list->AddRectFilled(at(f->x0, f->y0), at(f->x1, f->y1), colour(f->color));
        } else if (const auto* a = std::get_if<pdf_export::item::Area>(&item)) {
            std::vector<ImVec2> points;
            for (auto [px, py] : a->points) points.push_back(at(px, py));
            // One ring: the pictures' shapes (triangles, pie slices) are convex.
            if (a->rings.empty())
                list->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), colour(a->color));
            else
                fill_rings(list, points, a->rings, colour(a->color));
        } else if (const auto* fr = std::get_if<pdf_export::item::Frame>(&item)) {
            list->AddRect(at(fr->x0, fr->y0), at(fr->x1, fr->y1), colour(fr->color), 0.0f, 0, stroke);
        }
    }
}

}  // namespace kavrin_desktop::editor::nested
