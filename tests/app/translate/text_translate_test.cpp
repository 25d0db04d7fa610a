// The text translation screen: its pure rules, and the screen driven headless
// against the loopback translation service with a clock of its own.
#include "app/screens/text_translate/screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "../home/drawn_engine_text.h"
#include "../home/drawn_text.h"
#include "../home/panel.h"
#include "../home/scripted_chooser.h"
#include "../shell/headless.h"
#include "app/icons.h"
#include "app/interface_glyphs.h"
#include "core/fonts/visual_order.h"
#include "app/widgets/widgets.h"
#include "tests/app/text/harfbuzz_reference.h"
#include "tests/fakes/translate_server.h"

namespace {

namespace tt = kavrin_desktop::screens::text_translate;
using kavrin_core::translate::Language;
using kavrin_core::translate::Script;
using kavrin_core::translate::ScriptLanguage;
using kavrin_core::translate::Transliteration;
using kavrin_test::Headless;
using kavrin_test::Panel;
using kavrin_test::TranslateServer;
using std::chrono::milliseconds;
using tt::Clock;

// Pieces are joined as bytes, so `times` counts pieces: 20000 times "д" is 20000 characters but
// 40000 bytes in UTF-8.
std::string repeat(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(TextTranslateRules, AutomaticRequestsWaitForTheQuietTimeAndStayUnderTheLimit) {
    // The limit is inclusive at 20000, and both alphabets must cross it at the same count.
    EXPECT_TRUE(tt::auto_translates(repeat("д", 20000))) << "characters, not bytes";
    EXPECT_FALSE(tt::auto_translates(repeat("д", 20001)));
    EXPECT_TRUE(tt::auto_translates(repeat("a", 20000)));
    EXPECT_FALSE(tt::auto_translates(repeat("a", 20001)));

    // Only differences between time points matter to the rule, so the clock's epoch serves as the
    // moment of the edit.
    const Clock::time_point t0{};
    struct Case {
        std::string_view input;
        std::optional<std::string> last;
        std::optional<Clock::time_point> edit;
        Clock::time_point now;
        bool expected;
    };
    // A request needs four things at once: text that is not blank (a no-break space counts as
    // blank), text that differs from the last one asked for, a recorded edit, and 800 ms since
    // that edit. The first two rows mark the limit: 799 ms is too early, 800 ms is enough.
    const Case cases[] = {
        {"salom", std::nullopt, t0, t0 + milliseconds(799), false},
        {"salom", std::nullopt, t0, t0 + milliseconds(800), true},
        {"salom", std::nullopt, t0 + milliseconds(5), t0, false},  // clock behind the edit: no time elapsed
        {"salom", std::nullopt, std::nullopt, t0 + milliseconds(5000), false},
        {" \n\t\u00a0", std::nullopt, t0, t0 + milliseconds(5000), false},
        {"salom", std::string("salom"), t0, t0 + milliseconds(5000), false},
        {"salom!", std::string("salom"), t0, t0 + milliseconds(5000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(tt::should_translate(c.input, c.last, c.edit, c.now), c.expected);
    }
}

TEST(TextTranslateRules, SwapScriptsAndTransliterationDefaults) {
    // The third argument replaces "auto", which cannot be a target. In the first call "kaa"
    // becomes the source and the target takes "uzn_Latn". In the second neither side is "auto", so
    // the two codes trade places and "eng_Latn" goes unused.
    std::string source = "auto", target = "kaa";
    tt::swap_languages(source, target, "uzn_Latn");
    EXPECT_EQ(source, "kaa");
    EXPECT_EQ(target, "uzn_Latn");
    tt::swap_languages(source, target, "eng_Latn");
    EXPECT_EQ(source, "uzn_Latn");
    EXPECT_EQ(target, "kaa");

    for (std::string_view code : {"uz", "uzn_Latn", "uzb_Cyrl", "kaa", "kaa_Latn", "kaa_Cyrl"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(tt::output_script(code, "cyrill"), Script::Cyrillic);
        EXPECT_EQ(tt::output_script(code, "latin"), Script::Latin);
        EXPECT_EQ(tt::output_script(code, "CYRILL"), Script::Latin) << "an unknown case counts as Latin";
    }
    // Codes are compared exactly, so "KAA" and the bare "uzb" offer no script choice, and neither
    // do languages such as Russian or English, whatever the setting says.
    for (std::string_view code : {"rus_Cyrl", "eng_Latn", "uzb", "", "KAA"}) EXPECT_EQ(tt::output_script(code, "cyrill"), std::nullopt);

    // The direction picked by the user wins; without one the interface language decides, and a
    // language with no default of its own, such as "ru", falls back to Uzbek from Latin.
    EXPECT_EQ(tt::effective_transliteration(std::nullopt, "kaa"), (Transliteration{ScriptLanguage::Karakalpak, Script::Latin}));
    EXPECT_EQ(tt::effective_transliteration(std::nullopt, "uz"), (Transliteration{ScriptLanguage::Uzbek, Script::Latin}));
    EXPECT_EQ(tt::effective_transliteration(std::nullopt, "ru"), (Transliteration{ScriptLanguage::Uzbek, Script::Latin}));
    EXPECT_EQ(tt::default_transliteration("ru"), std::nullopt);
    const Transliteration chosen{ScriptLanguage::Karakalpak, Script::Cyrillic};
    EXPECT_EQ(tt::effective_transliteration(chosen, "uz"), chosen);
}

TEST(TextTranslateRules, HistoryTexts) {
    EXPECT_EQ(tt::preview("  one \n two\t\tthree  "), "one two three");
    const std::string eighty = repeat("ж", 80);
    EXPECT_EQ(tt::preview(eighty + "   "), eighty);
    // White space is collapsed first and the cut made after it. 26 times "ab " is 78 characters,
    // and the next "ab" makes 80, followed by the dots. Text that is exactly 80 characters long
    // once its trailing spaces are gone gets no dots.
    EXPECT_EQ(tt::preview(repeat("ab ", 100)), repeat("ab ", 26) + "ab" + "…") << "80 characters after collapsing";
    EXPECT_EQ(tt::preview(repeat("x", 200)), repeat("x", 80) + "…");
    EXPECT_EQ(tt::preview(""), "");

    Headless h;
    const std::vector<Language> list = {{"eng_Latn", "English"}, {"kaa", "Karakalpak"}};
    const std::string arrow = kavrin_desktop::icons::kArrowRight;
    const auto& i18n = h.ctx().i18n;
    // "auto" is titled with the interface's text for detection, while a code missing from the
    // list, like "xyz", is shown as it stands.
    EXPECT_EQ(tt::direction_title(i18n, list, kavrin_desktop::history::Translate{"auto", "kaa"}), "Detect language " + arrow + " Karakalpak");
    EXPECT_EQ(tt::direction_title(i18n, list, kavrin_desktop::history::Translate{"eng_Latn", "xyz"}), "English " + arrow + " xyz");
    EXPECT_EQ(tt::direction_title(i18n, list, Transliteration{ScriptLanguage::Uzbek, Script::Cyrillic}),
              "Uzbek: Cyrillic " + arrow + " Latin");
}

// The screen drawn alone in a window, with the translation fake behind its settings.
class ScreenRig {
public:
    // The body runs after every member is built, so `server` can already give its address. The
    // clock lambda holds `this`, so a rig must stay where it was made and not be copied or moved.
    ScreenRig() : panel(1000, 700) {
        ctx().settings.translate.base_url = server.base_url();
        ctx().settings.translate.default_target = "eng_Latn";
        screen.now = [this] { return now; };
    }

    // Frames until the language list is in and the target filled from the settings.
    void load_languages() {
        // Waits up to 1000 rounds of 2 ms for the list, which loads in the background while frames
        // poll it. The rig's clock stands still meanwhile, so waiting here does not use up a quiet
        // time.
        for (int i = 0; i < 1000 && screen.languages.languages().empty(); ++i) {
            frame();
            std::this_thread::sleep_for(milliseconds(2));
        }
        frame();
        // A failed ASSERT leaves this function only; the calling test carries on.
        ASSERT_FALSE(screen.languages.languages().empty());
    }

    kavrin_desktop::context::AppCtx& ctx() { return h.ctx(); }
    // As in the window's frame: open pop-ups are dismissed before anything is drawn.
    void frame() { panel.frame(body()); }
    // Handed to Panel::find and Panel::click as well, so a simulated click goes through the same
    // steps as frame(). Without dismiss_popups() in it, the tests for closing pop-ups would not
    // exercise that path.
    std::function<void()> body() {
        return [this] {
            kavrin_desktop::widgets::dismiss_popups();
            screen.show(ctx());
        };
    }
    // Frames until no request or reading is pending (events arrive on the job's thread).
    void settle() {
        // Ends once the screen holds neither a request nor a document being read, or after 1000
        // rounds. The rig's clock does not advance here, so text still inside its quiet time stays
        // unsent while an earlier request finishes.
        for (int i = 0; i < 1000 && ((screen.request && !screen.request->job.done) || screen.reading || screen.request);
             ++i) {
            frame();
            if (screen.request || screen.reading) std::this_thread::sleep_for(milliseconds(2));
        }
    }
    // set_input() alone leaves no edit time, and without one the screen does not send by itself.
    // Stamping last_edit with the rig's clock is what makes the text count as typed.
    void type(std::string text) {
        screen.set_input(std::move(text));
        screen.last_edit = now;
    }

    // Members are destroyed in reverse order, so the screen, with any request it still holds, goes
    // before the server, the panel and the headless context it was used with. Keep the screen
    // after those three.
    Headless h;
    Panel panel;
    TranslateServer server;
    tt::TextTranslateScreen screen;
    Clock::time_point now = Clock::now();
};

TEST(TextTranslateScreen, APauseSendsOneRequest) {
    ScreenRig rig;
    rig.load_languages();
    rig.type("hello");
    // The offsets count from this fixed moment rather than adding up, so the loop tests 0, 400 and
    // 799 ms after the edit, and 800 ms follows as the first moment that sends.
    const auto typed = rig.now;
    for (int ms : {0, 400, 799}) {
        rig.now = typed + milliseconds(ms);
        rig.frame();
        EXPECT_FALSE(rig.screen.request) << ms;
    }
    rig.now = typed + milliseconds(800);
    rig.frame();
    ASSERT_TRUE(rig.screen.request);
    rig.settle();
    EXPECT_EQ(rig.screen.output, "HELLO");
    // The quiet time is long over, but the input equals the text last asked for, so five more
    // frames must add no request.
    rig.now += milliseconds(10000);
    for (int i = 0; i < 5; ++i) rig.frame();
    EXPECT_EQ(rig.server.request_count(), 1u);
    ASSERT_EQ(rig.server.bodies().size(), 1u);
    EXPECT_NE(rig.server.bodies()[0].find("\"eng_Latn\""), std::string::npos);

    // The result is recorded and the history file written.
    const auto reread = kavrin_desktop::history::History::load(rig.ctx().paths.data);
    ASSERT_EQ(reread.entries.size(), 1u);
    EXPECT_EQ(reread.entries[0].input, "hello");
    EXPECT_EQ(reread.entries[0].output, "HELLO");
    EXPECT_EQ(reread.entries[0].direction, kavrin_desktop::history::Direction(kavrin_desktop::history::Translate{"auto", "eng_Latn"}));
}

TEST(TextTranslateScreen, AHistoryEntryIsShownWithoutSendingAnything) {
    ScreenRig rig;
    // The file has to be there before the first frame is drawn, so that the screen cannot have
    // taken up an empty history earlier.
    std::ofstream(kavrin_desktop::history::History::file(rig.ctx().paths.data)) << "not [ a history";
    rig.load_languages();
    EXPECT_TRUE(rig.screen.loaded_history(rig.ctx()).entries.empty()) << "a corrupt file gives an empty history";

    // The delay is in real time. It keeps the answer away long enough for reuse() to meet a
    // request that is still in flight.
    rig.server.set_delay(milliseconds(200));
    rig.type("in flight");
    rig.now += milliseconds(800);
    rig.frame();
    ASSERT_TRUE(rig.screen.request);
    const kavrin_desktop::history::HistoryEntry entry{
        Transliteration{ScriptLanguage::Karakalpak, Script::Cyrillic}, "сәлем", "sálem", 1};
    rig.screen.reuse(entry);
    EXPECT_FALSE(rig.screen.request) << "the request in flight is dropped";
    EXPECT_EQ(rig.screen.mode, tt::Mode::Transliterate);
    EXPECT_EQ(rig.screen.input, "сәлем");
    EXPECT_EQ(rig.screen.output, "sálem");
    // Far past the quiet time, the reused text must not be sent, nor may a late answer to "in
    // flight" replace the output taken from the entry.
    rig.now += milliseconds(5000);
    for (int i = 0; i < 5; ++i) rig.frame();
    EXPECT_FALSE(rig.screen.request);
    EXPECT_LE(rig.server.request_count(), 1u) << "only the dropped request may have gone out";
    EXPECT_EQ(rig.screen.output, "sálem");
}

TEST(TextTranslateScreen, AnEditDuringARequestDropsItsResultAndResendsAfterThePause) {
    ScreenRig rig;
    // Only "first" is held back, for 300 ms of real time, so the edit below lands while its
    // request is pending; "second" is answered at once.
    rig.server.set_delay([](const TranslateServer::Ask& ask) { return ask.text == "first" ? milliseconds(300) : milliseconds(0); });
    rig.load_languages();
    rig.type("first");
    rig.now += milliseconds(800);
    rig.frame();
    ASSERT_TRUE(rig.screen.request);
    rig.type("second");
    // The rig's clock has not moved since "second" was typed, so this waits for the old request
    // alone and the empty output can be checked before the new one is due.
    rig.settle();
    EXPECT_EQ(rig.screen.output, "") << "the result for the old input is dropped";
    EXPECT_FALSE(rig.screen.error);
    // The pause counts from the second edit. The server's list of texts then shows that both were
    // sent, in this order and without repeats.
    rig.now += milliseconds(800);
    rig.frame();
    rig.settle();
    EXPECT_EQ(rig.screen.output, "SECOND");
    EXPECT_EQ(rig.server.texts(), (std::vector<std::string>{"first", "second"}));
}

TEST(TextTranslateScreen, CtrlEnterNeedsATargetAndSendsAtOnce) {
    ScreenRig rig;
    // With no default to take over, the target stays empty even if the language list arrives
    // during the test.
    rig.ctx().settings.translate.default_target = "";
    ImGuiIO& io = ImGui::GetIO();
    // KeyMap tells Dear ImGui which slot of KeysDown stands for Enter, so the index used here must
    // match the one set in the lambda.
    io.KeyMap[ImGuiKey_Enter] = 13;
    // A key counts as pressed when it goes from up to down. The second frame, with the keys
    // released, is what lets the next call register as a new press.
    const auto ctrl_enter = [&] {
        io.KeyCtrl = true;
        io.KeysDown[13] = true;
        rig.frame();
        io.KeysDown[13] = false;
        io.KeyCtrl = false;
        rig.frame();
    };
    rig.screen.set_input("text");  // no edit time: only a manual start could send it
    ctrl_enter();
    EXPECT_FALSE(rig.screen.request);
    // The text is the same as in the refused attempt, so the missing target was the one thing that
    // held it back.
    rig.screen.target = "rus_Cyrl";
    ctrl_enter();
    EXPECT_TRUE(rig.screen.request);
    rig.settle();
    EXPECT_EQ(rig.screen.output, "TEXT");

    rig.screen.set_input("  \n ");
    // Forgetting the last request rules out "already asked for" as the reason, which leaves
    // blankness to stop the request.
    rig.screen.last_requested.reset();
    ctrl_enter();
    EXPECT_FALSE(rig.screen.request) << "blank input is never sent";
    EXPECT_EQ(rig.server.request_count(), 1u);
}

TEST(TextTranslateScreen, AFailureIsShownAndNotSentAgainByItself) {
    ScreenRig rig;
    // The request reaches the server and gets an HTTP 500 with a JSON body, so this covers an
    // error answer, not a lost connection.
    rig.server.set_answer([](const TranslateServer::Ask&) {
        return TranslateServer::Answer{500, R"({"detail":"down"})", "application/json"};
    });
    // Set before anything is sent, so an output cleared at the start of the request or by its
    // failure would show.
    rig.screen.output = "old";
    rig.load_languages();
    rig.type("hello");
    rig.now += milliseconds(800);
    rig.frame();
    rig.settle();
    ASSERT_TRUE(rig.screen.error);
    EXPECT_EQ(rig.screen.output, "old") << "the old output is kept";
    // The failed text still counts as asked for. If it did not, these frames, well past the quiet
    // time, would send it over and over to a service that is down.
    rig.now += milliseconds(10000);
    for (int i = 0; i < 5; ++i) rig.frame();
    EXPECT_EQ(rig.server.request_count(), 1u);
    EXPECT_FALSE(rig.screen.running()) << "the Translate button shows for a failed, idle request";
}

TEST(TextTranslateScreen, AnIntentInTransliterateModeTranslatesAtOnce) {
    ScreenRig rig;
    rig.screen.set_mode(tt::Mode::Transliterate);
    // An intent carries text meant for translation, so applying it has to leave the
    // transliteration mode as well as set the input.
    rig.screen.apply_intent(kavrin_desktop::context::Intent{kavrin_desktop::context::Intent::Text{"from elsewhere"}});
    EXPECT_EQ(rig.screen.mode, tt::Mode::Translate);
    // The language list fills the target first; the request follows on the frame after.
    for (int i = 0; i < 500 && !rig.screen.request; ++i) {
        rig.frame();
        std::this_thread::sleep_for(milliseconds(2));
    }
    ASSERT_TRUE(rig.screen.request);
    rig.settle();
    EXPECT_EQ(rig.screen.output, "FROM ELSEWHERE");
}

TEST(TextTranslateScreen, TransliterationFollowsTheInterfaceLanguageAndSwapSendsTheOutputBack) {
    ScreenRig rig;
    // No direction is chosen in this test, so the interface language decides: "kaa" gives
    // Karakalpak from Latin. The language list is not waited for, since a transliteration takes
    // its direction from elsewhere.
    rig.ctx().settings.ui_language = "kaa";
    rig.screen.set_mode(tt::Mode::Transliterate);
    rig.type("salem");
    rig.now += milliseconds(800);
    rig.frame();
    rig.settle();
    EXPECT_EQ(rig.screen.output, "SALEM");
    ASSERT_EQ(rig.server.bodies().size(), 1u);
    EXPECT_NE(rig.server.bodies()[0].find("\"kaa_latin\""), std::string::npos);
    EXPECT_NE(rig.server.bodies()[0].find("\"kaa_cyrillic\""), std::string::npos);

    // swap() moves the output into the input, clears the output and reverses the direction. The
    // next frame sends it although the clock has not moved, so a swap does not wait for the quiet
    // time.
    rig.screen.swap(rig.ctx());
    EXPECT_EQ(rig.screen.input, "SALEM");
    EXPECT_EQ(rig.screen.output, "");
    rig.frame();
    rig.settle();
    ASSERT_EQ(rig.server.bodies().size(), 2u);
    const std::string& back = rig.server.bodies()[1];
    // The request names its source script ahead of its target script, so the position of the two
    // names tells the direction: Cyrillic first means from Cyrillic to Latin.
    EXPECT_LT(back.find("\"kaa_cyrillic\""), back.find("\"kaa_latin\"")) << back;
}

TEST(TextTranslateScreen, TheScriptToggleWritesTheResultCase) {
    ScreenRig rig;
    rig.screen.target = "uzn_Latn";
    rig.screen.set_output_script(rig.ctx(), Script::Cyrillic);
    EXPECT_EQ(rig.ctx().settings.translate.result_case, "cyrill");
    // The settings file is read straight after the call, without a frame between, so the choice
    // must be written at once and not at some later save.
    std::ifstream in(rig.ctx().paths.settings_file());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("result_case = \"cyrill\""), std::string::npos) << text.str();
    // The edit is dated back by the whole quiet time. As the wait is over at exactly that age, the
    // next frame may send without a pause.
    EXPECT_EQ(rig.screen.last_edit, rig.now - tt::kQuietTime) << "a change re-arms the screen";
}

// The rectangle of the child window whose name ends with `suffix`, drawn in the last frame.
std::optional<ImRect> child_rect(std::string_view suffix) {
    // Dear ImGui copies Active into WasActive when the next frame begins, so a window is found
    // here only after two frames in a row; the caller draws three. The suffix may stand anywhere
    // in the name, because a child window's name is its parent's, then the label, then an id.
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string_view name = w->Name;
        if (w->WasActive && name.find(suffix) != std::string_view::npos) return w->Rect();
    }
    return std::nullopt;
}

TEST(TextTranslateScreen, PanesStackBelow760AndKeepTheirMinimumHeight) {
    struct Case {
        float width, height;
        bool stacked;
    };
    // The panel gets 20 px less than the width named here, so 1000 and 700 become 980 and 680. In
    // the last case two panes of 220 px need 440 px in a panel of 300, so they must overflow the
    // height rather than shrink.
    for (const Case c : {Case{1000, 700, false}, Case{700, 700, true}, Case{700, 300, true}}) {
        SCOPED_TRACE(c.width);
        Headless h;
        Panel panel(c.width - 20, c.height);
        tt::TextTranslateScreen screen;
        for (int i = 0; i < 3; ++i) panel.frame([&] { screen.show(h.ctx()); });
        const auto in = child_rect("##input_card");
        const auto out = child_rect("##output_card");
        ASSERT_TRUE(in && out);
        // Equal left edges are the sign of stacking: side by side, the output pane starts to the
        // right of the input pane.
        EXPECT_EQ(in->Min.x == out->Min.x, c.stacked);
        EXPECT_GE(in->GetHeight(), 220.0f);
        EXPECT_GE(out->GetHeight(), 220.0f);
        // The gap is 12 px side by side, with 1 px allowed either way; stacked panes must be at
        // least 11 px apart, and so cannot overlap.
        if (c.stacked) EXPECT_GE(out->Min.y, in->Max.y + 11.0f);
        else EXPECT_NEAR(out->Min.x - in->Max.x, 12.0f, 1.0f);
    }
}

TEST(TextTranslateScreen, SavesDocxForADocxNameAndPlainTextOtherwise) {
    ScreenRig rig;
    // The qualified name matters, since plain Script is the alphabet type here. Answers are used
    // up in order, one per save(), and an empty list stands for a cancelled dialog.
    kavrin_test::Script dialogs;
    rig.screen.output = "Бир\nTwo";
    const auto docx = rig.h.dir / "out.docx";
    const auto md = rig.h.dir / "out.md";
    dialogs.answer({docx});
    dialogs.answer({md});
    dialogs.answer({});
    rig.screen.save(rig.ctx());
    rig.screen.save(rig.ctx());
    rig.screen.save(rig.ctx());  // cancelled: nothing
    ASSERT_EQ(dialogs.asked.size(), 3u);
    // The suggested name ends in .txt; the format follows the name that comes back from the
    // dialog, not this one.
    EXPECT_EQ(dialogs.asked[0].dialog.file_name, "translation.txt");

    std::ifstream zip(docx, std::ios::binary);
    // A DOCX file is a ZIP archive, and those begin with the letters PK, so two bytes are enough
    // to tell it from the plain text.
    std::string head(2, '\0');
    zip.read(head.data(), 2);
    EXPECT_EQ(head, "PK") << "a DOCX package";
    std::ifstream text(md);
    std::stringstream got;
    got << text.rdbuf();
    EXPECT_EQ(got.str(), "Бир\nTwo");
}

TEST(TextTranslateScreen, ADocumentReplacesTheInputAndIsSentAtOnce) {
    ScreenRig rig;
    rig.load_languages();
    rig.type("kept");
    // Marks "kept" as already asked for, so no translation of it can start and mix with the
    // document's.
    rig.screen.last_requested = "kept";
    const auto bad = rig.h.dir / "broken.txt";
    // The byte 0xFF does not occur in UTF-8, and read as a UTF-16 byte order mark, 0xFF 0xFE
    // leaves a single odd byte behind it.
    std::ofstream(bad, std::ios::binary) << "\xff\xfe\xfa";
    // Counted beforehand, so toasts from earlier steps do not matter and the failure must add
    // exactly one.
    const size_t toasts = rig.ctx().toasts.size();
    rig.screen.open_files({bad}, rig.ctx());
    rig.settle();
    EXPECT_EQ(rig.screen.input, "kept") << "an unreadable document leaves the input";
    EXPECT_EQ(rig.ctx().toasts.size(), toasts + 1);

    const auto good = rig.h.dir / "note.txt";
    std::ofstream(good) << "from a file";
    // The first path does not exist and has another extension; it has to be passed over in favour
    // of the text file, whatever the order of the list.
    rig.screen.open_files({rig.h.dir / "ignored.xyz", good}, rig.ctx());
    // settle() stops as soon as neither a reading nor a request is pending, so the request must
    // start in the same frame that takes in the text. The clock stands still, so no quiet time is
    // involved.
    rig.settle();
    EXPECT_EQ(rig.screen.document, good);
    EXPECT_EQ(rig.screen.output, "FROM A FILE");
}

}  // namespace

namespace {

// The child window of the last frame whose name holds `part`.
ImGuiWindow* window_named(std::string_view part) {
    // Looks at Active, so it finds windows of the frame just drawn, where child_rect() needs two
    // frames. The window belongs to Dear ImGui; the result is null when nothing matches.
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
}

TEST(TextTranslateScreen, EscapeOrAClickOutsideClosesTheHistoryAndALanguageList) {
    ScreenRig rig;
    rig.load_languages();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = 27;
    // The depth of Dear ImGui's pop-up stack: 0 with nothing open, 1 with the history or one
    // language list open.
    const auto open_popups = [] { return GImGui->OpenPopupStack.Size; };

    ImGuiWindow* card = window_named("##output_card");
    ImGuiWindow* page = window_named("##text_translate");
    ASSERT_TRUE(card && page);
    const std::string history =
        kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kClockCounterClockwise, "History");
    // Located while no pop-up is open. The position is used later as the place outside the pop-up
    // to click on.
    const auto mode = rig.panel.find(Panel::child(page->ID, "Latin ↔ Cyrillic"), rig.body());
    ASSERT_TRUE(mode);
    struct Case {
        const char* name;
        ImGuiID id;
    };
    // A widget's id is hashed from its parent's id and its label, so the path must be repeated
    // exactly. The history button hangs directly off the output card; the target list sits one
    // level deeper, under its own pushed id.
    for (const Case& c : {Case{"history", Panel::child(card->ID, history)},
                          Case{"target language",
                               Panel::child(Panel::child(page->ID, "text-translate-target"), "##language")}}) {
        SCOPED_TRACE(c.name);
        const auto at = rig.panel.find(c.id, rig.body());
        ASSERT_TRUE(at);
        rig.panel.click(*at, rig.body());
        ASSERT_EQ(open_popups(), 1);
        // One frame with the key down and one with it up: the release lets the next round's Escape
        // count as a fresh press.
        io.KeysDown[27] = true;
        rig.frame();
        io.KeysDown[27] = false;
        rig.frame();
        EXPECT_EQ(open_popups(), 0) << "Escape closes it";

        // Open again; a click on the mode switch only closes the pop-up.
        rig.panel.click(*at, rig.body());
        ASSERT_EQ(open_popups(), 1);
        // The switch lies under this click and would change to Transliterate if the click reached
        // it. The click has to be used up by closing the pop-up.
        rig.panel.click(*mode, rig.body());
        EXPECT_EQ(open_popups(), 0);
        EXPECT_EQ(rig.screen.mode, tt::Mode::Translate) << "the click went no further";
    }
}

}  // namespace

namespace {

// The child window `label` drawn directly in the card whose name holds `card`.
ImGuiWindow* area_in(std::string_view card, std::string_view label) {
    // Matches the parent by pointer, so an area with the same label in the other card, or nested
    // deeper, is not picked. The card must be in the current frame and the area also in the one
    // before, so draw at least two frames first.
    ImGuiWindow* parent = window_named(card);
    for (ImGuiWindow* w : GImGui->Windows)
        if (parent && w->WasActive && w->ParentWindow == parent &&
            std::string_view(w->Name).find(label) != std::string_view::npos)
            return w;
    return nullptr;
}

TEST(TextTranslateScreen, ALongParagraphWrapsAtThePaneWidthInBothPanes) {
    Headless h;
    h.ctx().i18n.locale = kavrin_desktop::i18n::Locale::Ru;
    Panel panel(1000, 700);
    tt::TextTranslateScreen screen;
    // The sentence with its closing space is 51 characters, so 30 of them make 1530 characters
    // without a line break: anything beyond one row must come from wrapping.
    const std::string paragraph = repeat("Длинный абзац русского текста без переносов строк. ", 30);
    // set_input() records no edit time, so both texts are only drawn and nothing is sent.
    screen.set_input(paragraph);
    screen.output = paragraph;
    for (int i = 0; i < 3; ++i) panel.frame([&] { screen.show(h.ctx()); });
    for (std::string_view card : {"##input_card", "##output_card"}) {
        SCOPED_TRACE(card);
        ImGuiWindow* area = area_in(card, card == "##input_card" ? "##input_" : "##output_");
        ASSERT_TRUE(area);
        EXPECT_LE(area->ContentSize.x, area->Size.x) << "nothing runs past the pane's right edge";
        EXPECT_GT(area->ContentSize.y, area->Size.y) << "the paragraph's rows fill the pane and scroll";
        EXPECT_GT(area->ScrollMax.y, 0.0f);
    }
}

// A Hindi translation with a flag is drawn in the output pane as HarfBuzz shapes it: the
// conjuncts' and the flag's glyphs of the faces that have them, none of its letters on its
// own, nothing cut.
TEST(TextTranslateScreen, AHindiTranslationIsDrawnShapedInTheOutputPane) {
    Headless h;
    kavrin_test::use_system_faces();
    Panel panel(1000, 700);
    tt::TextTranslateScreen screen;
    screen.output = "सुप्रभात क्षत्रिय \U0001F1FA\U0001F1FF";
    for (int i = 0; i < 3; ++i) panel.frame([&] { screen.show(h.ctx()); });
    ImGuiWindow* area = area_in("##output_card", "##output_");
    ASSERT_TRUE(area);
    // The size given here must match the one used for the reference shaping below, as the two sets
    // of glyphs are compared.
    const kavrin_test::EngineText out = kavrin_test::engine_text(*area->DrawList, screen.output, 17.0f);
    EXPECT_EQ(out.cut, 0);
    EXPECT_EQ(out.missing, 0);
    std::vector<unsigned> drawn, want;
    // Unicode ends at 0x10FFFF, so values from 0x110000 up cannot be characters: they stand for
    // shaped glyphs, with the glyph id in the low 16 bits after the offset. A value of 0x110025,
    // for instance, gives glyph 0x25. A lower value means that a letter was drawn unshaped.
    for (char32_t c : out.chars) {
        EXPECT_GE(c, 0x110000u) << "a letter drawn on its own: " << static_cast<std::uint32_t>(c);
        drawn.push_back(static_cast<unsigned>(c - 0x110000u) & 0xFFFFu);
    }
    auto& fallback = kavrin_core::fonts::SystemFallback::shared();
    // Two faces take part in the one line, the Devanagari one for the words and the colour one for
    // the flag, so each expected glyph has to be shaped with its own face.
    const auto devanagari = fallback.face_for(U'क', false, false, false);
    const auto colour = fallback.face_for(U'\U0001F1FA', false, false, true);
    ASSERT_TRUE(devanagari && colour);
    for (const char* word : {"सुप्रभात", "क्षत्रिय"})
        for (unsigned id : kavrin_test::reference(word, *devanagari, 17.0f).glyphs) want.push_back(id);
    // The flag is written as two code points but drawn as one glyph. If the pane drew the two
    // separately, the drawn list would be longer than the expected one.
    want.push_back(kavrin_test::reference("\U0001F1FA\U0001F1FF", *colour, 17.0f).glyphs.at(0));
    // Marks may be drawn left of their base's picture: the same glyphs, counted.
    std::sort(drawn.begin(), drawn.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn, want);
}

// The output bar (history, the error and its retry, Latin/Cyrillic, copy, save)
// stays inside the pane in every language at every width, the narrowest first.
TEST(TextTranslateScreen, TheOutputBarStaysInsideThePane) {
    using kavrin_desktop::i18n::Locale;
    Headless h;
    for (Locale locale : {Locale::Ru, Locale::Uz, Locale::Kaa, Locale::En}) {
        for (float width : {700.0f, 780.0f, 860.0f, 1000.0f, 1400.0f}) {
            SCOPED_TRACE(std::string(kavrin_desktop::i18n::code(locale)) + " at " + std::to_string(width));
            h.ctx().i18n.locale = locale;
            Panel panel(width, 700);
            tt::TextTranslateScreen screen;
            // The Latin/Cyrillic switch applies to Uzbek and Karakalpak targets, so this target
            // puts it in the bar. With the error set below as well, the bar is at its fullest.
            screen.target = "uzn_Latn";
            screen.set_input("salom");
            // Nothing is asked of the service: the bar is measured with this output and error.
            screen.last_edit.reset();
            screen.output = "salom";
            screen.error = std::string(h.ctx().t("errors.offline"));
            // Measured once the language list is in and a frame lays out as the one before it:
            // a list that arrives late on a busy machine changes the bar.
            ImGuiWindow* card = nullptr;
            // Both start at zero, so the first frame cannot pass for a repeat of the one before
            // it.
            ImVec2 size, content;
            for (int i = 0; i < 2000; ++i) {
                panel.frame([&] { screen.show(h.ctx()); });
                card = window_named("##output_card");
                if (!card) continue;
                const bool same = card->Size.x == size.x && card->Size.y == size.y &&
                                  card->ContentSize.x == content.x && card->ContentSize.y == content.y;
                size = card->Size;
                content = card->ContentSize;
                // Both conditions are needed: a layout can repeat while the list is still on its
                // way, and the list can be in before the layout has come to rest.
                if (same && !screen.languages.loading()) break;
                std::this_thread::sleep_for(milliseconds(1));
            }
            ASSERT_TRUE(card);
            // The content may take the card's size less the padding on both sides; the extra half
            // pixel allows for rounding.
            EXPECT_LE(card->ContentSize.x, card->Size.x - 2 * card->WindowPadding.x + 0.5f);
            EXPECT_LE(card->ContentSize.y, card->Size.y - 2 * card->WindowPadding.y + 0.5f);
        }
    }
}

}  // namespace

namespace {

// Loads the languages and clicks the output card's History button; false when it is not drawn.
bool click_history(ScreenRig& rig) {
    // Draws the frames that bring the card into being, so a caller need not load the languages
    // first. The result is a bool for the caller to assert on, because a fatal gtest check cannot
    // be used in a function that returns a value.
    rig.load_languages();
    ImGuiWindow* card = window_named("##output_card");
    if (!card) return false;
    const std::string history =
        kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kClockCounterClockwise, "History");
    const auto at = rig.panel.find(Panel::child(card->ID, history), rig.body());
    if (!at) return false;
    rig.panel.click(*at, rig.body());
    return true;
}

// A long entry is cut at a character with "…" inside its row, not mid-letter at the popup's
// edge, and the popup stays inside the window: the screen ends 100 px short of the window's
// right edge less than the popup is wide, as at 960 px beside the rail.
TEST(TextTranslateScreen, ALongHistoryEntryEndsInDotsInsideThePopup) {
    ScreenRig rig;
    kavrin_test::use_system_faces();
    rig.panel = Panel(940, 700);
    // The last check holds the popup's right edge to this same 860, so the two numbers must change
    // together.
    ImGui::GetIO().DisplaySize = ImVec2(860, 700);
    // A reference to the screen's own entries is needed: pushing into a copy would leave the popup
    // without these rows.
    auto& entries = rig.screen.loaded_history(rig.ctx()).entries;
    entries.push_back({Transliteration{ScriptLanguage::Karakalpak, Script::Cyrillic},
                       repeat("Длинная запись истории перевода ", 6), "x", 1});
    entries.push_back({Transliteration{ScriptLanguage::Karakalpak, Script::Cyrillic}, "short", "x", 2});
    ASSERT_TRUE(click_history(rig));
    rig.frame();
    rig.frame();
    ImGuiWindow* list = kavrin_test::drawn_window("##history_list");
    ASSERT_TRUE(list);
    // The text to recognise is that of the long entry, which has 192 characters; the ellipsis
    // count covers the whole list, so the short row must add none.
    const kavrin_test::EngineText text = kavrin_test::engine_text(*list->DrawList, entries.front().input);
    EXPECT_GT(text.glyphs, 20);
    EXPECT_EQ(text.cut, 0) << "no letter runs into the popup's edge";
    EXPECT_EQ(text.ellipses, 1) << "the long entry ends in dots, the short one does not";
    // The list is a child of the popup, and it is the popup's own frame that has to stay inside
    // the window.
    const ImGuiWindow* popup = list->ParentWindow;
    ASSERT_TRUE(popup);
    EXPECT_GE(popup->Pos.x, 0.0f);
    EXPECT_LE(popup->Pos.x + popup->Size.x, 860.0f) << "the popup runs past the window's edge";
}

}  // namespace

