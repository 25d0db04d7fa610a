// How one background job looks inside whatever owns it: progress with a cancel
// button, a small loading or error line, a retry button, a panel of produced files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/i18n.h"
#include "app/jobs.h"

namespace kavrin_desktop::widgets::job_view {

using kavrin_core::job::Progress;

enum class OutputsAction { None, StartOver, Retry };

// "job.working" while there is no total, else "{done} of {total} ({percent}%)".
std::string progress_label(const i18n::I18n& i18n, std::uint64_t done, std::uint64_t total);
// A download shows the item's name and total size; plain progress its numbers only.
std::string progress_text(const i18n::I18n& i18n, const Progress& progress);
// The bar's fraction: 0 (animated) without an event or a total.
float progress_fraction(const std::optional<Progress>& progress);

// The colour a job's failure is told in: a Cancel the user asked for is no error.
ImVec4 outcome_colour(const jobs::JobError& error);

namespace detail {
void progress_view(const i18n::I18n& i18n, const std::optional<Progress>& progress, bool cancelling,
                   const std::function<void()>& cancel);
void error_line(const context::AppCtx& ctx, const jobs::JobError& error);
void loading_line(const context::AppCtx& ctx);
}  // namespace detail

// Spinner, label, bar and the cancel button of a running job.
template <class T>
void progress(const i18n::I18n& i18n, const jobs::JobHandle<T>& handle) {
    detail::progress_view(i18n, handle.progress, handle.cancel_token.is_cancelled() && !handle.done,
                          [&handle] { handle.cancel(); });
}

// A loading line while the job runs, its error in red once it failed, else nothing.
template <class T>
void inline_status(const context::AppCtx& ctx, const jobs::JobHandle<T>& handle) {
    if (handle.done) {
        if (handle.result && !handle.result->has_value()) detail::error_line(ctx, handle.result->error());
        return;
    }
    detail::loading_line(ctx);
}

// A retry button (with a note when offline); nothing for a cancelled job. `spaced`
// puts a small space above it; without it the button stays on the current row.
bool retry_button(const context::AppCtx& ctx, const jobs::JobError& error, bool spaced = true);

// The produced files with buttons to open them and show them in their folder.
void finished(context::AppCtx& ctx, std::span<const std::filesystem::path> files);

namespace detail {
OutputsAction outputs_frame(context::AppCtx& ctx, bool done, const std::optional<Progress>& progress,
                            bool cancelling, const std::function<void()>& cancel,
                            const jobs::JobResult<std::vector<std::filesystem::path>>* result);
}

// The framed result panel of a job producing files; polls the handle, never takes its result.
inline OutputsAction outputs_panel(context::AppCtx& ctx, jobs::JobHandle<std::vector<std::filesystem::path>>& handle) {
    handle.poll();
    const auto* result = handle.result ? &*handle.result : nullptr;
    return detail::outputs_frame(ctx, handle.done, handle.progress, handle.cancel_token.is_cancelled() && !handle.done,
                                 [&handle] { handle.cancel(); }, result);
}

}  // namespace kavrin_desktop::widgets::job_view
