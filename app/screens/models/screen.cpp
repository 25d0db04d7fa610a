/*
 * Draws the page of text-recognition models and turns clicks into imports, removals, downloads and
 * updates. In a frame, `show` first polls the jobs, then draws the sections from the last loaded
 * snapshot, then the dialogs for what a click has stored. Imports and removals share one pending
 * slot, and its end reloads the snapshot; downloads go to the context, whose generation number
 * tells the page to reload. A row's right-hand side just reports its click, and `row` carries it
 * out. The chosen variant is shared by the rows, the batch plan and the size query.
 */
#include "app/screens/models/screen.h"

#include "app/widgets/ocr_start.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "app/downloads/model_state.h"
#include "app/files.h"
#include "app/icons.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/layout.h"
#include "app/widgets/pack_panel.h"
#include "app/widgets/page.h"
#include "app/widgets/spell_panel.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::models {

namespace {

using kavrin_core::Result;
using widgets::glyph_label;

// Inside a modal: Escape, or a click on its backdrop. The toolkit's modal closes on
// neither by itself; the click that opened it (`was_open` false) does not count.
bool dismissed(bool was_open) {
    // The `false` turns off key repeat. Escape counts even in the frame the modal opens, unlike
    // the click below.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) return true;
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max(min.x + ImGui::GetWindowSize().x, min.y + ImGui::GetWindowSize().y);
    // The last `false` leaves the clip rectangle out of the test, so the whole window counts as
    // inside. Position and size are those of the current window, so the call belongs between the
    // modal's begin and end.
    return was_open && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseHoveringRect(min, max, false);
}

// `row_state` uses this both to place the bar and to draw it, so the cancel button beside it ends
// at the right edge.
constexpr float kProgressWidth = 160.0f;

// A function rather than a constant, so the colours are asked of the theme at each use.
widgets::BoxStyle card_style() { return {18.0f, 10.0f, theme::window_fill(), theme::outline(), 1.0f}; }

// Mirrors how the toolkit sizes a button: text plus padding on both sides, so 80 px of text with a
// padding of 8 gives 96. A "##" suffix in the label would be measured as visible text, so pass
// labels without one.
float button_width(const std::string& label) {
    return ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2;
}

void separator() {
    widgets::gap(6.0f);
    widgets::rule();
    widgets::gap(6.0f);
}

// Opens the modal `id` centred in the window; whether it was open already.
bool open_centred(const char* id) {
    // Read before `OpenPopup`, after which the answer would be true even for a modal that has just
    // been opened.
    const bool was_open = ImGui::IsPopupOpen(id);
    if (!was_open) ImGui::OpenPopup(id);
    // The pivot of 0.5 puts the window's middle, not its corner, on the centre. The position
    // applies to the next window begun, so the caller must begin the modal straight after this.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    return was_open;
}

}  // namespace

// Gives both lists or the first error, so the page never pairs a new catalog with an old list of
// installed models. `refresh` runs it in a job.
Result<Snapshot> Snapshot::load(const kit::Kit& kit) {
    const kavrin_core::models::ModelManager manager = kit.models();
    auto catalog = manager.catalog();
    if (!catalog) return std::unexpected(std::move(catalog.error()));
    auto installed = manager.installed();
    if (!installed) return std::unexpected(std::move(installed.error()));
    return Snapshot{std::move(*catalog), std::move(*installed)};
}

// Matches by code alone: with `a` and `b` in the catalog and `a` and `x` installed, it returns
// `x`. The pointers lead into `installed` and hold until the snapshot is replaced, which happens
// in `poll`, before a frame's drawing.
std::vector<const InstalledModel*> Snapshot::uncatalogued() const {
    std::vector<const InstalledModel*> out;
    for (const InstalledModel& model : installed) {
        const bool known = std::any_of(catalog.begin(), catalog.end(),
                                       [&](const CatalogEntry& entry) { return entry.code == model.code; });
        if (!known) out.push_back(&model);
    }
    return out;
}

// Adds up the known sizes and switches to the estimate wording if one is missing: 4 MB, unknown
// and 2 MB give 6 MB as an estimate. An empty list gives 0 with the plain wording.
std::string batch_size_text(const i18n::I18n& i18n, const SizeList& sizes) {
    std::uint64_t total = 0;
    bool unknown = false;
    for (const auto& [code, size] : sizes) {
        if (size) total += *size;
        else unknown = true;
    }
    return i18n.tf(unknown ? "models.batch_size_estimate" : "models.batch_size",
                   {{"size", files::human_size(i18n, total)}});
}

