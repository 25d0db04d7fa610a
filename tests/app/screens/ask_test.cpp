// The document questions screen: which files it takes, the text job, questions
// and their answers against the fake provider.
#include "app/screens/ask.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../home/drawn_text.h"
#include "app/icons.h"
#include "app/text/context.h"
#include "app/text/families.h"
#include "app/text/freetype_metrics.h"
#include "app/widgets/widgets.h"
#include "screen_support.h"
#include "core/convert/page_text.h"
#include "tests/core/ai/support.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/fakes/ai_server.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using kavrin_desktop::screens::ask::AskScreen;
using kavrin_test::AiServer;
using kavrin_test::ScreenHost;

// The user message of the newest request, whichever dialect carried it.
std::string last_question(const AiServer& fake) {
    // `requests().back()` needs at least one request to have arrived, so a test calls this only
    // after an answer has come back.
    const auto body = nlohmann::json::parse(fake.requests().back().body);
    // The question travels as the last entry of `messages`. `get<std::string>` throws if the
    // content is anything but a plain string, which fails the test.
    return body["messages"].back()["content"].get<std::string>();
}

// True only when the text job ended and gave a text. A job that ends in an error makes the wait
// succeed but leaves `text()` empty, so the result is false.
bool ready(ScreenHost& host, AskScreen& screen) {
    return host.until(screen, [&] { return screen.document && screen.document->done; }) && screen.text();
}

// Waits for the pending exchange to settle. A failed answer counts too, so callers still check the
// result itself.
bool answered(ScreenHost& host, AskScreen& screen) {
    return host.until(screen, [&] { return !screen.busy(); });
}

// `provider` at the fake, the text file `name` loaded and `question` answered (or failed).
bool ask_about(ScreenHost& host, AskScreen& screen, const AiServer& fake, const std::string& provider,
               const std::string& name, const std::string& question) {
    auto& ctx = host.ctx();
    // The settings must name the fake's address before `send`, or the question would go to
    // whatever the host was set up with.
    ctx.settings.ai = kavrin_test::ai_settings(provider, fake.url());
    // The content is derived from the name: "notes.md" holds "text of notes.md".
    kavrin_test::write_file(host.headless.dir / name, "text of " + name);
    screen.open_files({host.headless.dir / name}, ctx);
    if (!ready(host, screen)) return false;
    screen.question = question;
    // `send` refuses a blank question or a second pending one, and then there is no answer to wait
    // for.
    return screen.send(ctx) && answered(host, screen);
}

}  // namespace

TEST(AskScreen, OpenFilesKeepsTheFirstAcceptedDocumentOnly) {
    ScreenHost host;
    auto& ctx = host.ctx();
    const fs::path docx = host.headless.dir / "a.docx", pdf = host.headless.dir / "b.pdf";
    AskScreen screen;
    // The upper-case "photo.PNG" is refused like "scan.png". A list with nothing acceptable leaves
    // no document, no file and no recent entry.
    screen.open_files({host.headless.dir / "scan.png", host.headless.dir / "photo.PNG"}, ctx);
    EXPECT_FALSE(screen.document);
    EXPECT_TRUE(screen.files.empty());
    EXPECT_TRUE(ctx.ui.recent.empty());

    // The picture is skipped, "a.docx" is taken and "b.pdf" is dropped, because the screen holds
    // one document. Neither document exists on disk here, so acceptance cannot depend on reading
    // them.
    screen.open_files({host.headless.dir / "x.png", docx, pdf}, ctx);
    EXPECT_EQ(screen.files, std::vector<fs::path>{docx});
    EXPECT_TRUE(screen.document);
    EXPECT_EQ(ctx.ui.recent.front(), docx);

    // Images alone change nothing, in the chat step too.
    screen.question = "kept";
    // With nothing acceptable in the list, the open document and the half-typed question must both
    // survive. A call that cleared its state before filtering would lose them.
    screen.open_files({host.headless.dir / "x.png", host.headless.dir / "model.traineddata"}, ctx);
    EXPECT_EQ(screen.files, std::vector<fs::path>{docx});
    EXPECT_EQ(screen.question, "kept");
}

