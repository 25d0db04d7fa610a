#include "app/theme.h"

#include <cmath>
#include <future>
#include <optional>
#include <vector>

#include <imgui_freetype.h>

#include "app/font_cache.h"
#include "app/icons.h"
#include "core/embedded.h"
#include "core/fonts/face.h"

KAVRIN_DECLARE_EMBEDDED(icon_font);
KAVRIN_DECLARE_EMBEDDED(arrow_font);

namespace kavrin_desktop::theme {

namespace {

bool g_dark = false;

struct BakedFont {
    Family family;
    float size;
    ImFont* font;
};

struct Installed {
    ImFontAtlas* atlas = nullptr;
    std::vector<BakedFont> fonts;
    // The atlas start_fonts made and its bake, until install_fonts takes it.
    ImFontAtlas* started = nullptr;
    std::future<void> baked;
};

Installed& installed() {
    static Installed value;
    return value;
}

// Latin with its extensions and modifier letters (Uzbek and Karakalpak Latin),
// Cyrillic with its supplement, punctuation, currency, arrows, the replacement character.
const ImWchar kTextRanges[] = {
    0x0020, 0x024F, 0x02B0, 0x02FF, 0x0300, 0x036F, 0x0400, 0x052F, 0x2000, 0x206F,
    0x20A0, 0x20BF, 0x2100, 0x214F, 0x2190, 0x21FF, 0x2212, 0x2212, 0xFFFD, 0xFFFD, 0,
};

// Noto Sans has no arrows ("1.2 MB → 1.4 MB"); Noto Sans Math supplies them.
const ImWchar kArrowRanges[] = {0x2190, 0x21FF, 0};

// The icon glyphs sit high on the text line; this share of the size lowers them onto it.
constexpr float kIconDrop = 0.12f;

std::vector<ImWchar>& icon_ranges() {
    static std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r;
        for (auto cp : icons::kUsedGlyphs) {
            r.push_back(static_cast<ImWchar>(cp));
            r.push_back(static_cast<ImWchar>(cp));
        }
        r.push_back(0);
        return r;
    }();
    return ranges;
}

ImFont* add_face(ImFontAtlas* atlas, const kavrin_core::fonts::FontData& data, float size, bool merge,
                 const ImWchar* ranges, float drop = 0.0f) {
    ImFontConfig cfg;
    cfg.GlyphOffset.y = std::round(size * drop);
    cfg.FontDataOwnedByAtlas = false;  // the bytes belong to the font catalog or the program image
    cfg.MergeMode = merge;
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    return atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(data->data()), static_cast<int>(data->size()), size,
                                       &cfg, ranges);
}

kavrin_core::fonts::FontData embedded_data(std::string_view bytes) {
    return std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
}

ImVec4 mix(ImVec4 a, float t, ImVec4 b) {
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

}  // namespace

ImVec4 rgb(int r, int g, int b, int a) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

ImVec4 fade(ImVec4 c, float fraction) {
    c.w = std::floor(c.w * fraction * 255.0f + 0.5f) / 255.0f;
    return c;
}

bool is_dark() { return g_dark; }

ImVec4 accent() { return g_dark ? rgb(96, 156, 250) : rgb(37, 99, 235); }

ImVec4 text_normal() { return ImGui::GetStyle().Colors[ImGuiCol_Text]; }
ImVec4 text_weak() { return ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]; }
ImVec4 text_strong() { return g_dark ? rgb(255, 255, 255) : rgb(0, 0, 0); }
ImVec4 window_fill() { return g_dark ? rgb(24, 27, 34) : rgb(255, 255, 255); }
ImVec4 outline() { return g_dark ? rgb(42, 47, 57) : rgb(225, 229, 235); }
ImVec4 hovered_fill() { return g_dark ? rgb(44, 50, 62) : rgb(227, 232, 240); }

Frame rail_frame() {
    return g_dark ? Frame{rgb(13, 15, 19), rgb(42, 47, 57)} : Frame{rgb(236, 239, 244), rgb(225, 229, 235)};
}

