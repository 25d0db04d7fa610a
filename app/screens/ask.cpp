/*
 * Lets the user pick one document, extracts its text on a job and then runs a chat over that text.
 * Whether `document` holds a job decides the step: without one the file list is shown, with one
 * the chat. Loading fills it and drops the old exchanges, and choosing another file empties it.
 * Each sent question becomes an exchange with its own job, polled every frame the chat is drawn.
 * One question is open at a time, because sending is refused while the last answer is pending.
 */
#include "app/screens/ask.h"

#include <array>
#include <string_view>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/files.h"
#include "app/text/context.h"
#include "app/text/paint.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/ai_status.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/layout.h"
#include "app/widgets/page.h"
#include "app/widgets/stepper.h"
#include "app/widgets/widgets.h"
#include "core/ai/operations.h"

namespace kavrin_desktop::screens::ask {

namespace {

constexpr std::array<std::string_view, 2> kSteps{"wizard.step_files", "ask.step_chat"};
constexpr std::array<files::FileKind, 3> kKinds{files::FileKind::Pdf, files::FileKind::Office, files::FileKind::Text};
// Room the send button keeps right of the question box.
constexpr float kSendRoom = 150.0f;

// True for an empty text as well, since nothing is found in it. Only ASCII whitespace counts: "
// \n" is blank, " a" is not.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

void strong_label(std::string_view text) {
    theme::FontScope font(theme::strong_font(theme::kBody));
    widgets::wrapped_text(theme::text_strong(), text);
}

}  // namespace

// Reads the job's state without polling it, so the caller has to poll first, as chat_step does.
// The copy button has the same label in every bubble and relies on the ID the caller pushes for
// each exchange.
void bubble(context::AppCtx& ctx, const Exchange& exchange) {
    widgets::framed(widgets::ai_status::frame_style(), 0.0f, [&] {
        if (!exchange.answer.done || !exchange.answer.result) {
            widgets::spinner(ImGui::GetTextLineHeight());
            ImGui::SameLine();
            widgets::colored_text(theme::text_weak(), ctx.t("ask.thinking"));
            return;
        }
        const auto& outcome = *exchange.answer.result;
        if (!outcome) {
            widgets::ai_status::failure(ctx, outcome.error());
            return;
        }
        // Through the text engine, as the panes draw: its faces have every script and emoji,
        // where the toolkit's 16-bit characters showed an emoji as "\uFFFD".
        text::TextFormat format;
        format.size = ImGui::GetFontSize();
        format.color = ImGui::GetColorU32(theme::text_normal());
        // Wrapped at the width that remains inside the frame, so it has to be measured here and
        // not outside.
        text::label(text::Context::current(), *outcome, format, ImGui::GetContentRegionAvail().x);
        const std::string copy = widgets::glyph_label(icons::kCopy, ctx.t("common.copy"));
        if (ImGui::SmallButton(copy.c_str())) {
            ImGui::SetClipboardText(outcome->c_str());
            ctx.notify(1, "common.copied");
        }
    });
}

void AskScreen::show(context::AppCtx& ctx) {
    widgets::page([&] {
        widgets::heading(icons::kChatCircleText, ctx.t(route::title_key(route::Route::Ask)),
                         ctx.t(route::description_key(route::Route::Ask)));
        widgets::ai_status::banner(ctx);
        widgets::stepper::stepper(ctx.i18n, kSteps, document ? 1 : 0);
        if (document) {
            chat_step(ctx);
        } else {
            files_step(ctx);
        }
    });
}

void AskScreen::open_files(std::vector<std::filesystem::path> paths, context::AppCtx& ctx) {
    auto kept = widgets::file_picker::accepted(std::move(paths), kKinds);
    // Must come before the resize, which would otherwise turn an empty list into one empty path.
    // Given a picture, a PDF and a text file, the picture is filtered out and the PDF is kept.
    if (kept.empty()) return;
    kept.resize(1);
    files = std::move(kept);
    load(ctx);
}

void AskScreen::files_step(context::AppCtx& ctx) {
    widgets::file_picker::file_list(ctx.i18n, files, kKinds, false);
    if (widgets::stepper::footer(ctx.i18n, false, "wizard.next", !files.empty()) ==
        widgets::stepper::FooterAction::Next) {
        load(ctx);
    }
}

// Everything the job needs is gathered here and moved or copied into it, so the job does not reach
// back into the screen or the context.
void AskScreen::load(context::AppCtx& ctx) {
    if (files.empty()) return;
    const std::filesystem::path path = files.front();
    ctx.remember(path);
    kit::Kit kit = ctx.kit();
    kit::OcrChoice choice = ctx.ocr_choice();
    // The old answers belong to the previous text and would be misleading beside the new one.
    exchanges.clear();
    // The text is wrapped once; answer jobs share it instead of copying it.
    document.emplace(ctx.jobs.spawn_async<SharedText>(
        [kit = std::move(kit), path, choice = std::move(choice)](const jobs::JobContext& job) -> kavrin_core::Result<SharedText> {
            // An extraction error becomes the job's result, which chat_step then shows in place of
            // the chat.
            auto text = kit.extract_text(path, choice, job);
            if (!text) return std::unexpected(std::move(text).error());
            return std::make_shared<const std::string>(std::move(*text));
        }));
}

// The exchanges and the typed question are left alone; the next load() clears the exchanges.
void AskScreen::choose_another() {
    document.reset();
    files.clear();
}

// Looking at the last exchange is enough, because send() adds none before that one has finished.
// `done` is brought up to date by polling, so chat_step asks only after its loop.
bool AskScreen::busy() const { return !exchanges.empty() && !exchanges.back().finished(); }

// Null while the text is being read and after a failed read, which is how send() knows to refuse.
SharedText AskScreen::text() const {
    if (!document || !document->result || !document->result->has_value()) return nullptr;
    return document->result->value();
}

bool AskScreen::send(context::AppCtx& ctx) {
    SharedText shared = text();
    // A refused question stays in the box, so one typed while an answer is pending can be sent
    // later.
    if (!shared || busy() || blank(question)) return false;
    ask(ctx, std::move(shared));
    return true;
}

// Does not check anything itself; `shared` must not be null, because the job dereferences it.
// send() is the checked way in.
void AskScreen::ask(context::AppCtx& ctx, SharedText shared) {
    // Empties the box at once. The job gets a copy of the text and the exchange then takes the
    // string itself, so the copy has to be made first.
    std::string asked = std::exchange(question, std::string());
    // The job holds its own share of the text, so choosing another document does not free it under
    // a running answer.
    auto handle = ctx.jobs.spawn_async<std::string>(
        [settings = ctx.settings.ai, secrets = ctx.secrets, prompts = ctx.paths.prompts(), shared = std::move(shared),
         q = asked](const jobs::JobContext& job) {
            return kavrin_core::ai::ask_about_document(settings, *secrets, prompts, *shared, q, job.cancel);
        });
    exchanges.push_back(Exchange{std::move(handle), std::move(asked)});
}

void AskScreen::chat_step(context::AppCtx& ctx) {
    {
        theme::FontScope glyph(theme::font(theme::Family::Proportional, 20.0f));
        ImGui::TextUnformatted(icons::kFile);
    }
    ImGui::SameLine();
    {
        theme::FontScope font(theme::strong_font(theme::kBody));
        const std::string name = files.empty() ? std::string() : files::file_name(files.front());
        ImGui::AlignTextToFramePadding();
        widgets::colored_text(theme::text_strong(), name);
    }
    ImGui::SameLine();
    if (ImGui::Button(ctx.t("ask.other_file").c_str())) choose_another();
    // The button just above may have emptied `document`, and polling an empty optional would be
    // undefined.
    if (!document) return;

    document->poll();
    // The chat is drawn only once there is text; a running read shows its progress and a failed
    // one its status.
    if (!document->done || !document->result->has_value()) {
        widgets::framed(widgets::ai_status::frame_style(), 0.0f, [&] {
            ImGui::TextUnformatted(ctx.t("ask.reading").c_str());
            if (document->done) {
                widgets::job_view::inline_status(ctx, *document);
            } else {
                widgets::job_view::progress(ctx.i18n, *document);
            }
        });
        return;
    }

    widgets::gap(12.0f);
    for (size_t i = 0; i < exchanges.size(); ++i) {
        Exchange& exchange = exchanges[i];
        exchange.answer.poll();
        // The index keeps the widgets of one exchange apart from the same widgets in the others.
        ImGui::PushID(static_cast<int>(i));
        strong_label(widgets::glyph_label(icons::kChatCircleText, exchange.question));
        bubble(ctx, exchange);
        ImGui::PopID();
        widgets::gap(12.0f);
    }
    widgets::gap(12.0f);

    const bool waiting = busy();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - kSendRoom);
    ImGui::InputTextWithHint("##question", ctx.t("ask.placeholder").c_str(), &question);
    // IsItemDeactivated refers to the last item, so this has to stand right after the text box.
    // Enter ends editing in a one-line box, but so does a click elsewhere; the key test tells the
    // two apart.
    const bool entered = ImGui::IsItemDeactivated() && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                                                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)));
    ImGui::SameLine();
    const bool clicked =
        widgets::primary_button(widgets::glyph_label(icons::kPaperPlaneRight, ctx.t("ask.send")), !waiting).clicked;
    // The button is disabled while an answer is pending but Enter is not, so send() makes the
    // final decision.
    if (entered || clicked) send(ctx);
}

}  // namespace kavrin_desktop::screens::ask