TEST(AskScreen, TextOfficeAndPdfDocumentsLoad) {
    ScreenHost host;
    auto& ctx = host.ctx();
    // The PDF case needs the engine, so the resource folder is set to the parent of the engine's
    // directory before any document is opened.
    ctx.paths = ctx.paths.with_resources(kavrin_test::pdf::engine_dir().parent_path());
    const fs::path dir = host.headless.dir.path();
    kavrin_test::write_file(dir / "notes.txt", "Matn fayli");
    const std::vector<std::string> pages{"Word hujjati", "ikkinchi bet"};
    // The letter is written by the project's own converter, so the DOCX case reads back what
    // `write_pages` produces. ASSERT stops here if the file could not be made, before the load is
    // blamed for it.
    ASSERT_TRUE(kavrin_core::convert::write_pages(pages, kavrin_core::convert::Format::Docx, dir / "letter.docx"));
    kavrin_test::pdf::PagePlan page;
    page.texts.push_back({72, 700, 14, "PDF words"});
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(dir / "scan.pdf", {page}));

    const std::pair<const char*, const char*> cases[] = {
        {"notes.txt", "Matn fayli"}, {"letter.docx", "Word hujjati"}, {"scan.pdf", "PDF words"}};
    // One screen serves all three cases, so each `open_files` also has to replace the document
    // left by the case before it.
    AskScreen screen;
    for (const auto& [name, words] : cases) {
        SCOPED_TRACE(name);
        screen.open_files({dir / name}, ctx);
        ASSERT_TRUE(host.until(screen, [&] { return screen.document->done; }));
        // `result` is filled once the job is done, and holds either the text or an error. The
        // outer dereference is valid only after the wait above.
        ASSERT_TRUE(screen.document->result->has_value()) << ctx.error_text(screen.document->result->error());
        // A search rather than an equality, since a format may add page breaks or blanks around
        // the words.
        EXPECT_NE(screen.text()->find(words), std::string::npos) << *screen.text();
        EXPECT_EQ(ctx.ui.recent.front(), dir / name);
    }
}

TEST(AskScreen, QuestionsAreSentUntrimmedOneAtATime) {
    // Both providers run the same steps, because their requests are built in different dialects
    // and the document and question must reach the server in each.
    for (const std::string provider : {"anthropic", "openai_compatible"}) {
        SCOPED_TRACE(provider);
        AiServer fake;
        // The fake expects the same key that is stored under the provider's name below, so the
        // exchange covers the path from the secret store to the request.
        fake.expect_key("sk-1");
        fake.set_text("Javob: 42");
        ScreenHost host;
        auto& ctx = host.ctx();
        ctx.settings.ai = kavrin_test::ai_settings(provider, fake.url());
        ASSERT_TRUE(ctx.secrets->set(provider, "sk-1"));
        const fs::path txt = host.headless.dir / "notes.txt";
        kavrin_test::write_file(txt, "Hujjat matni: javob 42.");
        AskScreen screen;
        screen.open_files({txt}, ctx);
        ASSERT_TRUE(ready(host, screen));
        EXPECT_EQ(*screen.text(), "Hujjat matni: javob 42.");

        // Blanks alone do not count as a question, yet the field keeps them: a refused `send` must
        // not clear what was typed.
        screen.question = "   ";
        EXPECT_FALSE(screen.send(ctx)) << "a blank question is not sent";
        EXPECT_EQ(screen.question, "   ");

        screen.question = "  Nima javob?  ";
        ASSERT_TRUE(screen.send(ctx));
        EXPECT_TRUE(screen.question.empty());
        // The exchange keeps the question exactly as typed, with both leading and both trailing
        // blanks.
        EXPECT_EQ(screen.exchanges.back().question, "  Nima javob?  ");
        // Still busy straight after `send`, since the answer is only taken in by the later wait.
        // The refusal of "second" below depends on this.
        EXPECT_TRUE(screen.busy());
        screen.question = "second";
        EXPECT_FALSE(screen.send(ctx)) << "one pending answer at a time";
        EXPECT_EQ(screen.question, "second");

        ASSERT_TRUE(answered(host, screen));
        ASSERT_TRUE(screen.exchanges.back().answer.result->has_value());
        EXPECT_EQ(screen.exchanges.back().answer.result->value(), "Javob: 42");
        // "Question: " ends in one blank and the question starts with two, which makes the three
        // blanks expected here. The end of the message carries no trailing blanks.
        EXPECT_TRUE(last_question(fake).ends_with("Question:   Nima javob?")) << last_question(fake);
        // The document's text goes along in the same user message as the question.
        EXPECT_NE(last_question(fake).find("Hujjat matni: javob 42."), std::string::npos);
    }
}

