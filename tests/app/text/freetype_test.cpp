#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "app/text/freetype_metrics.h"
#include "app/text/galley.h"
#include "core/fonts/visual_order.h"
#include "core/utf8.h"

namespace {

using namespace kavrin_desktop::text;

TEST(FreeTypeMetrics, ServesEachCharacterFromTheFirstFaceThatHasIt) {
    FontDefinitions defs = interface_definitions();
    // A face FreeType refuses comes first: the family's next face serves.
    defs.font_data["broken"] = {std::make_shared<const std::vector<std::uint8_t>>(100, 7)};
    defs.families["doc:broken"] = {"broken", "Noto Sans"};
    auto m = freetype_metrics(defs);
    const FontId sans = m->font(kProportional, 20.0f);
    const FontId broken = m->font("doc:broken", 20.0f);
    EXPECT_GT(m->advance(sans, U'a'), 5.0f);
    EXPECT_FLOAT_EQ(m->advance(broken, U'a'), m->advance(sans, U'a'));
    EXPECT_GT(m->metrics(sans).ascent, 10.0f);
    EXPECT_GT(m->metrics(sans).descent, 2.0f);
    for (char32_t ch : {U'Ж', U'\u02BB', U'\u2192', U'\uE166'}) {
        const GlyphBitmap b = m->rasterise(sans, ch);
        EXPECT_FALSE(b.missing) << static_cast<std::uint32_t>(ch);
        EXPECT_GT(b.width * b.height, 0) << static_cast<std::uint32_t>(ch);
    }
    EXPECT_TRUE(m->rasterise(sans, U'\U0010FFFD').missing);  // no face has it: a box
    EXPECT_GT(m->advance(sans, U'\U0010FFFD'), 0.0f);
    // An unknown family measures as the proportional one.
    EXPECT_FLOAT_EQ(m->advance(m->font("no such", 20.0f), U'W'), m->advance(sans, U'W'));
    const FontId mono = m->font(kMonospace, 20.0f);
    EXPECT_FLOAT_EQ(m->advance(mono, U'i'), m->advance(mono, U'W'));
}

TEST(FreeTypeMetrics, KernsPairsAndCapsHugeGlyphs) {
    auto m = freetype_metrics(interface_definitions());
    const FontId sans = m->font(kProportional, 40.0f);
    EXPECT_LT(m->kerning(sans, U'A', U'V'), 0.0f);
    EXPECT_FLOAT_EQ(m->kerning(sans, U'f', U'i'), m->kerning(sans, U'f', U'i'));  // no ligature, stable
    // 1638 pt at zoom 3.
    const FontId huge = m->font(kProportional, 1638.0f * 1.3333334f * 3.0f);
    const GlyphBitmap b = m->rasterise(huge, U'W');
    EXPECT_LE(b.height, static_cast<int>(kRasterCap * 1.5f));
    EXPECT_GT(b.scale, 20.0f);
    LayoutJob job;
    TextFormat f;
    f.size = 40.0f;
    job.append("AVA", 0.0f, f);
    const Galley g = layout(*m, job);
    EXPECT_LT(g.rows[0].glyphs[1].x, m->advance(sans, U'A'));
}

// The panes and the editors lay out with these metrics: each script's letters come from an
// installed face when the built-in ones lack them, and a right-to-left row is drawn joined
// and in display order while its glyphs stay one per character in storage order.
TEST(FreeTypeMetrics, EveryScriptIsDrawnAndRightToLeftRowsReadInOrder) {
    auto m = freetype_metrics(interface_definitions());
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"Greek", "Καλημέρα κόσμε"},       {"Arabic", "مرحبا بالعالم"},
        {"Chinese", "你好，世界"},          {"Devanagari", "नमस्ते दुनिया"},
        {"Hebrew", "שלום עולם"},           {"Persian", "سلام دنیا"},
        {"bullets", "\u2022 \u25E6 \u25AA"}, {"tab in a contents entry", "1.\tIntroduction"},
        {"emoji in an answer", "Rahmat \U0001F600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutJob job;
        TextFormat f;
        f.size = 20.0f;
        job.append(c.text, 0.0f, f);
        const Galley g = layout(*m, job);
        ASSERT_EQ(g.rows.size(), 1u);
        const Row& row = g.rows[0];
        std::u32string drawn;  // by position, left to right
        std::vector<std::pair<float, char32_t>> placed;
        int missing = 0, visible = 0;
        for (const Glyph& glyph : row.glyphs) {
            const GlyphBitmap b = m->rasterise(m->font(kProportional, 20.0f), glyph.ch);
            missing += b.missing;
            visible += b.width * b.height > 0;
            if (glyph.ch != 0x200B && glyph.ch != U' ' && glyph.ch != U'\t')
                // A combining mark sits at its base's end: it goes before the next letter.
                placed.emplace_back(glyph.x - (glyph.advance == 0.0f ? 0.01f : 0.0f), glyph.ch);
        }
        EXPECT_EQ(missing, 0);
        EXPECT_GT(visible, 1);
        // By place only: the characters of a shaped cluster after its first stand together at
        // its end, in text order.
        std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& p : placed) drawn.push_back(p.second);
        std::u32string expected;
        const std::string visual = kavrin_core::fonts::visual_line(c.text);
        for (std::size_t pos = 0; pos < visual.size();) {
            const auto d = kavrin_core::utf8::decode(visual, pos);
            if (d.ch != U' ' && d.ch != U'\t') expected.push_back(d.ch);
            pos += d.len;
        }
        EXPECT_EQ(drawn, expected);
    }
}


