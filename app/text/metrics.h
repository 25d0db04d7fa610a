// Glyph measures behind one interface, so that the layout runs the same over
// the real fonts and over a fake one in tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kavrin_desktop::text {

struct FontDefinitions;

// A family at one pixel size, as the metrics source numbers it.
using FontId = std::uint32_t;

struct FontMetrics {
    float ascent = 0.0f;   // px above the baseline
    float descent = 0.0f;  // px below it (positive)
    float gap = 0.0f;      // px of line gap the face asks for between lines
    float height() const { return ascent + descent; }
};

// One glyph's coverage, for the atlas. `left`/`top` place the bitmap against
// the pen position on the baseline (top is up); a glyph rasterised below its
// size (huge text) says how much to scale it when drawn.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    float left = 0.0f;
    float top = 0.0f;
    float scale = 1.0f;
    std::vector<std::uint8_t> alpha;  // width x height
    bool missing = false;             // no face has it: drawn as a box
    // A glyph of a colour face (an emoji): `rgba` holds width x height pixels, four bytes
    // each, not premultiplied, and `alpha` is empty.
    bool colour = false;
    std::vector<std::uint8_t> rgba;
};

// A glyph of a shaped run: the face of the font that draws it (numbered by the
// metrics source), its id there, where it stands from the pen of its cluster
// (px, y down) and how far it moves the pen. `cluster` is the run's index of the
// first character it belongs to.
struct ShapedGlyph {
    std::uint32_t face = 0;
    std::uint32_t glyph = 0;
    float x = 0.0f;
    float y = 0.0f;
    float advance = 0.0f;
    std::uint32_t cluster = 0;
};

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // The family (unknown ones measure as the proportional family) at `px`.
    virtual FontId font(std::string_view family, float px) = 0;
    virtual FontMetrics metrics(FontId font) = 0;
    // Horizontal advance of one character, fallback faces included.
    virtual float advance(FontId font, char32_t ch) = 0;
    // Adjustment between two neighbours of one font (0 without kerning).
    virtual float kerning(FontId, char32_t, char32_t) { return 0.0f; }
    // The glyph's coverage at the font's size; empty for white space.
    virtual GlyphBitmap rasterise(FontId font, char32_t ch) = 0;
    // The glyphs of a run of one script (or one emoji sequence) in visual order,
    // shaped in the face that serves its first character; empty where that
    // cannot be done (no face has it; a source without a shaper).
    virtual std::vector<ShapedGlyph> shape(FontId, const char32_t*, std::size_t) { return {}; }
    // A glyph of a shaped run at the font's size.
    virtual GlyphBitmap rasterise_glyph(FontId, std::uint32_t /*face*/, std::uint32_t /*glyph*/) { return {}; }
    // Takes `definitions` (those measured so far and more families and faces, none changed) in
    // place, so that every font number given out stays as it is; false when it cannot (nothing
    // changed then), and the context makes new metrics instead.
    virtual bool extend(const FontDefinitions& /*definitions*/) { return false; }
};

// A deterministic font: ascent 0.8 px, descent 0.2 px; "i", "l", "." and
// the like 0.25 em, "m", "w", "M", "W" 0.8 em, a space 0.25 em, U+200B nothing,
// everything else 0.5 em; the monospace family 0.6 em for every visible character.
class FakeMetrics final : public TextMetrics {
public:
    FontId font(std::string_view family, float px) override;
    FontMetrics metrics(FontId font) override;
    float advance(FontId font, char32_t ch) override;
    // A solid block of the advance's width from the baseline to 0.7 em up.
    GlyphBitmap rasterise(FontId font, char32_t ch) override;
    // Its measures do not depend on the definitions.
    bool extend(const FontDefinitions&) override { return true; }

private:
    struct Entry {
        float px;
        bool mono;
    };
    Entry entry(FontId id) const;
    std::vector<Entry> fonts_;
};

}  // namespace kavrin_desktop::text
