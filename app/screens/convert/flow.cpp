/*
 * Finds which formats the chosen files can all be converted to, lets the user pick one, and
 * converts the files on a job. prepare() starts a lookup for the files, options() polls it each
 * frame and draws the choices from its result, and start() launches the conversion with what was
 * chosen. `target` is empty until a choice or a default settles it against the lookup's formats. A
 * single PDF or picture going to text or DOCX takes another path: it is handed to the OCR screen.
 */
#include "app/screens/convert/flow.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <imgui.h>

#include "app/files.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"
#include "core/document/kind/locked.h"

namespace kavrin_desktop::screens::convert {

namespace fs = std::filesystem;
using kavrin_core::Result;

namespace {

bool contains(const std::vector<Format>& list, Format format) {
    return std::find(list.begin(), list.end(), format) != list.end();
}

}  // namespace

// Keeps the order of the first list. From {Pdf, Txt, Docx} and {Docx, Pdf} the result is {Pdf,
// Docx}. The empty check is needed because front() and subspan(1) both require an element.
std::vector<Format> common_targets(std::span<const std::vector<Format>> lists) {
    if (lists.empty()) return {};
    std::vector<Format> common = lists.front();
    for (const auto& list : lists.subspan(1))
        std::erase_if(common, [&](Format f) { return !contains(list, f); });
    return common;
}

// One PDF to Docx is true. Two PDFs to Docx, or one PDF to Png, are false and are converted by
// start().
bool opens_in_workspace(const Paths& files, std::optional<Format> target) {
    if (!target || files.size() != 1) return false;
    const auto kind = files::kind_of(files.front());
    if (kind != files::FileKind::Pdf && kind != files::FileKind::Image) return false;
    return *target == Format::Txt || *target == Format::Docx;
}

std::string_view label_key(Format format) {
    switch (format) {
        case Format::Pdf: return "format.pdf";
        case Format::Txt: return "format.txt";
        case Format::Docx: return "format.docx";
        case Format::Doc: return "format.doc";
        case Format::Odt: return "format.odt";
        case Format::Rtf: return "format.rtf";
        case Format::Png: return "format.png";
        case Format::Jpg: return "format.jpeg";
        case Format::Tiff: return "format.tiff";
    }
    // Reached only by a value that is not an enumerator.
    return "format.pdf";
}

// Separates files that have no format in common from one type that cannot be converted at all.
// Case is ignored, so "a.PDF" with "b.pdf" counts as one type, while "a.pdf" with "b.png" gives
// "convert.no_targets". An empty list skips the loop, so front() is not called on it.
std::string_view no_targets_key(const Paths& files) {
    auto type = [](const fs::path& file) {
        std::string ext = file.extension().string();
        // tolower is undefined for negative values, hence the unsigned char parameter.
        std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return ext;
    };
    for (const fs::path& file : files)
        if (type(file) != type(files.front())) return "convert.no_targets";
    return "convert.type_unsupported";
}

// Runs on a job. The first error from either query ends the whole lookup, so a result covers all
// the files.
Result<Targets> lookup(const kit::Kit& kit, const Paths& files, const kavrin_core::job::JobContext& ctx) {
    std::vector<std::vector<Format>> lists;
    lists.reserve(files.size());
    for (const auto& file : files) {
        auto list = kit.targets(file);
        if (!list) return std::unexpected(list.error());
        lists.push_back(std::move(*list));
    }
    Targets targets{common_targets(lists), {}};
    for (Format format : targets.common) {
        for (const auto& file : files) {
            auto needs = kit.needs_ocr(file, format, ctx);
            if (!needs) return std::unexpected(needs.error());
            if (*needs) {
                targets.needs_ocr.push_back(format);
                // One file that needs OCR settles the format. Stopping here also keeps the format
                // from being listed twice.
                break;
            }
        }
    }
    return targets;
}

// The outputs are in the order of the inputs. Cancellation is checked before each file, and an
// error or a cancel returns no paths, even for files already converted.
Result<Paths> convert_all(const kit::Kit& kit, const Paths& files, const fs::path& folder, Format target,
                          const kit::OcrChoice& choice, const kavrin_core::job::JobContext& ctx) {
    Paths outputs;
    outputs.reserve(files.size());
    for (const auto& file : files) {
        if (auto go = ctx.cancel.check(); !go) return std::unexpected(go.error());
        auto output = kit.convert(file, folder, target, choice, ctx);
        if (!output) return std::unexpected(output.error());
        outputs.push_back(std::move(*output));
    }
    return outputs;
}

std::span<const files::FileKind> ConvertFlow::kinds() const {
    // Static, because the returned span only points at the array.
    static constexpr files::FileKind kKinds[] = {files::FileKind::Pdf, files::FileKind::Office, files::FileKind::Text,
                                                 files::FileKind::Image};
    return kKinds;
}

// Resets what depended on the previous files. `preferred_target` is kept, so a format asked for by
// an intent still applies to the new files.
void ConvertFlow::prepare(const Paths& files, context::AppCtx& ctx) {
    target.reset();
    output_folder = files.empty() ? fs::path() : files::parent_dir(ctx.shown(files.front()));
    language_step.preset(ctx.ocr_choice());
    // A lookup still running is of files no longer chosen: it stops (a page whose text
    // would take hours ends with it) and goes unobserved.
    if (targets_job) targets_job->cancel();
    targets_job.reset();
    targets_job.emplace(ctx.jobs.spawn<Targets>(
        [kit = ctx.kit(), files](const kavrin_core::job::JobContext& job) { return lookup(kit, files, job); }));
}

// True only when a running lookup was stopped. Polling first keeps one that has just finished from
// being thrown away. After a true, options() has no formats to offer until prepare() runs again.
bool ConvertFlow::leave() {
    if (!targets_job) return false;
    targets_job->poll();
    if (targets_job->done) return false;
    targets_job->cancel();
    targets_job.reset();
    return true;
}

// The order is the current choice, then the preferred format, then the first common one. With
// {Pdf, Docx} and no choice yet, a preferred Docx is taken, while a preferred Tiff falls back to
// Pdf. An empty list clears the target.
void ConvertFlow::settle(const std::vector<Format>& common) {
    if (target && contains(common, *target)) return;
    if (preferred_target && contains(common, *preferred_target))
        target = preferred_target;
    else
        target = common.empty() ? std::nullopt : std::optional(common.front());
}

// Returns whether the conversion can start: false while the lookup runs, when it offers no format,
// or when OCR is needed and no language is chosen.
bool ConvertFlow::options(context::AppCtx& ctx, const Paths& files) {
    widgets::section_title(ctx.t("convert.target"));
    if (targets_job) {
        targets_job->poll();
        if (!targets_job->done) {
            widgets::job_view::inline_status(ctx, *targets_job);
            return false;
        }
    }
    // Points into the job's result, so `targets_job` must not be reset while the rest of this
    // method uses it.
    const Targets* found = targets_job && targets_job->result && targets_job->result->has_value()
                               ? &targets_job->result->value()
                               : nullptr;
    // A failed lookup is treated like one without formats and shows the same hint.
    if (!found || found->common.empty()) {
        widgets::hint(ctx.t(no_targets_key(files)));
        return false;
    }

    widgets::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
    for (Format format : found->common) {
        const std::string text = ctx.t(label_key(format));
        ImGui::PushID(static_cast<int>(format));
        if (task::choice_button(row, text, target == format)) target = format;
        ImGui::PopID();
    }
    // After the buttons, so a click made in this frame counts first. The list is not empty here,
    // so a target is set from this point on.
    settle(found->common);

    widgets::hint(ctx.t("convert.office_hint"));
    if (opens_in_workspace(files, target)) {
        // Written in both outcomes, so it follows the target when the user switches, for example,
        // from Docx to Png.
        hands_off = true;
        widgets::hint(ctx.t("convert.opens_editor"));
        return true;
    }
    hands_off = false;
    const bool needs_ocr = target && contains(found->needs_ocr, *target);
    if (needs_ocr) {
        widgets::gap(12.0f);
        (void)language_step.ui(ctx, std::nullopt);
    }
    widgets::section_title(ctx.t("convert.output_folder"));
    const fs::path folder = output_folder.value_or(fs::path());
    if (auto chosen = widgets::file_picker::output_row(ctx.i18n, "convert.output_folder_hint", folder,
                                                       [&] { return widgets::file_picker::pick_folder(folder); }))
        output_folder = std::move(*chosen);
    // The language choice matters only for a target that needs OCR; for the others it does not
    // hold back the start.
    if (needs_ocr) return language_step.choice && !language_step.choice->languages.empty();
    return true;
}

// Uses the same test as options(), so the hint shown there and the route taken here agree.
std::optional<route::Route> ConvertFlow::hand_off(const Paths& files) const {
    if (opens_in_workspace(files, target)) return route::Route::Ocr;
    return std::nullopt;
}

// The context is read here, before the job starts: the translated message, the kit and the choices
// are captured by value.
task::PathsJob ConvertFlow::start(const Paths& files, context::AppCtx& ctx) {
    kit::OcrChoice choice = language_step.choice ? *language_step.choice : ctx.ocr_choice();
    // The OCR choice is confirmed only when the lookup says the target needs OCR, so other
    // conversions do not touch it.
    if (target && targets_job && targets_job->result && targets_job->result->has_value() &&
        contains(targets_job->result->value().needs_ocr, *target))
        ctx.confirm_ocr({choice.languages, choice.variant, choice.dpi});
    return ctx.jobs.spawn_async<Paths>([kit = ctx.kit(), files, folder = output_folder.value_or(fs::path()),
                                        format = target.value_or(Format::Pdf), choice = std::move(choice),
                                        locked = std::string(ctx.t("drop.password_protected"))](
                                           const kavrin_core::job::JobContext& job) -> kavrin_core::Result<Paths> {
        // A locked office file is said plainly, in the interface's language, naming the file.
        for (const fs::path& file : files) {
            // The whole list is checked before anything is converted, so a locked third file stops
            // the job before the first two are written.
            if (kavrin_core::document::kind::is_password_protected(file))
                return std::unexpected(kavrin_core::CoreError::other(fmt::format("{}: {}", files::file_name(file), locked)));
        }
        return convert_all(kit, files, folder, format, choice, job);
    });
}

void ConvertFlow::apply_intent(context::Intent intent) {
    if (const auto* to = std::get_if<context::Intent::ConvertTo>(&intent.kind)) {
        preferred_target = to->format;
        // Without this, settle() would keep an earlier choice that is still available and never
        // reach the preferred format. Other intents are ignored.
        target.reset();
    }
}

}  // namespace kavrin_desktop::screens::convert
