// The settings screen drawn headless with the real fonts on a context in temporary
// folders and a memory secret store.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <imgui_internal.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/icons.h"
#include "app/screens/settings/screen.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kavrin_desktop::context::AppCtx;
using kavrin_desktop::screens::settings::SettingsScreen;
using kavrin_test::Headless;
using kavrin_test::Panel;

// Tries `done` up to 3000 times with 2 ms between tries, so at least 6 s pass before it gives up.
// Nothing else draws meanwhile: a condition that depends on the screen has to call `frame()`
// itself, as the callers below do.
bool wait(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// A file that is missing or can't be opened reads as an empty string, so a search for expected
// text then fails as an expectation instead of throwing.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// `ctx` refers into `h`, so `h` has to stay declared before it.
struct Screen {
    Headless h;
    AppCtx& ctx = h.ctx();
    SettingsScreen screen;
    Panel panel{760, 1900};

    Screen() {
        ImGui::GetIO().DisplaySize = ImVec2(1240, 2000);
        ctx.settings.ai.provider = "anthropic";
        // A fixed list of two languages replaces the fetch, so the tests need no translation
        // service.
        screen.languages.fetch = [](const kavrin_desktop::kit::Kit&) {
            return kavrin_core::Result<std::vector<kavrin_core::translate::Language>>(
                std::vector<kavrin_core::translate::Language>{{"uz", "Uzbek"}, {"en", "English"}});
        };
    }
    void body() { screen.show(ctx); }
    void frame() { panel.frame([&] { body(); }); }

    // Matches by prefix because ImGui appends an id to a child window's name. Null until a frame
    // has drawn the page, which is why `click` draws one first.
    ImGuiWindow* page() const {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->ParentWindow && std::string_view(w->Name).starts_with("##panel/##page")) return w;
        return nullptr;
    }
    // Finds an item by its id alone, moving the mouse over the panel in steps of 12 by 6 pixels
    // with one frame each. The first frame, with the mouse far outside, clears the hover left by
    // an earlier click. An id that is never hovered costs the full scan of 64 columns by 317 rows,
    // 20,288 frames, before the result is empty.
    std::optional<ImVec2> find(ImGuiID id) {
        ImGui::GetIO().MousePos = ImVec2(-1000, -1000);
        frame();
        for (float y = 2; y < 1900; y += 6)
            for (float x = 12; x < 780; x += 12) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                frame();
                if (GImGui->HoveredIdPreviousFrame == id) return ImVec2(x, y);
            }
        return std::nullopt;
    }
    // The id is hashed from the label with the page window as seed, as ImGui does for an item
    // submitted straight into that window. An item under a pushed id or in a nested child window
    // has another seed and gives false.
    bool click(const std::string& label) {
        frame();
        const ImGuiID id = ImHashStr(label.c_str(), 0, page()->ID);
        auto at = find(id);
        if (!at) return false;
        panel.click(*at, [&] { body(); });
        return true;
    }
    // True only when a finished lookup succeeded and found a key. False also covers a lookup that
    // is absent, still running or failed, so a test that means "no key" waits for `done` as well.
    bool stored() const {
        return screen.key_check && screen.key_check->done && screen.key_check->result &&
               screen.key_check->result->has_value() && **screen.key_check->result;
    }
    fs::path config() const { return ctx.paths.config; }
};

TEST(SettingsScreen, LanguageClickWritesTheWholeRecordAndDarkModeOnlyTheUiState) {
    Screen s;
    s.frame();
    // Changed in memory only. Finding it in the file after the language click shows that the click
    // saved the whole record, not just the language.
    s.ctx.settings.translate.base_url = "http://127.0.0.1:1/unsaved";

    ASSERT_TRUE(s.click(s.ctx.t("settings.dark_mode")));
    EXPECT_TRUE(s.ctx.ui.dark_mode);
    EXPECT_TRUE(kavrin_desktop::theme::is_dark());
    EXPECT_FALSE(fs::exists(s.ctx.paths.settings_file()));
    EXPECT_NE(read(s.config() / "ui_state.toml").find("dark_mode = true"), std::string::npos);

    ASSERT_TRUE(s.click("Русский"));
    EXPECT_EQ(s.ctx.settings.ui_language, "ru");
    EXPECT_EQ(s.ctx.i18n.locale, kavrin_desktop::i18n::Locale::Ru);
    const std::string written = read(s.ctx.paths.settings_file());
    EXPECT_NE(written.find("ui_language = \"ru\""), std::string::npos) << written;
    EXPECT_NE(written.find("http://127.0.0.1:1/unsaved"), std::string::npos);
}

TEST(SettingsScreen, SettingsThatCannotBeWrittenStayInMemory) {
    Screen s;
    s.frame();
    fs::remove_all(s.config());
    // With a plain file in the folder's place, nothing can be created under that path, whatever
    // rights the test runs with.
    std::ofstream(s.config()) << "a file where the folder was";
    s.ctx.settings.ai.model = "kept";
    // The id covers the whole label, so the glyph and the hidden "##primary" suffix must match
    // what the screen draws.
    ASSERT_TRUE(s.click(kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kFloppyDisk, s.ctx.t("settings.save")) +
                        "##primary"));
    ASSERT_FALSE(s.ctx.toasts.items.empty());
    EXPECT_EQ(s.ctx.toasts.items.back().level, kavrin_desktop::widgets::toast::kError);
    EXPECT_EQ(s.ctx.settings.ai.model, "kept");
}

