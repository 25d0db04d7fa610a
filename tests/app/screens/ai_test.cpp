// The writing assistant: templates, the details form, generation against the fake
// provider, copying and saving the result.
#include "app/screens/ai.h"

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "../home/scripted_chooser.h"
#include "app/theme.h"
#include "app/widgets/ai_status.h"
#include "screen_support.h"
#include "tests/core/ai/support.h"
#include "tests/fakes/ai_server.h"
#include "tests/fakes/raw_peer.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using kavrin_desktop::screens::ai::AiScreen;
using kavrin_desktop::screens::ai::TemplateField;
using kavrin_test::AiServer;
using kavrin_test::ScreenHost;

// The screen with its template list loaded.
bool loaded(ScreenHost& host, AiScreen& screen) {
    // The handle is tested before its done flag, so the helper can poll a screen that holds no
    // list job yet.
    return host.until(screen, [&] { return screen.templates && screen.templates->done; });
}

// The list must already be loaded, since it is dereferenced unchecked. An unknown id records a
// failure and returns 0, so the caller carries on with the first template but the test still
// fails.
std::size_t index_of(const AiScreen& screen, std::string_view id) {
    const auto& list = *screen.template_list();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id == id) return i;
    }
    ADD_FAILURE() << "no template " << id;
    return 0;
}

}  // namespace

TEST(AiScreen, AnEmptyPromptsFolderGivesTheTenTemplatesByTitle) {
    ScreenHost host;
    AiScreen screen;
    ASSERT_TRUE(loaded(host, screen));
    const auto* list = screen.template_list();
    ASSERT_TRUE(list);
    std::vector<std::string> ids;
    for (const auto& t : *list) ids.push_back(t.id);
    // The order is compared too, because select() takes a position in this list.
    EXPECT_EQ(ids, (std::vector<std::string>{"application", "meeting_minutes", "report", "power_of_attorney",
                                             "press_release", "official_letter", "cv", "contract",
                                             "business_proposal", "explanatory_note"}));
    // The seeded folder also holds this prompt, which is not among the ten ids above: the list
    // leaves it out.
    EXPECT_TRUE(fs::exists(host.ctx().paths.prompts() / "_document_qa.toml")) << "the folder was seeded";

    // Next needs a selection; the details step without one falls back at once.
    screen.step = 1;
    host.frame(screen);
    EXPECT_EQ(screen.step, 0u);
}

TEST(AiScreen, InitialValuesTakeTheDefaultThenTheFirstOption) {
    std::vector<TemplateField> fields(5);
    // A default wins even when it is not among the options, as "Klingon" shows.
    fields[0] = {"lang", "L", false, "Klingon", {"English", "Русский"}};
    fields[1] = {"tone", "T", false, std::nullopt, {"formal", "friendly"}};
    fields[2] = {"name", "N", false, std::nullopt, {}};
    // An empty default is still a default: the value stays "" and does not fall through to the
    // option "x". Only nullopt, as for "tone", lets the first option in.
    fields[3] = {"extra", "E", true, "", {"x"}};
    fields[4] = {"city", "C", false, "Nukus", {}};
    const auto values = kavrin_desktop::screens::ai::initial_values(fields);
    EXPECT_EQ(values, (kavrin_desktop::screens::ai::FieldValues{
                          {"lang", "Klingon"}, {"tone", "formal"}, {"name", ""}, {"extra", ""}, {"city", "Nukus"}}));
}

TEST(AiScreen, ReselectingTheCardResetsEditedValues) {
    ScreenHost host;
    AiScreen screen;
    ASSERT_TRUE(loaded(host, screen));
    const std::size_t letter = index_of(screen, "official_letter");
    screen.select(letter);
    ASSERT_FALSE(screen.values.empty());
    EXPECT_EQ(screen.values[0], (std::pair<std::string, std::string>{"language", "O'zbek (lotin)"}));
    const auto initial = screen.values;
    // The spaces around the text show whether drawing the form trims what was typed.
    screen.values[1].second = "  edited  ";
    screen.step = 1;
    host.frame(screen);
    EXPECT_EQ(screen.values[1].second, "  edited  ") << "drawing the form keeps values as typed";
    screen.step = 0;
    // Selecting the index that is already selected must still rebuild the values, not return early
    // as if nothing had changed.
    screen.select(letter);
    EXPECT_EQ(screen.values, initial);
}