// Letters none of a bold family's faces has (Arabic, Hebrew in a bold heading)
// come from an installed face of that weight, as the export draws them; the
// regular family's from a regular one.
TEST(FreeTypeMetrics, LettersFromInstalledFacesKeepTheFamilysWeight) {
    auto m = freetype_metrics(interface_definitions());
    const FontId regular = m->font(kProportional, 40.0f);
    const FontId bold = m->font(kStrong, 40.0f);
    auto ink = [&](FontId font, std::u32string_view text) {
        long sum = 0;
        for (char32_t ch : text)
            for (std::uint8_t a : m->rasterise(font, ch).alpha) sum += a;
        return sum;
    };
    for (std::u32string_view text : {std::u32string_view(U"مرحبا بالعالم"), std::u32string_view(U"שלום עולם"),
                                     std::u32string_view(U"Salom dunyo")}) {
        SCOPED_TRACE(std::string(text.size(), '.'));
        // A bold stroke lays down about a third more ink at the same size.
        EXPECT_GT(static_cast<double>(ink(bold, text)), 1.2 * static_cast<double>(ink(regular, text)));
    }
}

// Right-to-left rows as the editors draw them: the base direction comes from the first
// strong letter, brackets at an odd level show mirrored (so they open toward what they
// enclose), a Latin phrase and numbers keep their own order inside Arabic, and a lam-alef
// ligature leaves no gap where its second letter was.
TEST(FreeTypeMetrics, RightToLeftRowsTakeTheirBaseFromTheFirstStrongLetter) {
    auto m = freetype_metrics(interface_definitions());
    // The row's glyphs left to right as placed, without spaces.
    auto drawn = [&](const std::string& text, const Row** keep = nullptr) {
        LayoutJob job;
        TextFormat f;
        f.size = 20.0f;
        job.append(text, 0.0f, f);
        static Galley g;
        g = layout(*m, job);
        EXPECT_EQ(g.rows.size(), 1u);
        std::vector<Glyph> glyphs(g.rows[0].glyphs.begin(), g.rows[0].glyphs.end());
        if (keep) *keep = &g.rows[0];
        std::stable_sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
        std::u32string out;
        for (const Glyph& glyph : glyphs)
            if (glyph.ch != U' ' && glyph.ch != 0x200B) out.push_back(glyph.ch);
        return out;
    };
    const auto arabic = [](char32_t c) { return (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x0600 && c <= 0x06FF); };
    const auto latin = [](const std::u32string& s) {
        std::u32string out;
        for (char32_t c : s)
            if (c < 0x80) out.push_back(c);
        return out;
    };

    const std::u32string bracketed = drawn("(مرحبا)");
    ASSERT_GE(bracketed.size(), 3u);
    EXPECT_EQ(bracketed.front(), U'(');
    EXPECT_EQ(bracketed.back(), U')');

    // An Arabic first letter: the row reads from the right, so the Latin word and the
    // number after it stand left of it; a Latin first letter keeps the Latin word at the
    // left, the Arabic and the number after it read from the right.
    const std::u32string mixed = drawn("مرحبا hello 2024");
    EXPECT_EQ(latin(mixed), U"hello2024");
    EXPECT_TRUE(arabic(mixed.back())) << "the first word at the right";
    const std::u32string latin_first = drawn("hello مرحبا 2024");
    EXPECT_EQ(latin(latin_first), U"hello2024");
    EXPECT_EQ(latin_first.front(), U'h');
    EXPECT_TRUE(arabic(latin_first.back()));
    const std::u32string phrase = drawn("مرحبا good morning بالعالم");
    EXPECT_EQ(latin(phrase), U"goodmorning");
    EXPECT_TRUE(arabic(phrase.front()) && arabic(phrase.back()));

    // "سلام": lam and alef join into one glyph; the glyphs stand edge to edge.
    const Row* row = nullptr;
    const std::u32string salam = drawn("سلام", &row);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(salam.find(U'\uFEFC') != std::u32string::npos || salam.find(U'\uFEFB') != std::u32string::npos);
    EXPECT_EQ(salam.size(), 3u);
    std::vector<Glyph> placed(row->glyphs.begin(), row->glyphs.end());
    std::stable_sort(placed.begin(), placed.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
    float ink = 0.0f;
    for (const Glyph& glyph : placed) {
        EXPECT_NE(glyph.ch, U' ') << "a space left by the ligature";
        if (glyph.ch != 0x200B) ink += glyph.advance;
    }
    EXPECT_NEAR(placed.back().x + placed.back().advance - placed.front().x, ink, 0.01f);
}

// Emoji the faces of outlines lack (🎉, 🚀, the letters of a flag) come from the installed
// colour face, in colour, sized to the text at every size, small or past the face's one
// bitmap size. They were boxes.
TEST(FreeTypeMetrics, EmojiTheOutlineFacesLackAreDrawnFromTheColourFace) {
    auto m = freetype_metrics(interface_definitions());
    for (float px : {15.0f, 20.0f, 400.0f}) {
        SCOPED_TRACE(px);
        const FontId sans = m->font(kProportional, px);
        for (char32_t ch : {U'\U0001F389', U'\U0001F680', U'\U0001F1FA'}) {
            SCOPED_TRACE(static_cast<std::uint32_t>(ch));
            const GlyphBitmap b = m->rasterise(sans, ch);
            ASSERT_FALSE(b.missing);
            ASSERT_TRUE(b.colour);
            ASSERT_EQ(b.rgba.size(), static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height) * 4);
            EXPECT_TRUE(b.alpha.empty());
            const float drawn = static_cast<float>(b.height) * b.scale;
            EXPECT_GT(drawn, 0.7f * px);
            EXPECT_LT(drawn, 1.5f * px);
            EXPECT_GT(b.top * b.scale, 0.4f * px);  // mostly above the baseline
            // As wide as its picture (it was twice as wide).
            EXPECT_GT(m->advance(sans, ch), 0.7f * px);
            EXPECT_LT(m->advance(sans, ch), 1.5f * px);
            // Colours of their own, not a grey picture.
            int coloured = 0;
            for (std::size_t i = 0; i + 3 < b.rgba.size(); i += 4)
                coloured += b.rgba[i + 3] > 128 && (std::abs(b.rgba[i] - b.rgba[i + 2]) > 60 || std::abs(b.rgba[i + 1] - b.rgba[i + 2]) > 60);
            EXPECT_GT(coloured, b.width * b.height / 20);
        }
        // 😀 is shown as emoji by default, in colour though DejaVu Sans has it; ☺ keeps its outline.
        EXPECT_TRUE(m->rasterise(sans, U'\U0001F600').colour);
        const GlyphBitmap smiley = m->rasterise(sans, U'\u263A');
        EXPECT_FALSE(smiley.missing);
        EXPECT_FALSE(smiley.colour);
    }
}

// A row of lam-alef ligatures is measured as it is drawn: the room a ligature's second
// letter leaves takes no width, so the row fits a wrap width just over its drawn width.
TEST(FreeTypeMetrics, LamAlefRowsAreMeasuredAsDrawn) {
    auto m = freetype_metrics(interface_definitions());
    const std::string text = "سلام الله لا إلا";
    auto laid = [&](float wrap) {
        LayoutJob job;
        TextFormat f;
        f.size = 20.0f;
        job.append(text, 0.0f, f);
        job.wrap_width = wrap;
        return layout(*m, job);
    };
    const Galley whole = laid(std::numeric_limits<float>::infinity());
    ASSERT_EQ(whole.rows.size(), 1u);
    float left = 1e9f, right = -1e9f;
    for (const Glyph& g : whole.rows[0].glyphs) {
        left = std::min(left, g.x);
        right = std::max(right, g.x + g.advance);
    }
    const Galley fitted = laid(right - left + 1.0f);
    EXPECT_EQ(fitted.rows.size(), 1u) << "measured wider than drawn: " << right - left;
}

}  // namespace
