/*
 * Builds the list of OCR languages on offer and draws the checkboxes that choose among them.
 * LanguagePicker::ui runs each frame: refresh starts a background job over language_options when
 * the list may be stale and copies its result, then the rows are drawn from that copy. Ticks go
 * into the caller's list, and ticking a missing model also sends a request to the shared download
 * queue. The queue's state comes back through `status`, and its generation number makes the list
 * reload.
 */
#include "app/widgets/ocr_options.h"

#include "app/widgets/ocr_start.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include <fmt/format.h>
#include <imgui.h>

#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/job_view.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::ocr_options {

namespace {

constexpr std::array<std::uint32_t, 4> DPI_CHOICES{200, 300, 400, 600};

// Models Tesseract uses beside the languages; never offered as a language.
bool is_helper_model(std::string_view code) { return code == "osd" || code == "equ"; }

void secondary(std::string_view text) { colored_text(theme::text_weak(), text); }

float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

}  // namespace

// Asks the queue by code and variant together, so the text belongs to the variant now chosen. The
// installed flag is not consulted; LanguagePicker::ui calls this only for missing models.
Status status(const context::AppCtx& ctx, const LanguageOption& option, std::string_view variant) {
    const downloads::ModelDownloads& queue = ctx.downloads;
    if (const downloads::Active* active = queue.job(option.code, variant)) {
        return {Status::Downloading, active->job.progress
                                         ? job_view::progress_text(ctx.i18n, *active->job.progress)
                                         : ctx.i18n.tf("job.downloading_model", {{"name", option.label}})};
    }
    if (queue.is_queued(option.code, variant)) return {Status::Queued, ctx.t("models.queued")};
    if (queue.failure(option.code, variant)) return {Status::Failed, icons::kWarningCircle};
    return {Status::WillDownload, icons::kDownloadSimple};
}

namespace {

// Has to add up what draw_status lays out, since the picker wraps its row on this width: the
// spinner counts as one line height plus the item spacing.
float status_width(const Status& status) {
    const float spinner = status.kind == Status::Downloading ? ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.x : 0.0f;
    return spinner + text_width(status.text);
}

void draw_status(const context::AppCtx& ctx, const Status& status) {
    switch (status.kind) {
        case Status::Downloading:
            spinner(ImGui::GetTextLineHeight());
            ImGui::SameLine();
            secondary(status.text);
            break;
        case Status::Queued: secondary(status.text); break;
        case Status::Failed: colored_text(theme::kErrorRed, status.text); break;
        case Status::WillDownload:
            secondary(status.text);
            if (ImGui::IsItemHovered()) tooltip(ctx.t("ocr.will_download"));
            break;
    }
}

void request_all(context::AppCtx& ctx, std::span<const LanguageOption* const> options, std::string_view variant) {
    for (const LanguageOption* option : options) {
        ctx.downloads.request(ensure_request(*option, variant));
        ctx.pump_downloads();
    }
}

}  // namespace

downloads::ModelRequest ensure_request(const LanguageOption& option, std::string_view variant) {
    return downloads::ModelRequest{option.code, option.label, std::string(variant), downloads::RequestKind::Ensure};
}

// The offer is the installed codes joined with those given codes that the catalog names. With eng
// and osd installed, uzb and xyz given and only uzb in the catalog, the result is eng (installed)
// and uzb (not installed). The sets remove duplicates and give the order.
kavrin_core::Result<std::vector<LanguageOption>> language_options(const kit::Kit& kit,
                                                                  std::span<const std::string> codes) {
    const kavrin_core::models::ModelManager manager = kit.models();
    std::map<std::string, std::string, std::less<>> names;
    // A catalog error is dropped here: `names` stays empty, so no given code is added and
    // installed languages are labelled by their code.
    if (auto catalog = manager.catalog()) {
        for (kavrin_core::models::CatalogEntry& entry : *catalog) names.insert_or_assign(entry.code, std::move(entry.name));
    }
    auto models = manager.installed();
    if (!models) return std::unexpected(std::move(models.error()));
    std::set<std::string> installed;
    for (const kavrin_core::models::InstalledModel& model : *models) {
        // Several models of one code collapse into one entry, so an option counts as installed
        // whichever of them is there.
        if (!is_helper_model(model.code)) installed.insert(model.code);
    }
    std::set<std::string> offered = installed;
    for (const std::string& code : codes) {
        if (names.contains(code)) offered.insert(code);
    }
    std::vector<LanguageOption> out;
    out.reserve(offered.size());
    for (const std::string& code : offered) {
        auto name = names.find(code);
        out.push_back(LanguageOption{code, name == names.end() ? code : name->second, installed.contains(code)});
    }
    return out;
}

void LanguagePicker::load(const context::AppCtx& ctx) {
    std::vector<std::string> codes = ctx.recommended_ocr;
    for (std::string& code : kit::OcrChoice::from_settings(ctx.settings).languages) codes.push_back(std::move(code));
    // Noted before the job starts: a download that ends while the job reads the disk then changes
    // the generation, and the next refresh loads again.
    download_generation = ctx.downloads.generation();
    // The kit and the codes are captured by value, because the job runs apart from this call and
    // must not reach into ctx.
    job = ctx.jobs.spawn<std::vector<LanguageOption>>(
        [kit = ctx.kit(), codes = std::move(codes)](const jobs::JobContext&) { return language_options(kit, codes); });
}

