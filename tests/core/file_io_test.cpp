// Whole-file reads: the buffer is sized from the file's length, so files whose length
// says nothing (proc files) and lengths around the read size must still come back whole.
#include "core/file_io.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core;

TEST(FileIo, ReadsWholeFilesAsTextAndAsBytes) {
    kavrin_test::TempDir dir;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                             std::size_t{65537}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>(i * 7 + i / 251);
        const auto path = dir / "f.bin";
        kavrin_test::write_file(path, content);
        auto text = file_io::read_file(path);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, content);
        auto bytes = file_io::read_file_bytes(path);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
    }
    // A length of 0 that is not the content.
    auto status = file_io::read_file_bytes("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(std::string(status->begin(), status->end()).find("Name:"), std::string::npos);
    auto missing = file_io::read_file_bytes(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().is<error::Io>());
}

}  // namespace