void apply(bool dark) {
    g_dark = dark;
    ImGuiStyle style;
    if (dark) {
        ImGui::StyleColorsDark(&style);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    ImVec4* c = style.Colors;
    const ImVec4 acc = accent();
    const ImVec4 panel = page_background(dark);
    // Fields and boxes sit on the bare page as often as on a card, so their fill stands out
    // from both: lighter than either in the dark look, darker than either in the light one.
    const ImVec4 deepest = dark ? rgb(40, 45, 57) : rgb(224, 229, 236);
    const ImVec4 faint = dark ? rgb(31, 35, 44) : rgb(238, 241, 245);
    const ImVec4 strong_fill = dark ? rgb(74, 82, 98) : rgb(196, 203, 213);
    const ImVec4 weak_fill = dark ? rgb(34, 38, 48) : rgb(238, 241, 245);
    const ImVec4 hovered = hovered_fill();
    const ImVec4 pressed = fade(acc, 0.25f);

    c[ImGuiCol_Text] = dark ? rgb(222, 226, 232) : rgb(28, 32, 40);
    c[ImGuiCol_TextDisabled] = dark ? rgb(136, 144, 158) : rgb(112, 119, 130);
    c[ImGuiCol_WindowBg] = panel;
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = window_fill();
    c[ImGuiCol_Border] = outline();
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_Separator] = outline();
    c[ImGuiCol_SeparatorHovered] = fade(acc, 0.6f);
    c[ImGuiCol_SeparatorActive] = acc;
    c[ImGuiCol_FrameBg] = deepest;
    c[ImGuiCol_FrameBgHovered] = dark ? rgb(52, 59, 74) : rgb(212, 219, 229);
    c[ImGuiCol_FrameBgActive] = pressed;
    c[ImGuiCol_Button] = weak_fill;
    c[ImGuiCol_ButtonHovered] = hovered;
    c[ImGuiCol_ButtonActive] = pressed;
    c[ImGuiCol_Header] = fade(acc, 0.25f);
    c[ImGuiCol_HeaderHovered] = hovered;
    c[ImGuiCol_HeaderActive] = pressed;
    c[ImGuiCol_CheckMark] = acc;
    c[ImGuiCol_SliderGrab] = strong_fill;
    c[ImGuiCol_SliderGrabActive] = acc;
    c[ImGuiCol_TextSelectedBg] = fade(acc, 0.45f);
    c[ImGuiCol_TableRowBgAlt] = faint;
    c[ImGuiCol_PlotHistogram] = acc;
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_ModalWindowDimBg] = dark ? rgb(0, 0, 0, 140) : rgb(0, 0, 0, 90);
    c[ImGuiCol_NavHighlight] = acc;
    c[ImGuiCol_Tab] = weak_fill;
    c[ImGuiCol_TabHovered] = hovered;
    c[ImGuiCol_TabActive] = fade(acc, 0.25f);
    c[ImGuiCol_TitleBg] = panel;
    c[ImGuiCol_TitleBgActive] = panel;
    c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_DragDropTarget] = acc;
    c[ImGuiCol_ScrollbarGrab] = mix(panel, 0.35f, strong_fill);

    // Radii, spacing and the minimum interactive height of 32 (Body text plus padding).
    style.FrameRounding = 6.0f;
    style.GrabRounding = 6.0f;
    style.TabRounding = 6.0f;
    style.ChildRounding = 6.0f;
    style.ScrollbarRounding = 6.0f;
    style.WindowRounding = 12.0f;
    style.PopupRounding = 8.0f;
    style.WindowBorderSize = 1.0f;
    style.PopupBorderSize = 1.0f;
    style.FrameBorderSize = 0.0f;
    style.ItemSpacing = ImVec2(8.0f, 8.0f);
    style.ItemInnerSpacing = ImVec2(8.0f, 6.0f);
    style.FramePadding = ImVec2(12.0f, (32.0f - kBody) / 2.0f);
    style.WindowPadding = ImVec2(20.0f, 20.0f);
    style.WindowMinSize = ImVec2(32.0f, 32.0f);
    style.ScrollbarSize = 12.0f;
    style.DisplaySafeAreaPadding = ImVec2(0, 0);
    ImGui::GetStyle() = style;
}

namespace {

// Merges the extra characters into the font last added: from its own face
// where it has them, else from the installed faces (made bold by the
// rasteriser when the strong family gets a regular face).
void add_extra(ImFontAtlas* atlas, const kavrin_core::fonts::FontData& own, float size, bool strong,
               const ExtraGlyphs& extra) {
    if (extra.ranges.size() < 3) return;
    add_face(atlas, own, size, true, extra.ranges.data());
    for (const ExtraGlyphs::Face& face : extra.faces) {
        ImFontConfig cfg;
        cfg.FontDataOwnedByAtlas = false;  // the bytes belong to the fallback cache
        cfg.MergeMode = true;
        cfg.OversampleH = 1;
        cfg.OversampleV = 1;
        cfg.PixelSnapH = true;
        cfg.FontNo = static_cast<int>(face.index);
        if (strong && !face.bold) cfg.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_Bold;
        atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(face.data->data()), static_cast<int>(face.data->size()), size,
                                    &cfg, extra.ranges.data());
    }
}

