// The editor's document actions headless, against the loopback translation
// service: what Translate opens, the Latin/Cyrillic conversion of both bodies
// (the codes sent, the write-back as one undo step, failures), a conversion
// outliving its document, and the body held still while a conversion runs.
#include "app/screens/editor/doc_actions.h"

#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/story.h"
#include "app/icons.h"
#include "app/text/context.h"
#include "app/widgets/script.h"
#include "app/widgets/widgets.h"
#include "core/document/edit/stats.h"
#include "core/document/io/io.h"
#include "tests/app/screens/editor/support.h"
#include "tests/fakes/translate_server.h"
#include "tests/support/item_probe.h"

namespace {

namespace fs = std::filesystem;
namespace ed = kavrin_desktop::screens::editor;
namespace doc = kavrin_core::document;
namespace edit = kavrin_core::document::edit;
namespace text = kavrin_desktop::text;
using kavrin_core::translate::Script;
using kavrin_core::translate::ScriptLanguage;
using kavrin_core::translate::Transliteration;
using kavrin_desktop::context::Intent;
using kavrin_desktop::editor::rich::Command;
using kavrin_desktop::editor::rich::StoryId;
using kavrin_desktop::editor::plain::PlainEditor;
using kavrin_desktop::editor::rich::RichEditor;
using kavrin_desktop::editor::rich::StorySelection;
using kavrin_test::TranslateServer;
using std::chrono::milliseconds;

// The script named here is the one converted from: this choice asks the service for uz_latin to
// uz_cyrillic.
constexpr Transliteration kUzLatin{ScriptLanguage::Uzbek, Script::Latin};

// Two runs in the first paragraph, a table of two cells, a header the conversion leaves alone.
doc::Document sample() {
    // The trailing space matters: the service is sent "Salom," without it, and the write-back must
    // still yield "SALOM, " with it.
    doc::Paragraph first = doc::Paragraph::plain("Salom, ");
    // Only this run is bold, so the paragraph's two runs differ in style and a write-back that
    // merged them or dropped styles would show.
    first.runs[0].style.edit().bold = true;
    first.runs.push_back(doc::Run::text_run("dunyo"));
    doc::Table table = doc::Table::grid(1, 2);
    table.rows[0].cells[0].paragraphs = {doc::Paragraph::plain("jadval")};
    table.rows[0].cells[1].paragraphs = {doc::Paragraph::plain("katak")};
    doc::Document d;
    // The body holds five text runs: two in the first paragraph, one in each cell and one in the
    // last paragraph. Other tests wait for or count exactly five texts, so a run added here
    // changes their numbers.
    d.blocks = {first, table, doc::Paragraph::plain("oxiri")};
    d.section.header_footer.header = {doc::Paragraph::plain("Sarlavha")};
    return d;
}

// Puts bodies straight into the rig's screen and points its translation setting at the loopback
// server. A test starts a conversion, lets frames run until the job slot empties, then checks the
// body, the toasts and what the server was sent.
class DocActions : public ::testing::Test {
protected:
    void SetUp() override { ctx().settings.translate.base_url = server_.base_url(); }

    kavrin_desktop::context::AppCtx& ctx() { return rig_.ctx(); }
    fs::path file(std::string_view name) const { return rig_.dir() / name; }

    // The returned reference points into the body the screen owns, so it is good only until
    // another body replaces it. Without a path the document counts as one with no file, which
    // changes where Translate leads.
    RichEditor& rich(doc::Document d, ed::Origin origin = ed::Origin::Native{doc::DocFormat::Docx},
                     std::optional<fs::path> path = std::nullopt) {
        auto body = std::make_unique<RichEditor>(std::move(d), ImHashStr("rich", 0, screen_.id));
        RichEditor& out = *body;
        screen_.body.kind = std::move(body);
        screen_.origin = origin;
        screen_.path = path;
        return out;
    }
    PlainEditor& plain(std::string text, bool read_only = false) {
        // The raw bytes are the same characters as the text and the format is the default one, so
        // no decoding or detection takes part in these tests.
        auto body = std::make_unique<PlainEditor>(text, doc::text::TextFormat{}, doc::Bytes(text.begin(), text.end()),
                                                  read_only, ImHashStr("plain", 0, screen_.id));
        PlainEditor& out = *body;
        screen_.body.kind = std::move(body);
        screen_.origin = ed::Origin::Plain{};
        screen_.path = file("matn.txt");
        return out;
    }

