/*
 * Limits OpenMP to one thread before anything else, runs the program with the arguments after its
 * name, and leaves with 1 on an error, else 0.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/jobs.h"
#include "app/lib.h"
#include "core/process/one_openmp_thread.h"

int main(int argc, char** argv) {
    kavrin_core::process::limit_openmp_to_one_thread();
    std::vector<std::string> args(argv + 1, argv + argc);
    auto result = kavrin_desktop::run(args);
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().debug().c_str());
        kavrin_desktop::jobs::leave_process(1);
    }
    kavrin_desktop::jobs::leave_process(0);
}
