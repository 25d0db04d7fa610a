// Every text the toolkit and the program draw goes through ImDrawList::AddText;
// the link wraps both of its overloads (see app/CMakeLists.txt) so that
// characters the interface font lacks are noted for the next bake, and
// right-to-left lines are drawn joined and in display order.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/interface_glyphs.h"
#include "core/fonts/visual_order.h"

extern "C" {
// The linker sends calls for a wrapped symbol to __wrap_ and keeps the toolkit's own function
// reachable as __real_. The names are the mangled signatures, with the member's hidden this
// written as the first parameter, so a changed AddText signature needs new names here.
void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* self, const ImFont* font,
                                                                         float size, const ImVec2& pos, ImU32 col,
                                                                         const char* begin, const char* end,
                                                                         float wrap_width, const ImVec4* clip);
void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* self, const ImFont* font,
                                                                         float size, const ImVec2& pos, ImU32 col,
                                                                         const char* begin, const char* end,
                                                                         float wrap_width, const ImVec4* clip);
void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* self, const ImVec2& pos, ImU32 col,
                                                    const char* begin, const char* end);
}

namespace {

// The display lines of a text with right-to-left characters: the logical text
// broken into lines first (at its line breaks and, when wrapped, where the
// toolkit would wrap it), then each line reordered.
struct Lines {
    std::vector<std::string> visual;
};

// The font pointer and both floats go in as raw bytes of fixed length, so the text can follow
// without a separator. Size and wrap width belong in the key because both move the line breaks.
std::string cache_key(const ImFont* font, float size, float wrap, std::string_view text) {
    std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(reinterpret_cast<const char*>(&wrap), sizeof wrap);
    key.append(text);
    return key;
}

// The reference survives later insertions, since unordered_map does not move its elements, but not
// the clear below; use it before calling again.
const Lines& lines_of(const ImFont* font, float size, float wrap_width, std::string_view text) {
    // Drawn every frame: each text is reordered once while it stays on screen.
    static std::unordered_map<std::string, Lines> cache;
    std::string key = cache_key(font, size, wrap_width, text);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    // Cleared before the new entry goes in, so the result returned is not lost; the map holds at
    // most 2049 texts.
    if (cache.size() > 2048) cache.clear();
    Lines out;
    // The toolkit measures at the font's own size times this: 24 px text from a 16 px font gives
    // 1.5.
    const float scale = size / font->FontSize;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    // Runs once more when p equals end, so a text ending in a line break, such as "ab\n", gives a
    // last empty line.
    while (p <= end) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!line_end) line_end = end;
        const char* q = p;
        // The body runs at least once, so an empty line still gets an entry and keeps its height.
        do {
            const char* cut = line_end;
            if (wrap_width > 0.0f) {
                cut = font->CalcWordWrapPositionA(scale, q, line_end, wrap_width);
                if (cut == q && q < line_end) ++cut;  // a word wider than the line still moves on
            }
            // Spaces at a wrap point are dropped from both sides: here from the end of the piece,
            // below from the start of the next. A piece that reaches the line's own end keeps its
            // trailing spaces. This is done in logical order, before visual_line() moves
            // characters.
            std::string_view piece(q, static_cast<std::size_t>(cut - q));
            while (!piece.empty() && piece.back() == ' ' && cut != line_end) piece.remove_suffix(1);
            out.visual.push_back(kavrin_core::fonts::visual_line(piece));
            q = cut;
            while (q < line_end && *q == ' ') ++q;
        } while (q < line_end);
        p = line_end + 1;
    }
    return cache.emplace(std::move(key), std::move(out)).first->second;
}

void draw(ImDrawList* self, const ImFont* font, float size, const ImVec2& pos, ImU32 col, const char* begin,
          const char* end, float wrap_width, const ImVec4* clip) {
    // Defaults are filled in first, because the text's length, the cache key and the line step
    // below depend on them.
    if (!end) end = begin + std::strlen(begin);
    if (!font) font = self->_Data->Font;
    if (size == 0.0f) size = self->_Data->FontSize;
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    // Text without right-to-left characters goes through whole, and the toolkit wraps it itself.
    if (!font || !kavrin_core::fonts::has_right_to_left(text)) {
        kavrin_desktop::interface_glyphs::note(font, begin, end);
        __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(self, font, size, pos, col, begin, end,
                                                                            wrap_width, clip);
        return;
    }
    const Lines& lines = lines_of(font, size, wrap_width, text);
    ImVec2 at = pos;
    for (const std::string& line : lines.visual) {
        // Notes the reordered line, not the logical text, since joined letters can be other
        // characters than those typed.
        kavrin_desktop::interface_glyphs::note(font, line.data(), line.data() + line.size());
        // Wrap width is 0 because the lines are already broken; wrapping again would cut them in
        // display order.
        __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
            self, font, size, at, col, line.data(), line.data() + line.size(), 0.0f, clip);
        // One text size per line, empty ones included: at size 16 from y 10, lines sit at 10, 26
        // and 42.
        at.y += size;
    }
}

}  // namespace

extern "C" {
void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(ImDrawList* self, const ImFont* font,
                                                                         float size, const ImVec2& pos, ImU32 col,
                                                                         const char* begin, const char* end,
                                                                         float wrap_width, const ImVec4* clip) {
    // Invisible or null text returns before any glyph is noted or line cached.
    if ((col & IM_COL32_A_MASK) == 0 || !begin) return;
    draw(self, font, size, pos, col, begin, end, wrap_width, clip);
}

// Takes the same path as the long overload: the null font and zero size make draw() use the draw
// list's current ones.
void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* self, const ImVec2& pos, ImU32 col,
                                                    const char* begin, const char* end) {
    if ((col & IM_COL32_A_MASK) == 0 || !begin) return;
    draw(self, nullptr, 0.0f, pos, col, begin, end, 0.0f, nullptr);
}
}