namespace {

// Frames until the interface font holds every character the screen drew.
void grow_fonts(ScreenRig& rig) {
    // The order inside a round matters: the frame meets the characters, the first refresh starts a
    // bake for them, and the second takes up the finished font. Further rounds catch characters
    // met later, and the closing frame draws with the final font.
    for (int i = 0; i < 4; ++i) {
        rig.frame();
        kavrin_desktop::interface_glyphs::refresh();
        kavrin_desktop::interface_glyphs::wait_for_bake();
        kavrin_desktop::interface_glyphs::refresh();
    }
    rig.frame();
}

std::u32string letters_of(std::string_view utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned int c = 0;
        // The call returns how many bytes it read, which moves `i` to the next character; the end
        // pointer keeps it from reading past the view.
        i += static_cast<std::size_t>(ImTextCharFromUtf8(&c, utf8.data() + i, utf8.data() + utf8.size()));
        // Spaces are dropped because the drawn glyphs are compared with spaces left aside.
        if (c != ' ') out.push_back(c);
    }
    return out;
}

struct ScriptCase {
    const char* name;
    std::string text;
};
const ScriptCase kScripts[] = {
    {"Greek", "Καλημέρα κόσμε"},
    {"Arabic", "مرحبا بالعالم"},
    {"Chinese", "你好，世界"},
    {"Devanagari", "नमस्ते दुनिया"},
};

