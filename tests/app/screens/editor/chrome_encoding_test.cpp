// The encoding menu of a plain file, clicked through the item probe: reading
// the file's bytes again with another encoding (and forgetting what was worked
// out for the old text), and choosing what the next save writes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/screens/editor/chrome.h"
#include "app/text/story_edit.h"
#include "core/document/text/encode.h"
#include "tests/app/screens/editor/chrome_support.h"

namespace {

using namespace kavrin_test::editor_chrome;
namespace editor_screen = kavrin_test::editor_screen;
namespace tf = kavrin_core::document::text;
using tf::Encoding;

const std::string kRussian = "Привет, мир\nДобрый день";

std::string bytes_in(std::string_view text, Encoding encoding, bool bom = false) {
    const tf::Bytes b = tf::encode(text, tf::TextFormat{encoding, tf::Newline::Lf, bom});
    return std::string(b.begin(), b.end());
}

// The open encoding menu's window, and its items.
ImGuiWindow* menu() {
    char name[32];
    ImFormatString(name, sizeof name, "##Popup_%08x", ImHashStr("##encoding-menu", 0, status()->ID));
    return ImGui::FindWindowByName(name);
}
ImGuiID entry(std::string_view section, std::string_view label) {
    return ImHashStr(label.data(), label.size(), ImHashStr(section.data(), section.size(), menu()->ID));
}

// Opens the menu and clicks one of its items.
void pick(ChromeRig& rig, const std::function<ImGuiID()>& item) {
    ASSERT_TRUE(rig.click(item_id(status(), "###encoding")));
    rig.frame();
    ASSERT_NE(menu(), nullptr);
    ASSERT_TRUE(rig.click(item()));
    rig.frame();
}

TEST(EncodingMenu, OffersItsListInOrder) {
    std::vector<std::string> labels;
    for (Encoding e : ed::offered_encodings()) labels.push_back(tf::encoding_label(e));
    EXPECT_EQ(labels, (std::vector<std::string>{"UTF-8", "UTF-16 LE", "UTF-16 BE", "Windows-1251", "KOI8-R", "CP866",
                                                "Windows-1252", "ISO-8859-5", "KOI8-U", "Windows-1254"}));
}

TEST(EncodingMenu, ReopenDecodesTheFileAgain) {
    ChromeRig rig;
    PlainEditor& body = rig.plain(bytes_in(kRussian, Encoding::windows1251()));
    // As if detection had taken it for Western European.
    rig.screen.reopen_with(Encoding::windows1252());
    ASSERT_NE(body.text, kRussian);
    EXPECT_EQ(body.search("мир", {}).second, 0u);
    EXPECT_EQ(body.stats().words, 4u);
    const std::uint64_t revision = body.revision;
    rig.settle();

    pick(rig, [] { return entry("reopen", "Windows-1251"); });
    EXPECT_EQ(body.text, kRussian);
    EXPECT_EQ(body.format.encoding, Encoding::windows1251());
    EXPECT_FALSE(body.is_dirty());
    EXPECT_GT(body.revision, revision);
    EXPECT_EQ(ed::encoding_button_text(body.format), "Windows-1251 \u00B7 LF");
    // Hits and counts belong to the new text.
    EXPECT_TRUE(body.hits.empty());
    EXPECT_EQ(body.search("мир", {}).second, 1u);
    EXPECT_EQ(body.stats().characters, 22u);
}

TEST(EncodingMenu, ReopenForgetsWhatTheOldTextHad) {
    ChromeRig rig;
    // A large file's line index follows the new text.
    PlainEditor& large = rig.plain(kRussian, "/docs/big.txt", true);
    rig.screen.reopen_with(Encoding::windows1252());
    EXPECT_EQ(large.lines, kavrin_desktop::editor::plain::line_index(large.text.str()));
    rig.screen.reopen_with(Encoding::utf8());
    EXPECT_EQ(large.text, kRussian);
    EXPECT_EQ(large.lines, kavrin_desktop::editor::plain::line_index(large.text.str()));

    // The edit widget's caret and undo steps went with the old text.
    PlainEditor& small = rig.plain(kRussian);
    text::select(text::Context::current(), small.id, 2, 5);
    rig.frame();
    ASSERT_EQ(small.cursor, (text::CursorRange{2, 5}));
    small.edit(0, 0, "x", kavrin_desktop::editor::plain::EditKind::Other);
    ASSERT_EQ(small.history.steps(), 1u);
    rig.screen.reopen_with(Encoding::koi8r());
    EXPECT_TRUE(small.cursor.empty());
    EXPECT_EQ(small.history.steps(), 0u);

    // A byte-order mark of the chosen encoding is recorded, not kept in the text.
    PlainEditor& marked = rig.plain(bytes_in("abc", Encoding::utf8(), true));
    rig.screen.reopen_with(Encoding::windows1252());
    EXPECT_FALSE(marked.format.bom);
    rig.screen.reopen_with(Encoding::utf8());
    EXPECT_EQ(marked.text, "abc");
    EXPECT_TRUE(marked.format.bom);

    // Held still for a running conversion, which writes into the text it has now.
    marked.locked = true;
    rig.screen.reopen_with(Encoding::windows1252());
    EXPECT_EQ(marked.text, "abc");
    EXPECT_EQ(marked.format.encoding, Encoding::utf8());
}

TEST(EncodingMenu, ReopenOverEditsAsksFirst) {
    ChromeRig rig;
    PlainEditor& body = rig.plain(bytes_in(kRussian, Encoding::windows1251()));
    body.set_text("edited");
    pick(rig, [] { return entry("reopen", "KOI8-R"); });
    EXPECT_EQ(body.text, "edited");
    ASSERT_TRUE(rig.screen.prompt);
    EXPECT_TRUE(rig.screen.prompt->is<ed::Prompt::Reopen>());
}

// Whether the menu painted a selected fill over the item.
bool selected(const ChromeRig& rig, ImGuiID item) {
    const auto r = rig.probe.rect(item);
    if (!r) return false;
    const ImU32 fill = ImGui::GetColorU32(ImGuiCol_Header);
    for (const ImDrawVert& v : menu()->DrawList->VtxBuffer)
        if (v.col == fill && r->Contains(v.pos)) return true;
    return false;
}

TEST(EncodingMenu, SaveWithChangesOnlyTheRecord) {
    ChromeRig rig;
    PlainEditor& body = rig.plain(bytes_in("abc", Encoding::utf8(), true));
    ASSERT_TRUE(body.format.bom);
    ASSERT_TRUE(rig.click(item_id(status(), "###encoding")));
    rig.frame();
    ASSERT_NE(menu(), nullptr);
    EXPECT_TRUE(selected(rig, entry("save", "UTF-8")));
    EXPECT_FALSE(selected(rig, entry("reopen", "UTF-8")));
    EXPECT_FALSE(selected(rig, entry("save", "KOI8-R")));
    ASSERT_TRUE(rig.click(entry("save", "UTF-8")));
    EXPECT_FALSE(body.format.bom);

    // The checkbox sets the mark again, whatever the encoding, and leaves the menu open.
    pick(rig, [] { return ImHashStr("Write byte order mark (BOM)", 0, menu()->ID); });
    EXPECT_TRUE(body.format.bom);
    ASSERT_TRUE(rig.click(entry("save", "Windows-1251")));
    EXPECT_EQ(body.format.encoding, Encoding::windows1251());
    EXPECT_FALSE(body.format.bom);
    EXPECT_EQ(body.text, "abc");
    EXPECT_FALSE(body.is_dirty());
}

TEST(EncodingMenu, SavingInAnEncodingThatLacksACharacterAsks) {
    ChromeRig rig;
    const fs::path file = rig.dir() / "notes.txt";
    PlainEditor& body = rig.plain("Привет 😀", file);
    rig.screen.save_target = std::pair{file, ed::SaveFormat(ed::SaveFormat::Plain{})};
    pick(rig, [] { return entry("save", "Windows-1251"); });
    rig.screen.save(rig.ctx());
    ASSERT_TRUE(rig.screen.prompt);
    const auto* unmappable = rig.screen.prompt->get_if<ed::Prompt::Unmappable>();
    ASSERT_NE(unmappable, nullptr);
    EXPECT_EQ(unmappable->count, 1u);
    EXPECT_EQ(body.format.encoding, Encoding::windows1251());
}

}  // namespace