TEST(SettingsScreen, KeyIsStoredTrimmedOnlyInTheSecretStore) {
    Screen s;
    // The first lookup has to finish before anything is saved, so that a later `stored()` can only
    // come from the new key.
    ASSERT_TRUE(wait([&] {
        s.frame();
        return s.screen.key_check && s.screen.key_check->done;
    }));
    EXPECT_FALSE(s.stored());

    s.screen.key_input = "  sk-secret-123 \n";
    ASSERT_TRUE(s.click(s.ctx.t("settings.save_key")));
    EXPECT_TRUE(s.screen.key_input.empty());
    ASSERT_TRUE(wait([&] {
        s.frame();
        return !s.screen.key_task && s.stored();
    }));
    auto held = s.ctx.secrets->get("anthropic");
    // The outer test is that the store answered, the inner one that it holds a key.
    ASSERT_TRUE(held && *held);
    EXPECT_EQ(**held, "sk-secret-123");
    EXPECT_EQ(s.ctx.toasts.items.back().text, s.ctx.t("settings.key_updated"));

    // Writes both the settings and the UI state, so the search below covers what the app puts on
    // disk while a key is held.
    s.ctx.save_settings();
    s.ctx.persist_ui();
    for (const auto& entry : fs::recursive_directory_iterator(s.config())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(read(entry.path()).find("sk-secret"), std::string::npos) << entry.path();
        }
    }
    for (const auto& toast : s.ctx.toasts.items) EXPECT_EQ(toast.text.find("sk-secret"), std::string::npos);

    // Another provider has no key: its lookup runs again and the typed text is dropped.
    s.screen.key_input = "typed";
    ASSERT_TRUE(s.click(s.ctx.t("ai.provider_openai")));
    EXPECT_EQ(s.ctx.settings.ai.provider, "openai_compatible");
    EXPECT_TRUE(s.screen.key_input.empty());
    ASSERT_TRUE(wait([&] {
        s.frame();
        return s.screen.key_check && s.screen.key_check->done;
    }));
    // The anthropic key is still in the store here, so the result belongs to the selected
    // provider.
    EXPECT_FALSE(s.stored());

    ASSERT_TRUE(s.click(s.ctx.t("ai.provider_anthropic")));
    ASSERT_TRUE(wait([&] {
        s.frame();
        return s.stored();
    }));
    ASSERT_TRUE(s.click(s.ctx.t("settings.remove_key")));
    // `stored()` alone would already be false while a lookup is pending, so the wait also asks for
    // the removal to end and a lookup to finish.
    ASSERT_TRUE(wait([&] {
        s.frame();
        return !s.screen.key_task && s.screen.key_check && s.screen.key_check->done && !s.stored();
    }));
    held = s.ctx.secrets->get("anthropic");
    ASSERT_TRUE(held);
    EXPECT_FALSE(*held);
}

// Names match exactly: "Anthropic" with a capital is refused like "cloud" or an empty name. The
// known "local" gives a successful result holding false, which differs from a refusal.
TEST(SettingsScreen, KeyJobsRefuseAnUnknownProvider) {
    auto store = kavrin_core::secrets::MemoryStore::shared();
    using namespace kavrin_desktop::screens::settings;
    EXPECT_FALSE(key_stored(*store, "Anthropic"));
    EXPECT_FALSE(save_key(*store, "cloud", "k"));
    EXPECT_FALSE(remove_key(*store, ""));
    EXPECT_EQ(*key_stored(*store, "local"), false);
}

TEST(SettingsScreen, BlankLibreOfficeFieldUnsetsThePath) {
    using kavrin_desktop::screens::settings::soffice_setting;
    EXPECT_EQ(soffice_setting(""), std::nullopt);
    EXPECT_EQ(soffice_setting(" \t "), std::nullopt);
    // Only an all-blank value counts as unset; other text keeps its outer spaces.
    EXPECT_EQ(soffice_setting(" /opt/office/soffice "), " /opt/office/soffice ");

    Screen s;
    s.ctx.settings.tools.soffice_path = "   ";
    // Drawing alone turns the blank path into no path; no click or save is involved.
    s.frame();
    EXPECT_EQ(s.ctx.settings.tools.soffice_path, std::nullopt);
}

TEST(SettingsScreen, OcrLanguagesStayEmptyUntilChanged) {
    Screen s;
    s.ctx.settings.ocr.languages.clear();
    s.ctx.settings.ocr.variant = "best";
    // Several frames without input, so a default filled in by drawing, even after the first frame,
    // would show up.
    for (int i = 0; i < 5; ++i) s.frame();
    EXPECT_TRUE(s.ctx.settings.ocr.languages.empty());
    EXPECT_EQ(s.ctx.settings.ocr.variant, "best");
}

}  // namespace
