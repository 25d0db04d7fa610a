// Tesseract's OpenMP threads busy-wait between parallel regions: on a loaded machine a
// recognition burns the cores it waits for. libgomp reads its thread limit only when it
// loads, so a program that recognises starts once more with the limit set. Call it first
// thing in main; parallel runs use engines on threads of their own instead.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace kavrin_core::process {

inline void restart_with_one_openmp_thread(char** argv) {
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit != nullptr && std::string_view(limit) == "1") return;
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    ::execv("/proc/self/exe", argv);
    // Without /proc the program runs on, only slower.
}

}  // namespace kavrin_core::process