    void frame() { rig_.frame(); }
    bool until(const std::function<bool()>& done) { return rig_.until(done); }
    // The slot empties when the job's result has been taken up, so the body or the toast can be
    // checked right after this returns true.
    bool settle() {
        return until([&] { return !screen_.transliterate_job; });
    }
    // The first point of `area`, in 4 px steps, where the item `id` is hovered while the panel draws `body`.
    std::optional<ImVec2> find(ImGuiID id, ImRect area, const std::function<void()>& body) {
        // Each point costs a whole frame, so callers keep the area small. The upper bounds are
        // exclusive: an area from y 37 to 38 is scanned in the single row y = 37. On success the
        // mouse is left on the point found.
        for (float y = area.Min.y; y < area.Max.y; y += 4.0f) {
            for (float x = area.Min.x; x < area.Max.x; x += 4.0f) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                panel_.frame(body);
                // ImGui moves the hovered id to the previous-frame field when a new frame begins,
                // so both are read and the result does not depend on where the panel's frame
                // stops.
                if (GImGui->HoveredId == id || GImGui->HoveredIdPreviousFrame == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    // The pairs of codes the service was asked with.
    std::vector<std::pair<std::string, std::string>> asked() {
        // Returns a copy made under the lock, so the caller can read it while the service's
        // handler goes on appending.
        std::lock_guard lock(mutex_);
        return asked_;
    }
    void record_codes() {
        // The handler only notes the codes; returning nullopt gives no answer of its own.
        server_.set_answer([this](const TranslateServer::Ask& ask) -> std::optional<TranslateServer::Answer> {
            std::lock_guard lock(mutex_);
            asked_.emplace_back(ask.lang_from, ask.lang_to);
            return std::nullopt;
        });
    }

    // What the service's answers touch outlives it.
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> asked_;
    kavrin_test::editor_screen::Rig rig_;
    // This and panel_ refer into rig_, so they have to be declared after it: members are
    // initialised in the order of declaration.
    ed::EditorScreen& screen_ = rig_.screen;
    kavrin_test::Panel& panel_ = rig_.panel;
    TranslateServer server_;
};

TEST_F(DocActions, RichWriteBackIsOneUndoStepAndRedoAppliesItAgain) {
    RichEditor& body = rich(sample());
    const std::vector<std::string> before = edit::run_texts(body.document.blocks);
    // A step to redo: the write-back must clear it.
    body.history.redo_stack.push_back(body.snapshot_state());
    // Counted after the redo step is planted and before the conversion starts, so the later
    // difference is the write-back's alone.
    const std::size_t steps = body.history.undo_stack.size();
    const std::uint64_t revision = body.revision;

    screen_.transliterate(ctx(), kUzLatin);
    ASSERT_TRUE(settle());

    std::vector<std::string> sent = server_.texts();
    // Sorted so that the check does not rest on the order in which the runs reach the service.
    std::ranges::sort(sent);
    EXPECT_EQ(sent, (std::vector<std::string>{"Salom,", "dunyo", "jadval", "katak", "oxiri"}))
        << "every text run once (white space stays home), the header's none";
    // The same runs in document order, each with its own white space back: "Salom, " goes out as
    // "Salom,", returns as "SALOM," and is stored as "SALOM, ".
    const std::vector<std::string> converted{"SALOM, ", "DUNYO", "JADVAL", "KATAK", "OXIRI"};
    EXPECT_EQ(edit::run_texts(body.document.blocks), converted);
    EXPECT_EQ(body.document.section.header_footer.header[0].runs[0].text, "Sarlavha");
    EXPECT_TRUE(std::get<doc::Paragraph>(body.document.blocks[0]).runs[0].style->bold) << "styles stay";
    EXPECT_EQ(body.history.undo_stack.size(), steps + 1);
    EXPECT_TRUE(body.history.redo_stack.empty());
    // Five runs changed, yet the revision moves by one, in step with the single undo entry.
    EXPECT_EQ(body.revision, revision + 1);
    EXPECT_TRUE(screen_.has_unsaved_changes());

    body.apply(Command::Undo{});
    EXPECT_EQ(edit::run_texts(body.document.blocks), before) << "one Undo restores every run";
    body.apply(Command::Redo{});
    EXPECT_EQ(edit::run_texts(body.document.blocks), converted);
}

TEST_F(DocActions, EachChoiceSendsItsScriptCodes) {
    record_codes();
    struct Case {
        Transliteration choice;
        std::pair<std::string, std::string> codes;
    };
    const Case cases[] = {
        {{ScriptLanguage::Uzbek, Script::Latin}, {"uz_latin", "uz_cyrillic"}},
        {{ScriptLanguage::Uzbek, Script::Cyrillic}, {"uz_cyrillic", "uz_latin"}},
        {{ScriptLanguage::Karakalpak, Script::Latin}, {"kaa_latin", "kaa_cyrillic"}},
        {{ScriptLanguage::Karakalpak, Script::Cyrillic}, {"kaa_cyrillic", "kaa_latin"}},
    };
    // A plain body is sent as one text, so each choice adds exactly one pair of codes; a rich body
    // would add one for each run.
    plain("salom");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes.first);
        // The recorded pairs pile up over the loop, so each case is measured against the count
        // before it.
        const std::size_t seen = asked().size();
        screen_.transliterate(ctx(), c.choice);
        ASSERT_TRUE(settle());
        ASSERT_EQ(asked().size(), seen + 1);
        EXPECT_EQ(asked().back(), c.codes);
    }
}

TEST_F(DocActions, PlainBodyIsSentWholeAndReplacedWithoutAnUndoStep) {
    PlainEditor& body = plain("salom\ndunyo\n");
    const std::uint64_t revision = body.revision;
    screen_.transliterate(ctx(), kUzLatin);
    ASSERT_TRUE(settle());
    // The newline between the words is part of the text sent; only the one at the end is held back
    // and put on again, which gives "SALOM\nDUNYO\n".
    EXPECT_EQ(server_.texts(), (std::vector<std::string>{"salom\ndunyo"})) << "one text; white space stays home";
    EXPECT_EQ(body.text, "SALOM\nDUNYO\n");
    EXPECT_TRUE(body.is_dirty());
    EXPECT_EQ(body.revision, revision + 1);
}

TEST_F(DocActions, AFailedConversionShowsOneToastAndChangesNothing) {
    // A refused connection reads as offline; a service that answers with an error shows its status and words.
    struct Case {
        std::string_view name;
        std::function<void()> arrange;
        std::string toast;
    };
    const Case cases[] = {
        {"no service", [&] { ctx().settings.translate.base_url = "http://127.0.0.1:1"; }, std::string(ctx().t("job.offline"))},
        {"service error",
         [&] {
             // The case before this one left the setting on a dead port, so the server's address
             // has to be put back before an error answer can arrive.
             ctx().settings.translate.base_url = server_.base_url();
             // The expected toast joins two parts: the localized phrase filled with the status
             // 500, and after a space the "error" value of this JSON body, "down".
             server_.set_answer([](const TranslateServer::Ask&) {
                 return std::optional<TranslateServer::Answer>(TranslateServer::Answer{500, R"({"error":"down"})"});
             });
         },
         ctx().i18n.tf("job.service_error", {{"status", "500"}}) + " down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh body for each case, so the empty undo stack and the clean state checked below
        // cannot be left over from the case before.
        RichEditor& body = rich(sample());
        const doc::Document before = body.document;
        c.arrange();
        // Toasts from earlier cases stay in the list, so the check is for one more than now, with
        // the newest at the back.
        const std::size_t toasts = ctx().toasts.size();
        screen_.transliterate(ctx(), kUzLatin);
        // Asked before any frame has run, while the job still fills its slot, even though it is
        // bound to fail.
        EXPECT_FALSE(ed::can_transliterate(screen_)) << "one conversion at a time";
        ASSERT_TRUE(settle());
        ASSERT_EQ(ctx().toasts.size(), toasts + 1);
        EXPECT_EQ(ctx().toasts.items.back().level, kavrin_desktop::widgets::toast::kError);
        EXPECT_EQ(ctx().toasts.items.back().text, c.toast);
        EXPECT_EQ(body.document, before);
        EXPECT_TRUE(body.history.undo_stack.empty());
        EXPECT_FALSE(body.is_dirty());
        EXPECT_TRUE(ed::can_transliterate(screen_)) << "the menu is offered again";
    }
}

TEST_F(DocActions, AnotherDocumentOpenedMeanwhileStaysUntouched) {
    rich(sample(), ed::Origin::Native{doc::DocFormat::Docx}, file("birinchi.docx"));
    kavrin_test::write_file(file("ikkinchi.txt"), "salom dunyo");
    // Holds the answers back long enough for the second file to be opened while the conversion is
    // still under way.
    server_.set_delay(milliseconds(300));
    screen_.transliterate(ctx(), kUzLatin);
    screen_.open(file("ikkinchi.txt"), ctx());
    // The slot is empty as soon as open() returns, before the new file has been loaded.
    EXPECT_FALSE(screen_.transliterate_job) << "the conversion belongs to the first document";
    ASSERT_TRUE(until([&] { return screen_.body.plain() != nullptr; }));
    // Dropping the job's handle does not prove that nothing comes back. Waiting for all five
    // requests makes sure there are answers on their way that could hit the wrong document.
    ASSERT_TRUE(until([&] { return server_.request_count() >= 5; }));
    // Twice the 300 ms delay, with frames running throughout, so a late answer has had its chance
    // to be written into the new body.
    const auto end = std::chrono::steady_clock::now() + milliseconds(600);
    while (std::chrono::steady_clock::now() < end) frame();
    EXPECT_EQ(screen_.body.plain()->text, "salom dunyo");
    EXPECT_FALSE(screen_.has_unsaved_changes());
}

TEST_F(DocActions, TranslateOpensThePanelForNativeOfficeFilesElseTheTextScreen) {
    const fs::path docx = file("Hisobot.docx");
    ASSERT_TRUE(doc::save(sample(), docx, doc::DocFormat::Docx));
    struct Case {
        std::string_view name;
        std::function<void()> arrange;
        bool panel;
        bool intent;
    };
    // The origin decides, not merely having a file: Docx and Odt open the panel, while Rtf,
    // Markdown and an imported Doc have paths too and still go to the text screen. The upper-case
    // ".ODT" is no obstacle, and that file is never written to disk here.
    const Case cases[] = {
        {"docx", [&] { rich(sample(), ed::Origin::Native{doc::DocFormat::Docx}, docx); }, true, false},
        {"odt", [&] { rich(sample(), ed::Origin::Native{doc::DocFormat::Odt}, file("a.ODT")); }, true, false},
        {"rtf", [&] { rich(sample(), ed::Origin::Native{doc::DocFormat::Rtf}, file("a.rtf")); }, false, true},
        {"markdown", [&] { rich(sample(), ed::Origin::Native{doc::DocFormat::Markdown}, file("a.md")); },
         false, true},
        {"imported doc",
         [&] { rich(sample(), ed::Origin::Imported{doc::kind::WordProcessorFormat::Doc}, file("a.doc")); },
         false, true},
        {"plain text", [&] { plain("salom dunyo"); }, false, true},
        {"nothing open",
         [&] {
             screen_.body.kind = ed::Body::Empty{};
             screen_.origin.reset();
             screen_.path.reset();
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Translate closes a panel that is already open, so one left by the previous case would
        // turn this case's opening into a closing. The pending intent is cleared for the same
        // reason: it must come from this case.
        screen_.panel.reset();
        ctx().pending.reset();
        c.arrange();
        ed::translate_document(screen_, ctx());
        EXPECT_EQ(screen_.panel.has_value(), c.panel);
        ASSERT_EQ(ctx().pending.has_value(), c.intent);
        if (c.intent) {
            EXPECT_EQ(ctx().pending->route, kavrin_desktop::route::Route::TextTranslate);
            EXPECT_TRUE(ctx().pending->files.empty());
            // The text screen gets the body's current text and no files, so unsaved edits go
            // along.
            EXPECT_EQ(ctx().pending->intent, Intent{Intent::Text{screen_.body.editor()->plain_text()}});
        }
        if (c.panel) {
            EXPECT_EQ(screen_.panel->path, *screen_.path);
            ed::translate_document(screen_, ctx());
            EXPECT_FALSE(screen_.panel) << "a second click closes it";
            EXPECT_FALSE(ctx().pending);
        }
    }
}

TEST_F(DocActions, ConversionIsOfferedOnlyForAnEditableBodyWithNoJob) {
    EXPECT_FALSE(ed::can_transliterate(screen_)) << "nothing open";
    plain(std::string(64, 'a'), true);
    EXPECT_FALSE(ed::can_transliterate(screen_)) << "read-only text";
    // Translate only reads the body, so a read-only text is no hindrance to it, unlike the
    // conversion, which writes back.
    ed::translate_document(screen_, ctx());
    EXPECT_TRUE(ctx().pending) << "Translate still works";
    rich(sample());
    EXPECT_TRUE(ed::can_transliterate(screen_));
    server_.set_delay(milliseconds(200));
    screen_.transliterate(ctx(), kUzLatin);
    EXPECT_FALSE(ed::can_transliterate(screen_));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(ed::can_transliterate(screen_));
}

// Typing, deleting, pasting and undoing reach neither body while a conversion runs;
// the write-back then converts the text as it was when the conversion started.
TEST_F(DocActions, BodyTakesNoEditsWhileTheConversionRuns) {
    text::Context& ui = text::Context::current();
    kavrin_test::ItemProbe probe(ui);
    // Press and release are queued together and handled in one frame.
    const auto key = [&](int glfw, text::Modifiers mods) {
        ui.input().key(glfw, true, false, mods);
        ui.input().key(glfw, false, false, mods);
        frame();
    };
    // Everything a user could do to the focused body.
    const auto try_edits = [&] {
        ui.input().text("w");
        frame();
        key(GLFW_KEY_BACKSPACE, text::kNone);
        key(GLFW_KEY_Z, text::kCtrl);
        // Gives Ctrl+V something to insert; with an empty clipboard the paste would change nothing
        // even in an unlocked body.
        ui.input().clipboard().set("pasted");
        key(GLFW_KEY_V, text::kCtrl);
        key(GLFW_KEY_ENTER, text::kNone);
        // The find bar's replace buttons.
        kavrin_desktop::editor::EditorBody& body = *screen_.body.editor();
        // The search comes first so the replace calls have matches to work on. Both sample texts
        // contain an "a" ("Salom", "salom"), so an unlocked body would visibly change.
        body.search("a", {});
        body.replace_current("o");
        body.replace_all("o");
    };

    {
        SCOPED_TRACE("rich");
        RichEditor& body = rich(sample());
        frame();
        // Offset 7 is the end of "Salom, ", so the letter typed next lands just before "dunyo".
        // The frame that follows takes up the request before the letter arrives.
        body.select_request = StorySelection{StoryId{StoryId::Flow{0}}, 7, 7};
        frame();
        ui.input().text("q");
        frame();
        // Shows that the body has the keyboard, so its standing still later is due to the
        // conversion and not to missing focus. The 13 characters are 7 of "Salom, ", the "q" and 5
        // of "dunyo".
        ASSERT_EQ(body.story_text(StoryId{StoryId::Flow{0}}).substr(0, 13), "Salom, qdunyo") << "typing reaches it";
        const doc::Document typed = body.document;
        const std::size_t steps = body.history.undo_stack.size();

        // The edits below take several frames; the delay keeps the conversion running through
        // them, and the check on the job after them confirms it.
        server_.set_delay(milliseconds(500));
        screen_.transliterate(ctx(), kUzLatin);
        EXPECT_FALSE(body.read_only()) << "the lock is no read-only document";
        try_edits();
        ASSERT_TRUE(screen_.transliterate_job) << "the edits were tried while it ran";
        EXPECT_EQ(body.document, typed);
        EXPECT_EQ(body.history.undo_stack.size(), steps);

        ASSERT_TRUE(settle());
        // The expected result is built from the document as typed: each run goes through the
        // server's own transform and is set back in place, so run borders and styles must match as
        // well as the text.
        doc::Document upper = typed;
        std::vector<std::string> texts = edit::run_texts(typed.blocks);
        for (std::string& t : texts) t = TranslateServer::transform(t);
        edit::set_run_texts(upper.blocks, texts);
        EXPECT_EQ(body.document.blocks, upper.blocks);
        // Undo takes back the conversion alone; the "q" typed before it stays.
        body.apply(Command::Undo{});
        EXPECT_EQ(body.document.blocks, typed.blocks);
    }
    {
        SCOPED_TRACE("plain");
        // Clears the delay the rich part left on the shared server; it is raised again just before
        // the conversion.
        server_.set_delay(milliseconds(0));
        PlainEditor& body = plain("salom dunyo");
        frame();
        // Must be hashed exactly as in plain() above, or the probe would look for an item that
        // does not exist.
        const ImGuiID id = ImHashStr("plain", 0, screen_.id);
        ASSERT_TRUE(probe.type(id, "q", [&] { frame(); }));
        ASSERT_NE(body.text, "salom dunyo") << "typing reaches it";
        // Taken from the body instead of spelled out, since where the letter lands depends on the
        // caret the probe's click leaves.
        const std::string typed = body.text;

        server_.set_delay(milliseconds(500));
        screen_.transliterate(ctx(), kUzLatin);
        try_edits();
        ASSERT_TRUE(screen_.transliterate_job);
        EXPECT_EQ(body.text, typed);

        ASSERT_TRUE(settle());
        EXPECT_EQ(body.text, TranslateServer::transform(typed));
    }
}

// The actions drawn alone from a right edge, as the toolbar places them.
TEST_F(DocActions, MenuPickStartsTheConversionAndTheSpinnerStandsLeftOfTheMenu) {
    text::Context& ui = text::Context::current();
    rich(sample());
    const ImVec2 kRight{1200.0f, 20.0f};
    float left = 0.0f;
    // The actions are laid out leftwards from the starting cursor and leave the cursor at their
    // left edge, on the same line. That edge is what `left` records in every frame, and so how the
    // spinner's room is measured.
    const auto body = [&] {
        ImGui::SetCursorScreenPos(kRight);
        screen_.document_actions(ui, ctx());
        EXPECT_EQ(ImGui::GetCursorScreenPos().y, kRight.y);
        left = ImGui::GetCursorScreenPos().x;
    };
    const auto draw = [&] { panel_.frame(body); };

    draw();
    const float idle_left = left;
    const ImGuiID seed = ImHashStr("doc-actions", 0, panel_.window_id());
    const std::string menu = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kTranslate, ctx().t("ocr.transliterate"));
    // The area is one pixel tall, so a single row is scanned, from the left edge of the actions to
    // the right edge. The "##transliterate" suffix is not displayed but is part of the hashed
    // label.
    const auto at = find(ImHashStr((menu + "##transliterate").c_str(), 0, seed),
                         ImRect(ImVec2(idle_left, kRight.y + 17.0f), ImVec2(kRight.x, kRight.y + 18.0f)), body);
    ASSERT_TRUE(at);
    EXPECT_LT(at->x, kRight.x - 60.0f) << "Translate is the rightmost item";
    panel_.click(*at, body);
    ASSERT_FALSE(GImGui->OpenPopupStack.empty());
    ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    const std::string first = kavrin_desktop::widgets::script::direction_label(ctx().i18n, kUzLatin);
    EXPECT_NE(first.find("Uzbek: Latin"), std::string::npos) << first;
    // Set before the entry is clicked, so the conversion is still running when the job and the
    // spinner are checked.
    server_.set_delay(milliseconds(300));
    // A popup is a window of its own, so the entry's id is seeded with the popup's id and not with
    // the seed used for the buttons.
    const auto entry = find(ImHashStr(first.c_str(), 0, popup->ID), popup->Rect(), body);
    ASSERT_TRUE(entry);
    panel_.click(*entry, body);
    ASSERT_TRUE(screen_.transliterate_job);
    EXPECT_FALSE(ed::can_transliterate(screen_));
    EXPECT_LT(left, idle_left - 10.0f) << "the spinner stands left of the menu while it runs";
    // Only the actions are drawn here, not the whole screen, so the test polls the conversion
    // itself.
    ASSERT_TRUE(until([&] {
        draw();
        screen_.poll_transliteration(ctx());
        return !screen_.transliterate_job;
    }));
    EXPECT_EQ(server_.texts().size(), 5u);
    // The last draw in the loop came before the poll that emptied the slot and still had the
    // spinner, so one more frame is needed to measure the idle layout.
    draw();
    EXPECT_EQ(left, idle_left);

    // Translate, rightmost: a document with no file of its own goes to the text screen.
    const std::string translate =
        kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kTextAa, ctx().t("viewer.action_translate"));
    const auto button = find(ImHashStr((translate + "##primary").c_str(), 0, seed),
                             ImRect(ImVec2(at->x, kRight.y + 17.0f), ImVec2(kRight.x, kRight.y + 18.0f)), body);
    ASSERT_TRUE(button);
    ctx().pending.reset();
    panel_.click(*button, body);
    ASSERT_TRUE(ctx().pending);
    EXPECT_EQ(ctx().pending->route, kavrin_desktop::route::Route::TextTranslate);
}

// The panel's own close button is honoured only once its translation has ended.
TEST_F(DocActions, PanelStaysOpenWhileItTranslates) {
    text::Context& ui = text::Context::current();
    const fs::path docx = file("Hisobot.docx");
    ASSERT_TRUE(doc::save(sample(), docx, doc::DocFormat::Docx));
    rich(sample(), ed::Origin::Native{doc::DocFormat::Docx}, docx);
    ed::translate_document(screen_, ctx());
    ASSERT_TRUE(screen_.panel);
    // Shared ownership, because the job holds its own copy and may read the flag after this test's
    // locals are gone.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // The job ends whatever the test does, so the context can be torn down.
    const std::unique_ptr<void, std::function<void(void*)>> ends(release.get(), [release](void*) { release->store(true); });
    screen_.panel->translate_job = ctx().jobs.spawn<kavrin_desktop::widgets::doc_translate_panel::Outcome>(
        [release, docx](const kavrin_core::job::JobContext&)
            -> kavrin_core::Result<kavrin_desktop::widgets::doc_translate_panel::Outcome> {
            while (!release->load()) std::this_thread::sleep_for(milliseconds(2));
            return kavrin_desktop::widgets::doc_translate_panel::Outcome{docx, {}};
        });
    const auto body = [&] { screen_.host_panel(ui, ctx()); };
    panel_.frame(body);
    // The id is nested as the tool buttons build it: the window, then the glyph, then the tooltip,
    // then "##tool". A change in that nesting has to be followed here.
    const ImGuiID close = ImHashStr(
        "##tool", 0,
        ImHashStr(ctx().t("common.close").c_str(), 0, ImHashStr(kavrin_desktop::icons::kX, 0, panel_.window_id())));
    const auto at = find(close, ImRect(ImVec2(1150, 4), ImVec2(1240, 60)), body);
    ASSERT_TRUE(at) << "the close button at the panel's top right";
    const auto click = [&] { panel_.click(*at, body); };
    click();
    EXPECT_TRUE(screen_.panel) << "its translation still runs";
    release->store(true);
    // These frames let the panel take up the ended job. The panel must still be there at that
    // point: the earlier click was ignored, not remembered for later, so a second click is needed
    // to close it.
    ASSERT_TRUE(until([&] {
        panel_.frame(body);
        return screen_.panel && !screen_.panel->translate_job;
    }));
    click();
    EXPECT_FALSE(screen_.panel);
}

}  // namespace