// Each script in the history list, and an entry holding "##": every glyph drawn from a face that has it (none of the
// font's fallback picture), Arabic joined and right to left. (The panes draw through the
// text engine, whose faces tests/app/text checks.)
TEST(TextTranslateScreen, EveryScriptAndEveryHashIsDrawnInTheHistory) {
    ScreenRig rig;
    kavrin_test::use_system_faces();
    auto& entries = rig.screen.loaded_history(rig.ctx()).entries;
    for (const ScriptCase& c : kScripts)
        entries.push_back({kavrin_desktop::history::Translate{"eng_Latn", "xyz"}, c.text, c.text, 1});
    // The toolkit's id separator in an entry is text like any other.
    entries.push_back({kavrin_desktop::history::Translate{"eng_Latn", "xyz"}, "Use ## for level 2", "x", 1});
    ASSERT_TRUE(click_history(rig));
    grow_fonts(rig);
    ImGuiWindow* list = kavrin_test::drawn_window("##history_list");
    ASSERT_TRUE(list);
    std::string all;
    // The display line of Arabic uses joined-form characters that do not occur in the stored text,
    // so both versions go into the text the drawn glyphs are matched against.
    for (const ScriptCase& c : kScripts) all += c.text + kavrin_core::fonts::visual_line(c.text);
    const kavrin_test::EngineText out = kavrin_test::engine_text(*list->DrawList, all);
    EXPECT_EQ(out.missing, 0);
    EXPECT_EQ(out.cut, 0);
    EXPECT_EQ(kavrin_test::drawn_chars(*list->DrawList).missing, 0) << "no text through the toolkit's font";
    for (const ScriptCase& c : kScripts) {
        // The glyphs in drawing order, spaces aside, are the line in display order; Devanagari
        // is its shaped glyphs, conjuncts and all.
        const std::u32string shaped = kavrin_test::shaped_glyphs(c.text, 15.0f);
        // Text that yields no shaped glyphs is compared as letters in display order. The search
        // below wants one unbroken run, so a missing glyph or a wrong order in the middle of a
        // line fails.
        const std::u32string expected = shaped.empty() ? letters_of(kavrin_core::fonts::visual_line(c.text)) : shaped;
        EXPECT_NE(out.chars.find(expected), std::u32string::npos) << c.name;
    }
    // Keeps Devanagari on the shaped branch above; an empty result would quietly turn its check
    // into one on separate letters.
    EXPECT_FALSE(kavrin_test::shaped_glyphs("नमस्ते दुनिया", 15.0f).empty());
    // In a Dear ImGui label "##" hides itself and what follows, so a row drawn as a label would
    // end after "Use".
    EXPECT_NE(out.chars.find(U"Use##forlevel2"), std::u32string::npos);
    EXPECT_FALSE(rig.screen.request);
    // The Arabic line is its letters' joined forms, last letter leftmost.
    EXPECT_EQ(letters_of(kavrin_core::fonts::visual_line("مرحبا")), U"\uFE8E\uFE92\uFEA3\uFEAE\uFEE3");
}

