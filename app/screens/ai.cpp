/*
 * Draws a three-step wizard in which `step` alone decides what a frame shows. A step moves on by
 * assigning `step`, and the new step is drawn from the next frame. Choosing a template fills
 * `values`, the details step edits them, and generating copies both into a background job whose
 * outcome is then put into the editable `result`. The template and generation jobs are polled only
 * by the step that displays them, so each advances on screen while that step is current. Steps
 * that find their input absent send the user back one step.
 */
#include "app/screens/ai.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/ai_status.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/layout.h"
#include "app/widgets/page.h"
#include "app/widgets/stepper.h"
#include "app/widgets/task_card.h"
#include "app/widgets/widgets.h"
#include "core/ai/library.h"
#include "core/ai/operations.h"
#include "core/atomic_file.h"

namespace kavrin_desktop::screens::ai {

namespace {

// Indexed by `step`: 0 picks the template, 1 edits the details, and every other value is drawn as
// the result.
constexpr std::array<std::string_view, 3> kSteps{"ai.step_template", "ai.step_details", "ai.step_result"};
constexpr std::array<files::FileKind, 1> kSaveKinds{files::FileKind::Text};

// The height of a text box showing `rows` lines.
float rows_height(int rows) {
    return ImGui::GetTextLineHeight() * static_cast<float>(rows) + ImGui::GetStyle().FramePadding.y * 2;
}

}  // namespace

// The values keep the order of the fields, which details_step relies on to pair them by index.
// With options "formal" and "casual" and no default the value is "formal"; with the default
// "casual" it is "casual". A default is taken as it is, without a check that it is among the
// options.
FieldValues initial_values(std::span<const TemplateField> fields) {
    FieldValues out;
    out.reserve(fields.size());
    for (const TemplateField& f : fields) {
        std::string value = f.default_value ? *f.default_value : f.options.empty() ? std::string() : f.options.front();
        out.emplace_back(f.key, std::move(value));
    }
    return out;
}

// Separators are replaced before the leading dot is looked at, so the id ".notes/a" becomes
// "_notes_a.md". Dots further inside the id are kept. The empty() test must come first, because
// front() on an empty string is undefined.
std::string suggested_name(const PromptTemplate* tmpl) {
    std::string id = tmpl ? tmpl->id : std::string();
    for (char& c : id) {
        if (c == '/' || c == '\\') c = '_';
    }
    if (!id.empty() && id.front() == '.') id.front() = '_';
    return id + ".md";
}

void AiScreen::show(context::AppCtx& ctx) {
    widgets::page([&] {
        widgets::heading(icons::kSparkle, ctx.t(route::title_key(route::Route::Ai)),
                         ctx.t(route::description_key(route::Route::Ai)));
        widgets::ai_status::banner(ctx);
        widgets::stepper::stepper(ctx.i18n, kSteps, step);
        // Each step opens at its top: the page and the step's own scroll area.
        opened = shown_step != step;
        // `opened` has to be computed before this assignment, or the two would always be equal.
        // The initial shown_step is the largest size_t, which no step uses, so the very first
        // frame also counts as opened.
        shown_step = step;
        if (opened) ImGui::SetScrollY(0.0f);
        switch (step) {
            case 0: choose_step(ctx); break;
            case 1: details_step(ctx); break;
            default: result_step(ctx); break;
        }
    });
}

// Sizes the scrolling child from the space left on the page. With the page's inner bottom at 900,
// the cursor at 300, a spacing of 8 and no padding, the height is 900 - 300 - 79 - 24 - 16 = 481.
// With the cursor at 700 only 81 would remain, so the minimum of 160 is used and the page itself
// has to scroll. Each call needs a matching end_step_body().
void AiScreen::begin_step_body() {
    // The room the page shows below the cursor, less the action row and the page's end.
    constexpr float kActionRow = 24.0f + 7.0f + 12.0f + 36.0f, kPageEnd = 24.0f, kMinimum = 160.0f;
    const ImGuiWindow* page = ImGui::GetCurrentWindow();
    const float room = page->InnerRect.Max.y - ImGui::GetCursorScreenPos().y - kActionRow - kPageEnd -
                       ImGui::GetStyle().ItemSpacing.y * 2 - page->WindowPadding.y;
    // The step number is part of the child's ID, so each step keeps a scroll position of its own
    // under the shared name.
    ImGui::PushID(static_cast<int>(step));
    ImGui::BeginChild("##step_body", ImVec2(0.0f, std::max(room, kMinimum)), false);
    // Inside the child now, so this resets the child's scrolling; the call in show() resets the
    // page's.
    if (opened) ImGui::SetScrollY(0.0f);
}

// The ID was pushed on the parent window's stack, so the child must be ended before it is popped.
// EndChild is required even when the child is clipped.
void AiScreen::end_step_body() {
    ImGui::EndChild();
    ImGui::PopID();
}

const std::vector<PromptTemplate>* AiScreen::template_list() const {
    if (!templates || !templates->result || !templates->result->has_value()) return nullptr;
    return &templates->result->value();
}

// The pointer leads into the job's result, so it is valid only until `templates` is reset or
// replaced.
const PromptTemplate* AiScreen::selected_template() const {
    const auto* list = template_list();
    if (!list || !selected || *selected >= list->size()) return nullptr;
    return &(*list)[*selected];
}

// Clicking the card that is already selected also resets the values, which discards what was
// typed. An index outside the list changes nothing.
void AiScreen::select(std::size_t index) {
    const auto* list = template_list();
    if (!list || index >= list->size()) return;
    selected = index;
    values = initial_values((*list)[index].fields);
}

void AiScreen::choose_step(context::AppCtx& ctx) {
    if (!templates) {
        // Started once and then kept, so later visits to this step reuse the loaded list. The
        // folder is read from the context here and copied into the job.
        templates.emplace(ctx.jobs.spawn<std::vector<PromptTemplate>>(
            [folder = ctx.paths.prompts()](const jobs::JobContext&) { return kavrin_core::ai::load_templates(folder); }));
    }
    templates->poll();
    if (!templates->done) {
        widgets::job_view::inline_status(ctx, *templates);
        return;
    }
    const auto* list = template_list();
    if (!list) {
        if (templates->result) widgets::wrapped_text(theme::kErrorRed, ctx.error_text(templates->result->error()));
        // Dropping the handle is the whole retry: the next frame finds none and starts a new load.
        if (widgets::icon_button(icons::kArrowCounterClockwise, ctx.t("common.retry")).clicked) templates.reset();
        return;
    }
    std::vector<std::string> texts;
    texts.reserve(list->size());
    for (const PromptTemplate& t : *list) {
        texts.push_back(ctx.i18n.tf("ai.template_fields", {{"count", std::to_string(t.fields.size())}}));
    }
    std::vector<widgets::task_card::CardSpec> cards;
    cards.reserve(list->size());
    for (size_t i = 0; i < list->size(); ++i) cards.push_back({icons::kFile, (*list)[i].title, texts[i]});
    begin_step_body();
    const auto clicked = widgets::task_card::card_grid(cards, selected, 300.0f, 3);
    end_step_body();
    // Applied before the footer is drawn, so Next is enabled in the same frame as the first click.
    if (clicked) select(*clicked);
    if (widgets::stepper::footer(ctx.i18n, false, "wizard.next", selected.has_value()) ==
        widgets::stepper::FooterAction::Next) {
        step = 1;
    }
}

void AiScreen::details_step(context::AppCtx& ctx) {
    const PromptTemplate* chosen = selected_template();
    if (!chosen) {
        step = 0;
        return;
    }
    // A copy, so the references to its fields below do not depend on the list staying in place.
    const PromptTemplate tmpl = *chosen;
    begin_step_body();
    // Bounded by both sizes, so a value list shorter than the fields cannot be read past its end.
    for (size_t i = 0; i < tmpl.fields.size() && i < values.size(); ++i) {
        const TemplateField& field = tmpl.fields[i];
        std::string& value = values[i].second;
        // The widgets below reuse the labels "##choice" and "##text"; the field's key keeps their
        // IDs apart.
        ImGui::PushID(field.key.c_str());
        widgets::section_title(field.label);
        if (!field.options.empty()) {
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
            if (ImGui::BeginCombo("##choice", value.c_str())) {
                for (size_t o = 0; o < field.options.size(); ++o) {
                    ImGui::PushID(static_cast<int>(o));
                    if (ImGui::Selectable(field.options[o].c_str(), value == field.options[o])) value = field.options[o];
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
        } else if (field.multiline) {
            ImGui::InputTextMultiline("##text", &value, ImVec2(-1.0f, rows_height(5)));
        } else {
            ImGui::SetNextItemWidth(-1.0f);
            ImGui::InputText("##text", &value);
        }
        ImGui::PopID();
    }
    end_step_body();
    switch (widgets::stepper::footer(ctx.i18n, true, "ai.generate", true)) {
        case widgets::stepper::FooterAction::Back: step = 0; break;
        case widgets::stepper::FooterAction::Next: generate(ctx); break;
        case widgets::stepper::FooterAction::None: break;
    }
}

// Clearing `result` first matters: result_step takes the new text only into an empty box, so an
// earlier text would otherwise stay in view.
void AiScreen::generate(context::AppCtx& ctx) {
    const PromptTemplate* chosen = selected_template();
    if (!chosen) return;
    result.clear();
    // The job works on copies: edits made while it runs do not reach the request.
    generation.emplace(ctx.jobs.spawn_async<std::string>(
        [settings = ctx.settings.ai, secrets = ctx.secrets, tmpl = *chosen, vals = values](const jobs::JobContext& job) {
            return kavrin_core::ai::generate_document(settings, *secrets, tmpl, vals, job.cancel);
        }));
    step = 2;
}

void AiScreen::result_step(context::AppCtx& ctx) {
    if (!generation) {
        step = 1;
        return;
    }
    generation->poll();
    if (!generation->done) {
        widgets::framed(widgets::ai_status::frame_style(), 0.0f,
                        [&] { widgets::job_view::progress(ctx.i18n, *generation); });
        return;
    }
    // Stays in the job handle unchanged, while the user's edits go into `result`.
    const auto& outcome = *generation->result;
    if (!outcome) {
        widgets::ai_status::failure(ctx, outcome.error());
        if (widgets::icon_button(icons::kArrowLeft, ctx.t("wizard.back")).clicked) step = 1;
        return;
    }
    // Every frame: a box the user emptied completely gets the generated text back.
    if (result.empty()) result = *outcome;
    ImGui::InputTextMultiline("##result", &result, ImVec2(-1.0f, rows_height(18)));
    if (widgets::icon_button(icons::kCopy, ctx.t("common.copy")).clicked) copy_result(ctx);
    ImGui::SameLine();
    if (widgets::icon_button(icons::kFloppyDisk, ctx.t("common.save_as")).clicked) save_result(ctx);
    ImGui::SameLine();
    // Only returns to the details, where Generate starts the new job. Until then the present text
    // and its edits are kept.
    if (widgets::icon_button(icons::kArrowBackAround, ctx.t("ai.regenerate")).clicked) step = 1;
}

void AiScreen::copy_result(context::AppCtx& ctx) const {
    // Copies the edited text, not the job's outcome. The call takes a C string, so a null
    // character would end the copy.
    ImGui::SetClipboardText(result.c_str());
    ctx.notify(1, "common.copied");
}

void AiScreen::save_result(context::AppCtx& ctx) {
    const auto path = widgets::file_picker::save_file(ctx.i18n, kSaveKinds, suggested_name(selected_template()));
    // No path means the dialog gave none, and nothing is written or reported.
    if (path) save_to(*path, ctx);
}

bool AiScreen::save_to(const std::filesystem::path& path, context::AppCtx& ctx) {
    // Through a temporary file: a failed write leaves the file being replaced as it was.
    auto written = kavrin_core::atomic_file::write(path, result);
    // A failure is reported to the user and ends here, so the path is remembered only once the
    // file is written.
    if (!written) {
        ctx.fail(written.error().display());
        return false;
    }
    ctx.remember(path);
    ctx.notify(1, "common.saved");
    return true;
}

}  // namespace kavrin_desktop::screens::ai