TEST(AiScreen, GenerateFillsTheResultAndAnEmptiedBoxRefills) {
    for (const std::string provider : {"anthropic", "openai_compatible"}) {
        SCOPED_TRACE(provider);
        AiServer fake;
        // The CRLF has to come through unchanged, so the result is compared byte for byte below.
        fake.set_text("Hurmatli rahbar,\r\nXat matni.");
        ScreenHost host;
        auto& ctx = host.ctx();
        ctx.settings.ai = kavrin_test::ai_settings(provider, fake.url());
        ASSERT_TRUE(ctx.secrets->set(provider, "sk-test"));
        fake.expect_key("sk-test");
        AiScreen screen;
        ASSERT_TRUE(loaded(host, screen));
        screen.select(index_of(screen, "official_letter"));
        // Only empty fields are filled; defaults and first options stay as select() set them.
        for (auto& [key, value] : screen.values) {
            if (value.empty()) value = "v-" + key;
        }
        screen.generate(ctx);
        // The result step opens as soon as generation starts, before the answer is in.
        EXPECT_EQ(screen.step, 2u);
        ASSERT_TRUE(host.until(screen, [&] { return !screen.result.empty(); }));
        EXPECT_EQ(screen.result, "Hurmatli rahbar,\r\nXat matni.");
        EXPECT_EQ(fake.request_count(), 1u);

        // The screen treats an empty box as not yet filled and copies the finished answer in again
        // on the next frame. The check is for emptiness alone, so the shortened text below is left
        // as edited.
        screen.result.clear();
        host.frame(screen);
        EXPECT_EQ(screen.result, "Hurmatli rahbar,\r\nXat matni.") << "an emptied box is filled again";
        screen.result = "Hurmatli";
        host.frame(screen);
        EXPECT_EQ(screen.result, "Hurmatli") << "a partial edit stays";
    }
}

// A provider that takes the request and never answers: Cancel ends the generation within a
// second and hangs up on the server.
TEST(AiScreen, CancelEndsAGenerationTheServerNeverAnswers) {
    using namespace std::chrono_literals;
    // Declared before the peer so that it outlives the handler that writes to it, and atomic
    // because the test reads it from another thread.
    std::atomic<bool> hung_up{false};
    kavrin_test::RawPeer silent([&](kavrin_test::RawConnection& c) {
        c.read_request();
        // The 20 seconds are far longer than the limits below, so the flag can be set in time only
        // if the client closes the connection.
        if (c.wait_closed(20s)) hung_up = true;
    });
    ScreenHost host;
    auto& ctx = host.ctx();
    ctx.settings.ai = kavrin_test::ai_settings("local", silent.url());
    AiScreen screen;
    ASSERT_TRUE(loaded(host, screen));
    screen.select(index_of(screen, "official_letter"));
    for (auto& [key, value] : screen.values) value = "v";
    screen.generate(ctx);
    // Cancelling before the connection is accepted would not test a request in flight.
    ASSERT_TRUE(host.until(screen, [&] { return silent.accepted() == 1; }));
    const auto cancelled_at = std::chrono::steady_clock::now();
    screen.generation->cancel();
    // The screen may drop the handle after a cancel or keep it with done set; either counts as
    // ended.
    ASSERT_TRUE(host.until(screen, [&] { return !screen.generation || screen.generation->done; }));
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1s);
    // The handler sets the flag before it finishes, so waiting for it here makes the next check
    // free of a race.
    EXPECT_TRUE(silent.wait_finished(1, 2000ms));
    EXPECT_TRUE(hung_up);
}