// Filters its own copy in place and keeps the order. Packs drop out here too, although
// `import_paths` could take them.
std::vector<std::filesystem::path> model_files(std::vector<std::filesystem::path> paths) {
    std::erase_if(paths, [](const std::filesystem::path& p) { return files::kind_of(p) != files::FileKind::OcrModel; });
    return paths;
}

// Runs inside a job and stops at the first error. Nothing here undoes the paths imported before
// it, which is why `poll` reloads the snapshot after a failure as well.
Result<std::vector<InstalledModel>> import_paths(const kit::Kit& kit, const std::vector<std::filesystem::path>& paths,
                                                 const kavrin_core::job::CancelToken& cancel) {
    const kavrin_core::models::ModelManager manager = kit.models();
    std::vector<InstalledModel> out;
    for (const std::filesystem::path& path : paths) {
        // Cancelling is noticed between two paths; a file whose import has begun is not
        // interrupted by this check.
        if (auto ok = cancel.check(); !ok) return std::unexpected(std::move(ok.error()));
        if (files::kind_of(path) == files::FileKind::OcrModel) {
            // The second argument is the file name without its last extension: `mine.v2.ext` gives
            // `mine.v2`.
            auto model = manager.import_custom(path, path.stem().string());
            if (!model) return std::unexpected(std::move(model.error()));
            out.push_back(std::move(*model));
        } else {
            // Whatever is not a model file by kind is tried as a pack, and one pack can add
            // several models to the result.
            auto models = manager.import_pack(path);
            if (!models) return std::unexpected(std::move(models.error()));
            for (InstalledModel& m : *models) out.push_back(std::move(m));
        }
    }
    return out;
}

void ModelsScreen::refresh(context::AppCtx& ctx) {
    // The old snapshot stays in place until this job delivers, so code that reads it in the
    // meantime still finds valid lists. The job carries its own kit and does not touch the
    // context.
    snapshot_job = ctx.jobs.spawn<Snapshot>([kit = ctx.kit()](const jobs::JobContext&) { return Snapshot::load(kit); });
}

void ModelsScreen::import_models(context::AppCtx& ctx, std::vector<std::filesystem::path> paths) {
    auto job = ctx.jobs.spawn<std::vector<InstalledModel>>(
        [kit = ctx.kit(), paths = std::move(paths)](const jobs::JobContext& job) {
            return import_paths(kit, paths, job.cancel);
        });
    // The second value is the text key that `poll` shows as a toast on success; a failure reports
    // the job's error instead.
    pending.emplace(std::move(job), "models.imported");
}

void ModelsScreen::remove(context::AppCtx& ctx, const InstalledModel& model) {
    // The model is captured by copy, because the snapshot it came from may be replaced while the
    // job runs. The job returns an empty list just to have the same type as an import, so both fit
    // the one pending slot.
    auto job = ctx.jobs.spawn<std::vector<InstalledModel>>(
        [kit = ctx.kit(), model](const jobs::JobContext&) -> Result<std::vector<InstalledModel>> {
            if (auto done = kit.models().remove(model); !done) return std::unexpected(std::move(done.error()));
            return std::vector<InstalledModel>{};
        });
    pending.emplace(std::move(job), "models.removed");
}

// Nothing is downloaded yet. The job asks for the sizes while the requests wait in `batch` until
// `batch_dialog` gets an answer from the user.
void ModelsScreen::ask_batch(context::AppCtx& ctx, std::vector<downloads::ModelRequest> requests) {
    std::vector<std::string> codes;
    // Copied out first, since the job needs the codes for itself while the requests move into
    // `batch`.
    for (const downloads::ModelRequest& request : requests) codes.push_back(request.code);
    auto job = ctx.jobs.spawn_async<SizeList>(
        [kit = ctx.kit(), codes = std::move(codes), v = variant](jobs::JobContext job) -> Result<SizeList> {
            return kit.models().remote_sizes(codes, v, job.cancel);
        });
    batch = BatchConfirm{std::move(job), std::move(requests)};
}

void ModelsScreen::open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) {
    auto models = model_files(std::move(files));
    // A set of files without a model among them starts no job and shows no message.
    if (!models.empty()) import_models(ctx, std::move(models));
}

