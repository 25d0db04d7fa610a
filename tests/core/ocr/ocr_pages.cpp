/*
 * Lays out known text as PDF pages and works out where each word's ink should fall, so that
 * recognised text and boxes have something to be measured against. make_pdf and drawn_words walk
 * the same lines with the same size, gap and margin constants, one measuring up from the page
 * bottom and the other down from its top, so a layout change in one must be made in the other.
 * words_of supplies the expected words and also labels the boxes. The two image functions work
 * apart from this, passing RGBA pixels through Leptonica's 32-bit images.
 */
#include "tests/core/ocr/ocr_pages.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <leptonica/allheaders.h>

#include <memory>
#include <sstream>

#include "core/pdf/text_codec.h"
#include "core/picture/pix.h"
#include "tests/core/pdf/pdf_support.h"

namespace kavrin_test::ocr {

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// The recognition tests pick pages by position (0 and 3) and expect four, so inserting or
// reordering entries changes what they read.
const std::vector<LanguagePage>& language_pages() {
    static const std::vector<LanguagePage> pages = {
        {"eng",
         {"The quick brown fox jumps over the lazy dog", "Scanned pages become searchable text again",
          "Every line of this page should be read back"}},
        {"uzb",
         {"Bugun havo juda yaxshi va quyoshli", "Bog\u02BBda g\u02BBo\u02BBza va o\u02BBrik daraxtlari bor",
          "Toshkent shahri katta va chiroyli"}},
        {"uzb_cyrl",
         {"\u0411\u0443\u0433\u0443\u043D \u04B3\u0430\u0432\u043E \u0436\u0443\u0434\u0430 \u044F\u0445\u0448\u0438 "
          "\u0432\u0430 \u049B\u0443\u0451\u0448\u043B\u0438",
          "\u0411\u043E\u0493\u0434\u0430 \u0493\u045E\u0437\u0430 \u0432\u0430 \u045E\u0440\u0438\u043A "
          "\u0434\u0430\u0440\u0430\u0445\u0442\u043B\u0430\u0440\u0438 \u0431\u043E\u0440",
          "\u0422\u043E\u0448\u043A\u0435\u043D\u0442 \u0448\u0430\u04B3\u0440\u0438 \u043A\u0430\u0442\u0442\u0430 "
          "\u0432\u0430 \u0447\u0438\u0440\u043E\u0439\u043B\u0438"}},
        {"rus",
         {"\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u044D\u0442\u0438\u0445 "
          "\u043C\u044F\u0433\u043A\u0438\u0445 \u0431\u0443\u043B\u043E\u043A",
          "\u0421\u043A\u0430\u043D\u0438\u0440\u043E\u0432\u0430\u043D\u043D\u044B\u0435 "
          "\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u044B \u0441\u0442\u0430\u043D\u043E\u0432\u044F\u0442\u0441\u044F "
          "\u0442\u0435\u043A\u0441\u0442\u043E\u043C",
          "\u041A\u0430\u0436\u0434\u0430\u044F \u0441\u0442\u0440\u043E\u043A\u0430 \u044D\u0442\u043E\u0439 "
          "\u0441\u0442\u0440\u0430\u043D\u0438\u0446\u044B \u043F\u0440\u043E\u0447\u0438\u0442\u0430\u043D\u0430"}},
    };
    return pages;
}

// PDF y coordinates grow upwards, so each line's baseline is subtracted from the page height. A
// three-line page at natural height is 210 points tall and gets baselines at 150, 120 and 90.
kavrin_core::Result<void> make_pdf(const std::filesystem::path& path, const std::vector<LanguagePage>& pages,
                                   float height, float width) {
    std::vector<kavrin_test::pdf::PagePlan> plans;
    for (const LanguagePage& page : pages) {
        kavrin_test::pdf::PagePlan plan;
        plan.width = width;
        // Zero or a negative height selects the natural one, worked out per page, so pages in one
        // file may differ in height.
        plan.height = height > 0 ? height : natural_height(page);
        float baseline = plan.height - TOP_MARGIN;
        for (const std::string& line : page.lines) {
            plan.texts.push_back({LEFT_MARGIN, baseline, LINE_SIZE, line});
            baseline -= LINE_GAP;
        }
        plans.push_back(std::move(plan));
    }
    return kavrin_test::pdf::make_pdf(path, plans);
}

// Splits on whitespace, so runs of spaces and blank lines yield no empty words. drawn_words
// depends on this order and count to label its boxes.
std::vector<std::string> words_of(const LanguagePage& page) {
    std::vector<std::string> words;
    for (const std::string& line : page.lines) {
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
    }
    return words;
}

// Three lines give 60 * 2 + 30 * 3 = 210 points. The last baseline is then 120 from the top, which
// leaves 90 points below it for descenders and margin.
float natural_height(const LanguagePage& page) {
    return TOP_MARGIN * 2 + LINE_GAP * static_cast<float>(page.lines.size());
}

std::vector<DrawnWord> drawn_words(const LanguagePage& page) {
    struct Face {
        FT_Library lib = nullptr;
        FT_Face face = nullptr;
        Face() {
            FT_Init_FreeType(&lib);
            FT_New_Face(lib, kavrin_test::pdf::NOTO_SANS, 0, &face);
        }
        // The face goes before the library that owns it.
        ~Face() {
            FT_Done_Face(face);
            FT_Done_FreeType(lib);
        }
    } f;
    std::vector<DrawnWord> words;
    // Without the font there are no outlines to measure, and the result is empty.
    if (!f.face) return words;
    // Glyphs are loaded unscaled, so their metrics are in font units and this factor turns them
    // into points. With 1000 units per em it is 0.016, and an advance of 500 becomes 8 points.
    const float unit = LINE_SIZE / static_cast<float>(f.face->units_per_EM);
    float baseline = TOP_MARGIN;  // from the top
    for (const std::string& line : page.lines) {
        float pen = LEFT_MARGIN;
        const std::size_t line_start = words.size();
        DrawnWord word;
        bool inked = false;
        // Closes the current word at a space or at the line's end. The inked flag keeps repeated
        // or trailing spaces from adding empty boxes, which would put the labels out of step.
        auto finish = [&] {
            if (inked) words.push_back(word);
            word = DrawnWord{};
            inked = false;
        };
        const std::u16string units = kavrin_core::pdf::utf8_to_utf16(line);
        for (std::size_t i = 0; i < units.size(); ++i) {
            char32_t c = units[i];
            // Joins a surrogate pair into one code point, taking the second unit with it: D83D
            // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            FT_Load_Glyph(f.face, FT_Get_Char_Index(f.face, c), FT_LOAD_NO_SCALE);
            const float advance = static_cast<float>(f.face->glyph->metrics.horiAdvance) * unit;
            if (c == U' ') {
                finish();
            } else {
                FT_BBox box;
                FT_Outline_Get_CBox(&f.face->glyph->outline, &box);
                const float l = pen + static_cast<float>(box.xMin) * unit, r = pen + static_cast<float>(box.xMax) * unit;
                // Outline y grows upwards while the result's y grows downwards, so the glyph's
                // highest point gives the smallest value, its top.
                const float t = baseline - static_cast<float>(box.yMax) * unit;
                const float b = baseline - static_cast<float>(box.yMin) * unit;
                // The first glyph sets the box outright. Growing it from the zero defaults would
                // pin left and top to the page corner.
                if (!inked) word.left = l, word.right = r, word.top = t, word.bottom = b;
                word.left = std::min(word.left, l), word.right = std::max(word.right, r);
                word.top = std::min(word.top, t), word.bottom = std::max(word.bottom, b);
                inked = true;
            }
            pen += advance;
        }
        finish();
        // The extremes start beyond any page so that the first word replaces them. A line without
        // words leaves the loops below with nothing to do.
        float top = 1e9f, bottom = -1e9f;
        for (std::size_t k = line_start; k < words.size(); ++k)
            top = std::min(top, words[k].top), bottom = std::max(bottom, words[k].bottom);
        for (std::size_t k = line_start; k < words.size(); ++k) words[k].line_top = top, words[k].line_bottom = bottom;
        baseline += LINE_GAP;
    }
    // The texts, split the same way as the lines.
    std::size_t k = 0;
    // Boxes and texts are paired by position, which holds while the words of a line are separated
    // by plain spaces, the one character that ends a box above.
    for (const std::string& w : words_of(page))
        if (k < words.size()) words[k++].text = w;
    return words;
}

bool write_image(const std::filesystem::path& path, const kavrin_core::pdf::RgbaImage& image, int format, int dpi) {
    kavrin_core::picture::PixPtr pix(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 32));
    if (!pix) return false;
    l_uint32* data = pixGetData(pix.get());
    const std::uint8_t* src = image.pixels.data();
    bool alpha = false;
    // The pixels can be walked as one flat run because a 32-bit Leptonica row is exactly one word
    // per pixel, with no padding.
    for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * image.height; ++i, src += 4) {
        composeRGBAPixel(src[0], src[1], src[2], src[3], data + i);
        alpha = alpha || src[3] != 255;
    }
    // A new 32-bit image counts as three samples per pixel. Without this the writers would drop
    // the alpha stored above.
    if (alpha) pixSetSpp(pix.get(), 4);
    if (dpi > 0) pixSetResolution(pix.get(), dpi, dpi);
    // GIF needs a palette; grey pages lose nothing by it.
    if (format == IFF_GIF) pix.reset(pixConvertRGBToLuminance(pix.get()));
    // The null check covers a failed grey conversion, and pixWrite returns 0 on success.
    return pix && pixWrite(path.c_str(), pix.get(), format) == 0;
}

