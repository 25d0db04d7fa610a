// The main of every test program: the same environment whether a test runs under
// ctest or straight from the shell.
#include <cstdlib>
#include <unistd.h>

#include "core/process/one_openmp_thread.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // OCR tests run as the program does: one OpenMP thread per recognition.
    kavrin_core::process::limit_openmp_to_one_thread();
    setenv("KAVRIN_SECRET_STORE", "memory", 0);
    setenv("KAVRIN_SOURCE_DIR", KAVRIN_TEST_SOURCE_DIR, 0);
    setenv("KAVRIN_BIN_DIR", KAVRIN_TEST_BIN_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