void ModelsScreen::poll(context::AppCtx& ctx) {
    // Loads the snapshot on the first frame, and makes sure the handle used below is set.
    if (!snapshot_job) refresh(ctx);
    const std::uint64_t generation = ctx.downloads.generation();
    const bool generation_moved = generation != seen_generation;
    // Stored at once, before the early return further down, so one change of the number leads to
    // one reload.
    seen_generation = generation;

    snapshot_job->poll();
    if (snapshot_job->result && snapshot_job->result->has_value()) {
        // Taken once; a failure stays in the handle for the list's status line.
        snapshot = std::move(**snapshot_job->result);
        // Emptying the result keeps it from being taken again next frame. `done` is left as it is,
        // so `list` goes on to the rows instead of the status line.
        snapshot_job->result.reset();
    }

    if (pending) {
        auto& [job, key] = *pending;
        job.poll();
        // A job that ends without any result closes silently, with neither toast nor report. The
        // reload follows in all cases.
        if (job.done) {
            if (job.result && job.result->has_value()) ctx.notify(widgets::toast::kSuccess, key);
            else if (job.result) ctx.report(job.result->error());
            // This destroys what `job` and `key` refer to, so neither may be used after it. The
            // return also avoids a second reload when the download number moved in the same frame.
            pending.reset();
            refresh(ctx);
            return;
        }
    }
    if (generation_moved) refresh(ctx);
}

// Follows the order of the context's recommendations and skips codes the catalog lacks or that are
// installed already. With `a`, `b`, `c` recommended, `a` and `b` in the catalog and `a` installed,
// only `b` is left. The pointers lead into the snapshot, so use them within the frame.
std::vector<const CatalogEntry*> ModelsScreen::recommended_entries(const context::AppCtx& ctx) const {
    std::vector<const CatalogEntry*> out;
    for (const std::string& code : ctx.recommended_ocr) {
        auto it = std::find_if(snapshot.catalog.begin(), snapshot.catalog.end(),
                               [&](const CatalogEntry& entry) { return entry.code == code; });
        if (it == snapshot.catalog.end()) continue;
        if (!model_state::model_status(snapshot.installed, code, variant)) out.push_back(&*it);
    }
    return out;
}

void ModelsScreen::show(context::AppCtx& ctx) {
    // Must come before drawing: it may replace the snapshot, and the sections below hold pointers
    // into it.
    poll(ctx);
    widgets::page([&] {
        widgets::gap(24.0f);
        widgets::heading(icons::kDownloadSimple, ctx.t("nav.models"), ctx.t("nav.models_hint"));
        offline_section(ctx);
        widgets::gap(24.0f);
        widgets::spell_panel::show(ctx);
        widgets::gap(24.0f);
        recommended(ctx);
        list(ctx);
        widgets::gap(24.0f);
    });
    // The dialogs come after the page, so a click made in the list this frame opens its dialog in
    // the same frame.
    if (batch) batch_dialog(ctx);
    if (confirm_remove) remove_dialog(ctx);
}

void ModelsScreen::offline_section(context::AppCtx& ctx) {
    widgets::framed(card_style(), 0.0f, [&] {
        widgets::section_title(ctx.t("models.offline_title"));
        widgets::hint(ctx.t("models.offline_hint"));
        // While an import or removal runs, its progress takes the place of the buttons, so no
        // second import can be started from this card.
        if (pending) {
            widgets::job_view::progress(ctx.i18n, pending->first);
            return;
        }
        if (auto pack = widgets::pack_panel::import_buttons(ctx)) {
            import_models(ctx, {*pack});
            // Leaves the card's contents for this frame; the next one shows the progress.
            return;
        }
        if (widgets::icon_button(icons::kFilePlus, ctx.t("models.import_custom")).clicked) {
            const files::FileKind kinds[] = {files::FileKind::OcrModel};
            auto chosen = widgets::file_picker::pick_files(ctx.i18n, kinds, true);
            // An empty choice, as when the picker is cancelled, starts nothing.
            if (!chosen.empty()) import_models(ctx, std::move(chosen));
        }
    });
}

