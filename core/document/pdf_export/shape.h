// Scripts whose letters combine (Devanagari and the other Indic scripts): a run of
// them is shaped by HarfBuzz into the face's glyphs, conjuncts and reordered vowel
// signs included, and each glyph keeps the characters it is read as.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kavrin_core::document::pdf_export {

struct ShapedGlyph {
    std::uint32_t id = 0;     // in the face
    float x = 0.0f, y = 0.0f;  // em, from the run's start, y upwards
    // The characters (code point indices into the run's text) the glyph is read as;
    // the glyphs of a cluster share its characters in order, so read one after
    // another they give the run's text.
    std::size_t read_from = 0, read_to = 0;
};

struct Shaped {
    std::vector<ShapedGlyph> glyphs;
    float advance = 0.0f;  // em
};

// True when the text holds letters of a script that is drawn shaped.
bool needs_shaping(std::string_view text);

// One face ready for shaping; it keeps its own copy of the font file.
class Shaper {
public:
    static std::unique_ptr<Shaper> make(std::vector<std::uint8_t> font);
    ~Shaper();
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;

    // The text shaped left to right; absent when HarfBuzz gives nothing.
    std::optional<Shaped> shape(std::string_view text) const;

private:
    Shaper() = default;
    std::vector<std::uint8_t> font_;
    struct Handles;
    std::unique_ptr<Handles> hb_;
};

}  // namespace kavrin_core::document::pdf_export
