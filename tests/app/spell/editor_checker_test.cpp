// The loaded dictionary seen through the rich editor's checker interface.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "app/spell/editor_checker.h"

namespace {

// A missing file gives an empty string and no error here; the test then skips when the speller
// cannot be made from it.
std::string system_file(const std::string& name) {
    std::ifstream in("/usr/share/hunspell/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(EditorChecker, PassesTheSpellerThroughAndIsKeptWhileTheSpellerIs) {
    auto made = kavrin_core::spell::Speller::from_bytes("en", kavrin_core::spell::Apostrophes::Plain,
                                                        system_file("en_US.aff"), system_file("en_US.dic"));
    if (!made) GTEST_SKIP() << "needs Debian's en_US dictionary: " << made.error().display();
    auto speller = std::make_shared<const kavrin_core::spell::Speller>(std::move(*made));

    // The first argument is the checker already in hand; null asks for a new one.
    auto checker = kavrin_desktop::spell::editor_checker(nullptr, speller);
    ASSERT_TRUE(checker);
    EXPECT_EQ(checker->code(), "en");
    // Ranges in characters, as the editor counts them: "ô" is one character.
    const auto ranges = checker->misspelled("Caf\xC3\xB4 brwn fox");
    // "Cafô" is the first range. "brwn" follows four characters and a space, so it runs from 5 to
    // 9; counted in bytes it would be 6 to 10.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1].start, 5u);
    EXPECT_EQ(ranges[1].end, 9u);
    EXPECT_FALSE(checker->suggest("brwn").empty());
    checker->ignore("brwn");
    EXPECT_EQ(checker->misspelled("brwn").size(), 0u);

    // Pointers are compared: the same object must come back while the speller is unchanged, and a
    // null speller gives null even with a checker in hand.
    EXPECT_EQ(kavrin_desktop::spell::editor_checker(checker, speller), checker) << "same speller, same checker";
    EXPECT_EQ(kavrin_desktop::spell::editor_checker(checker, nullptr), nullptr) << "spelling off";
}

}  // namespace
