#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fonts/fallback.h"
#include "core/fonts/visual_order.h"

namespace kavrin_core::fonts {
namespace {

std::u32string decode(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
        char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(n) + 1;
    }
    return out;
}

struct Scripts {
    const char* name;
    const char* text;
};

// Every letter of a sentence in each script resolves to an installed face that really has it.
TEST(SystemFallback, EveryLetterOfEachScriptHasAFace) {
    const Scripts cases[] = {
        {"Greek", "Καλημέρα κόσμε"},
        {"Arabic", "مرحبا بالعالم"},
        {"Chinese", "你好，世界"},
        {"Devanagari", "नमस्ते दुनिया"},
        {"Hebrew", "שלום עולם"},
        {"bullets", "◦▪"},
    };
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const auto& c : cases) {
        int resolved = 0, letters = 0;
        for (char32_t ch : decode(c.text)) {
            if (ch == U' ') continue;
            ++letters;
            auto face = SystemFallback::shared().face_for(ch);
            if (!face) continue;
            FontData data = SystemFallback::shared().data(face->file);
            FT_Face ft = nullptr;
            ASSERT_EQ(FT_New_Memory_Face(lib, data->data(), static_cast<FT_Long>(data->size()),
                                         static_cast<FT_Long>(face->index), &ft),
                      0)
                << face->file;
            if (FT_Get_Char_Index(ft, ch) != 0) ++resolved;
            FT_Done_Face(ft);
        }
        EXPECT_EQ(resolved, letters) << c.name;
    }
    FT_Done_FreeType(lib);
    EXPECT_FALSE(SystemFallback::shared().face_for(0xE0FFF).has_value()) << "a private-use character no face has";
}

TEST(SystemFallback, PrefersTheNotoFaceOfTheScript) {
    auto arabic = SystemFallback::shared().face_for(U'م');
    ASSERT_TRUE(arabic);
    EXPECT_EQ(arabic->family.rfind("Noto Sans Arabic", 0), 0u) << arabic->family;
    auto han = SystemFallback::shared().face_for(U'你');
    ASSERT_TRUE(han);
    EXPECT_NE(han->family.find("CJK SC"), std::string::npos) << han->family;
    auto bold = SystemFallback::shared().face_for(U'م', true);
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->bold) << bold->family << " " << bold->file;
}

// A glyph's outline, to tell two glyph ids of one shape apart from two shapes:
// fonts keep separate glyph ids for the presentation-form characters.
std::vector<long> outline(FT_Face face, unsigned glyph) {
    std::vector<long> out;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0) return out;
    const FT_Outline& o = face->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) {
        out.push_back(o.points[i].x);
        out.push_back(o.points[i].y);
    }
    out.push_back(face->glyph->advance.x);
    return out;
}

// The visual line drawn left to right from the font's own character map gives
// the glyph shapes HarfBuzz picks when it shapes the logical text right to left.
TEST(VisualOrder, ArabicMatchesHarfBuzzShaping) {
    const std::vector<std::string> texts = {"مرحبا بالعالم", "السلام عليكم", "سلام دنیا", "پنجره‌ها", "اردو زبان"};
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    auto face_info = SystemFallback::shared().face_for(U'م', false, false);
    ASSERT_TRUE(face_info);
    FontData data = SystemFallback::shared().data(face_info->file);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data->data()), static_cast<unsigned>(data->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hface = hb_face_create(blob, face_info->index);
    hb_font_t* font = hb_font_create(hface);
    FT_Face ft = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(lib, data->data(), static_cast<FT_Long>(data->size()),
                                 static_cast<FT_Long>(face_info->index), &ft),
              0);
    for (const std::string& text : texts) {
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, -1);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        std::vector<std::vector<long>> expected;
        for (unsigned i = 0; i < n; ++i) {
            // The zero-width non-joiner has done its work once the letters are shaped; it is not drawn.
            if (text.compare(info[i].cluster, 3, "\u200c") == 0) continue;
            expected.push_back(outline(ft, info[i].codepoint));
        }
        std::vector<std::vector<long>> got;
        for (char32_t ch : decode(visual_line(text))) {
            hb_codepoint_t g = 0;
            EXPECT_TRUE(hb_font_get_nominal_glyph(font, ch, &g)) << text << ": U+" << std::hex << unsigned(ch);
            got.push_back(outline(ft, g));
        }
        ASSERT_EQ(got.size(), expected.size()) << text << " -> " << visual_line(text);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << text << " -> " << visual_line(text) << ", glyph " << i;
        hb_buffer_destroy(buf);
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
    hb_font_destroy(font);
    hb_face_destroy(hface);
    hb_blob_destroy(blob);
}

TEST(VisualOrder, HebrewReversedLatinKept) {
    EXPECT_EQ(visual_line("שלום"), "םולש");
    EXPECT_EQ(visual_line("abc def"), "abc def");
    // A right-to-left word inside a left-to-right line keeps the line's order around it.
    EXPECT_EQ(visual_line("file שלום.txt"), "file םולש.txt");
    // Digits inside Arabic keep their own left-to-right order, left of the word they follow.
    EXPECT_EQ(decode(visual_line("كتاب 123")).substr(0, 4), U"123 ");
    EXPECT_TRUE(has_right_to_left("x ש"));
    EXPECT_FALSE(has_right_to_left("Привет, Καλημέρα"));
}


// Labels and other one-line texts: the line's direction is its first strong letter's,
// brackets at an odd level mirrored, Latin words and numbers kept in their order.
TEST(VisualOrder, ALineReadsFromItsFirstStrongLetter) {
    const struct {
        const char* text;
        const char* drawn;
    } cases[] = {
        {"שלום world", "world םולש"},
        {"world שלום", "world םולש"},
        {"(שלום)", "(םולש)"},
        {"שלום (abc)", "(abc) םולש"},
        {"שלום good morning עולם", "םלוע good morning םולש"},
        {"שלום 12 34", "34 12 םולש"},
    };
    for (const auto& c : cases) EXPECT_EQ(visual_line(c.text), c.drawn) << c.text;
}

// Colour faces (emoji bitmaps) only where colour can be drawn: asked without, in either
// order of asking, an emoji's face is an outline one or none; asked with, the colour face
// where one is installed.
TEST(SystemFallback, ColourFacesOnlyWhereColourCanBeDrawn) {
    SystemFallback& fallback = SystemFallback::shared();
    bool installed = false;  // a colour face answered
    for (const char32_t ch : {U'\U0001F600', U'\U0001F44D', U'\u2764'}) {
        SCOPED_TRACE(static_cast<unsigned>(ch));
        const auto with = fallback.face_for(ch, false, true, true);
        const auto without = fallback.face_for(ch, false, true, false);
        const auto again = fallback.face_for(ch, false, false, false);
        EXPECT_FALSE(without && without->colour) << without->family;
        EXPECT_FALSE(again && again->colour) << again->family;
        installed = installed || (with && with->colour);
    }
    // Asked first without colour, a later ask with it still finds the colour face.
    const auto plain = fallback.face_for(U'\U0001F680', true, true, false);
    const auto coloured = fallback.face_for(U'\U0001F680', true, true, true);
    EXPECT_FALSE(plain && plain->colour) << plain->family;
    if (!installed) GTEST_SKIP() << "no colour emoji face is installed";
    EXPECT_TRUE(coloured && coloured->colour);
}

}  // namespace
}  // namespace kavrin_core::fonts
