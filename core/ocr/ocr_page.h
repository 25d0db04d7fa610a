// What recognising one page gives: its text, its words with their boxes, and the
// page's mean confidence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kavrin_core::ocr {

// One word, in pixels of the image given (origin top left, y downwards). On a tilted
// scan, read straightened, the box keeps the word's upright size and is centred where
// the word's middle lies on the image given.
struct OcrWord {
    std::string text;  // never empty
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    float conf = 0;  // 0-100
    std::uint32_t block = 0;
    std::uint32_t par = 0;
    std::uint32_t line = 0;

    bool operator==(const OcrWord&) const = default;
};

// One recognised line: the numbers its words carry and its baseline from (x1, y1)
// to (x2, y2), in pixels of the image given, tilted with its ink.
struct OcrLine {
    std::uint32_t block = 0;
    std::uint32_t par = 0;
    std::uint32_t line = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    bool operator==(const OcrLine&) const = default;
};

struct OcrPage {
    std::string text;  // as Tesseract gives it, untrimmed
    std::vector<OcrWord> words;
    std::vector<OcrLine> lines;  // in reading order; a line without a baseline is left out
    float confidence = 0;

    bool operator==(const OcrPage&) const = default;
};

}  // namespace kavrin_core::ocr
