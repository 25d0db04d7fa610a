/*
 * Turns a background job's progress, result or error into ImGui items, drawn anew on each frame.
 * The text and fraction helpers only compute; progress_view combines them with a spinner, a bar
 * and a cancel button. outputs_frame picks between progress, the produced files and an error with
 * its retry button, and hands a click back as an OutputsAction for the caller to carry out.
 * Nothing is remembered here between frames, so the caller passes in the job's current state each
 * time.
 */
#include "app/widgets/job_view.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/repaint.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::widgets::job_view {

namespace {

// A bar of `fraction`, moving back and forth while the fraction is 0.
void bar(float fraction) {
    const float width = std::max(96.0f, ImGui::GetContentRegionAvail().x);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 10.0f));
    const ImVec2 max(min.x + width, min.y + 10.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, ImGui::GetColorU32(theme::hovered_fill()), 5.0f);
    const ImU32 fill = ImGui::GetColorU32(theme::accent());
    if (fraction <= 0.0f) {
        // The piece is 30 % of the width and crosses in 1.5 s, starting just left of the track.
        // With width 200 it is 60 wide, and halfway through x is 260 * 0.5 - 60 = 70 from the
        // left, which centres it.
        const float t = static_cast<float>(std::fmod(ImGui::GetTime(), 1.5) / 1.5);
        const float piece = width * 0.3f;
        const float x = min.x + (width + piece) * t - piece;
        draw->AddRectFilled(ImVec2(std::max(min.x, x), min.y), ImVec2(std::min(max.x, x + piece), max.y), fill, 5.0f);
        repaint::request_after(std::chrono::milliseconds(33));
    } else {
        // progress_fraction does not cap its value, so a done count above the total is held to a
        // full bar here.
        draw->AddRectFilled(min, ImVec2(min.x + width * std::clamp(fraction, 0.0f, 1.0f), max.y), fill, 5.0f);
    }
}

// The produced files with their open and show-in-folder buttons ending at `right` (screen x).
void finished_in(context::AppCtx& ctx, std::span<const std::filesystem::path> files, float right) {
    {
        // The block ends the larger font before the button labels are measured and the rows drawn.
        theme::FontScope font(theme::strong_font(17.0f));
        colored_text(theme::kSuccessGreen, glyph_label(icons::kCheckCircle, ctx.i18n.t("job.done")));
    }
    vspace(12.0f);
    const std::string open_text = glyph_label(icons::kArrowSquareOut, ctx.i18n.t("job.open_file"));
    const std::string reveal_text = glyph_label(icons::kFolderOpen, ctx.i18n.t("job.show_in_folder"));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float reveal_w = ImGui::CalcTextSize(reveal_text.c_str()).x + style.FramePadding.x * 2;
    const float open_w = ImGui::CalcTextSize(open_text.c_str()).x + style.FramePadding.x * 2;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path& path = files[i];
        // The button labels repeat on each row, so the index keeps their ImGui IDs apart.
        ImGui::PushID(static_cast<int>(i));
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(icons::kFile);
        ImGui::SameLine();
        const std::string name = files::file_name(path);
        ImGui::TextUnformatted(name.c_str());
        if (ImGui::IsItemHovered()) widgets::tooltip(path.string());
        // Right to left: show in folder at the edge, open just before it.
        ImGui::SameLine();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // With right 600, reveal_w 120, spacing 8 and open_w 80, the open button starts at 392 and
        // the other ends at 600. A long file name wins over the alignment: the buttons then start
        // after it and may pass `right`.
        ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, right - reveal_w - style.ItemSpacing.x - open_w), at.y));
        if (ImGui::Button(open_text.c_str())) ctx.open_path(path);
        ImGui::SameLine();
        if (ImGui::Button(reveal_text.c_str())) ctx.reveal_path(path);
        ImGui::PopID();
    }
}

}  // namespace

// The zero check also guards the division. The percentage rounds down and stops at 100: 2 of 3
// gives 66, and 7 of 5 gives 100 while the done count still reads 7.
std::string progress_label(const i18n::I18n& i18n, std::uint64_t done, std::uint64_t total) {
    if (total == 0) return std::string(i18n.t("job.working"));
    const std::uint64_t percent = std::min(done, total) * 100 / total;
    const std::string d = std::to_string(done), t = std::to_string(total), p = std::to_string(percent);
    return i18n.tf("job.progress", {{"done", d}, {"total", t}, {"percent", p}});
}

std::string progress_text(const i18n::I18n& i18n, const Progress& progress) {
    if (!progress.is_download) return progress_label(i18n, progress.done, progress.total);
    std::string text = i18n.tf("job.downloading_model", {{"name", progress.message}});
    if (progress.total > 0) text += fmt::format(" ({})", files::human_size(i18n, progress.total));
    return text;
}