void ModelsScreen::recommended(context::AppCtx& ctx) {
    const auto entries = recommended_entries(ctx);
    if (entries.empty()) return;
    widgets::section_title(ctx.t("models.recommended"));
    widgets::hint(ctx.t("models.recommended_hint"));
    // The same languages come again in the full list below.
    ImGui::PushID("recommended");
    // The `false` keeps these rows out of the scroll anchor, which belongs to the row of the same
    // language in the full list.
    for (const CatalogEntry* entry : entries) row(ctx, *entry, false);
    ImGui::PopID();
    widgets::gap(24.0f);
}

void ModelsScreen::list(context::AppCtx& ctx) {
    widgets::section_title(ctx.t("models.languages"));
    ImGui::SetNextItemWidth(280.0f);
    // The active test below asks about the last item drawn, so nothing may be drawn between the
    // two.
    ImGui::InputTextWithHint("##search", ctx.t("models.search").c_str(), &search);
    // While typing, the page keeps the height it had, so a shorter list does not pull it up.
    // Once typing ends (the press on a row's button that ends it, and its release) the floor
    // stays as long as the page is scrolled past where the shorter list ends, shrinking as
    // the user scrolls back: dropping it at once would move the page under the pointer.
    const bool typing = ImGui::IsItemActive();
    // A destructor does this work so that it also runs when `list` returns early with a status
    // line. `floor` refers to `search_floor`, which keeps its value between frames.
    struct Floor {
        bool typing;
        float& floor;
        ~Floor() {
            const float bottom = ImGui::GetCursorPosY();
            if (!typing) {
                const float view_bottom = ImGui::GetScrollY() + ImGui::GetWindowHeight();
                // Lowers the floor to the bottom of the visible part. With a floor of 2000, a list
                // ending at 600, a scroll of 700 and a window 800 high, it becomes 1500 and filler
                // is still drawn. Scrolled up so that the view ends at 600 or above, the floor
                // goes back to 0.
                floor = std::min(floor, view_bottom);
                if (floor <= bottom) {
                    floor = 0.0f;
                    return;
                }
            } else {
                // While typing, the floor only rises, so it remembers the tallest page seen since
                // typing began.
                floor = std::max(floor, bottom);
            }
            // The toolkit adds one item spacing after the filler, so that is taken off: from 600
            // to a floor of 2000 with a spacing of 8, the filler is 1392 and the page ends at
            // 2000.
            if (bottom < floor) ImGui::Dummy(ImVec2(0.0f, floor - bottom - ImGui::GetStyle().ItemSpacing.y));
        }
    } keep{typing, search_floor};
    ImGui::SameLine();
    ImGui::TextUnformatted(ctx.t("ocr.variant").c_str());
    ImGui::SameLine();
    if (ImGui::RadioButton(ctx.t("ocr.variant_best").c_str(), variant == "best")) variant = "best";
    ImGui::SameLine();
    if (ImGui::RadioButton(ctx.t("ocr.variant_fast").c_str(), variant == "fast")) variant = "fast";

    // Uses the same search and variant as the rows, and runs after the radio buttons, so the count
    // on the button follows a change at once.
    auto plan = model_state::plan_batch(snapshot.catalog, snapshot.installed, variant, search, ctx.downloads);
    const auto updates = ctx.updates.pending_updates(ctx.downloads);
    widgets::gap(12.0f);
    {
        // Read once, so the greyed button and the spinner agree within a frame even if the click
        // below starts a check.
        const bool checking = ctx.updates.checking();
        ImGui::BeginDisabled(checking);
        const bool check = ImGui::Button(glyph_label(icons::kCheckUpdates, ctx.t("models.check_updates")).c_str());
        ImGui::EndDisabled();
        // A disabled item does not count as hovered without this flag, and the hint should show on
        // the greyed button too.
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) widgets::tooltip(ctx.t("common.needs_internet"));
        if (check) ctx.check_updates(true);
        // The optional parts below each end with `SameLine`, so the download button stays on this
        // line whichever of them are drawn.
        ImGui::SameLine();
        if (checking) {
            widgets::spinner(ImGui::GetTextLineHeight());
            ImGui::SameLine();
            widgets::colored_text(theme::text_weak(), ctx.t("models.checking"));
            ImGui::SameLine();
        }
        if (!updates.empty()) {
            const std::string label = glyph_label(
                icons::kArrowCounterClockwise,
                ctx.i18n.tf("models.update_all", {{"count", std::to_string(updates.size())}}));
            if (ImGui::Button(label.c_str())) ctx.update_models(updates);
            ImGui::SameLine();
        }
        // A search made of blanks alone counts as no search and keeps the wording for all models.
        const bool shown = search.find_first_not_of(" \t\r\n") != std::string::npos;
        const std::string label =
            glyph_label(icons::kDownloadSimple,
                        ctx.i18n.tf(shown ? "models.download_all_shown" : "models.download_all",
                                    {{"count", std::to_string(plan.size())}}));
        ImGui::BeginDisabled(plan.empty());
        const bool clicked = ImGui::Button(label.c_str());
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) widgets::tooltip(ctx.t("common.needs_internet"));
        // The plan is moved away here, after its size and emptiness have been used for the button.
        if (clicked) ask_batch(ctx, std::move(plan));
    }

    const auto progress = ctx.downloads.batch_progress();
    const auto failures = ctx.downloads.failures();
    if (progress || !failures.empty()) {
        widgets::gap(12.0f);
        batch_status(ctx, progress, failures.size());
    }

    // A load that is running or has failed replaces the rows with its status. A finished load
    // whose result `poll` has taken matches neither case and goes on.
    if (snapshot_job && (!snapshot_job->done || (snapshot_job->result && !snapshot_job->result->has_value()))) {
        widgets::job_view::inline_status(ctx, *snapshot_job);
        return;
    }
    widgets::gap(12.0f);
    for (const InstalledModel* model : snapshot.uncatalogued()) {
        // The path serves as ID because it tells two files with the same code apart.
        ImGui::PushID(model->path.c_str());
        {
            theme::FontScope font(theme::strong_font(theme::kBody));
            widgets::colored_text(theme::text_strong(), model->code);
        }
        ImGui::SameLine();
        widgets::colored_text(theme::text_weak(), ctx.t("models.custom"));
        const std::string label = glyph_label(icons::kTrash, ctx.t("models.remove"));
        widgets::same_line_right(button_width(label));
        // The dialog outlives this frame and perhaps this snapshot, so it gets a copy and not the
        // pointer. Its name is the code, as no catalog entry supplies one.
        const InstalledModel copy = *model;
        const bool clicked = ImGui::Button(label.c_str());
        ImGui::PopID();
        separator();
        if (clicked) confirm_remove = RemoveConfirm{copy, copy.code};
    }
    for (const CatalogEntry& entry : snapshot.catalog)
        if (model_state::catalog_matches(entry, search)) row(ctx, entry, true);
}

