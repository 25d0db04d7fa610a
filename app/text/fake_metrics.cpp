/*
 * Metrics computed from the font size alone, with no font data read, so layouts come out the same
 * everywhere. font() hands out indexes into `fonts_`, and the other methods turn an id back into
 * its size and spacing through entry().
 */
#include <algorithm>
#include <string_view>

#include "app/text/metrics.h"

namespace kavrin_desktop::text {

FontId FakeMetrics::font(std::string_view family, float px) {
    // Only "monospace" is told apart: "proportional" and "strong" at 14 px share one id.
    const Entry e{px, family == "monospace"};
    for (std::size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i].px == e.px && fonts_[i].mono == e.mono) return static_cast<FontId>(i);
    fonts_.push_back(e);
    return static_cast<FontId>(fonts_.size() - 1);
}

FakeMetrics::Entry FakeMetrics::entry(FontId id) const {
    // An id not handed out reads as 14 px proportional.
    return id < fonts_.size() ? fonts_[id] : Entry{14.0f, false};
}

FontMetrics FakeMetrics::metrics(FontId font) {
    const float px = entry(font).px;
    return {px * 0.8f, px * 0.2f};
}

float FakeMetrics::advance(FontId font, char32_t ch) {
    const Entry e = entry(font);
    // Tested before the monospace width, so it takes no room there either.
    if (ch == 0x200B) return 0.0f;
    if (e.mono) return e.px * 0.6f;
    switch (ch) {
        case U' ': case U'i': case U'l': case U'.': case U',': case U'\'': case U'!': case U'|':
            return e.px * 0.25f;
        case U'm': case U'w': case U'M': case U'W':
            return e.px * 0.8f;
        default:
            return e.px * 0.5f;
    }
}

GlyphBitmap FakeMetrics::rasterise(FontId font, char32_t ch) {
    GlyphBitmap b;
    if (ch == U' ' || ch == U'\t' || ch == 0x200B) return b;
    const float px = entry(font).px;
    // At 3 px an "i" is 0.75 wide and truncates to 0; the floor keeps one pixel.
    b.width = std::max(1, static_cast<int>(advance(font, ch)));
    b.height = std::max(1, static_cast<int>(px * 0.7f));
    b.top = static_cast<float>(b.height);
    b.alpha.assign(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height), 255);
    return b;
}

}  // namespace kavrin_desktop::text
