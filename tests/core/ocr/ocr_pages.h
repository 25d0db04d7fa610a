// Pages for the recognition tests and benchmarks: lines in each test language set in
// Noto Sans with our own PDF writer, and the rendered pages saved as image files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/pdf/engine.h"

namespace kavrin_test::ocr {

inline constexpr const char* DEBIAN_TESSDATA = "/usr/share/tesseract-ocr/5/tessdata";

struct LanguagePage {
    std::string code;  // the Tesseract model that reads it
    std::vector<std::string> lines;
};

// English, Uzbek Latin, Uzbek Cyrillic and Russian, in that order.
const std::vector<LanguagePage>& language_pages();

inline constexpr float LINE_SIZE = 16;    // points
inline constexpr float LINE_GAP = 30;     // baseline to baseline
inline constexpr float LEFT_MARGIN = 54;
inline constexpr float TOP_MARGIN = 60;   // page top to the first baseline

// One PDF page per entry, `height` points tall (0: just tall enough) and `width` wide.
kavrin_core::Result<void> make_pdf(const std::filesystem::path& path, const std::vector<LanguagePage>& pages,
                                   float height = 0, float width = 612);

// The words of the page, in reading order.
std::vector<std::string> words_of(const LanguagePage& page);

// A drawn word's ink box in points, origin at the page's top-left corner, y downwards.
struct DrawnWord {
    std::string text;
    float left = 0, top = 0, right = 0, bottom = 0;
    float line_top = 0, line_bottom = 0;  // the ink band of its whole line
};
// Where make_pdf draws the words of `page` (at its natural height or any other: the
// lines hang from the top), in reading order, from the font's advances and outlines.
std::vector<DrawnWord> drawn_words(const LanguagePage& page);
// The height make_pdf gives `page` when asked for none.
float natural_height(const LanguagePage& page);

// The image turned `degrees` clockwise about its centre, the corners filled white, at
// its own size.
kavrin_core::pdf::RgbaImage rotated(const kavrin_core::pdf::RgbaImage& image, float degrees);

// Writes the image through Leptonica in one of its IFF_ formats, with its alpha when any
// pixel is not opaque and declaring `dpi` when positive; false on failure.
bool write_image(const std::filesystem::path& path, const kavrin_core::pdf::RgbaImage& image, int format, int dpi = 0);

}  // namespace kavrin_test::ocr