// An emoji in a history entry is drawn from the colour face, not as the toolkit's "\uFFFD",
// in the row and in the tooltip of a long entry.
TEST(TextTranslateScreen, AnEmojiInAHistoryEntryIsDrawnFromTheColourFace) {
    ScreenRig rig;
    kavrin_desktop::text::FakePageStore* pages = kavrin_test::use_system_faces();
    auto& entries = rig.screen.loaded_history(rig.ctx()).entries;
    // Eight times 17 characters makes 136, too long for the row, so the entry is cut there and its
    // full text is left to the tooltip.
    const std::string text = repeat("Bayram \U0001F389 muborak ", 8);
    entries.push_back({kavrin_desktop::history::Translate{"uzn_Latn", "eng_Latn"}, text, "x", 1});
    ASSERT_TRUE(click_history(rig));
    grow_fonts(rig);
    ImGuiWindow* list = kavrin_test::drawn_window("##history_list");
    ASSERT_TRUE(list);
    const kavrin_test::EngineText drawn = kavrin_test::engine_text(*list->DrawList, text);
    EXPECT_EQ(drawn.missing, 0);
    EXPECT_EQ(drawn.cut, 0);
    // The run is taken from the start of the entry, ahead of the cut, and shows the emoji in its
    // place between the words.
    EXPECT_NE(drawn.chars.find(U"Bayram\U0001F389muborak"), std::u32string::npos);
    EXPECT_EQ(drawn.ellipses, 1);
    EXPECT_GE(pages->colour_pages, 1u) << "the emoji is drawn from the colour face";
    EXPECT_EQ(kavrin_test::drawn_chars(*list->DrawList).missing, 0) << "no \"\uFFFD\" from the toolkit's font";

    // The whole entry in the tooltip of the cut row.
    ImGui::GetIO().MousePos = ImVec2(list->InnerRect.Min.x + 40.0f, list->InnerRect.Min.y + 12.0f);
    for (int i = 0; i < 3; ++i) rig.frame();
    ImGuiWindow* tip = kavrin_test::drawn_window("##Tooltip");
    ASSERT_TRUE(tip) << "no tooltip";
    const kavrin_test::EngineText whole = kavrin_test::engine_text(*tip->DrawList, text);
    std::u32string letters;
    for (char32_t c : kavrin_test::utf32(text))
        if (c != U' ') letters.push_back(c);
    // All eight repeats must appear as one run of 112 characters, spaces aside, so a tooltip that
    // was itself cut would fail.
    EXPECT_NE(whole.chars.find(letters), std::u32string::npos);
    EXPECT_EQ(whole.missing, 0);
    EXPECT_EQ(kavrin_test::drawn_chars(*tip->DrawList).missing, 0) << "no \"\uFFFD\" from the toolkit's font";
}

