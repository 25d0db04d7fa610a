/*
 * Drives a SpellCenter through its public calls and checks its status, events, pending settings
 * and speller after them. Each test sets up a SpellHost first, since the center is built from that
 * host's kit and may begin loading a dictionary in its constructor. Installs, imports and loads
 * run as jobs whose outcome shows up through poll(), so most tests start something, call settle()
 * and then compare the whole event list. An event is handed out once, which is why an empty second
 * poll is checked as well.
 */
#include "app/spell/center.h"

#include <gtest/gtest.h>

#include "tests/app/spell/host.h"

namespace kavrin_desktop::spell {
namespace {

namespace fs = std::filesystem;
using kavrin_test::SpellHost;
using kavrin_test::until;
using Events = std::vector<SpellEvent>;
namespace config = kavrin_core::config;

// The callback does nothing: these tests find finished work by polling.
jobs::JobRunner runner() { return jobs::JobRunner([] {}); }

// The variant index of a status: Off, Available, Downloading, Loading, Ready, Unavailable.
size_t kind(const SpellStatus& s) { return s.kind.index(); }
// These must follow the order of the alternatives in SpellStatus::kind. Reordering the variant
// would still compile, but the checks would then mean other states.
constexpr size_t kOff = 0, kAvailable = 1, kDownloading = 2, kLoading = 3, kReady = 4, kUnavailable = 5;

// Polls until the center has no jobs left; every event seen on the way.
Events settle(SpellCenter& c) {
    Events all;
    // If the wait gives up, the test is marked as failed but the events gathered so far are still
    // returned for the caller's comparison.
    EXPECT_TRUE(until(
        [&] {
            for (auto& e : c.poll()) all.push_back(std::move(e));
        },
        [&] { return c.tasks().empty() && c.loading_code() == nullptr; }));
    // Tasks and loading are both watched because an installed dictionary in effect still has to be
    // loaded, and callers expect current() to be set when this returns.
    return all;
}

// The full message is compared, so a change of wording in the error breaks the tests that use
// this.
SpellEvent failed_with(const std::string& text) { return {SpellEvent::Failed{jobs::JobError::Failed{text}}}; }

// The steps share one center and build on each other, so their order matters: "kaa" chosen in the
// seventh step is still the language after the switch goes off in the last.
TEST(SpellCenter, EffectiveLanguageAndChoices) {
    SpellHost h;
    struct Step {
        const char* what;
        std::function<void(SpellCenter&)> act;
        const char* language;  // null: none
        size_t status;
        // What the caller should save after the step; nullopt when the step changed nothing.
        std::optional<config::SpellingSettings> taken;
    };
    h.settings.ui_language = "xx";
    SpellCenter c(h.kit(), runner());
    const Step steps[] = {
        {"no choice, UI language without a dictionary", [](SpellCenter&) {}, nullptr, kOff, std::nullopt},
        {"switch on", [](SpellCenter& s) { s.set_enabled(true); }, nullptr, kUnavailable,
         config::SpellingSettings{true, std::nullopt}},
        {"same value again", [](SpellCenter& s) { s.set_enabled(true); }, nullptr, kUnavailable, std::nullopt},
        {"a code no dictionary has", [](SpellCenter& s) { s.set_language("zz"); }, "zz", kUnavailable,
         config::SpellingSettings{true, "zz"}},
        {"the same code", [](SpellCenter& s) { s.set_language("zz"); }, "zz", kUnavailable, std::nullopt},
        {"a listed one, not installed", [](SpellCenter& s) { s.set_language("en"); }, "en", kAvailable,
         config::SpellingSettings{true, "en"}},
        {"a listed one without source", [](SpellCenter& s) { s.set_language("kaa"); }, "kaa", kUnavailable,
         config::SpellingSettings{true, "kaa"}},
        {"off", [](SpellCenter& s) { s.set_enabled(false); }, "kaa", kOff, config::SpellingSettings{false, "kaa"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(c);
        if (s.language) {
            ASSERT_NE(c.language(), nullptr);
            EXPECT_EQ(*c.language(), s.language);
        } else {
            EXPECT_EQ(c.language(), nullptr);
        }
        EXPECT_EQ(kind(c.status()), s.status);
        EXPECT_EQ(c.take_settings(), s.taken);
        // Taking the settings also clears them, so one change is saved once.
        EXPECT_EQ(c.take_settings(), std::nullopt);
        // No dictionary is installed here, so no choice may start a load or raise an event.
        EXPECT_EQ(c.loading_code(), nullptr);
        EXPECT_TRUE(c.poll().empty());
    }
    // The UI language as fallback, made explicit when it is chosen.
    h.settings.ui_language = "ru";
    SpellCenter ru(h.kit(), runner());
    ASSERT_NE(ru.language(), nullptr);
    EXPECT_EQ(*ru.language(), "ru");
    ru.set_language("ru");
    // The effective language was "ru" before and after, yet this counts as a change: the stored
    // choice went from none to "ru". Spelling stays off, as choosing a language does not switch it
    // on.
    EXPECT_EQ(ru.take_settings(), (config::SpellingSettings{false, "ru"}));
    const auto langs = ru.languages();
    ASSERT_EQ(langs.size(), 5u);
    EXPECT_EQ(langs[0], (SpellLanguage{"en", "Dict en", false, true}));
    EXPECT_EQ(langs[4], (SpellLanguage{"kaa", "Qaraqalpaqsha", false, false}));
}

TEST(SpellCenter, InstallLoadRemove) {
    SpellHost h;
    // No language is chosen, so "en" is in effect through the fallback to the UI language.
    h.settings.spelling = {true, std::nullopt};
    SpellCenter c(h.kit(), runner());
    EXPECT_EQ(kind(c.status()), kAvailable);

    c.install("en");
    EXPECT_EQ(kind(c.status_of("en")), kDownloading);
    // A running task, no source, not listed: nothing happens.
    c.install("en");
    // The paths do not exist. Were the import not ignored, its failure would show up in the exact
    // event list below.
    c.import("en", "/no/a.aff", "/no/b.dic");
    c.install("kaa");
    c.install("nope");
    EXPECT_EQ(c.tasks().size(), 1u);

    Events seen = settle(c);
    // Only the install is reported; the load that follows it succeeds without an event.
    EXPECT_EQ(seen, (Events{{SpellEvent::Installed{"en"}}}));
    ASSERT_TRUE(c.current());
    EXPECT_EQ(c.current()->code(), "en");
    EXPECT_EQ(kind(c.status()), kReady);
    EXPECT_EQ(c.current()->misspelled("a smple test").size(), 1u);
    // One request shows that the second install call did not download again.
    EXPECT_EQ(h.host.gets("/en.dic"), 1u);

    // Off keeps the speller; on gives it back at once.
    c.set_enabled(false);
    EXPECT_EQ(c.current(), nullptr);
    // The status of a code tells about its files, so it stays ready while current() is null.
    EXPECT_EQ(kind(c.status_of("en")), kReady);
    c.set_enabled(true);
    EXPECT_NE(c.current(), nullptr);
    EXPECT_EQ(c.loading_code(), nullptr);

    // Installing the effective language again: the speller is released and loaded afresh.
    const auto before = c.current();
    c.install("en");
    seen = settle(c);
    EXPECT_EQ(seen, (Events{{SpellEvent::Installed{"en"}}}));
    ASSERT_TRUE(c.current());
    EXPECT_NE(c.current(), before);

    c.remove("en");
    // Removal needs no job: the speller is gone as soon as the call returns, and only the event
    // waits for the next poll.
    EXPECT_EQ(c.current(), nullptr);
    EXPECT_EQ(kind(c.status()), kAvailable);
    EXPECT_EQ(c.loading_code(), nullptr);
    EXPECT_EQ(c.poll(), (Events{{SpellEvent::Removed{"en"}}}));
    EXPECT_TRUE(c.poll().empty());
    c.remove("en");  // nothing there: still removed
    // The code becomes a folder name, so one that would climb out of the spelling folder is
    // refused with an error event.
    c.remove("../x");
    const Events after = c.poll();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], (SpellEvent{SpellEvent::Removed{"en"}}));
    EXPECT_EQ(after[1], failed_with("configuration error: invalid model name segment '../x'"));
}

TEST(SpellCenter, CancelTwoTasksAndForeignImports) {
    SpellHost h;
    // Slowed down so that both downloads are still under way when they are cancelled; a finished
    // one would report Installed instead.
    h.host.set_pace(4096, std::chrono::milliseconds(20));
    SpellCenter c(h.kit(), runner());
    c.install("ru");
    c.install("en");
    ASSERT_TRUE(until([&] { (void)c.poll(); },
                      [&] { return c.tasks().at("ru").job.progress.has_value(); }));
    // Kept in a local because get_if returns a pointer into it.
    const SpellStatus ru = c.status_of("ru");
    const auto* downloading = std::get_if<SpellStatus::Downloading>(&ru.kind);
    ASSERT_NE(downloading, nullptr);
    EXPECT_GE(downloading->fraction, 0.0f);
    EXPECT_LE(downloading->fraction, 1.0f);
    c.cancel("ru");
    c.cancel("en");
    // An unknown code is ignored: just two events follow, one for each real task. They carry no
    // code, so it does not matter which task ends first.
    c.cancel("none");
    const Events seen = settle(c);
    EXPECT_EQ(seen, (Events{{SpellEvent::Failed{jobs::JobError::Cancelled{}}},
                            {SpellEvent::Failed{jobs::JobError::Cancelled{}}}}));
    EXPECT_EQ(kind(c.status_of("ru")), kAvailable);
    EXPECT_FALSE(fs::exists(h.paths.spelling() / "ru" / "ru.aff"));

    // An import under a code the list does not have: installed, but not listed nor loaded.
    const fs::path aff = h.dir.write("in/x.aff", "SET UTF-8\n");
    const fs::path dic = h.dir.write("in/x.dic", "1\nhello\n");
    c.set_enabled(true);
    c.import("mine", aff, dic);
    // An import has nothing to download, so it shows as loading while it runs.
    EXPECT_EQ(kind(c.status_of("mine")), kLoading);
    EXPECT_EQ(settle(c), (Events{{SpellEvent::Imported{"mine"}}}));
    EXPECT_TRUE(fs::exists(h.paths.spelling() / "mine" / "mine.dic"));
    EXPECT_EQ(kind(c.status_of("mine")), kUnavailable);
}

TEST(SpellCenter, BrokenDictionaryIsReportedOnce) {
    SpellHost h;
    h.settings.spelling = {true, "ru"};
    // The header announces five rules for flag A and one follows, which makes the load fail.
    h.dir.write("data/spelling/ru/ru.aff", "SFX A Y 5\nSFX A 0 s .\n");
    h.dir.write("data/spelling/ru/ru.dic", "1\nслово/A\n");
    SpellCenter c(h.kit(), runner());
    // The constructor has already started the load, before any poll() or load().
    ASSERT_NE(c.loading_code(), nullptr);
    EXPECT_EQ(kind(c.status()), kLoading);
    const Events seen = settle(c);
    EXPECT_EQ(seen, (Events{failed_with(
                        "configuration error: invalid ru dictionary: affix A on line 1 announces 5 rules but has 1")}));
    // Stands for frames of the running program: calling load() again and again must neither retry
    // the broken files nor repeat the error.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(c.poll().empty());
        c.load();
        EXPECT_EQ(c.loading_code(), nullptr);
    }
    EXPECT_EQ(kind(c.status()), kReady);  // installed files; nothing loaded
    EXPECT_EQ(c.current(), nullptr);