TEST(AskScreen, AMissingKeyFailsTheExchangeAndTheNextQuestionCanGo) {
    AiServer fake;
    ScreenHost host;
    auto& ctx = host.ctx();
    AskScreen screen;
    // No key was stored for this provider, so the exchange is created and then fails. `ask_about`
    // still returns true, because the question was accepted and is no longer pending.
    ASSERT_TRUE(ask_about(host, screen, fake, "anthropic", "notes.md", "Q?"));
    // This refers into the exchange itself, so it is read before the next `send` adds another one.
    const auto& result = *screen.exchanges.back().answer.result;
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(ctx.error_text(result.error()), "The API key for Anthropic (cloud) is not set. Add it in the settings.");
    EXPECT_TRUE(result.error().is<kavrin_desktop::jobs::JobError::MissingKey>()) << "the screen offers the settings";
    // The missing key is noticed before anything is sent, so the server sees no request at all.
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_FALSE(screen.busy());
    screen.question = "Again";
    // A failed exchange must not leave the screen busy, or no further question could be asked.
    EXPECT_TRUE(screen.send(ctx));
}

TEST(AskScreen, CopyPutsExactlyTheAnswerOnTheClipboard) {
    AiServer fake;
    fake.set_text("  Birinchi qator\nИккинчи қатор  ");
    ScreenHost host;
    auto& ctx = host.ctx();
    AskScreen screen;
    ASSERT_TRUE(ask_about(host, screen, fake, "local", "notes.txt", "Q"));
    // The blanks at both ends of the reply are gone, while the line break and the Cyrillic letters
    // inside it stay.
    const std::string answer = "Birinchi qator\nИккинчи қатор";
    ASSERT_EQ(screen.exchanges[0].answer.result->value(), answer);

    // A known value goes in first, so the later check cannot pass on something already on the
    // clipboard.
    ImGui::SetClipboardText("before");
    const std::string label = kavrin_desktop::widgets::glyph_label(kavrin_desktop::icons::kCopy, "Copy");
    // The button's id is built from the index of its exchange, here 0, and the label with its
    // glyph. A changed label or nesting makes the lookup fail before the click.
    const auto at = host.find(screen, ScreenHost::page_id({0}, label));
    ASSERT_TRUE(at) << "the copy button is drawn under the answer";
    host.click(screen, *at);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), answer);
    EXPECT_EQ(ctx.toasts.items.back().text, "Copied to the clipboard");
    EXPECT_EQ(ctx.toasts.items.back().level, 1);
}

