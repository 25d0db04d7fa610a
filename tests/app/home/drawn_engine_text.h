// The glyphs the text engine drew into a draw list, as drawn_text.h reads the toolkit's:
// which characters (of those a test expects), in drawing order, how many were cut, how
// many are "…", and how many no face has.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/icons.h"
#include "app/text/atlas.h"
#include "app/text/context.h"
#include "app/text/families.h"
#include "app/text/freetype_metrics.h"
#include "core/utf8.h"

namespace kavrin_test {

// The engine with the system's faces (as the window has them) and an atlas held in memory;
// its store counts the colour pages made.
inline kavrin_desktop::text::FakePageStore* use_system_faces() {
    namespace text = kavrin_desktop::text;
    text::Context& engine = text::Context::current();
    engine.set_metrics_factory([](const text::FontDefinitions& defs) { return text::freetype_metrics(defs); });
    engine.set_definitions(text::interface_definitions());
    auto store = std::make_unique<text::FakePageStore>();
    text::FakePageStore* pages = store.get();
    engine.set_page_store(std::move(store));
    return pages;
}

// A glyph of shaped text (a Devanagari conjunct, a flag) as `EngineText` names it: past
// every character, by its face and id.
inline char32_t shaped_code(std::uint32_t face, std::uint32_t glyph) {
    return static_cast<char32_t>(0x110000u + (face << 16) + glyph);
}

// `text` laid out by the engine at `px`: the pictures of its shaped glyphs by their codes,
// and those codes in the order the reader below gives them (left to right by picture).
inline std::u32string shaped_glyphs(std::string_view text_utf8, float px,
                                    std::map<std::tuple<ImTextureID, float, float>, std::pair<char32_t, ImVec2>>* pictures = nullptr) {
    namespace text = kavrin_desktop::text;
    text::Context& engine = text::Context::current();
    text::TextMetrics& metrics = engine.metrics();
    const text::FontId font = metrics.font(text::kProportional, px);
    text::LayoutJob job;
    text::TextFormat f;
    f.size = px;
    job.append(text_utf8, 0.0f, f);
    const auto galley = engine.layout(std::move(job));
    std::vector<std::pair<float, char32_t>> placed;
    for (const text::Row& row : galley->rows)
        for (const text::Glyph& g : row.glyphs) {
            if (!g.heads_cluster()) continue;
            for (std::uint32_t k = 0; k < g.drawn_count(); ++k) {
                const text::DrawnGlyph& d = row.drawn[g.drawn_first() + k];
                const text::AtlasGlyph& a = engine.atlas().shaped_glyph(metrics, font, d.face, d.glyph);
                if (!a.visible()) continue;
                const char32_t code = shaped_code(d.face, d.glyph);
                if (pictures) (*pictures)[{a.texture, a.uv0.x, a.uv0.y}] = {code, a.uv1};
                placed.emplace_back(row.rect.Min.x + g.x + d.x + a.offset.x, code);
            }
        }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::u32string out;
    for (const auto& p : placed) out.push_back(p.second);
    return out;
}

struct EngineText {
    std::u32string chars;  // of `expected`, in the order drawn
    int glyphs = 0;
    int cut = 0;
    int ellipses = 0;
    int missing = 0;  // characters of `expected` no face has
};

inline std::u32string utf32(std::string_view utf8) {
    std::u32string out;
    for (std::size_t pos = 0; pos < utf8.size();) out.push_back(kavrin_core::utf8::next(utf8, pos));
    return out;
}

// Reads the quads of `list` drawn at `px` in the proportional family, knowing the glyphs of
// the characters of `expected` and of its shaped text (as `shaped_code`), of Latin and
// Cyrillic letters, Arabic joined forms, "…" and the arrow icon.
inline EngineText engine_text(const ImDrawList& list, std::string_view expected_utf8, float px = 15.0f) {
    namespace text = kavrin_desktop::text;
    text::Context& engine = text::Context::current();
    text::TextMetrics& metrics = engine.metrics();
    const text::FontId font = metrics.font(text::kProportional, px);
    const std::u32string wanted = utf32(expected_utf8);
    std::u32string expected = wanted + utf32(kavrin_desktop::icons::kArrowRight);
    for (char32_t c = 0x21; c < 0x250; ++c) expected.push_back(c);
    for (char32_t c = 0x400; c < 0x530; ++c) expected.push_back(c);
    for (char32_t c = 0xFE70; c < 0xFF00; ++c) expected.push_back(c);  // Arabic letters' joined forms
    for (char32_t c : {U'\u02BB', U'\u02BC', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2013', U'\u2014', U'\u2192', U'\u2026'})
        expected.push_back(c);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::map<std::tuple<ImTextureID, float, float>, std::pair<char32_t, ImVec2>> pictures;
    EngineText out;
    for (char32_t c : expected) {
        const text::AtlasGlyph& g = engine.atlas().glyph(metrics, font, c);
        if (g.missing && wanted.find(c) != std::u32string::npos) ++out.missing;
        if (g.visible()) pictures[{g.texture, g.uv0.x, g.uv0.y}] = {c, g.uv1};
    }
    shaped_glyphs(expected_utf8, px, &pictures);
    struct Placed {
        float top, bottom, left;
        char32_t ch;
    };
    std::vector<Placed> placed;
    const ImTextureID toolkit = ImGui::GetIO().Fonts->TexID;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback || cmd.TextureId == toolkit) continue;
        for (unsigned i = 0; i + 5 < cmd.ElemCount; i += 6) {
            const ImDrawIdx* idx = &list.IdxBuffer[cmd.IdxOffset + i];
            const ImDrawVert* v = &list.VtxBuffer[cmd.VtxOffset + idx[0]];
            ++out.glyphs;
            const auto it = pictures.find({cmd.TextureId, v[0].uv.x, v[0].uv.y});
            const float left = std::min(v[0].pos.x, v[2].pos.x), right = std::max(v[0].pos.x, v[2].pos.x);
            const bool crossing = (left < cmd.ClipRect.z && right > cmd.ClipRect.z) ||
                                  (left < cmd.ClipRect.x && right > cmd.ClipRect.x);
            const bool whole = it != pictures.end() && it->second.second.x == v[2].uv.x && it->second.second.y == v[2].uv.y;
            if (!whole || crossing) {
                ++out.cut;
                continue;
            }
            if (it->second.first == U'\u2026') ++out.ellipses;
            const float top = std::min(v[0].pos.y, v[2].pos.y), bottom = std::max(v[0].pos.y, v[2].pos.y);
            placed.push_back({top, bottom, left, it->second.first});
        }
    }
    // Rows are drawn one after another; within a row, right-to-left text is drawn in
    // logical order at falling x: read each row left to right.
    std::size_t row = 0;
    for (std::size_t i = 1; i <= placed.size(); ++i) {
        if (i < placed.size() && placed[i].top < placed[i - 1].bottom && placed[i].bottom > placed[i - 1].top) continue;
        std::stable_sort(placed.begin() + static_cast<std::ptrdiff_t>(row), placed.begin() + static_cast<std::ptrdiff_t>(i),
                         [](const Placed& a, const Placed& b) { return a.left < b.left; });
        row = i;
    }
    for (const Placed& p : placed) out.chars.push_back(p.ch);
    return out;
}

}  // namespace kavrin_test