kavrin_core::pdf::RgbaImage rotated(const kavrin_core::pdf::RgbaImage& image, float degrees) {
    using kavrin_core::picture::PixPtr;
    PixPtr pix(pixCreate(static_cast<l_int32>(image.width), static_cast<l_int32>(image.height), 32));
    l_uint32* data = pixGetData(pix.get());
    const std::uint8_t* src = image.pixels.data();
    // Alpha is left out here, and the result is given full opacity at the end.
    for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * image.height; ++i, src += 4)
        composeRGBPixel(src[0], src[1], src[2], data + i);
    // Leptonica turns clockwise for positive angles.
    PixPtr turned(pixRotate(pix.get(), degrees * 3.14159265f / 180.0f, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    // Zero width and height ask pixRotate not to enlarge the canvas. The copy below counts pixels
    // by the original size, so a failed turn or another size gives an empty image instead.
    if (!turned || pixGetWidth(turned.get()) != static_cast<l_int32>(image.width) ||
        pixGetHeight(turned.get()) != static_cast<l_int32>(image.height))
        return {};
    kavrin_core::pdf::RgbaImage out{image.width, image.height, {}};
    out.pixels.reserve(image.pixels.size());
    const l_uint32* turned_data = pixGetData(turned.get());
    for (std::size_t i = 0; i < static_cast<std::size_t>(image.width) * image.height; ++i) {
        l_int32 r = 0, g = 0, b = 0;
        extractRGBValues(turned_data[i], &r, &g, &b);
        out.pixels.insert(out.pixels.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                             static_cast<std::uint8_t>(b), 255});
    }
    return out;
}

}  // namespace kavrin_test::ocr
