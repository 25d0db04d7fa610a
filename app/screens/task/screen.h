// The three-step page behind the convert and tools routes: choose files, set
// options, watch the result. What differs between the routes is the flow, a
// type fixed at compile time.
#pragma once

#include <concepts>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/context.h"
#include "app/files.h"
#include "app/jobs.h"
#include "app/route.h"
#include "app/screens.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/layout.h"
#include "app/widgets/page.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::task {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;
using PathsJob = jobs::JobHandle<Paths>;

// What a route's flow gives the wizard. `choose_mode`, `prepare` and `hand_off`
// are optional (nothing, nothing, none).
template <class F>
concept TaskFlow = requires(F& flow, const F& cflow, context::AppCtx& ctx, const Paths& files,
                            context::Intent intent) {
    { cflow.route() } -> std::same_as<route::Route>;
    { cflow.kinds() } -> std::convertible_to<std::span<const files::FileKind>>;
    { cflow.multiple() } -> std::same_as<bool>;
    { flow.options(ctx, files) } -> std::same_as<bool>;
    { cflow.start_label() } -> std::convertible_to<std::string_view>;
    { flow.start(files, ctx) } -> std::same_as<PathsJob>;
    flow.apply_intent(std::move(intent));
};

// The numbered heading of a step: an accent disc with the number, then the title.
void step_title(int number, std::string_view title);

// A selectable button in a wrapping row: highlighted and framed when selected,
// framed only while hovered or pressed otherwise. True when clicked.
bool choice_button(widgets::WrapRow& row, std::string_view text, bool selected);

// The tool a flow is set to, for flows that have several (none otherwise).
template <class F>
struct ModeOf {
    using type = std::monostate;
    static type of(const F&) { return {}; }
};
template <class F>
    requires requires(const F& f) { f.mode; }
struct ModeOf<F> {
    using type = std::remove_cvref_t<decltype(std::declval<const F&>().mode)>;
    static type of(const F& f) { return f.mode; }
};

// Whether the two lists differ in length or in any path at the same position.
inline bool changed(const Paths& before, const Paths& after) { return before != after; }

template <TaskFlow F>
class TaskScreen final : public Screen {
public:
    TaskScreen() = default;
    explicit TaskScreen(F flow) : flow(std::move(flow)) {}

    void show(context::AppCtx& ctx) override {
        widgets::page([&] {
            widgets::gap(24.0f);
            widgets::colored_text(theme::text_weak(), ctx.t(route::title_key(flow.route())));
            widgets::gap(12.0f);
            if constexpr (requires { flow.choose_mode(ctx); }) flow.choose_mode(ctx);
            // Another tool starts clean: the result of the one before is not its own.
            if (job && job->done && job_mode != ModeOf<F>::of(flow)) job.reset();
            files_section(ctx);
            prepare(ctx);
            if (!files.empty()) options_section(ctx);
            result_section(ctx);
            widgets::gap(24.0f);
        });
    }

    void open_files(Paths handed, context::AppCtx& ctx) override {
        // A job that ended while another route was shown has not been polled yet.
        if (job) job->poll();
        if (job && !job->done) {
            ctx.notify(widgets::toast::kInfo, "job.busy");
            return;
        }
        Paths kept = widgets::file_picker::accepted(std::move(handed), flow.kinds());
        if (kept.empty()) return;
        if (!flow.multiple()) kept.resize(1);
        files = std::move(kept);
        prepared = false;
        job.reset();
        prepare(ctx);
    }

    void apply_intent(context::Intent intent) override { flow.apply_intent(std::move(intent)); }
    bool has_unsaved_changes() const override { return false; }
    // A flow's lookup for the chosen files stops when the screen is left, and runs
    // again when it is shown; a started job runs on.
    void left(context::AppCtx&) override {
        if constexpr (requires { flow.leave(); }) {
            if (flow.leave()) prepared = false;
        }
    }

    void files_section(context::AppCtx& ctx) {
        step_title(1, ctx.t("wizard.step_files"));
        const Paths before = files;
        files = widgets::file_picker::accepted(std::move(files), flow.kinds());
        if (files.empty())
            widgets::file_picker::file_list(ctx.i18n, files, flow.kinds(), flow.multiple());
        else
            widgets::file_picker::compact_list(ctx.i18n, files, flow.kinds(), flow.multiple(),
                                               [&](const fs::path& file) { return ctx.shown(file); });
        if (!flow.multiple() && files.size() > 1) files.resize(1);
        if (changed(before, files)) {
            prepared = false;
            job.reset();  // the job runs on, unobserved
        }
    }

    void prepare(context::AppCtx& ctx) {
        if (prepared || files.empty()) return;
        if constexpr (requires { flow.prepare(files, ctx); }) flow.prepare(files, ctx);
        prepared = true;
    }

    void options_section(context::AppCtx& ctx) {
        widgets::gap(24.0f);
        step_title(2, ctx.t("wizard.step_options"));
        const bool idle = !job || job->done;
        ImGui::BeginDisabled(!idle);
        const bool ready = flow.options(ctx, files);
        ImGui::EndDisabled();
        widgets::gap(12.0f);
        if (widgets::primary_button(ctx.t(flow.start_label()), idle && ready).clicked) start_job(ctx);
    }

    void start_job(context::AppCtx& ctx) {
        if constexpr (requires { flow.hand_off(files); }) {
            if (std::optional<route::Route> target = flow.hand_off(files)) {
                ctx.navigate(*target, files);
                return;
            }
        }
        job.reset();
        job.emplace(flow.start(files, ctx));
        job_mode = ModeOf<F>::of(flow);
        remembered = false;
        follow = true;
    }
    // Files join the recent list once a job has worked on them: one the flow refuses
    // (a presentation Convert has no target for) never opened, so it is no recent file.
    void remember_worked(context::AppCtx& ctx) {
        if (remembered || !job || !job->done || !job->result || !job->result->has_value()) return;
        for (const auto& file : files) ctx.ui.remember(ctx.shown(file));
        ctx.persist_ui();
        remembered = true;
    }

    void result_section(context::AppCtx& ctx) {
        if (!job) return;
        widgets::gap(24.0f);
        step_title(3, ctx.t("wizard.step_run"));
        const bool finished_before = job->done;
        switch (widgets::job_view::outputs_panel(ctx, *job)) {
            case widgets::job_view::OutputsAction::StartOver:
                job.reset();
                files.clear();
                prepared = false;
                return;
            case widgets::job_view::OutputsAction::Retry: start_job(ctx); break;
            case widgets::job_view::OutputsAction::None: break;
        }
        remember_worked(ctx);
        if (follow) {
            ImGui::SetScrollHereY(1.0f);
            follow = !finished_before;
        }
    }

    F flow;
    Paths files;
    std::optional<PathsJob> job;
    typename ModeOf<F>::type job_mode{};  // the tool the job was started for
    bool prepared = false;
    bool follow = false;
    bool remembered = false;
};

}  // namespace kavrin_desktop::screens::task