void ModelsScreen::row(context::AppCtx& ctx, const CatalogEntry& entry, bool listed) {
    // Taken before anything is drawn, in screen coordinates, so it changes with the scroll as well
    // as with the content above.
    const float screen_top = ImGui::GetCursorScreenPos().y;
    if (listed && anchor && anchor->code == entry.code) {
        // Scrolls by what the sections above added or took, so the row stays under the pointer.
        const float moved = screen_top - anchor->screen_y;
        // Clicked at 500 and now drawn at 540, the row has moved by 40; scrolling 40 further puts
        // it back at 500 in the next frame. Half a pixel is ignored as rounding. The anchor is
        // dropped only once the row holds still and no removal is being asked about or carried
        // out.
        if (std::fabs(moved) > 0.5f) ImGui::SetScrollY(ImGui::GetScrollY() + moved);
        else if (!pending && !confirm_remove && !(snapshot_job && !snapshot_job->done)) anchor.reset();
    }
    // The rows have buttons with the same labels, and the code keeps their IDs apart.
    ImGui::PushID(entry.code.c_str());
    const float left = ImGui::GetCursorPosX();
    const float top = ImGui::GetCursorPosY();
    ImGui::BeginGroup();
    {
        theme::FontScope font(theme::strong_font(theme::kBody));
        widgets::colored_text(theme::text_strong(), widgets::ocr_start::language_name(ctx, entry.code, entry.name));
    }
    {
        theme::FontScope font(theme::font(theme::Family::Proportional, theme::kSmall));
        widgets::colored_text(theme::text_weak(), entry.code + " \u00B7 " + entry.script);
    }
    ImGui::EndGroup();
    const float bottom = ImGui::GetCursorPosY();
    // Back to the row's top, so the right-hand side is drawn beside the two text lines and not
    // under them.
    ImGui::SetCursorPos(ImVec2(left, top));
    const auto action = row_state(ctx, entry);
    // The next row starts below the taller of the two halves.
    ImGui::SetCursorPosY(std::max(bottom, ImGui::GetCursorPosY()));
    ImGui::PopID();
    separator();
    if (!action) return;
    if (std::holds_alternative<RowAction::Download>(action->kind)) {
        ctx.request_model(downloads::ModelRequest::make(entry, variant, downloads::RequestKind::Download));
    } else if (std::holds_alternative<RowAction::Update>(action->kind)) {
        // An update asks for the installed model's own variant, not the one chosen above the list.
        if (const InstalledModel* installed = model_state::model_status(snapshot.installed, entry.code, variant))
            ctx.request_model(downloads::ModelRequest::make(entry, installed->variant, downloads::RequestKind::Update));
    } else {
        confirm_remove = RemoveConfirm{std::get<RowAction::Remove>(action->kind).model,
                                       widgets::ocr_start::language_name(ctx, entry.code, entry.name)};
        // Removing changes the height of the sections above: the import card shows progress, and a
        // recommended language comes back to its section. The position at the click is kept to
        // make up for that.
        if (listed) anchor = Anchor{entry.code, screen_top};
    }
}