// The left and right ends of the lower of the two rows of glyphs a draw list holds.
std::pair<float, float> lower_row_extent(const ImDrawList& list) {
    // Solid shapes sample the font texture at its white pixel, so quads with that coordinate are
    // backgrounds and lines, not glyphs, and are skipped below.
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    struct Quad {
        float left, right, middle;
    };
    std::vector<Quad> quads;
    float top = FLT_MAX, bottom = -FLT_MAX;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback) continue;
        // A glyph is a quad of two triangles, six indices, with its four corners stored in a row.
        // Corners 0 and 2 lie opposite each other, so those two give the whole box.
        for (unsigned i = 0; i + 5 < cmd.ElemCount; i += 6) {
            const ImDrawIdx* idx = &list.IdxBuffer[cmd.IdxOffset + i];
            const ImDrawVert* v = &list.VtxBuffer[cmd.VtxOffset + idx[0]];
            if (v[0].uv.x == white.x && v[0].uv.y == white.y) continue;
            const Quad q{std::min(v[0].pos.x, v[2].pos.x), std::max(v[0].pos.x, v[2].pos.x), (v[0].pos.y + v[2].pos.y) / 2};
            top = std::min(top, q.middle), bottom = std::max(bottom, q.middle);
            quads.push_back(q);
        }
    }
    // The rows are split halfway between the highest and the lowest glyph middle: with middles at
    // 10 and 30, those beyond 20 count as the lower row. This holds for two rows only, so the list
    // must have a single entry. Without glyphs the result stays at its inverted limits.
    float left = FLT_MAX, right = -FLT_MAX;
    for (const Quad& q : quads)
        if (q.middle > (top + bottom) / 2) left = std::min(left, q.left), right = std::max(right, q.right);
    return {left, right};
}

