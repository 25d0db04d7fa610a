// The stretches of a text that are drawn as shaped glyphs rather than one
// glyph per character: words of the scripts whose letters join into
// conjuncts and reorder (Devanagari, Bengali, Tamil and the other Indic
// scripts, Thai, Tibetan, Myanmar, Khmer), and emoji sequences that show as
// one picture (flags, joined families, skin tones, keycaps).
#pragma once

#include <cstdint>
#include <vector>

namespace kavrin_desktop::text {

struct ShapedRun {
    std::uint32_t begin = 0;  // character indices, [begin, end)
    std::uint32_t end = 0;
    bool emoji = false;
};

// In text order; empty (after one cheap look at each character) for text of
// the scripts drawn a character at a time: Latin, Cyrillic, Greek, Arabic, CJK.
std::vector<ShapedRun> shaped_runs(const std::vector<char32_t>& chars);

}  // namespace kavrin_desktop::text