// Tries the states in order: running, queued, failed, installed, missing. The first match is
// drawn, so a failed update shows the retry button and not the installed size. The contents are
// right-aligned, which is why each branch works out its width before it draws.
std::optional<RowAction> ModelsScreen::row_state(context::AppCtx& ctx, const CatalogEntry& entry) {
    const InstalledModel* installed = model_state::model_status(snapshot.installed, entry.code, variant);
    // Downloads are looked up under the installed variant if there is one, so a running update is
    // found even when another variant is chosen.
    const std::string v = installed ? installed->variant : variant;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const float height = ImGui::GetFrameHeight();
    std::optional<RowAction> action;

    if (const downloads::Active* active = ctx.downloads.job(entry.code, v)) {
        // The cancel button is a square of one frame height. With the edge at 900, a height of 28
        // and a spacing of 8, the bar runs from 704 to 864 and the button from 872 to 900.
        ImGui::SetCursorPosX(right - height - spacing - kProgressWidth);
        const float fraction = widgets::job_view::progress_fraction(active->job.progress);
        // The cast cuts off the fraction, so 0.999 reads 99% and 100% appears only when the job's
        // progress is full.
        const std::string percent = std::to_string(static_cast<int>(fraction * 100.0f)) + "%";
        ImGui::ProgressBar(fraction, ImVec2(kProgressWidth, height), percent.c_str());
        ImGui::SameLine();
        if (widgets::sized_tool_button(icons::kX, ctx.t("job.cancel"), false, height, height, theme::kBody).clicked)
            active->job.cancel();
        return action;
    }
    if (ctx.downloads.is_queued(entry.code, v)) {
        const std::string text = ctx.t("models.queued");
        ImGui::SetCursorPosX(right - ImGui::CalcTextSize(text.c_str()).x);
        widgets::colored_text(theme::text_weak(), text);
        return action;
    }
    if (const jobs::JobError* failure = ctx.downloads.failure(entry.code, v)) {
        const std::string retry = glyph_label(icons::kArrowCounterClockwise, ctx.t("common.retry"));
        const std::string note = ctx.t("common.needs_internet");
        const bool offline = failure->is<jobs::JobError::Offline>();
        float width = button_width(retry) + spacing + ImGui::CalcTextSize(icons::kWarningCircle).x;
        // Must use the same condition as the note drawn after the button, or the group misses the
        // right edge.
        if (offline) width += spacing + ImGui::CalcTextSize(note.c_str()).x;
        ImGui::SetCursorPosX(right - width);
        widgets::colored_text(theme::kErrorRed, icons::kWarningCircle);
        if (ImGui::IsItemHovered()) widgets::tooltip(ctx.error_text(*failure));
        ImGui::SameLine();
        if (ImGui::Button(retry.c_str())) {
            // Retry repeats what failed: an update if a model is installed, else a download.
            if (installed) action = RowAction{RowAction::Update{}};
            else action = RowAction{RowAction::Download{}};
        }
        if (offline) {
            ImGui::SameLine();
            widgets::colored_text(theme::text_weak(), note);
        }
        return action;
    }
    if (installed) {
        const bool update = ctx.updates.available(entry.code, installed->variant) != nullptr;
        const std::string note = glyph_label(icons::kSparkle, ctx.t("models.update_available"));
        const std::string size = glyph_label(icons::kCheckCircle, files::human_size(ctx.i18n, installed->size));
        const std::string update_label = glyph_label(icons::kArrowCounterClockwise, ctx.t("models.update"));
        const std::string remove_label = glyph_label(icons::kTrash, ctx.t("models.remove"));
        float width = button_width(remove_label) + spacing + ImGui::CalcTextSize(size.c_str()).x;
        // Two more items bring two more gaps: 168 for the size and the remove button, plus 16, 100
        // and 120 for the gaps, button and note, gives 404.
        if (update) width += 2 * spacing + button_width(update_label) + ImGui::CalcTextSize(note.c_str()).x;
        ImGui::SetCursorPosX(right - width);
        // One line: the page's wrap position must not break "6.2 MB" beside its button.
        ImGui::PushTextWrapPos(-1.0f);
        if (update) {
            widgets::colored_text(theme::accent(), note);
            ImGui::SameLine();
        }
        widgets::colored_text(theme::kSuccessGreen, size);
        ImGui::PopTextWrapPos();
        ImGui::SameLine();
        // The action carries a copy of the model, which goes on into the confirmation dialog.
        if (ImGui::Button(remove_label.c_str())) action = RowAction{RowAction::Remove{*installed}};
        if (update) {
            ImGui::SameLine();
            if (ImGui::Button(update_label.c_str())) action = RowAction{RowAction::Update{}};
            if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("common.needs_internet"));
        }
        return action;
    }
    const std::string label = glyph_label(icons::kDownloadSimple, ctx.t("models.download"));
    ImGui::SetCursorPosX(right - button_width(label));
    if (ImGui::Button(label.c_str())) action = RowAction{RowAction::Download{}};
    if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("common.needs_internet"));
    return action;
}

