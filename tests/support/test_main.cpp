// The main of every test program: the same environment whether a test runs under
// ctest or straight from the shell.
#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Tesseract's OpenMP threads busy-wait between parallel regions, which makes OCR
    // tests crawl on a loaded machine. libgomp reads the limit only when it loads, so
    // the process starts once more with it set.
    if (std::getenv("OMP_THREAD_LIMIT") == nullptr) {
        setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
        // Without /proc the tests still run, only slower.
    }
    setenv("KAVRIN_SECRET_STORE", "memory", 0);
    setenv("KAVRIN_SOURCE_DIR", KAVRIN_TEST_SOURCE_DIR, 0);
    setenv("KAVRIN_BIN_DIR", KAVRIN_TEST_BIN_DIR, 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