TEST(AiScreen, AFailedGenerationShowsTheErrorAndGoesBackWithTheValues) {
    AiServer fake;
    ScreenHost host;
    auto& ctx = host.ctx();
    ctx.settings.ai = kavrin_test::ai_settings("anthropic", fake.url());
    AiScreen screen;
    ASSERT_TRUE(loaded(host, screen));
    screen.select(index_of(screen, "official_letter"));
    for (auto& [key, value] : screen.values) value = "v";
    const auto values = screen.values;
    screen.generate(ctx);
    ASSERT_TRUE(host.until(screen, [&] { return screen.generation->done; }));
    // There are two layers: the outer one is filled once the job is done, the inner one holds
    // either the text or the error.
    ASSERT_FALSE(screen.generation->result->has_value());
    EXPECT_EQ(ctx.error_text(screen.generation->result->error()),
              "The API key for Anthropic (cloud) is not set. Add it in the settings.");
    EXPECT_TRUE(screen.generation->result->error().is<kavrin_desktop::jobs::JobError::MissingKey>()) << "the screen offers the settings";
    // The missing key is noticed before anything is sent.
    EXPECT_EQ(fake.request_count(), 0u);
    EXPECT_TRUE(screen.result.empty());
    EXPECT_EQ(screen.values, values);

    // The next generation can start at once and replaces the handle.
    ASSERT_TRUE(ctx.secrets->set("anthropic", "k"));
    screen.generate(ctx);
    ASSERT_TRUE(host.until(screen, [&] { return !screen.result.empty(); }));
    // This is the fake's own default text, as no other was set.
    EXPECT_EQ(screen.result, "Hello");
}

// A key pasted with a line feed or spaces around it works; one with a line break inside is
// never sent, and the interface says what is wrong with it rather than that there is no
// internet connection, the key itself nowhere in the sentence.
TEST(AiScreen, AKeyPastedWithALineBreakIsMendedOrToldApart) {
    for (const std::string provider : {"anthropic", "openai_compatible"}) {
        SCOPED_TRACE(provider);
        AiServer fake;
        ScreenHost host;
        auto& ctx = host.ctx();
        ctx.settings.ai = kavrin_test::ai_settings(provider, fake.url());
        AiScreen screen;
        ASSERT_TRUE(loaded(host, screen));
        screen.select(index_of(screen, "official_letter"));
        for (auto& [key, value] : screen.values) value = "v";
        // The fake expects the bare key, so each pasted form below succeeds only if the whitespace
        // around it is removed before sending.
        fake.expect_key("sk-test");
        for (const char* pasted : {"sk-test\n", "sk-test\r\n", "  sk-test \t\r\n"}) {
            SCOPED_TRACE(testing::PrintToString(std::string(pasted)));
            ASSERT_TRUE(ctx.secrets->set(provider, pasted));
            screen.result.clear();
            screen.generate(ctx);
            // This waits for the new job only because generate() replaces the handle. With the old
            // one kept, done would already be true from the previous round.
            ASSERT_TRUE(host.until(screen, [&] { return screen.generation->done; }));
            ASSERT_TRUE(screen.generation->result->has_value()) << ctx.error_text(screen.generation->result->error());
        }
        EXPECT_EQ(fake.request_count(), 3u);

        // Trimming the ends cannot mend this one, as the break lies between two parts. Both parts
        // start with "sk-secret", so one search below finds a leak of either.
        ASSERT_TRUE(ctx.secrets->set(provider, "sk-secret-1\nsk-secret-2"));
        screen.generate(ctx);
        ASSERT_TRUE(host.until(screen, [&] { return screen.generation->done; }));
        ASSERT_FALSE(screen.generation->result->has_value());
        // A copy of the error is put into words once per language, without running the generation
        // again.
        const kavrin_desktop::jobs::JobError error = screen.generation->result->error();
        EXPECT_EQ(fake.request_count(), 3u) << "nothing is sent";
        for (const char* language : {"uz", "kaa", "ru", "en"}) {
            SCOPED_TRACE(language);
            ctx.i18n = kavrin_desktop::i18n::I18n(language);
            const std::string shown = ctx.error_text(error);
            EXPECT_EQ(shown, ctx.t("job.bad_header"));
            EXPECT_NE(shown, ctx.t("job.offline"));
            EXPECT_EQ(shown.find("sk-secret"), std::string::npos);
        }
        // The untranslated text is checked too, since it could carry the key even when the shown
        // sentence does not.
        EXPECT_EQ(error.text().find("sk-secret"), std::string::npos);
    }
}