// An Arabic entry is cut with "…" only once its joined letters fill the row: the cut was
// measured on the separate letters, half again as wide, and came at half the room.
TEST(TextTranslateScreen, AnArabicHistoryEntryIsCutOnlyWhereItsJoinedLettersFillTheRow) {
    ScreenRig rig;
    kavrin_test::use_system_faces();
    auto& entries = rig.screen.loaded_history(rig.ctx()).entries;
    const std::string text = "مرحبا بالعالم مرحبا بالعالم مرحبا بالعالم";
    entries.push_back({kavrin_desktop::history::Translate{"arb_Arab", "eng_Latn"}, text, "x", 1});
    ASSERT_TRUE(click_history(rig));
    // The entry is changed in place while the popup stays open. The short text may fit or be cut,
    // depending on the faces, so both outcomes are accepted for it; the one three times as long
    // has to be cut.
    for (const std::string& input : {text, text + " " + text + " " + text}) {
        entries.front().input = input;
        grow_fonts(rig);
        ImGuiWindow* list = kavrin_test::drawn_window("##history_list");
        ASSERT_TRUE(list);
        // The width a row has for text: the list's content width less the frame padding on both
        // sides.
        const float room = list->ContentRegionRect.GetWidth() - 2 * ImGui::GetStyle().FramePadding.x;
        const kavrin_test::EngineText drawn =
            kavrin_test::engine_text(*list->DrawList, input + kavrin_core::fonts::visual_line(input));
        const auto [left, right] = lower_row_extent(*list->DrawList);
        EXPECT_EQ(drawn.cut, 0);
        EXPECT_EQ(drawn.missing, 0);
        if (drawn.ellipses > 0) {
            // For a room of 400 px the cut line has to cover more than 340. A cut measured on
            // unjoined letters would stop well short of that.
            EXPECT_GT(right - left, 0.85f * room) << "cut with room to spare: " << right - left << " of " << room;
        } else {
            EXPECT_NE(drawn.chars.find(letters_of(kavrin_core::fonts::visual_line(input))), std::u32string::npos);
        }
        if (input != text) {
            EXPECT_EQ(drawn.ellipses, 1) << "three times as long, it is cut";
        }
    }
}