// Adds every face at every size to `atlas` (cheap) and records which font serves
// which family and size; building is separate.
std::vector<BakedFont> add_faces(ImFontAtlas* atlas, const ExtraGlyphs* extra = nullptr) {
    atlas->Clear();
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;

    using kavrin_core::fonts::Generic;
    const auto regular = kavrin_core::fonts::bundled(Generic::Sans, false, false).data;
    const auto bold = kavrin_core::fonts::bundled(Generic::Sans, true, false).data;
    const auto mono = kavrin_core::fonts::bundled(Generic::Mono, false, false).data;
    static const auto icons = embedded_data(KAVRIN_EMBEDDED(icon_font));
    static const auto arrows = embedded_data(KAVRIN_EMBEDDED(arrow_font));

    std::vector<BakedFont> fonts;
    for (Family family : {Family::Proportional, Family::Strong}) {
        for (float size : kBakedSizes) {
            ImFont* f = add_face(atlas, family == Family::Strong ? bold : regular, size, false, kTextRanges);
            add_face(atlas, arrows, size, true, kArrowRanges);
            add_face(atlas, icons, size, true, icon_ranges().data(), kIconDrop);
            if (extra) add_extra(atlas, family == Family::Strong ? bold : regular, size, family == Family::Strong, *extra);
            fonts.push_back({family, size, f});
        }
    }
    ImFont* m = add_face(atlas, mono, kMonospace, false, kTextRanges);
    if (extra) add_extra(atlas, mono, kMonospace, false, *extra);
    fonts.push_back({Family::Monospace, kMonospace, m});
    return fonts;
}

// Fills `atlas` with every face, from the cache folder when it holds this very
// bake, else with FreeType (and keeps the result there).
void bake(ImFontAtlas* atlas, const std::optional<std::filesystem::path>& cache_dir) {
    Installed& state = installed();
    state.fonts = add_faces(atlas);
    state.atlas = atlas;
    if (!cache_dir) {
        atlas->Build();
        return;
    }
    const std::filesystem::path file = *cache_dir / "font-atlas.bin";
    const std::uint64_t key = font_cache::key(*atlas);
    if (font_cache::load(*atlas, file, key)) return;
    atlas->Build();
    font_cache::save(*atlas, file, key);
}

void use_body_font() {
    for (const BakedFont& f : installed().fonts) {
        if (f.family == Family::Proportional && f.size == kBody) ImGui::GetIO().FontDefault = f.font;
    }
}

}  // namespace

ImFontAtlas* start_fonts(std::filesystem::path cache_dir) {
    Installed& p = installed();
    // Owned by nobody: the toolkit context only borrows it, and it must outlive every frame.
    p.started = IM_NEW(ImFontAtlas)();
    p.baked = std::async(std::launch::async, [atlas = p.started, dir = std::move(cache_dir)] {
        bake(atlas, dir);
        // The renderer uploads RGBA; converting here keeps that off the first frame.
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    });
    return p.started;
}

void install_fonts(ImFontAtlas* atlas) {
    Installed& state = installed();
    if (atlas == state.started && state.baked.valid()) {
        state.baked.get();
        use_body_font();
        return;
    }
    // Same atlas, still holding our fonts (a new atlas may reuse a freed one's address).
    if (state.atlas == atlas && !state.fonts.empty() && atlas->Fonts.Size > 0 &&
        atlas->Fonts[0] == state.fonts.front().font) {
        use_body_font();
        return;
    }
    bake(atlas, std::nullopt);
    use_body_font();
}

struct GrownFonts {
    ExtraGlyphs extra;  // the ranges and bytes the atlas reads
    std::unique_ptr<ImFontAtlas> atlas;
    std::vector<BakedFont> fonts;
};

std::shared_ptr<GrownFonts> bake_grown(ExtraGlyphs extra) {
    auto grown = std::make_shared<GrownFonts>();
    grown->extra = std::move(extra);
    grown->atlas = std::make_unique<ImFontAtlas>();
    grown->fonts = add_faces(grown->atlas.get(), &grown->extra);
    grown->atlas->Build();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    grown->atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    return grown;
}

void adopt(std::shared_ptr<GrownFonts> grown) {
    if (!grown || !grown->atlas->IsBuilt()) return;
    Installed& state = installed();
    // The atlas before stays alive one swap longer: a font pointer taken from it
    // this frame is still drawn from in the next.
    static std::shared_ptr<GrownFonts> previous;
    static std::shared_ptr<GrownFonts> current;
    previous = std::move(current);
    current = std::move(grown);
    state.atlas = current->atlas.get();
    state.fonts = current->fonts;
    ImGui::GetIO().Fonts = current->atlas.get();
    use_body_font();
}

ImVec4 page_background(bool dark) { return dark ? rgb(18, 20, 25) : rgb(245, 246, 248); }

ImFont* font(Family family, float size) {
    ImFont* best = nullptr;
    float distance = 1e9f;
    for (const BakedFont& f : installed().fonts) {
        if (f.family != family) continue;
        float d = std::fabs(f.size - size);
        if (d < distance) {
            distance = d;
            best = f.font;
        }
    }
    return best ? best : ImGui::GetFont();
}

ImFont* strong_font(float size) { return font(Family::Strong, size); }

}  // namespace kavrin_desktop::theme
