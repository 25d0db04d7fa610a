/*
 * Keeps the exception's what() text and drops its type.
 */
#include "core/ocr/pdf_error.h"

namespace kavrin_core::ocr {

CoreError pdf_error(const std::exception& error) { return CoreError::pdf(error.what()); }

}  // namespace kavrin_core::ocr