    // Switching off and on again tries once more, and fails once more.
    c.set_enabled(false);
    c.set_enabled(true);
    EXPECT_EQ(settle(c).size(), 1u);
    // A good pair imported under the code: it loads.
    const fs::path aff = h.dir.write("in/A.AFF", kavrin_test::hunspell_file("ru_RU.aff"));
    const fs::path dic = h.dir.write("in/B.DIC", "2\nпривет/K\nмир/K\n");
    // The import alone clears the earlier failure, with no switching off and on. The source file
    // names do not matter, since the pair is stored under the code.
    c.import("ru", aff, dic);
    EXPECT_EQ(settle(c), (Events{{SpellEvent::Imported{"ru"}}}));
    ASSERT_TRUE(c.current());
    EXPECT_TRUE(c.current()->misspelled("Привет, мир!").empty());
}

TEST(SpellCenter, AFailedDictionaryLoadsOnceItsFilesAreReplaced) {
    SpellHost h;
    h.settings.spelling = {true, "ru"};
    // Both texts are 22 bytes long, the second padded with a comment line, so that the file size
    // cannot give the replacement away.
    const std::string broken = "SFX A Y 5\nSFX A 0 s .\n";
    const std::string good = "SET UTF-8\n# ok ok ok!\n";
    ASSERT_EQ(broken.size(), good.size());
    const fs::path aff = h.dir.write("data/spelling/ru/ru.aff", broken);
    h.dir.write("data/spelling/ru/ru.dic", "1\nслово\n");
    SpellCenter c(h.kit(), runner());
    ASSERT_EQ(settle(c).size(), 1u);
    c.set_language("ru");  // chosen again on the same files: not tried again
    EXPECT_EQ(c.loading_code(), nullptr);

    // New files in place, of the same size and with the old modification time (copied with
    // their times), then the language is chosen again: it loads.
    const auto old_time = fs::last_write_time(aff);
    // Removed first so that the replacement is a new file and not the old one rewritten. With size
    // and time equal, the center has to notice it by something else.
    fs::remove(aff);
    h.dir.write("data/spelling/ru/ru.aff", good);
    fs::last_write_time(aff, old_time);
    c.set_language("ru");
    ASSERT_NE(c.loading_code(), nullptr) << "the replaced files were not tried";
    EXPECT_TRUE(settle(c).empty());
    ASSERT_TRUE(c.current());
    EXPECT_TRUE(c.current()->misspelled("слово").empty());
}

TEST(SpellCenter, UnreadableCatalog) {
    SpellHost h;
    // The missing bracket makes this invalid TOML. The center must still be constructed, with no
    // dictionaries and so no language, and report the error at the first poll.
    h.dir.write("data/tessdata/catalog.toml", "[[dictionaries]\n");
    SpellCenter c(h.kit(), runner());
    EXPECT_TRUE(c.dictionaries().empty());
    EXPECT_EQ(c.language(), nullptr);
    const Events seen = c.poll();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<SpellEvent::Failed>(seen[0].kind));
    EXPECT_TRUE(c.poll().empty());
}

}  // namespace
}  // namespace kavrin_desktop::spell