void ModelsScreen::batch_status(context::AppCtx& ctx, const std::optional<downloads::BatchProgress>& progress,
                                std::size_t failures) {
    widgets::framed(card_style(), 0.0f, [&] {
        if (progress) {
            std::string bytes = files::human_size(ctx.i18n, progress->bytes_done);
            // The total is shown only when the sizes of the batch are complete; before that the
            // text gives just the bytes done.
            if (progress->sizes_complete) bytes += " / " + files::human_size(ctx.i18n, progress->bytes_total);
            widgets::spinner(ImGui::GetTextLineHeight());
            ImGui::SameLine();
            ImGui::TextUnformatted(ctx.i18n
                                       .tf("models.batch_progress", {{"done", std::to_string(progress->models_done)},
                                                                     {"total", std::to_string(progress->models_total)},
                                                                     {"bytes", bytes}})
                                       .c_str());
            const std::string cancel = glyph_label(icons::kX, ctx.t("models.cancel_all"));
            widgets::same_line_right(button_width(cancel));
            if (ImGui::Button(cancel.c_str())) ctx.downloads.cancel_all();
            ImGui::PushStyleColor(ImGuiCol_PlotHistogram, theme::accent());
            // The width of -1 fills the card. The empty text suppresses the percentage the toolkit
            // would draw by default.
            ImGui::ProgressBar(batch_fraction(*progress), ImVec2(-1.0f, 8.0f), "");
            ImGui::PopStyleColor();
        }
        if (failures > 0) {
            widgets::colored_text(theme::kErrorRed,
                                  glyph_label(icons::kWarningCircle,
                                              ctx.i18n.tf("models.failed_count", {{"count", std::to_string(failures)}})));
            ImGui::SameLine();
            if (widgets::icon_button(icons::kArrowCounterClockwise, ctx.t("models.retry_failed")).clicked) {
                ctx.downloads.retry_failed();
                // The queue is pumped right after it is given work, as `batch_dialog` does after
                // starting a batch.
                ctx.pump_downloads();
            }
            ImGui::SameLine();
            widgets::colored_text(theme::text_weak(), ctx.t("common.needs_internet"));
        }
    });
}

// Goes by bytes if a total is known, else by models: 3 of 12 MB gives 0.25, and 2 of 5 models
// without a total give 0.4. The divisor is at least 1, so an empty batch gives 0, and the result
// is capped at 1 if more bytes arrive than announced.
float batch_fraction(const downloads::BatchProgress& progress) {
    double fraction = progress.bytes_total != 0
                          ? static_cast<double>(progress.bytes_done) / static_cast<double>(progress.bytes_total)
                          : static_cast<double>(progress.models_done) /
                                static_cast<double>(std::max<std::uint64_t>(progress.models_total, 1));
    return static_cast<float>(std::min(fraction, 1.0));
}