// An answer with emoji and Arabic is drawn as the panes draw it: the emoji from the colour
// face (the toolkit's 16-bit characters showed "\uFFFD"), every letter whole.
TEST(AskScreen, AnAnswerDrawsItsEmojiAndEveryScript) {
    AiServer fake;
    fake.set_text("Rahmat \U0001F389 \u0634\u0643\u0631\u0627");
    ScreenHost host;
    // The text engine is set up after the host exists and before the first frame of the screen, so
    // the answer is laid out with the real font metrics and pages go to the fake store.
    kavrin_desktop::text::Context& engine = kavrin_desktop::text::Context::current();
    engine.set_metrics_factory(
        [](const kavrin_desktop::text::FontDefinitions& defs) { return kavrin_desktop::text::freetype_metrics(defs); });
    engine.set_definitions(kavrin_desktop::text::interface_definitions());
    auto store = std::make_unique<kavrin_desktop::text::FakePageStore>();
    // The engine takes ownership of the store, so a plain pointer is kept to read its counts. It
    // is valid only while the engine holds that store.
    kavrin_desktop::text::FakePageStore* pages = store.get();
    engine.set_page_store(std::move(store));
    AskScreen screen;
    ASSERT_TRUE(ask_about(host, screen, fake, "local", "notes.txt", "Q"));
    // A few more frames after the answer arrived, so that it has been laid out and painted before
    // the pages are counted.
    for (int i = 0; i < 3; ++i) host.frame(screen);
    EXPECT_EQ(pages->colour_pages, 1u) << "the emoji is drawn from the colour face";
    kavrin_desktop::text::TextMetrics& m = engine.metrics();
    const auto font = m.font(kavrin_desktop::text::kProportional, ImGui::GetFontSize());
    // One character for each kind of face the answer needs: Latin, emoji and Arabic. None may fall
    // back to the missing glyph.
    for (char32_t c : {U'R', U'\U0001F389', U'\u0634'}) EXPECT_FALSE(m.rasterise(font, c).missing) << static_cast<unsigned>(c);
    // Nothing of the answer went through the toolkit's font.
    for (ImGuiWindow* w : GImGui->Windows) {
        // Windows that were not shown keep an old draw list, so only those active in the last
        // frame are checked.
        if (w->WasActive) {
            EXPECT_EQ(kavrin_test::drawn_chars(*w->DrawList).missing, 0) << w->Name;
        }
    }
}

TEST(AskScreen, ACancelledTextJobShowsTheCancellation) {
    ScreenHost host;
    auto& ctx = host.ctx();
    // Reading a pipe waits for its writer, so the cancel surely comes first.
    const fs::path pipe = host.headless.dir / "slow.txt";
    // Only the owner may read and write the pipe. The ".txt" name matters, as the screen chooses
    // its files by their names.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    AskScreen screen;
    screen.open_files({pipe}, ctx);
    host.frame(screen);
    EXPECT_FALSE(screen.document->done);
    // The cancel is requested while the job is still waiting on the pipe. Writing first would let
    // the job finish with the text and the test would turn on timing.
    screen.document->cancel();
    // Opening the pipe for writing releases the blocked reader, so the job can run on and notice
    // the cancellation. Without this the wait below would never succeed.
    kavrin_test::write_file(pipe, "late text");
    ASSERT_TRUE(host.until(screen, [&] { return screen.document->done; }));
    ASSERT_FALSE(screen.document->result->has_value());
    EXPECT_EQ(ctx.error_text(screen.document->result->error()), "The task was cancelled.");
    EXPECT_FALSE(screen.text());
}

TEST(AskScreen, ChoosingAnotherFileDropsTheTextJob) {
    ScreenHost host;
    auto& ctx = host.ctx();
    const fs::path txt = host.headless.dir / "notes.txt";
    kavrin_test::write_file(txt, "text");
    AskScreen screen;
    screen.open_files({txt}, ctx);
    // Called at once, without a frame in between, so the screen has had no chance to take in the
    // job's result.
    screen.choose_another();
    EXPECT_FALSE(screen.document);
    EXPECT_TRUE(screen.files.empty());
    // These frames give a late result the chance to arrive, which must not bring the document
    // back.
    for (int i = 0; i < 5; ++i) host.frame(screen);
    EXPECT_FALSE(screen.document) << "the released job's result never shows";
}

TEST(AskScreen, AFailedTextJobKeepsTheFileNameAndShowsTheError) {
    ScreenHost host;
    auto& ctx = host.ctx();
    const fs::path txt = host.headless.dir / "bad.txt";
    // The bytes 0xFF 0xFE are not valid UTF-8, and no text follows them.
    kavrin_test::write_file(txt, std::string("\xff\xfe", 2));
    AskScreen screen;
    screen.open_files({txt}, ctx);
    ASSERT_TRUE(host.until(screen, [&] { return screen.document->done; }));
    ASSERT_FALSE(screen.document->result->has_value());
    // Only the start of the message is compared, because what follows "at" depends on the run.
    EXPECT_TRUE(ctx.error_text(screen.document->result->error()).starts_with("Something went wrong: io error at "));
    host.frame(screen);
    // A drawn frame must not drop the failed file, so its name can still be shown beside the
    // error.
    EXPECT_EQ(screen.files, std::vector<fs::path>{txt});
}