// A service that sends the request on to another server is refused (the key must not
// follow) and told as that, in the UI language, not as a missing connection.
TEST(AiScreen, ARedirectToAnotherServerIsToldAsRefused) {
    AiServer fake;
    AiServer elsewhere;
    ScreenHost host;
    auto& ctx = host.ctx();
    ctx.settings.ai = kavrin_test::ai_settings("anthropic", fake.url());
    ASSERT_TRUE(ctx.secrets->set("anthropic", "sk-kept"));
    AiScreen screen;
    ASSERT_TRUE(loaded(host, screen));
    screen.select(index_of(screen, "official_letter"));
    for (auto& [key, value] : screen.values) value = "v";
    // A 307 asks the client to repeat the same request, body included, at the new address. The
    // second fake counts requests, so zero there shows the redirect was not followed.
    fake.push({307, "", "text/plain", {}, elsewhere.url("/v1/messages")});
    screen.generate(ctx);
    ASSERT_TRUE(host.until(screen, [&] { return screen.generation->done; }));
    ASSERT_FALSE(screen.generation->result->has_value());
    const kavrin_desktop::jobs::JobError error = screen.generation->result->error();
    EXPECT_EQ(elsewhere.request_count(), 0u);
    for (const auto& [language, words] : std::initializer_list<std::pair<const char*, const char*>>{
             {"en", "The service sent the request on to another server. It was not followed, so your key stays private."},
             {"ru", "Сервис перенаправил запрос на другой сервер. Переход не выполнен, чтобы ваш ключ не попал туда."}}) {
        SCOPED_TRACE(language);
        ctx.i18n = kavrin_desktop::i18n::I18n(language);
        EXPECT_EQ(ctx.error_text(error), words);
    }
}

// Each failure kind this program tells apart from being offline has its own sentence, in
// every UI language: a dripping answer, a refused redirect, an answer past its cap, an error
// page (by its text, not its tags) and a success that is not the answer.
TEST(AiScreen, EachFailureKindIsToldAsWhatItIs) {
    namespace e = kavrin_core::error;
    using kavrin_core::CoreError;
    using kavrin_desktop::jobs::JobError;
    ScreenHost host;
    auto& ctx = host.ctx();
    struct Case {
        const char* name;
        CoreError error;
        const char *en, *ru;
    };
    // The title and the heading carry the same words, yet the expected sentence has them once and
    // without tags.
    const std::string page = "<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>";
    const Case cases[] = {
        {"too slow", CoreError::network_fault(e::NetFault::TooSlow, "slowed"),
         "The answer came too slowly and was stopped. Try again later.",
         "Ответ приходил слишком медленно и был остановлен. Повторите попытку позже."},
        {"redirect refused", CoreError::network_fault(e::NetFault::RedirectRefused, "refused"),
         "The service sent the request on to another server. It was not followed, so your key stays private.",
         "Сервис перенаправил запрос на другой сервер. Переход не выполнен, чтобы ваш ключ не попал туда."},
        {"past the cap", CoreError::answer_too_large("answer longer than 1048576 bytes"),
         "The service's answer was larger than expected and was not read.",
         "Ответ сервиса оказался больше ожидаемого и не был прочитан."},
        {"a 502 page", CoreError::service("HTTP 502", 502, e::service_words(page)),
         "The service answered with an error (HTTP 502). 502 Bad Gateway", "Сервис ответил ошибкой (HTTP 502). 502 Bad Gateway"},
        {"not the answer", e::Network{"unexpected answer", 0, "", false, e::NetFault::Damaged},
         "The service's answer was damaged or incomplete and was not used.",
         "Ответ сервиса оказался повреждённым или неполным и не был использован."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The core error is converted first, because error_text() takes the job's error type.
        const JobError error = JobError::from(c.error);
        for (const auto& [language, words] : {std::pair{"en", c.en}, std::pair{"ru", c.ru}}) {
            ctx.i18n = kavrin_desktop::i18n::I18n(language);
            EXPECT_EQ(ctx.error_text(error), words) << language;
            // Several of these are network faults, so a mapping that ignored the kind of fault
            // would call them offline.
            EXPECT_NE(ctx.error_text(error), ctx.t("job.offline"));
        }
    }
}

TEST(AiScreen, SaveWritesTheShownBytesAndAFailedSaveKeepsTheOldFile) {
    ScreenHost host;
    auto& ctx = host.ctx();
    AiScreen screen;
    ASSERT_TRUE(loaded(host, screen));
    // The selection supplies the suggested file name; the text itself is set by hand, without a
    // generation.
    screen.select(index_of(screen, "official_letter"));
    // Mixed scripts, CRLF and trailing blank lines would reveal any newline conversion, trimming
    // or re-encoding on the way to the file.
    screen.result = "Birinchi qator\r\nИккинчи\r\n\r\n";

    kavrin_test::Script script;
    const fs::path out = host.headless.dir / "letter.md";
    // The answer is queued before the call, since save_result() asks the chooser while it runs.
    script.answer({out});
    screen.save_result(ctx);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].dialog.file_name, "official_letter.md");
    ASSERT_EQ(script.asked[0].dialog.filters.size(), 1u);
    EXPECT_EQ(script.asked[0].dialog.filters[0].extensions, (std::vector<std::string>{"txt", "md"}));
    EXPECT_EQ(kavrin_test::read_file(out), screen.result);
    EXPECT_EQ(ctx.ui.recent.front(), out);
    EXPECT_EQ(ctx.toasts.items.back().text, "Saved");

    // A write that cannot finish (the file size limit) leaves the file being replaced whole.
    const std::string before = kavrin_test::read_file(out);
    screen.result = std::string(4096, 'x');
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that save_to() can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, because an unprivileged process cannot raise its hard limit
    // again. The 4096 bytes are well past 64, so the write cannot complete.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = screen.save_to(out, ctx);
    // The limit covers the whole process, so it is restored before any check that might write
    // output.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_EQ(kavrin_test::read_file(out), before);
    EXPECT_TRUE(ctx.toasts.items.back().text.starts_with("Error: io error at " + out.string()))
        << ctx.toasts.items.back().text;
    // The text stays in the box after the failure, so it can still be saved elsewhere.
    EXPECT_EQ(screen.result, std::string(4096, 'x'));

    script.answer({});
    screen.save_result(ctx);
    EXPECT_EQ(kavrin_test::read_file(out), before) << "a cancelled dialog writes nothing";
}

