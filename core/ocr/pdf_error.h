// Failures of the PDF object library as core errors.
#pragma once

#include <exception>

#include "core/error.h"

namespace kavrin_core::ocr {

// A Pdf error carrying the library error's own text ("pdf error: {text}").
CoreError pdf_error(const std::exception& error);

}  // namespace kavrin_core::ocr