// A frame whose toolkit text meets letters the interface font lacks says it awaits their glyphs (the window
// then keeps the last frame on screen), until the bake that brings them is in; a character
// no face has does not hold frames back once its bake is done.
TEST(TextTranslateScreen, AFrameAwaitsTheGlyphsOfANewScriptUntilTheyAreIn) {
    ScreenRig rig;
    // A text the toolkit draws (history entries go through the text engine, which
    // rasterises what it meets at once).
    std::string shown;
    // `shown` is read by reference on every call, so the same body draws the screen alone while it
    // is empty and adds the toolkit's window once it is set.
    const auto with_text = [&] {
        rig.body()();
        if (shown.empty()) return;
        ImGui::Begin("##toolkit_text");
        ImGui::TextUnformatted(shown.c_str());
        ImGui::End();
    };
    ASSERT_TRUE(click_history(rig));
    grow_fonts(rig);
    (void)kavrin_desktop::interface_glyphs::frame_awaits_glyphs();
    rig.frame();
    EXPECT_FALSE(kavrin_desktop::interface_glyphs::frame_awaits_glyphs()) << "nothing new on screen";

    // U+0378 is an unassigned code point, so no bake can bring a glyph for it. It is drawn beside
    // the Armenian words to check that it does not keep frames waiting for ever.
    shown = "Բարեւ աշխարհ \u0378";
    rig.panel.frame(with_text);
    EXPECT_TRUE(kavrin_desktop::interface_glyphs::frame_awaits_glyphs()) << "Armenian is on its way";
    kavrin_desktop::interface_glyphs::refresh();  // starts the bake
    // A frame between start and end of the bake: the font in use has not changed yet, so the
    // screen must still be waiting.
    rig.panel.frame(with_text);
    EXPECT_TRUE(kavrin_desktop::interface_glyphs::frame_awaits_glyphs()) << "still baking";
    kavrin_desktop::interface_glyphs::wait_for_bake();
    kavrin_desktop::interface_glyphs::refresh();  // adopts it
    // The new font shows from the next frame drawn after it is taken up, so the answer is asked
    // for again only after this one.
    rig.panel.frame(with_text);
    EXPECT_FALSE(kavrin_desktop::interface_glyphs::frame_awaits_glyphs()) << "the glyphs are in";
    ImGuiWindow* list = kavrin_test::drawn_window("##toolkit_text");
    ASSERT_TRUE(list);
    EXPECT_NE(kavrin_test::drawn_chars(*list->DrawList).chars.find(U"Բարեւ"), std::u32string::npos);
}

}  // namespace