TEST(AiScreen, SuggestedNamesNeverLeaveTheChosenFolder) {
    kavrin_desktop::screens::ai::PromptTemplate t;
    // Slashes and backslashes become underscores, and so does a leading dot. In "../etc/passwd"
    // the first dot and both slashes are replaced while the second dot stays, giving
    // "_._etc_passwd".
    const std::pair<std::string, std::string> cases[] = {
        {"official_letter", "official_letter.md"}, {"../etc/passwd", "_._etc_passwd.md"},
        {"a\\b", "a_b.md"}, {".hidden", "_hidden.md"}, {"", ".md"}};
    for (const auto& [id, name] : cases) {
        t.id = id;
        EXPECT_EQ(kavrin_desktop::screens::ai::suggested_name(&t), name) << id;
    }
    EXPECT_EQ(kavrin_desktop::screens::ai::suggested_name(nullptr), ".md");
}

TEST(AiScreen, TheBannerShowsTheDesktopGlyphForTheLocalProvider) {
    ScreenHost host;
    AiScreen screen;
    // Glyph positions in the atlas belong to one font, so this has to be the font the banner draws
    // its icon with.
    ImFont* font = kavrin_desktop::theme::font(kavrin_desktop::theme::Family::Proportional, 20.0f);
    // Whether the last frame drew the glyph: a vertex at the glyph's corner in the font atlas.
    const auto drawn = [&](ImWchar code) {
        // The lookup without fallback matters: a missing glyph would otherwise be replaced by the
        // fallback one, and any text using that would count as a match.
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(code);
        if (!glyph) return false;
        const ImDrawData* data = ImGui::GetDrawData();
        for (int l = 0; l < data->CmdListsCount; ++l) {
            for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
                // Exact float comparison works here because ImGui copies the glyph's coordinates
                // into the vertices of an unclipped character.
                if (v.uv.x == glyph->U0 && v.uv.y == glyph->V0) return true;
            }
        }
        return false;
    };
    host.ctx().settings.ai.provider = "local";
    host.frame(screen);
    EXPECT_TRUE(drawn(0xE562));
    // Both glyphs are checked for each provider, so a banner that drew the two together would
    // fail.
    EXPECT_FALSE(drawn(0xE288));
    host.ctx().settings.ai.provider = "Anthropic";
    host.frame(screen);
    EXPECT_FALSE(drawn(0xE562));
    EXPECT_TRUE(drawn(0xE288));
}

