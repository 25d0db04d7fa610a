// Tesseract's OpenMP threads busy-wait between parallel regions: on a loaded machine a
// recognition burns the cores it waits for. OpenMP reads its thread limit only as it
// loads, and it loads with Tesseract at the first recognition (ocr/tess_library.h), so
// the limit is set before then. Call it first thing in main, before any thread starts
// (setenv is not safe beside threads reading the environment); parallel runs use engines
// on threads of their own instead. Child processes inherit the limit.
#pragma once

#include <cstdlib>
#include <string_view>

namespace kavrin_core::process {

inline void limit_openmp_to_one_thread() {
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit != nullptr && std::string_view(limit) == "1") return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
}

}  // namespace kavrin_core::process
