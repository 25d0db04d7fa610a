// The Symbol menu: its tables, the recent list and picks that keep it open.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <imgui.h>

#include "app/editor/ribbon.h"
#include "app/i18n.h"
#include "tests/app/editor/ribbon_harness.h"

namespace {

using namespace kavrin_test::ribbon;
using namespace kavrin_desktop::editor::ribbon;
using V = std::vector<RibbonAction>;

// Checks the symbol tables, the list of recent symbols and the menu built from both. A pick pushes
// one text insertion and moves the symbol to the front of the recent list, while the menu stays
// open for more. The recent list holds bare pointers, so this helper copies them into strings to
// compare contents instead of addresses. The tests refer to table entries by index, so reordering
// a table means updating them.
std::vector<std::string> texts(const std::vector<const char*>& list) { return {list.begin(), list.end()}; }

TEST(Symbols, TablesHoldTheirExactCodePoints) {
    EXPECT_STREQ(SYMBOLS_LETTERS[0], "ә");
    // The bytes are spelled out because the letter looks like an ordinary apostrophe; a look-alike
    // in the table would fail here.
    EXPECT_STREQ(SYMBOLS_LETTERS[27], "\xCA\xBB");  // U+02BB
    EXPECT_STREQ(SYMBOLS_LETTERS[29], "№");
    EXPECT_STREQ(SYMBOLS_DIGRAPHS[0], "o\xCA\xBB");
    EXPECT_STREQ(SYMBOLS_COMMON[16], "so\xCA\xBBm");
    EXPECT_STREQ(SYMBOLS_COMMON[29], "‰");
}

TEST(Symbols, RecentListMovesPicksFrontAndKeepsTen) {
    std::vector<const char*> recent;
    // Same text from another table counts as the same entry.
    const std::string again = "ә";
    remember_symbol(recent, SYMBOLS_LETTERS[0]);
    remember_symbol(recent, SYMBOLS_LETTERS[1]);
    // A different address with the same text moves the existing entry to the front, so the list
    // has two entries and not three.
    remember_symbol(recent, again.c_str());
    EXPECT_EQ(texts(recent), (std::vector<std::string>{"ә", "Ә"}));
    recent.clear();
    // Eleven different picks, one more than fits: entry 0 drops off the end, 10 is in front and 1
    // is last.
    for (std::size_t i = 0; i < 11; ++i) remember_symbol(recent, SYMBOLS_COMMON[i]);
    ASSERT_EQ(recent.size(), 10u);
    EXPECT_STREQ(recent.front(), SYMBOLS_COMMON[10]);
    EXPECT_STREQ(recent.back(), SYMBOLS_COMMON[1]);
}

TEST(Symbols, MenuStaysOpenOverPicksAndInsertsOneTextEach) {
    TabHarness t;
    // Draws just the symbol group in each frame, not a whole tab.
    const auto draw = t.part_frame([&](Bar& bar) { t.ribbon.symbols_group(bar); });
    const ImGuiID button = big_id("\uEAB8", "Symbol");
    const ImGuiID popup = t.open_menu(button, draw);
    // Rebuilds the id by nesting hashes: window, section key, symbol, then the button's label. The
    // section key keeps a symbol in the recent section apart from the same one in its table. Gives
    // 0 while the popup has no window.
    auto symbol = [&](const char* key, const char* s) {
        const ImGuiWindow* w = popup_window(popup);
        return w ? ImHashStr("##sym", 0, ImHashStr(s, 0, ImHashStr(key, 0, w->ID))) : 0;
    };
    const char* picks[] = {SYMBOLS_LETTERS[0], SYMBOLS_COMMON[16], SYMBOLS_DIGRAPHS[2]};
    for (const char* p : picks) {
        // Finds the section of each pick: among these three only the common one contains an "m",
        // and the digraph is recognised by its pointer.
        const char* key = std::strchr(p, 'm') ? "editor.symbols_common"
                          : p == SYMBOLS_DIGRAPHS[2] ? "editor.symbols_digraphs"
                                                     : "editor.symbols_letters";
        draw();  // the recent section shows from the frame after a pick
        // Cleared before each click, so the comparison proves that one pick inserts exactly one
        // text.
        t.pushed.clear();
        ASSERT_TRUE(t.probe.click(symbol(key, p), draw)) << p;
        EXPECT_EQ(t.pushed, (V{Command::InsertText{p}}));
        EXPECT_TRUE(ImGui::IsPopupOpen(popup, ImGuiPopupFlags_AnyPopupLevel)) << p;
    }
    EXPECT_EQ(texts(t.ribbon.recent_symbols), (std::vector<std::string>{"O\xCA\xBB", "so\xCA\xBBm", "ә"}));
    // A pick from the recent section comes first again.
    draw();
    t.pushed.clear();
    // The symbol was last of three. Picking it again moves it to the front without adding a fourth
    // entry.
    ASSERT_TRUE(t.probe.click(symbol("editor.symbols_recent", "ә"), draw));
    EXPECT_EQ(t.pushed, (V{Command::InsertText{"ә"}}));
    EXPECT_STREQ(t.ribbon.recent_symbols.front(), "ә");
    EXPECT_EQ(t.ribbon.recent_symbols.size(), 3u);
}

}  // namespace