namespace {

// The page area of a 1240 x 820 window.
struct WideHost : ScreenHost {
    // Replaces the panel the base class set up; the size decides whether the ten cards overflow,
    // which the test below depends on.
    WideHost() { panel = kavrin_test::Panel(1132, 730); }
};

// The drawn window whose own name (the last part of its path) starts with `name`.
ImGuiWindow* window_named(std::string_view name) {
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string_view path = w->Name;
        // ImGui keeps windows in its list after they stop being drawn, hence the Active check. A
        // child's name is a path ending in an ID, so the last part is matched by its start. With
        // no slash, npos + 1 wraps to 0 and the whole name is used.
        if (w->Active && path.substr(path.rfind('/') + 1).starts_with(name)) return w;
    }
    return nullptr;
}

// Ten template cards scroll in the step's own area: the action row (Next) stays in
// view without scrolling the page, and every step opens at its top.
TEST(AiScreen, TheActionRowStaysInViewAndEachStepOpensAtItsTop) {
    WideHost host;
    AiScreen screen;
    ASSERT_TRUE(loaded(host, screen));
    // ImGui measures content in one frame and uses the size in the next, so the layout needs a few
    // frames to settle.
    for (int i = 0; i < 3; ++i) host.frame(screen);
    ImGuiWindow* page = window_named("##page");
    ASSERT_TRUE(page);
    EXPECT_LE(page->ContentSize.y, page->InnerRect.GetHeight() + 1.0f) << "Next is below the page's bottom";

    // Scrolled down, then on to the details: they open at their top.
    screen.select(0);
    ImGuiWindow* body = window_named("##step_body");
    ASSERT_TRUE(body);
    // SetScrollY only records a target that is applied when the window next begins, so the frame
    // below has to run before the step changes.
    ImGui::SetScrollY(page, page->ScrollMax.y);
    ImGui::SetScrollY(body, body->ScrollMax.y);
    host.frame(screen);
    screen.step = 1;
    // The second frame gives a scroll reset requested in the first one time to take effect.
    for (int i = 0; i < 2; ++i) host.frame(screen);
    EXPECT_EQ(page->Scroll.y, 0.0f);
    // Looked up again, because the details step may draw its body in a different window from the
    // one scrolled above.
    ImGuiWindow* details = window_named("##step_body");
    ASSERT_TRUE(details);
    EXPECT_EQ(details->Scroll.y, 0.0f);
}

}  // namespace

namespace {

// The prompt our cap refuses and the answer our client stops reading are told in the
// interface language, not in the core's English words or as a provider's failure.
TEST(AiErrors, OwnCapsReadAsCatalogSentences) {
    kavrin_test::Headless h;
    const kavrin_core::ai::PromptTemplate big{"big", "T", "", "{document}", {}, std::nullopt};
    // 17 << 20 is 17,825,792 bytes, and the template consists of the document alone, so render()
    // itself refuses the prompt and no provider is needed.
    const std::string document(17u << 20, 'd');
    const std::pair<std::string, std::string> values[] = {{"document", document}};
    auto prompt = big.render(values);
    ASSERT_FALSE(prompt);
    // The core's wording names a size in English; the sentence shown must come from the catalog
    // instead.
    const auto answer = kavrin_core::CoreError::answer_too_large("local: response larger than 16 MiB");
    for (const char* language : {"uz", "kaa", "ru", "en"}) {
        SCOPED_TRACE(language);
        h.ctx().i18n = kavrin_desktop::i18n::I18n(language);
        const std::string prompt_text = h.ctx().error_text(kavrin_desktop::jobs::JobError::from(prompt.error()));
        EXPECT_EQ(prompt_text, h.ctx().t("ai.prompt_too_large"));
        EXPECT_EQ(prompt_text.find("MiB"), std::string::npos);
        EXPECT_EQ(h.ctx().error_text(kavrin_desktop::jobs::JobError::from(answer)), h.ctx().t("job.answer_too_large"));
    }
}

}  // namespace
