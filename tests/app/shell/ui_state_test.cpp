/*
 * Tests the small state kept between runs: dark mode, onboarding and the list of recent files. The
 * first test works on the list in memory; the others pass it through `ui_state.toml` in a TempDir,
 * by saving and loading or by writing the text by hand and loading that. A load always hands back
 * a state, the default one where the file is missing or cannot be parsed, whereas a save reports
 * its failure.
 */
#include <gtest/gtest.h>

#include "app/ui_state.h"
#include "tests/support/hostile_toml.h"
#include "tests/support/temp_dir.h"

namespace {

using kavrin_desktop::ui_state::UiState;
namespace fs = std::filesystem;

// Gives /docs/0.pdf up to n - 1 in order, so the number in a name tells its place in the list.
std::vector<fs::path> numbered(int n) {
    std::vector<fs::path> out;
    for (int i = 0; i < n; ++i) out.emplace_back("/docs/" + std::to_string(i) + ".pdf");
    return out;
}

TEST(UiState, RememberMovesToHeadAndKeepsTwelve) {
    UiState s;
    s.recent = {"/a.pdf", "/b.pdf", "/c.pdf", "/d.pdf"};
    s.remember("/c.pdf");
    EXPECT_EQ(s.recent, (std::vector<fs::path>{"/c.pdf", "/a.pdf", "/b.pdf", "/d.pdf"}));

    // The list is full with 0 to 11; the new head pushes out number 11, which leaves 10 as the
    // last.
    s.recent = numbered(12);
    s.remember("/new.pdf");
    ASSERT_EQ(s.recent.size(), 12u);
    EXPECT_EQ(s.recent.front(), "/new.pdf");
    EXPECT_EQ(s.recent.back(), "/docs/10.pdf");

    // Separators do not matter, letter case does.
    s.recent = {"C:\\Docs\\a.pdf", "/x//y/"};
    // The match replaces the old entry with the new spelling, so the list stays at two. The
    // lower-case `docs` below matches nothing and makes it three.
    s.remember("C:/Docs/a.pdf");
    EXPECT_EQ(s.recent, (std::vector<fs::path>{"C:/Docs/a.pdf", "/x//y/"}));
    s.remember("C:\\docs\\a.pdf");
    EXPECT_EQ(s.recent.size(), 3u);
    // Doubled and trailing separators are ignored, so this removes `/x//y/`.
    s.forget("/x/y");
    EXPECT_EQ(s.recent.size(), 2u);
    // A leading separator makes another path.
    s.recent = {"/a.pdf"};
    s.remember("a.pdf");
    EXPECT_EQ(s.recent, (std::vector<fs::path>{"a.pdf", "/a.pdf"}));
}

TEST(UiState, LoadsWhatItSavesAndToleratesBadFiles) {
    kavrin_test::TempDir dir;
    UiState s;
    s.dark_mode = true;
    s.recent = {"/home/u/Hujjatlar/hisobot \"2\".pdf", "/tmp/Отчёт.docx"};
    ASSERT_TRUE(s.save(dir.path()).has_value());
    EXPECT_EQ(UiState::load(dir.path()), s);

    struct Case {
        const char* name;
        const char* text;
        UiState want;
    };
    UiState onboarded;
    onboarded.onboarded = true;
    UiState kept_one = onboarded;
    kept_one.recent = {"/x/c.pdf"};
    // More than twelve entries on purpose: a load keeps them all, since the cut to twelve belongs
    // to remember.
    UiState twenty;
    twenty.recent = numbered(20);
    // TOML allows a comma after the last array item, so the loop can end each entry with one.
    std::string twenty_text = "recent = [";
    for (const auto& p : twenty.recent) twenty_text.append(1, '"').append(p.string()).append("\",");
    twenty_text += "]";
    // A wrong type or a parse error costs the whole file, even the valid `onboarded` beside it. An
    // unknown key is passed over, and a path holding NUL costs that entry alone.
    for (const Case& c : std::initializer_list<Case>{
             {"only onboarded", "onboarded = true\n", onboarded},
             {"wrong type", "dark_mode = \"yes\"\nonboarded = true\n", UiState{}},
             {"key twice", "onboarded = true\nonboarded = false\n", UiState{}},
             {"not toml", "dark_mode = = true", UiState{}},
             {"extra key", "onboarded = true\ntheme = \"blue\"\n", onboarded},
             {"twenty entries", twenty_text.c_str(), twenty},
             {"entry holding NUL", "onboarded = true\nrecent = [\"/x/a\\u0000b.docx\", \"/x/c.pdf\"]\n", kept_one},
         }) {
        SCOPED_TRACE(c.name);
        dir.write("ui_state.toml", c.text);
        EXPECT_EQ(UiState::load(dir.path()), c.want);
    }
    // The valid first line shows up a load that keeps what it read before the error.
    for (const auto& c : kavrin_test::hostile_toml()) {
        SCOPED_TRACE(c.name);
        dir.write("ui_state.toml", "onboarded = true\n" + c.text);
        EXPECT_EQ(UiState::load(dir.path()), UiState{});
    }
    dir.write("ui_state.toml", "dark_mode = true\n\xff\n");
    EXPECT_EQ(UiState::load(dir.path()), UiState{});
    fs::remove(dir.path() / "ui_state.toml");
    EXPECT_EQ(UiState::load(dir.path()), UiState{});
}

TEST(UiState, APathThatIsNotTextIsLeftOutAndTheRestIsSaved) {
    kavrin_test::TempDir dir;
    // Stray bytes, an encoded surrogate and an overlong form: none of them is UTF-8. Refusing
    // the whole save for one of them would lose dark mode, onboarding and every other entry.
    for (const char* name : {"/tmp/\xff\xfe.pdf", "/tmp/\xed\xa0\x80.pdf", "/tmp/caf\xe9.pdf"}) {
        SCOPED_TRACE(name);
        UiState s;
        s.dark_mode = true;
        s.onboarded = true;
        s.recent = {fs::path("/tmp/a.pdf"), fs::path(name), fs::path("/tmp/b.pdf")};
        ASSERT_TRUE(s.save(dir.path()).has_value());
        // The state itself still holds the path; unwritable names what the file lacks.
        EXPECT_EQ(s.unwritable(), std::vector<fs::path>{fs::path(name)});
        UiState back = UiState::load(dir.path());
        EXPECT_TRUE(back.dark_mode);
        EXPECT_TRUE(back.onboarded);
        EXPECT_EQ(back.recent, (std::vector<fs::path>{"/tmp/a.pdf", "/tmp/b.pdf"}));
    }
    EXPECT_FALSE(UiState{}.save(dir.path() / "missing-folder").has_value());
}

}  // namespace
