/*
 * Drives the input made by file_source and qpdf's BufferInputSource through the same 4000
 * pseudo-random operations over the same text. Each step picks a seek, a read, a line skip or a
 * rewind, applies it to both and compares results; the positions must match after every step,
 * since later relative seeks build on them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>

#include "core/ops/file_source.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ops {
namespace {

// Text lines of varied length with \r, \n and \r\n ends, several windows long.
std::string lines() {
    std::string text;
    const char* ends[] = {"\n", "\r\n", "\r", "\n\n\r"};
    for (int i = 0; text.size() < 300'000; ++i) text += fmt::format("{} {}", i, std::string(i % 97, 'x')) + ends[i % 4];
    return text;
}

// Every read, seek and line skip agrees with qpdf's own input over the same bytes,
// across the window's edges and past the end of the file.
TEST(FileSource, ReadsAsQpdfsOwnInputDoes) {
    kavrin_test::TempDir dir;
    const std::string text = lines();
    const auto path = dir.write("lines.txt", text);
    auto ours = file_source(file_io::Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), "lines.txt");
    // The Buffer wraps the memory of text without owning it, so text must stay alive and unchanged
    // while theirs is in use.
    Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())), text.size());
    BufferInputSource theirs("lines.txt", &buffer);

    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // An xorshift generator with a fixed seed: each run repeats the same steps, so a failing step
    // number can be reproduced. The state must not be zero, or it would stay zero.
    const auto next = [&](std::uint64_t bound) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return state % bound;
    };
    const auto size = static_cast<qpdf_offset_t>(text.size());
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        switch (next(6)) {
            case 0: {
                const auto to = static_cast<qpdf_offset_t>(next(text.size() + 100));
                ours->seek(to, SEEK_SET);
                theirs.seek(to, SEEK_SET);
                break;
            }
            case 1: {
                // The distance is capped by the current position, so the seek cannot go before the
                // start; at position 0 the bound is 1 and the step is 0.
                const auto back = -static_cast<qpdf_offset_t>(next(std::min<qpdf_offset_t>(theirs.tell(), 70'000) + 1));
                ours->seek(back, SEEK_CUR);
                theirs.seek(back, SEEK_CUR);
                break;
            }
            case 2: {
                const auto from_end = -static_cast<qpdf_offset_t>(next(static_cast<std::uint64_t>(size)));
                ours->seek(from_end, SEEK_END);
                theirs.seek(from_end, SEEK_END);
                break;
            }
            case 3: {
                // Small reads as the tokenizer makes, and large ones as stream data takes.
                const std::size_t want = next(2) ? next(300) : next(200'000);
                std::string a(want, '\0'), b(want, '\0');
                const std::size_t got = ours->read(a.data(), want);
                ASSERT_EQ(got, theirs.read(b.data(), want));
                ASSERT_EQ(a.substr(0, got), b.substr(0, got));
                EXPECT_EQ(ours->getLastOffset(), theirs.getLastOffset());
                // Only the byte just read may be put back, and after an empty read there is none.
                if (got > 0 && next(2)) {
                    ours->unreadCh(a[got - 1]);
                    theirs.unreadCh(b[got - 1]);
                }
                break;
            }
            case 4: ASSERT_EQ(ours->findAndSkipNextEOL(), theirs.findAndSkipNextEOL()); break;
            default: ours->rewind(), theirs.rewind(); break;
        }
        ASSERT_EQ(ours->tell(), theirs.tell());
    }
}

}  // namespace
}  // namespace kavrin_core::ops