void LanguagePicker::poll() {
    if (!job || job->done) return;  // a finished job's list was copied when it arrived
    job->poll();
    if (job->result && *job->result) options = **job->result;
}

void LanguagePicker::refresh(const context::AppCtx& ctx) {
    // The finished job is kept as the sign that a load took place, so a failed load is not
    // repeated until the generation changes.
    if (!job || download_generation != ctx.downloads.generation()) load(ctx);
    poll();
}

void LanguagePicker::ui(context::AppCtx& ctx, std::vector<std::string>& selected, std::string_view variant) {
    refresh(ctx);
    // An older list stays in use while a reload runs or after it fails, so the spinner and the
    // error appear only when there is nothing to list. A load that succeeds with no languages
    // draws nothing.
    if (options.empty()) {
        if (!job) return;
        if (!job->done) {
            spinner(ImGui::GetTextLineHeight());
            ImGui::SameLine();
            secondary(ctx.t("job.loading"));
        } else if (job->result && !*job->result) {
            colored_text(job_view::outcome_colour(job->result->error()), ctx.error_text(job->result->error()));
        }
        return;
    }

    std::vector<const LanguageOption*> to_download;
    WrapRow row(ImGui::GetStyle().ItemSpacing.x);
    const float box = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x;
    for (const LanguageOption& option : options) {
        const std::optional<Status> state =
            option.installed ? std::nullopt : std::optional<Status>(status(ctx, option, variant));
        const std::string label = ocr_start::language_name(ctx, option.code, option.label);
        // This width must match the group drawn below: a box part of 28, a label of 60, a spacing
        // of 8 and a status of 40 ask for 136.
        row.next(box + text_width(label) +
                 (state ? ImGui::GetStyle().ItemSpacing.x + status_width(*state) : 0.0f));
        // The group makes the checkbox and its status a single item, whose right edge is what the
        // following row.next measures from.
        ImGui::BeginGroup();
        ImGui::PushID(option.code.c_str());
        bool ticked = std::find(selected.begin(), selected.end(), option.code) != selected.end();
        if (ImGui::Checkbox(label.c_str(), &ticked)) {
            if (ticked) {
                selected.push_back(option.code);
                // Only noted here and requested after the loop, so these clicks do not alter the
                // queue between two rows of one frame.
                if (!option.installed) to_download.push_back(&option);
            } else {
                std::erase(selected, option.code);
            }
        }
        if (ImGui::IsItemHovered()) tooltip(option.code);
        if (state) {
            ImGui::SameLine();
            draw_status(ctx, *state);
        }
        ImGui::PopID();
        ImGui::EndGroup();
    }
    request_all(ctx, to_download, variant);

    std::vector<const LanguageOption*> failed;
    for (const LanguageOption& option : options) {
        // A failed model that is not ticked keeps its red glyph but gets no message and no retry.
        if (!option.installed && std::find(selected.begin(), selected.end(), option.code) != selected.end() &&
            ctx.downloads.failure(option.code, variant)) {
            failed.push_back(&option);
        }
    }
    if (!failed.empty()) {
        // Copied: a retry below forgets the recorded failure.
        const jobs::JobError error = *ctx.downloads.failure(failed.front()->code, variant);
        // Only the first failure's error is shown, while the retry button requests every model in
        // `failed`.
        colored_text(job_view::outcome_colour(error), ctx.error_text(error));
        if (job_view::retry_button(ctx, error)) request_all(ctx, failed, variant);
    }
    hint(ctx.t("ocr.languages_hint"));
    if (link("##ocr_more_languages", glyph_label(icons::kPlus, ctx.t("ocr.more_languages")))) {
        ctx.navigate(route::Route::Models, {});
    }
    gap(3.0f);
}

void quality(const context::AppCtx& ctx, std::string& variant, std::uint32_t& dpi) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(ctx.t("ocr.variant").c_str());
    for (const auto& [value, key] : {std::pair{"best", "ocr.variant_best"}, std::pair{"fast", "ocr.variant_fast"}}) {
        ImGui::SameLine();
        if (ImGui::RadioButton(ctx.t(key).c_str(), variant == value)) variant = value;
    }

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(ctx.t("ocr.dpi").c_str());
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110.0f);
    // The preview shows the stored number even when it is not among DPI_CHOICES: 250 would be
    // displayed with no entry marked.
    if (ImGui::BeginCombo("##ocr-dpi", std::to_string(dpi).c_str())) {
        for (const std::uint32_t choice : DPI_CHOICES) {
            if (ImGui::Selectable(std::to_string(choice).c_str(), choice == dpi)) dpi = choice;
        }
        ImGui::EndCombo();
    }
    hint(ctx.t("ocr.dpi_hint"));
}

}  // namespace kavrin_desktop::widgets::ocr_options