// Zero also stands for unknown, which bar() draws as a moving piece, so a job with a total but
// nothing done yet animates too.
float progress_fraction(const std::optional<Progress>& progress) {
    if (!progress || progress->total == 0) return 0.0f;
    return static_cast<float>(progress->done) / static_cast<float>(progress->total);
}

ImVec4 outcome_colour(const jobs::JobError& error) {
    return error.is<jobs::JobError::Cancelled>() ? theme::text_weak() : theme::kErrorRed;
}

namespace detail {

void progress_view(const i18n::I18n& i18n, const std::optional<Progress>& progress, bool cancelling,
                   const std::function<void()>& cancel) {
    const std::string label = progress ? progress_text(i18n, *progress) : std::string(i18n.t("job.working"));
    widgets::spinner(ImGui::GetTextLineHeight());
    ImGui::SameLine();
    if (cancelling) {
        ImGui::TextUnformatted(i18n.t("job.cancelling").data(), i18n.t("job.cancelling").data() + i18n.t("job.cancelling").size());
    } else {
        ImGui::TextUnformatted(label.c_str());
    }
    bar(progress_fraction(progress));
    vspace(12.0f);
    ImGui::BeginDisabled(cancelling);
    // Once cancelling, the button stays visible but inert, so cancel() is not called again while
    // the job winds down.
    if (icon_button(icons::kX, i18n.t("job.cancel")).clicked && !cancelling) cancel();
    ImGui::EndDisabled();
}

void error_line(const context::AppCtx& ctx, const jobs::JobError& error) {
    colored_text(outcome_colour(error), ctx.error_text(error));
}

void loading_line(const context::AppCtx& ctx) {
    widgets::spinner(ImGui::GetTextLineHeight());
    ImGui::SameLine();
    colored_text(theme::text_weak(), ctx.i18n.t("job.loading"));
}

OutputsAction outputs_frame(context::AppCtx& ctx, bool done, const std::optional<Progress>& progress,
                            bool cancelling, const std::function<void()>& cancel,
                            const jobs::JobResult<std::vector<std::filesystem::path>>* result) {
    OutputsAction action = OutputsAction::None;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The frame's height is known only after its content is laid out, yet it must lie beneath.
    // Content therefore goes to channel 1 first, the background to channel 0 later, and the merge
    // paints 0 before 1.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(min.x + 18.0f, min.y + 18.0f));
    // The group keeps new lines at the inset cursor; without it they would return to the window's
    // own line start.
    ImGui::BeginGroup();
    ImGui::PushItemWidth(width - 36.0f);
    ImGui::Dummy(ImVec2(width - 36.0f, 0.0f));
    if (!done) {
        progress_view(ctx.i18n, progress, cancelling, cancel);
    } else if (result && result->has_value()) {
        finished_in(ctx, **result, min.x + width - 18.0f);
    } else if (result) {
        const jobs::JobError& error = result->error();
        if (error.is<jobs::JobError::Cancelled>()) colored_text(outcome_colour(error), ctx.error_text(error));
        else colored_text(theme::kErrorRed, glyph_label(icons::kWarningCircle, ctx.error_text(error)));
        if (retry_button(ctx, result->error())) action = OutputsAction::Retry;
    }
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    // Reads the group's box, so it must directly follow EndGroup. With min.y 100 and content
    // ending at 178, bottom is 196 and the frame 96 high.
    const float bottom = ImGui::GetItemRectMax().y + 18.0f;
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(min, ImVec2(min.x + width, bottom), ImGui::GetColorU32(theme::window_fill()), 10.0f);
    draw->AddRect(min, ImVec2(min.x + width, bottom), ImGui::GetColorU32(theme::outline()), 10.0f, 0, 1.0f);
    draw->ChannelsMerge();
    // Moves back and reserves the whole frame as one item, so what follows starts below the
    // padding.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(width, bottom - min.y));
    if (done) {
        vspace(12.0f);
        if (primary_button(ctx.i18n.t("wizard.start_over"), true).clicked) action = OutputsAction::StartOver;
    }
    return action;
}

}  // namespace detail

bool retry_button(const context::AppCtx& ctx, const jobs::JobError& error, bool spaced) {
    if (error.is<jobs::JobError::Cancelled>()) return false;
    if (spaced) vspace(6.0f);
    const bool clicked = icon_button(icons::kArrowCounterClockwise, ctx.i18n.t("common.retry")).clicked;
    if (error.is<jobs::JobError::Offline>()) {
        ImGui::SameLine();
        colored_text(theme::text_weak(), ctx.i18n.t("common.needs_internet"));
    }
    return clicked;
}

// Aligns the buttons to the window's content edge, where outputs_frame passes its padded inner
// edge instead.
void finished(context::AppCtx& ctx, std::span<const std::filesystem::path> files) {
    finished_in(ctx, files, ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x);
}

}  // namespace kavrin_desktop::widgets::job_view