// Needs `confirm_remove` to be set, which `show` checks. The buttons only set flags; they are
// acted on after the popup has ended, since the text inside still reads the stored model.
void ModelsScreen::remove_dialog(context::AppCtx& ctx) {
    const char* id = "##remove";
    const bool was_open = open_centred(id);
    bool yes = false;
    bool cancel = false;
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
        // An empty item that gives the self-sizing window its width; the text wraps at the same
        // 400.
        ImGui::Dummy(ImVec2(400.0f, 0.0f));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 400.0f);
        {
            theme::FontScope font(theme::strong_font(18.0f));
            ImGui::TextUnformatted(
                ctx.i18n
                    .tf("models.remove_confirm", {{"name", confirm_remove->name},
                                                  {"size", files::human_size(ctx.i18n, confirm_remove->model.size)}})
                    .c_str());
        }
        ImGui::PopTextWrapPos();
        widgets::gap(18.0f);
        ImGui::PushStyleColor(ImGuiCol_Text, theme::kErrorRed);
        yes = ImGui::Button(glyph_label(icons::kTrash, ctx.t("models.remove")).c_str());
        ImGui::PopStyleColor();
        ImGui::SameLine();
        cancel = ImGui::Button(ctx.t("common.cancel").c_str());
        if (dismissed(was_open)) cancel = true;
        if (yes || cancel) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // Comes before the reset below, because the argument refers into `confirm_remove`.
    if (yes) remove(ctx, confirm_remove->model);
    if (yes || cancel) confirm_remove.reset();
    // After a cancel nothing above the row will move, so there is no position to hold. After a yes
    // the anchor stays until the list has settled.
    if (cancel) anchor.reset();
}

void ModelsScreen::batch_dialog(context::AppCtx& ctx) {
    // The size job is polled here, as `poll` looks after the other two only.
    batch->job.poll();
    std::optional<SizeList> sizes;
    if (batch->job.result && batch->job.result->has_value()) sizes = **batch->job.result;

    const char* id = "##batch";
    const bool was_open = open_centred(id);
    bool start = false;
    bool cancel = false;
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar)) {
        ImGui::Dummy(ImVec2(440.0f, 0.0f));
        {
            theme::FontScope font(theme::strong_font(20.0f));
            ImGui::TextUnformatted(ctx.t("models.batch_title").c_str());
        }
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 440.0f);
        ImGui::TextUnformatted(
            ctx.i18n.tf("models.batch_body", {{"count", std::to_string(batch->requests.size())}}).c_str());
        if (sizes) {
            widgets::colored_text(theme::text_strong(), batch_size_text(ctx.i18n, *sizes));
        } else {
            widgets::spinner(ImGui::GetTextLineHeight());
            ImGui::SameLine();
            widgets::colored_text(theme::text_weak(), ctx.t("models.batch_sizing"));
        }
        widgets::hint(ctx.t("common.needs_internet"));
        ImGui::PopTextWrapPos();
        widgets::gap(24.0f);
        // Starting does not wait for the sizes; without them the batch begins with an empty size
        // map.
        start = widgets::primary_button(ctx.t("models.batch_start"), true).clicked;
        ImGui::SameLine();
        cancel = ImGui::Button(ctx.t("common.cancel").c_str());
        if (dismissed(was_open)) cancel = true;
        if (start || cancel) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (start) {
        // Moved out before the slot is cleared, so the requests survive the reset and the dialog
        // is not drawn again next frame.
        BatchConfirm taken = std::move(*batch);
        batch.reset();
        std::map<std::string, std::uint64_t> known;
        if (sizes) {
            // Unknown sizes are left out rather than entered as 0: with 4 MB for `a` and none for
            // `b`, the map holds `a` alone, under a key made of code and variant.
            for (const auto& [code, size] : *sizes)
                if (size) known[kavrin_core::models::update_key(code, variant)] = *size;
        }
        ctx.downloads.start_batch(std::move(taken.requests), std::move(known));
        ctx.pump_downloads();
    } else if (cancel) {
        // Tells the size query to stop before its handle is dropped; the requests are discarded
        // with it.
        batch->job.cancel();
        batch.reset();
    }
}

}  // namespace kavrin_desktop::screens::models
