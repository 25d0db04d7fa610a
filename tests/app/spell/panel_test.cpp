// The spelling panel and the pack buttons drawn headless with the real fonts, clicked
// through the pointer, dialogs answered by a script.
#include <gtest/gtest.h>

#include "app/widgets/pack_panel.h"
#include "app/widgets/spell_panel.h"
#include "app/widgets/widgets.h"
#include "tests/app/home/panel.h"
#include "tests/app/home/scripted_chooser.h"
#include "tests/app/shell/headless.h"
#include "tests/app/spell/host.h"

namespace {

namespace fs = std::filesystem;
namespace spell_panel = kavrin_desktop::widgets::spell_panel;
namespace pack_panel = kavrin_desktop::widgets::pack_panel;
namespace spell = kavrin_desktop::spell;
using kavrin_test::Headless;
using kavrin_test::Panel;
using kavrin_test::Script;
using kavrin_test::SpellHost;
using kavrin_test::until;
using Paths = std::vector<fs::path>;
using Kind = kavrin_test::ScriptedChooser::Asked::Kind;

TEST(SpellPanel, DictionaryPair) {
    using Pair = std::optional<std::pair<fs::path, fs::path>>;
    struct Case {
        Paths chosen;
        Pair pair;
    };
    const Case cases[] = {
        {{"/x/a.aff", "/y/b.dic", "/notes.txt"}, std::pair(fs::path("/x/a.aff"), fs::path("/y/b.dic"))},
        {{"/B.DIC", "/A.AFF"}, std::pair(fs::path("/A.AFF"), fs::path("/B.DIC"))},
        {{"/a.aff"}, std::nullopt},
        {{"/a.aff", "/c.aff", "/b.dic"}, std::nullopt},
        {{"/a.aff", "/b.dic", "/c.Dic"}, std::nullopt},
        {{"/aff", "/dic"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(spell_panel::dictionary_pair(c.chosen), c.pair);
}

// The panel of a headless program whose spelling center works on the fake host.
struct PanelRig {
    Headless h;
    SpellHost host;
    Panel panel{760, 900};
    std::vector<std::string> opened;

    explicit PanelRig(const std::string& ui_language = "en") {
        // Has to be set before the next line, which builds the spelling center from host.kit().
        host.settings.ui_language = ui_language;
        // Replaces the headless program's own center with one that reads the host's catalog. The
        // runner's callback does nothing, so the tests call poll_background themselves to take in
        // finished jobs.
        h.ctx().spell = spell::SpellCenter(host.kit(), kavrin_desktop::jobs::JobRunner([] {}));
        // Addresses are recorded instead of being opened in a browser. The lambda holds this, so a
        // rig must stay where it was constructed.
        h.ctx().opener = [this](std::string_view url) -> kavrin_core::Result<void> {
            opened.emplace_back(url);
            return {};
        };
        // One frame is drawn at once, so that the panel's window exists before row_id and button
        // derive ids from it.
        panel.frame(body());
    }
    std::function<void()> body() {
        return [this] { spell_panel::show(h.ctx()); };
    }
    // Ids are chained the way ImGui hashes them: window, then dictionary code, then label. A
    // changed code or label gives another id, and click then doesn't find the item.
    ImGuiID row_id(const std::string& code) { return Panel::child(panel.window_id(), code); }
    ImGuiID button(const std::string& code, const std::string& label) { return Panel::child(row_id(code), label); }
    // Looks the item up by id in the drawn panel and clicks where it was found. False means no
    // such item was drawn, which is how the tests notice that a row shows a different button; true
    // says nothing about whether the item was enabled.
    bool click(ImGuiID id) {
        auto at = panel.find(id, body());
        if (!at) return false;
        panel.click(*at, body());
        return true;
    }
    kavrin_desktop::spell::SpellCenter& center() { return h.ctx().spell; }
};

std::string glyphed(const char* glyph, const std::string& text) { return kavrin_desktop::widgets::glyph_label(glyph, text); }

TEST(SpellPanel, InstallShowsProgressAndCancels) {
    PanelRig r;
    // The slow pace keeps the download running while the test looks at its state and clicks
    // Cancel. At full speed it could be over before the click.
    r.host.host.set_pace(4096, std::chrono::milliseconds(30));
    ASSERT_TRUE(r.click(r.button("en", glyphed("\uE20C", "Install"))));
    ASSERT_EQ(r.center().tasks().size(), 1u);
    EXPECT_TRUE(r.center().status_of("en").is<spell::SpellStatus::Downloading>());
    // The cancel tool sits deeper than the row's other buttons, under a glyph, its name and
    // "##tool", so button() can't build its id.
    const ImGuiID cancel = Panel::child(Panel::child(Panel::child(r.row_id("en"), "\uE4F6"), "Cancel"), "##tool");
    ASSERT_TRUE(r.click(cancel));
    // The click sets the token and leaves the task in the map. It goes away in poll_background,
    // once the job has ended.
    EXPECT_TRUE(r.center().tasks().at("en").job.cancel_token.is_cancelled());
    EXPECT_TRUE(r.center().status_of("en").is<spell::SpellStatus::Downloading>());  // until the center sees the end
    ASSERT_TRUE(until([&] { r.h.ctx().poll_background(); }, [&] { return r.center().tasks().empty(); }));
    ASSERT_FALSE(r.h.ctx().toasts.items.empty());
    // A cancelled download is reported as information, not as an error.
    EXPECT_EQ(r.h.ctx().toasts.items.back().level, kavrin_desktop::widgets::toast::kInfo);

    // Installed for real: the toast, then the remove button.
    r.host.host.set_pace(1 << 20, std::chrono::milliseconds(0));
    // The row offers Install again, so the cancelled attempt left nothing behind that blocks a new
    // one.
    ASSERT_TRUE(r.click(r.button("en", glyphed("\uE20C", "Install"))));
    ASSERT_TRUE(until([&] { r.h.ctx().poll_background(); }, [&] { return r.center().tasks().empty(); }));
    EXPECT_EQ(r.h.ctx().toasts.items.back().text, "The spelling dictionary was installed.");
    ASSERT_TRUE(r.click(r.button("en", glyphed("\uE4A6", "Remove"))));
    // A single poll is enough here, without the until loop that the download needs.
    r.h.ctx().poll_background();
    EXPECT_EQ(r.h.ctx().toasts.items.back().text, "The spelling dictionary was removed.");
    EXPECT_FALSE(r.center().dictionaries()[0].installed);
}

TEST(SpellPanel, ImportPairsAndTheRadioRule) {
    // No dictionary has the code "xx", so the fallback to the UI language finds nothing and
    // language() can be null further down.
    PanelRig r("xx");
    Script script;
    const std::string import_label = glyphed("\uE236", "Import .aff and .dic");
    const fs::path aff = r.host.dir.write("in/A.AFF", "SET UTF-8\n");
    const fs::path dic = r.host.dir.write("in/B.DIC", "1\nsoʻz\n");

    // One answer serves one dialog. Where a test clicks with no answer waiting, the dialog counts
    // as cancelled.
    script.answer({aff});  // no .dic: the error toast
    ASSERT_TRUE(r.click(r.button("kaa", import_label)));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, Kind::Open);
    EXPECT_TRUE(script.asked[0].multiple);
    EXPECT_EQ(r.h.ctx().toasts.items.back().text, "Choose one .aff file and one .dic file of the same dictionary.");
    EXPECT_EQ(r.h.ctx().toasts.items.back().level, kavrin_desktop::widgets::toast::kError);
    // The bad choice is turned down before a job starts, so there is no task to wait for.
    EXPECT_TRUE(r.center().tasks().empty());

    // The count is taken after the error toast, so the next check shows that a cancelled dialog
    // adds none.
    const size_t toasts = r.h.ctx().toasts.items.size();
    ASSERT_TRUE(r.click(r.button("kaa", import_label)));  // cancelled dialog: nothing
    EXPECT_EQ(r.h.ctx().toasts.items.size(), toasts);

    // The text file is ignored by the pairing and doesn't spoil the choice. The upper-case names
    // A.AFF and B.DIC pass as well.
    script.answer({aff, dic, r.host.dir / "notes.txt"});
    ASSERT_TRUE(r.click(r.button("kaa", import_label)));
    ASSERT_TRUE(until([&] { r.h.ctx().poll_background(); }, [&] { return r.center().tasks().empty(); }));
    EXPECT_EQ(r.h.ctx().toasts.items.back().text, "The spelling dictionary was imported.");
    // Index 4 is the "kaa" row, so these checks depend on the order of the catalog.
    ASSERT_TRUE(r.center().dictionaries()[4].installed);
    EXPECT_TRUE(r.center().dictionaries()[4].installed->imported);

    // No language chosen and no dictionary for the UI language: no radio is on. Clicking
    // a usable one chooses it; the source-less uninstalled radio is disabled.
    EXPECT_EQ(r.center().language(), nullptr);
    ASSERT_TRUE(r.click(Panel::child(r.row_id("uz_Cyrl"), "##use")));
    ASSERT_NE(r.center().language(), nullptr);
    EXPECT_EQ(*r.center().language(), "uz_Cyrl");
    // The click changes the center's own settings. This poll carries the choice over to the
    // program's settings.
    r.h.ctx().poll_background();
    EXPECT_EQ(r.h.ctx().settings.spelling.language, std::optional<std::string>("uz_Cyrl"));

}

TEST(SpellPanel, LicenceLinkAndImportedLabel) {
    PanelRig r;
    // The link is the last item of a downloadable row's detail line.
    ImVec2 centre;
    auto body = [&] {
        // Drawing the detail line alone makes the link the last item ImGui knows, so its rectangle
        // can be read right after the call.
        spell_panel::details(r.h.ctx(), r.center().dictionaries()[0]);
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        centre = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
    };
    // This frame fills in the centre, which the click on the next line needs.
    r.panel.frame(body);
    r.panel.click(centre, body);
    EXPECT_EQ(r.opened, (std::vector<std::string>{"https://example.org/en"}));

    // An imported pair under a downloadable code shows the imported label instead.
    const fs::path aff = r.host.dir.write("in/a.aff", "SET UTF-8\n");
    const fs::path dic = r.host.dir.write("in/b.dic", "1\nhello\n");
    r.center().import("en", aff, dic);
    ASSERT_TRUE(until([&] { r.h.ctx().poll_background(); }, [&] { return r.center().tasks().empty(); }));
    ASSERT_TRUE(r.center().dictionaries()[0].installed->imported);
    // Measures again, because the last item is now the label. The click then lands on what is
    // drawn, not on the link's old place.
    r.panel.frame(body);
    r.panel.click(centre, body);
    EXPECT_EQ(r.opened.size(), 1u);  // no link any more
}

TEST(SpellPanel, DisabledRadioAndEnabledSwitch) {
    PanelRig r;
    // The radio is drawn, so click finds it and returns true, but "kaa" isn't installed and the
    // choice stays as it was.
    ASSERT_TRUE(r.click(Panel::child(r.row_id("kaa"), "##use")));
    EXPECT_EQ(*r.center().language(), "en");  // still the UI language fallback
    // An empty result means the center has no changed settings to hand over.
    EXPECT_EQ(r.center().take_settings(), std::nullopt);

    ASSERT_TRUE(r.click(Panel::child(r.panel.window_id(), "Check spelling while typing")));
    EXPECT_TRUE(r.center().settings().enabled);
    // The poll brings the switch into the program's settings and writes them to disk, which the
    // load below confirms.
    r.h.ctx().poll_background();
    EXPECT_TRUE(r.h.ctx().settings.spelling.enabled);
    auto saved = kavrin_core::config::Settings::load(r.h.ctx().paths);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->spelling.enabled);
}

TEST(PackPanel, ButtonsAndChoices) {
    Headless h;
    Script script;
    Panel panel(600, 200);
    std::optional<fs::path> got;
    auto body = [&] {
        // A path is returned in the frame of the click, and other frames return nothing. Assigning
        // without the check would let a later frame wipe the result.
        if (auto p = pack_panel::import_buttons(h.ctx())) got = p;
    };
    panel.frame(body);
    const ImGuiID zip = Panel::child(panel.window_id(), glyphed("\uE958", "Import from ZIP"));
    const ImGuiID folder = Panel::child(panel.window_id(), glyphed("\uE256", "Import from folder"));

    script.answer({"/packs/ocr.zip"});
    auto at = panel.find(zip, body);
    ASSERT_TRUE(at);
    panel.click(*at, body);
    EXPECT_EQ(got, fs::path("/packs/ocr.zip"));
    ASSERT_EQ(script.asked.size(), 1u);
    ASSERT_EQ(script.asked[0].dialog.filters.size(), 1u);
    EXPECT_EQ(script.asked[0].dialog.filters[0].name, "ZIP archives");
    EXPECT_EQ(script.asked[0].dialog.filters[0].extensions, (std::vector<std::string>{"zip"}));

    got.reset();
    script.answer({"/packs/folder"});
    at = panel.find(folder, body);
    ASSERT_TRUE(at);
    panel.click(*at, body);
    EXPECT_EQ(got, fs::path("/packs/folder"));
    EXPECT_EQ(script.asked.back().kind, Kind::Folder);

    got.reset();
    // The folder button is still at the same place, so the earlier position is used again. No
    // answer is waiting, which stands for a cancelled dialog.
    panel.click(*at, body);  // cancelled
    EXPECT_EQ(got, std::nullopt);
    // Called directly, without the buttons: no waiting answer gives no path, and an answer comes
    // back unchanged.
    EXPECT_EQ(pack_panel::choose_pack(h.ctx(), false), std::nullopt);
    script.answer({"/x.zip"});
    EXPECT_EQ(pack_panel::choose_pack(h.ctx(), false), fs::path("/x.zip"));
}

}  // namespace
