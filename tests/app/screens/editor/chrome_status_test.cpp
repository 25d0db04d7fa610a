// The editor's status bar over each kind of body, clicked through the item
// probe: its marks and badges, the counts and spelling buttons, and the rich
// body's zoom and view controls drawn from the right.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/icons.h"
#include "app/settle.h"
#include "app/screens/editor/chrome.h"
#include "app/spell/center.h"
#include "app/theme.h"
#include "tests/app/screens/editor/chrome_support.h"
#include "tests/app/spell/host.h"

namespace {

using namespace kavrin_test::editor_chrome;
namespace editor_screen = kavrin_test::editor_screen;
namespace dialogs = kavrin_desktop::editor::dialogs;
namespace icons = kavrin_desktop::icons;

// Whether anything in `colour` was painted inside the item's rectangle in the status bar.
bool painted_in(const ChromeRig& rig, std::string_view label, ImVec4 colour) {
    const auto r = rig.probe.rect(item_id(status(), label));
    if (!r) return false;
    const ImU32 want = ImGui::ColorConvertFloat4ToU32(colour);
    for (const ImDrawVert& v : status()->DrawList->VtxBuffer)
        if (v.col == want && r->Contains(v.pos)) return true;
    return false;
}

// The probe's log of the last frame only.
struct LastFrame {
    ChromeRig& rig;
    bool has(std::string_view label) {
        const std::size_t before = rig.probe.log().size();
        rig.frame();
        const auto& log = rig.probe.log();
        return std::find(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(), item_id(status(), label)) !=
               log.end();
    }
};

TEST(EditorStatusBar, MarksAndBadgesByBody) {
    ChromeRig rig;
    LastFrame last{rig};

    RichEditor& native = rig.rich(editor_screen::paragraphs({"one two three"}));
    ASSERT_NE(status(), nullptr);
    EXPECT_TRUE(last.has("\uE23A  report.docx"));
    EXPECT_FALSE(last.has("Edited"));
    EXPECT_FALSE(last.has("Converted copy"));
    EXPECT_TRUE(last.has("Page 1 of 1"));
    EXPECT_TRUE(last.has("###counts"));
    EXPECT_FALSE(last.has("###encoding"));
    // One edit later the mark shows, in the accent colour.
    ++native.revision;
    EXPECT_TRUE(last.has("Edited"));
    EXPECT_TRUE(painted_in(rig, "Edited", kavrin_desktop::theme::accent()));

    rig.rich(editor_screen::paragraphs({"x"}), "/docs/report.docx",
             ed::Origin::Imported{kavrin_core::document::kind::WordProcessorFormat{}});
    EXPECT_TRUE(last.has("Converted copy"));

    // A plain file: the encoding button, the counts alone at the right edge, no page or zoom.
    rig.plain("\xEF\xBB\xBFone two\r\nthree\r\n");
    EXPECT_EQ(ed::encoding_button_text(rig.screen.body.plain()->format), "UTF-8 BOM \u00B7 CRLF");
    EXPECT_TRUE(last.has("###encoding"));
    EXPECT_FALSE(last.has("###zoom-percent"));
    EXPECT_FALSE(last.has("Page 1 of 1"));
    EXPECT_FALSE(last.has("\uE308  Read only"));
    const auto stats = rig.screen.body.plain()->stats();
    const std::string counts = std::to_string(stats.words) + " words \u00B7 " + std::to_string(stats.characters) + " characters";
    EXPECT_EQ(stats.words, 3u);
    ASSERT_TRUE(last.has(counts));
    EXPECT_NEAR(rig.probe.rect(item_id(status(), counts))->Max.x, status()->WorkRect.Max.x, 1.0f);

    rig.plain("big", "/docs/big.log", true);
    EXPECT_TRUE(last.has("\uE308  Read only"));
    EXPECT_TRUE(last.has("###encoding"));
}

TEST(EditorStatusBar, CountsOpenTheWordCountAndSpellingTheReviewTab) {
    ChromeRig rig;
    kavrin_test::SpellHost host;
    auto& spell = rig.ctx().spell;
    spell = kavrin_desktop::spell::SpellCenter(host.kit(), kavrin_desktop::jobs::JobRunner([] {}));
    LastFrame last{rig};
    rig.rich(editor_screen::paragraphs({"one two three"}));

    // Spelling off: no language button.
    EXPECT_FALSE(last.has("###spell-language"));
    ASSERT_TRUE(rig.click(item_id(status(), "###counts")));
    ASSERT_TRUE(rig.screen.dialog);
    const auto* count = std::get_if<dialogs::WordCount>(&rig.screen.dialog->kind);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->document.words, 3u);
    rig.screen.dialog.reset();

    spell.set_enabled(true);
    spell.set_language("en");
    spell.install("en");
    ASSERT_TRUE(kavrin_test::until([&] { (void)spell.poll(); }, [&] { return spell.current() != nullptr; }));
    ASSERT_TRUE(last.has("###spell-language"));
    EXPECT_EQ(rig.screen.ribbon.tab, 0);
    ASSERT_TRUE(rig.click(item_id(status(), "###spell-language")));
    EXPECT_EQ(rig.screen.ribbon.tab, 3);
}

TEST(EditorStatusBar, ZoomPercentToTheNearestWhole) {
    struct Case {
        float zoom;
        const char* shown;
    };
    for (const Case& c : {Case{1.0f, "100%"}, Case{1.1f, "110%"}, Case{0.5f, "50%"}, Case{1.1f * 1.1f * 1.1f, "133%"},
                          Case{3.0f, "300%"}, Case{0.996f, "100%"}})
        EXPECT_EQ(ed::zoom_percent(c.zoom), c.shown) << c.zoom;
}

