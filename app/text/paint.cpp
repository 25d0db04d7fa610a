/*
 * Draws laid-out text into an ImGui draw list. paint_galley narrows the galley to the rows and
 * glyphs that meet the clip rectangle, paints backgrounds, then takes each glyph through one of
 * several branches (leader, shaped cluster, changed capitals or drawn text, plain glyph, missing
 * box) and adds its underline and strike. Fonts come from the context's metrics and bitmaps from
 * its atlas, placed by add_glyph. measure and label lay out through the same helper, so for equal
 * arguments they ask for the same layout.
 */
#include "app/text/paint.h"

#include <algorithm>
#include <cmath>

#include "app/text/cased.h"

namespace kavrin_desktop::text {

namespace {

// small is set only when the format asks for small capitals; otherwise it may be left from an
// earlier format.
struct SectionFont {
    FontId id = 0;
    FontId small = 0;  // small capitals' font
    FontMetrics m;
};

void add_glyph(ImDrawList* list, const AtlasGlyph& a, ImVec2 pen, bool italic, ImU32 col, float width_scale = 1.0f) {
    // A colour glyph keeps its own colours; only the text's opacity applies.
    if (a.colour) col = (col & IM_COL32_A_MASK) | IM_COL32(255, 255, 255, 0);
    const ImVec2 p0(pen.x + a.offset.x * width_scale, pen.y + a.offset.y);
    const ImVec2 p1(p0.x + a.size.x * width_scale, p0.y + a.size.y);
    if (!italic) {
        list->AddImage(a.texture, p0, p1, a.uv0, a.uv1, col);
        return;
    }
    // Sheared about the baseline: the top leans right, what hangs below leans left.
    const float top_shift = (pen.y - p0.y) * kItalicSlant;
    // For a glyph reaching 10 px above the baseline and 2 px below, the top moves right by 10
    // times the slant and the bottom left by 2 times.
    const float bottom_shift = (pen.y - p1.y) * kItalicSlant;
    list->AddImageQuad(a.texture, ImVec2(p0.x + top_shift, p0.y), ImVec2(p1.x + top_shift, p0.y),
                       ImVec2(p1.x + bottom_shift, p1.y), ImVec2(p0.x + bottom_shift, p1.y), a.uv0,
                       ImVec2(a.uv1.x, a.uv0.y), a.uv1, ImVec2(a.uv0.x, a.uv1.y), col);
}

}  // namespace

// Spreads as many whole marks as fit evenly over the room: room 100 and mark 30 give 3 marks in
// slots of 33.3, the first 1.7 in. The early return leaves a count of 1 or more for the division.
LeaderMarks leader_marks(float room, float mark) {
    LeaderMarks out;
    if (mark <= 0.0f || room < mark) return out;
    out.count = static_cast<std::size_t>(std::floor(room / mark));
    out.slot = room / static_cast<float>(out.count);
    out.first = (out.slot - mark) * 0.5f;
    return out;
}

void paint_galley(ImDrawList* list, ImVec2 origin, const Galley& galley, Context& ctx, const FieldText* fields) {
    TextMetrics& metrics = ctx.metrics();
    // The font of the format last asked for: glyphs of one section come together.
    const TextFormat* last = nullptr;
    SectionFont font;
    auto font_of = [&](const TextFormat& f) -> const SectionFont& {
        if (&f != last) {
            font.id = metrics.font(f.family, f.size);
            font.m = metrics.metrics(font.id);
            if (f.letter_case == LetterCase::SmallCapitals)
                font.small = metrics.font(f.family, f.size * small_capitals_scale());
            last = &f;
        }
        return font;
    };
    const ImVec4 clip = list->_ClipRectStack.Size ? list->_ClipRectStack.back() : ImVec4(-1e9f, -1e9f, 1e9f, 1e9f);

    const auto [first_row, end_row] = galley.rows_across(clip.y - origin.y, clip.w - origin.y);
    for (std::size_t r = first_row; r < end_row; ++r) {
        const Row& row = galley.rows[r];
        const ImVec2 at(origin.x + row.rect.Min.x, origin.y + row.rect.Min.y);
        if (at.y > clip.w || at.y + row.height() < clip.y) continue;
        // Only the glyphs across the clip: a row's glyphs stand left to right,
        // and a row of a long unwrapped line holds far more than fit a window.
        const float slack = row.height();
        // Both searches need the glyphs' left and right edges in ascending order. With the clip at
        // 100 to 300 in the row and a height of 20, they keep glyphs ending at 80 or later and
        // starting at 320 or earlier; the slack leaves room for ink outside the advance, such as
        // slanted tops.
        const Glyph* from = std::lower_bound(row.glyphs.begin(), row.glyphs.end(), clip.x - at.x - slack,
                                             [](const Glyph& g, float x) { return g.x + g.advance < x; });
        const Glyph* to = std::upper_bound(from, row.glyphs.end(), clip.z - at.x + slack,
                                           [](float x, const Glyph& g) { return x < g.x; });
        const auto first = static_cast<std::size_t>(from - row.glyphs.begin());
        const auto end = static_cast<std::size_t>(to - row.glyphs.begin());
        // Backgrounds, one rectangle per run of equal colour.
        for (std::size_t i = first; i < end;) {
            const ImU32 bg = row.format_of(row.glyphs[i]).background;
            std::size_t j = i + 1;
            while (j < end && row.format_of(row.glyphs[j]).background == bg) ++j;
            if (bg & IM_COL32_A_MASK) {
                const Glyph& last_glyph = row.glyphs[j - 1];
                // The 1 px margin can overlap neighbouring glyphs, which is why a row's
                // backgrounds are finished before its glyphs are drawn.
                list->AddRectFilled(ImVec2(at.x + row.glyphs[i].x - 1.0f, at.y - 1.0f),
                                    ImVec2(at.x + last_glyph.x + last_glyph.advance + 1.0f, at.y + row.height() + 1.0f),
                                    bg);
            }
            i = j;
        }
        for (const Glyph* glyph = from; glyph != to; ++glyph) {
            const Glyph& g = *glyph;
            const TextFormat& f = row.format_of(g);
            const SectionFont& sf = font_of(f);
            const ImVec2 pen(at.x + g.x, at.y + g.y + sf.m.ascent);
            // This empty branch still goes on to the underline and strike below, so the line runs
            // unbroken across a cluster.
            if (g.inside_cluster() || (g.ch == 0x00AD && g.advance <= 0.0f)) {
                // Drawn with the cluster's first character; a soft hyphen inside a row shows nothing.
            } else if (const char32_t mark = g.leader()) {
                const float w = metrics.advance(sf.id, mark) * f.width_scale;
                const LeaderMarks marks = leader_marks(g.advance, w);
                const AtlasGlyph& a = ctx.atlas().glyph(metrics, sf.id, mark);
                for (std::size_t k = 0; k < marks.count && a.visible(); ++k)
                    add_glyph(list, a, ImVec2(pen.x + marks.first + static_cast<float>(k) * marks.slot, pen.y), f.italic,
                              f.color, f.width_scale);
            } else if (const DrawnGlyph* shaped = g.heads_cluster() ? row.drawn_glyphs() : nullptr) {
                // x and y count from the cluster's pen, so advances need not be added up; only x
                // follows width_scale.
                const DrawnGlyph* d = shaped + g.drawn_first();
                for (std::uint32_t k = 0; k < g.drawn_count(); ++k, ++d) {
                    const AtlasGlyph& a = ctx.atlas().shaped_glyph(metrics, sf.id, d->face, d->glyph);
                    if (a.visible())
                        add_glyph(list, a, ImVec2(pen.x + d->x * f.width_scale, pen.y + d->y), f.italic, f.color,
                                  f.width_scale);
                }
            } else if ((f.letter_case != LetterCase::AsTyped || !f.drawn.empty()) && g.ch != U'\t') {
                // Capitals (or a drawn text) stand on the glyph's baseline, one after another.
                Drawn drawn = drawn_as(g.ch == 0x00AD ? U'-' : g.ch, f);
                // A page field shows what the callback returns for this pen position; with no
                // callback or an empty answer, the text from drawn_as stays.
                if (fields && *fields && (g.ch == kPageField || g.ch == kPageCountField) && !f.drawn.empty())
                    if (std::u32string shown = (*fields)(g.ch, pen); !shown.empty()) drawn = {std::move(shown), false};
                const FontId id = drawn.small ? sf.small : sf.id;
                float x = pen.x;
                for (char32_t c : drawn.chars) {
                    const AtlasGlyph& a = ctx.atlas().glyph(metrics, id, c);
                    if (a.visible()) add_glyph(list, a, ImVec2(x, pen.y), f.italic, f.color, f.width_scale);
                    // Moves on for invisible characters as well, so a space keeps its width.
                    x += metrics.advance(id, c) * f.width_scale;
                }
            } else if (const AtlasGlyph& a = ctx.atlas().glyph(metrics, sf.id, g.ch == 0x00AD ? U'-' : g.ch); a.visible()) {
                add_glyph(list, a, pen, f.italic, f.color, f.width_scale);
            } else if (a.missing) {
                // No face has the character: an open box stands for it, inset by 15% of the
                // advance on each side, so 7 px wide for an advance of 10.
                const float h = sf.m.ascent * 0.9f;
                list->AddRect(ImVec2(pen.x + g.advance * 0.15f, pen.y - h), ImVec2(pen.x + g.advance * 0.85f, pen.y),
                              f.color);
            }
            if (f.underline.visible()) {
                // At least 1 px below the baseline: a descent of 2 gives 0.7, raised to 1, and a
                // descent of 10 gives 3.5.
                const float y = pen.y + std::max(sf.m.descent * 0.35f, 1.0f);
                list->AddLine(ImVec2(pen.x, y), ImVec2(pen.x + g.advance, y), f.underline.color, f.underline.width);
            }
            if (f.strike.visible()) {
                const float y = pen.y - sf.m.ascent * 0.3f;
                list->AddLine(ImVec2(pen.x, y), ImVec2(pen.x + g.advance, y), f.strike.color, f.strike.width);
            }
        }
    }
}

namespace {

std::shared_ptr<const Galley> laid(Context& ctx, std::string_view text, const TextFormat& format, float wrap) {
    LayoutJob job;
    job.append(text, 0.0f, format);
    job.wrap_width = wrap;
    return ctx.layout(std::move(job));
}

}  // namespace

ImVec2 measure(Context& ctx, std::string_view text, const TextFormat& format, float wrap) {
    return laid(ctx, text, format, wrap)->rect.GetSize();
}

Response label(Context& ctx, std::string_view text, const TextFormat& format, float wrap) {
    const auto galley = laid(ctx, text, format, wrap);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    Response r;
    const ImVec2 pos = window->DC.CursorPos;
    r.rect = ImRect(pos, ImVec2(pos.x + galley->rect.GetWidth(), pos.y + galley->rect.GetHeight()));
    // Space is taken even when the label is clipped; pos was read first because this call moves
    // the cursor.
    ImGui::ItemSize(r.rect);
    // A clipped label returns its rect with hovered at its default, and skips painting.
    if (!ImGui::ItemAdd(r.rect, 0)) return r;
    r.hovered = ImGui::IsItemHovered();
    paint_galley(window->DrawList, pos, *galley, ctx);
    return r;
}

}  // namespace kavrin_desktop::text
