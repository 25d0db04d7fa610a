// Tesseract's TSV output: one line per layout element, level 5 being a word.
#pragma once

#include <string_view>
#include <vector>

#include "core/ocr/ocr_page.h"

namespace kavrin_core::ocr {

// The words of the TSV text in line order; rows that are not words, and rows whose
// numbers do not parse, are left out.
std::vector<OcrWord> parse_tsv(std::string_view tsv);

}  // namespace kavrin_core::ocr