struct ZoomIds {
    ImGuiID percent, in, slider, out, multi, web, page;
};
ZoomIds zoom_ids() {
    ImGuiWindow* w = status();
    return {item_id(w, "###zoom-percent"),          tool_id(w, icons::kPlus, "Zoom in"),
            item_id(w, "##zoom-slider"),            tool_id(w, icons::kMinus, "Zoom out"),
            tool_id(w, icons::kColumns, "Multiple pages"), tool_id(w, icons::kBrowser, "Web layout"),
            tool_id(w, icons::kFile, "Print layout")};
}

TEST(EditorStatusBar, RichZoomControls) {
    ChromeRig rig;
    RichEditor& body = rig.rich(editor_screen::paragraphs({"x"}));
    const ZoomIds ids = zoom_ids();

    // Read left to right: print, web, multiple pages, zoom out, slider, zoom in, percentage, at the right edge.
    float last = 0.0f;
    for (ImGuiID id : {ids.page, ids.web, ids.multi, ids.out, ids.slider, ids.in, ids.percent}) {
        const auto r = rig.probe.rect(id);
        ASSERT_TRUE(r);
        EXPECT_GT(r->Min.x, last);
        last = r->Max.x;
    }
    EXPECT_NEAR(last, status()->WorkRect.Max.x, 1.0f);
    EXPECT_FLOAT_EQ(rig.probe.rect(ids.in)->GetWidth(), 22.0f);
    EXPECT_FLOAT_EQ(rig.probe.rect(ids.slider)->GetWidth(), 110.0f);

    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.click(ids.in));
    EXPECT_NEAR(body.zoom(), 1.331f, 1e-5f);
    body.set_zoom(3.0f);
    ASSERT_TRUE(rig.click(ids.in));
    EXPECT_FLOAT_EQ(body.zoom(), 3.0f);
    ASSERT_TRUE(rig.click(ids.out));
    EXPECT_NEAR(body.zoom(), 3.0f / 1.1f, 1e-5f);
    // The percentage returns to 100% and a fixed zoom.
    body.fit = 1;
    ASSERT_TRUE(rig.click(ids.percent));
    EXPECT_FLOAT_EQ(body.zoom(), 1.0f);
    EXPECT_EQ(body.fit, 0);
    // The slider sets the zoom it is dragged to.
    ASSERT_TRUE(rig.probe.drag(ids.slider, ImVec2(30.0f, 0.0f), [&] { rig.frame(); }));
    EXPECT_GT(body.zoom(), 1.0f);
    EXPECT_EQ(body.fit, 0);

    // Multiple pages twice: on, then fixed.
    ASSERT_TRUE(rig.click(ids.multi));
    EXPECT_EQ(body.fit, 2);
    ASSERT_TRUE(rig.click(ids.multi));
    EXPECT_EQ(body.fit, 0);
    // Web layout, then print layout: web off again.
    ASSERT_TRUE(rig.click(ids.web));
    EXPECT_TRUE(body.web_view);
    ASSERT_TRUE(rig.click(ids.page));
    EXPECT_FALSE(body.web_view);
    // Print layout over multiple pages goes back to a fixed zoom; over web keeps the fit.
    ASSERT_TRUE(rig.click(ids.multi));
    ASSERT_TRUE(rig.click(ids.page));
    EXPECT_EQ(body.fit, 0);
}

// A letter typed into the body is in the status bar's counts and lights its
// edited mark in the frame that types it, so the loop draws that frame alone.
TEST(EditorStatusBar, ALetterTypedShowsInTheFrameThatTypesIt) {
    namespace settle = kavrin_desktop::settle;
    using kavrin_desktop::editor::rich::StoryId;
    using kavrin_desktop::editor::rich::StorySelection;
    ChromeRig rig;
    RichEditor& native = rig.rich(editor_screen::paragraphs({"bir ikki"}));
    native.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 8, 8};
    settle::Tracker tracker;
    settle::Pacer pacer;
    settle::Screen screen;
    int drawn = 0;
    const auto frame = [&](settle::Input input) {
        rig.frame();
        const bool settling = tracker.after_frame();
        if (screen.needs_drawing(tracker.picture(), ImVec2(1220, 820), 0)) {
            screen.drawn(tracker.picture(), ImVec2(1220, 820), 0);
            ++drawn;
        }
        pacer.after_frame(settling, input);
    };
    const auto settle_down = [&] {
        for (int i = 0; i < 50 && !pacer.may_wait(); ++i) frame(settle::Input::none);
    };
    frame(settle::Input::pointer);
    settle_down();
    ASSERT_TRUE(pacer.may_wait());
    // What the status bar painted in the last frame.
    const auto status_picture = [] {
        const auto& v = status()->DrawList->VtxBuffer;
        return std::string(reinterpret_cast<const char*>(v.Data), static_cast<std::size_t>(v.Size) * sizeof(ImDrawVert));
    };
    for (const char* typed : {" uch", "x"}) {  // a new word, then a letter of it
        SCOPED_TRACE(typed);
        drawn = 0;
        const std::string was = status_picture();
        const std::size_t before = rig.probe.log().size();
        text::Context::current().input().text(typed);
        frame(settle::Input::keys);
        const std::string typed_frame = status_picture();
        const auto& log = rig.probe.log();
        EXPECT_NE(std::find(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(), item_id(status(), "Edited")),
                  log.end());
        EXPECT_TRUE(typed_frame != was) << "the counts change";
        settle_down();
        EXPECT_TRUE(status_picture() == typed_frame) << "the status bar changed after the frame that typed";
        EXPECT_EQ(drawn, 1) << "frames drawn to the screen for one key";
    }
    EXPECT_EQ(native.document.plain_text(), "bir ikki uchx");
}

}  // namespace
