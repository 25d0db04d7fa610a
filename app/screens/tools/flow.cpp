/*
 * Draws the mode row and options of the PDF page tools, decides when the job may start, and runs
 * it. The mode and its options live in the flow object: picking a mode resets the options, the
 * option widgets edit them in place each frame, and the readiness check is made after that.
 * Starting copies them into a job together with the files and the message texts, so the job needs
 * nothing from the screen. The job builds one request for the core tool, has it run in a child
 * process, and turns a failure into a sentence for the user.
 */
#include "app/screens/tools/flow.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <system_error>
#include <type_traits>

#include "app/icons.h"
#include "app/screens/tools/messages.h"
#include "app/theme.h"
#include "app/widgets/layout.h"
#include "app/widgets/widgets.h"
#include "core/document/unicode.h"
#include "core/ops/tool_request.h"
#include "core/tool_run/tool_run.h"

namespace kavrin_desktop::screens::tools {

namespace fs = std::filesystem;
namespace ops = kavrin_core::ops;
using kavrin_core::CoreError;
using kavrin_core::Result;

// One word serves three purposes: the translation key ("tools.merge"), the hint key
// ("tools.merge_hint") and the suffix of the output name ("_merge"). Changing a word here
// therefore changes both the lookups and the names of written files.
std::string_view mode_name(ToolKind mode) {
    switch (mode) {
        case ToolKind::Merge: return "merge";
        case ToolKind::Split: return "split";
        case ToolKind::Rotate: return "rotate";
        case ToolKind::Delete: return "delete";
        case ToolKind::Reorder: return "reorder";
        case ToolKind::Watermark: return "watermark";
        case ToolKind::Compress: return "compress";
        case ToolKind::Images: return "images";
    }
    // Reached only by a value outside the enumeration. With no default label in the switch,
    // compilers can warn when a new mode is left out.
    return "merge";
}

const char* mode_icon(ToolKind mode) {
    switch (mode) {
        case ToolKind::Merge: return icons::kFilesStack;
        case ToolKind::Split: return icons::kScissors;
        case ToolKind::Rotate: return icons::kArrowCounterClockwise;
        case ToolKind::Delete: return icons::kTrash;
        case ToolKind::Reorder: return icons::kArrowsDownUp;
        case ToolKind::Watermark: return icons::kStamp;
        case ToolKind::Compress: return icons::kFileZip;
        case ToolKind::Images: return icons::kImage;
    }
    return icons::kFilesStack;
}

std::span<const files::FileKind> ToolsFlow::kinds() const {
    // The returned span does not own its elements, so the arrays are static and outlive the call.
    static constexpr files::FileKind kPdf[] = {files::FileKind::Pdf};
    static constexpr files::FileKind kImage[] = {files::FileKind::Image};
    if (mode == ToolKind::Images) return kImage;
    return kPdf;
}

void ToolsFlow::pick(ToolKind next) {
    // Without this early return, clicking the mode that is already selected would wipe what the
    // user has typed.
    if (next == mode) return;
    mode = next;
    tool_options = ToolOptions{};
}

void ToolsFlow::choose_mode(context::AppCtx& ctx) {
    widgets::section_title(ctx.t("tools.choose"));
    widgets::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
    for (ToolKind m : kModes) {
        const std::string text =
            fmt::format("{}  {}", mode_icon(m), ctx.t(fmt::format("tools.{}", mode_name(m))));
        // The mode's number keeps the buttons' ImGui identities apart whatever their translated
        // labels are.
        ImGui::PushID(static_cast<int>(m));
        if (task::choice_button(row, text, m == mode)) pick(m);
        ImGui::PopID();
    }
    // Read after the loop, so a click in this frame already shows the hint of the new mode.
    widgets::hint(ctx.t(fmt::format("tools.{}_hint", mode_name(mode))));
    widgets::gap(12.0f);
}

bool blank(std::string_view text) { return kavrin_core::document::unicode::trim_white_space(text).empty(); }

// Works on UTF-8 bytes without decoding. "é" is C3 A9 and passes; "Ā" (U+0100) is C4 80 and fails
// on its lead byte. Continuation bytes end at BF, so they never trip the test. Empty text passes,
// which is why the watermark check also asks for non-blank text.
bool is_latin1(std::string_view text) {
    // A lead byte from 0xC4 up starts a code point above U+00FF.
    for (unsigned char c : text)
        if (c >= 0xC4) return false;
    return true;
}

std::optional<std::string_view> missing_files_key(ToolKind mode, std::size_t file_count) {
    if (mode == ToolKind::Merge && file_count < 2) return "tools.merge_needs_two";
    return std::nullopt;
}

// Checks only that the needed input is present, not that page text parses; a bad number or range
// comes back as an error of the run. Rotate accepts an empty page field, and Split needs ranges
// only when it is not splitting into single pages.
bool ready(ToolKind mode, const ToolOptions& options, std::size_t file_count) {
    switch (mode) {
        case ToolKind::Merge: return file_count >= 2;
        case ToolKind::Images: return file_count >= 1;
        case ToolKind::Split: return options.split_each || !blank(options.pages);
        case ToolKind::Rotate:
        case ToolKind::Compress: return true;
        case ToolKind::Delete:
        case ToolKind::Reorder: return !blank(options.pages);
        case ToolKind::Watermark: return is_latin1(options.watermark.text) && !blank(options.watermark.text);
    }
    return false;
}

// Split, Rotate, Delete and Reorder share this field and the one `pages` string behind it; only
// the label and hint differ. The "##" label gives ImGui an identity without drawing text.
void ToolsFlow::pages_field(context::AppCtx& ctx, std::string_view label_key, std::string_view hint_key) {
    widgets::section_title(ctx.t(label_key));
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputTextWithHint("##pages", ctx.t("tools.pages_placeholder").c_str(), &tool_options.pages);
    widgets::hint(ctx.t(hint_key));
}

bool ToolsFlow::options(context::AppCtx& ctx, const Paths& files) {
    ToolOptions& o = tool_options;
    switch (mode) {
        case ToolKind::Merge:
        case ToolKind::Images:
            widgets::section_title(ctx.t("tools.order"));
            // The list shows the names the user knows, numbered from 1, while the paths themselves
            // stay in the order the tool receives them.
            for (std::size_t i = 0; i < files.size(); ++i)
                ImGui::TextUnformatted(fmt::format("{}. {}", i + 1, files::file_name(ctx.shown(files[i]))).c_str());
            widgets::hint(ctx.t("tools.order_hint"));
            // Start stays disabled: say why.
            if (auto why = missing_files_key(mode, files.size())) widgets::colored_text(theme::kErrorRed, ctx.t(*why));
            break;
        case ToolKind::Split:
            widgets::section_title(ctx.t("tools.split_mode"));
            if (ImGui::RadioButton(ctx.t("tools.split_each").c_str(), o.split_each)) o.split_each = true;
            if (ImGui::RadioButton(ctx.t("tools.split_ranges").c_str(), !o.split_each)) o.split_each = false;
            if (!o.split_each) pages_field(ctx, "tools.ranges", "tools.ranges_hint");
            break;
        case ToolKind::Rotate:
            pages_field(ctx, "tools.pages", "tools.pages_all_hint");
            widgets::section_title(ctx.t("tools.angle"));
            for (int degrees : {90, 180, 270}) {
                // Puts 180 and 270 on the row that 90 began.
                if (degrees != 90) ImGui::SameLine();
                if (ImGui::RadioButton(fmt::format("{}°", degrees).c_str(), o.degrees == degrees)) o.degrees = degrees;
            }
            break;
        case ToolKind::Delete: pages_field(ctx, "tools.pages_delete", "tools.ranges_hint"); break;
        case ToolKind::Reorder: pages_field(ctx, "tools.new_order", "tools.new_order_hint"); break;
        case ToolKind::Watermark: {
            widgets::section_title(ctx.t("tools.watermark_text"));
            ImGui::SetNextItemWidth(-1.0f);
            ImGui::InputText("##watermark", &o.watermark.text);
            widgets::section_title(ctx.t("tools.watermark_look"));
            ImGui::SliderFloat(ctx.t("tools.font_size").c_str(), &o.watermark.font_size, 12.0f, 160.0f, "%.0f");
            ImGui::SliderFloat(ctx.t("tools.opacity").c_str(), &o.watermark.opacity, 0.05f, 1.0f, "%.2f");
            ImGui::SliderFloat(ctx.t("tools.angle").c_str(), &o.watermark.angle, -90.0f, 90.0f, "%.0f°");
            if (!is_latin1(o.watermark.text)) widgets::colored_text(theme::kErrorRed, ctx.t("tools.watermark_latin1"));
            break;
        }
        case ToolKind::Compress: widgets::hint(ctx.t("tools.compress_hint")); break;
    }
    // Evaluated after the widgets, so text typed in this frame already counts.
    return ready(mode, o, files.size());
}

task::PathsJob ToolsFlow::start(const Paths& files, context::AppCtx& ctx) {
    // A work copy (a DjVu's PDF) writes beside the file the user chose, under its name.
    std::optional<fs::path> shown_as;
    if (!files.empty() && ctx.shown(files.front()) != files.front()) shown_as = ctx.shown(files.front());
    Paths shown;
    for (const fs::path& file : files) shown.push_back(ctx.shown(file));
    // Everything is captured by value, so later edits on the screen cannot alter a running job.
    // The texts are looked up here because the job has no access to the translations.
    return ctx.jobs.spawn<Paths>([options = tool_options, mode = mode, files = files, shown = std::move(shown),
                                  shown_as = std::move(shown_as),
                                  texts = ToolTexts::from(ctx.i18n)](const kavrin_core::job::JobContext& job)
                                     -> Result<Paths> {
        // The tool reads the real paths; `shown` serves only the wording of errors and must keep
        // the same order as `files`.
        auto done = execute(mode, options, files, job, shown_as);
        if (!done) return std::unexpected(plain_error(std::move(done.error()), files, shown, texts));
        return done;
    });
}

void ToolsFlow::apply_intent(context::Intent intent) {
    if (const auto* tool = std::get_if<context::Intent::Tool>(&intent.kind)) mode = tool->kind;
}

namespace {

// Maps by name rather than by casting, so the two enumerations need not list their values in the
// same order.
ops::Tool tool_of(ToolKind mode) {
    switch (mode) {
        case ToolKind::Merge: return ops::Tool::Merge;
        case ToolKind::Split: return ops::Tool::Split;
        case ToolKind::Rotate: return ops::Tool::Rotate;
        case ToolKind::Delete: return ops::Tool::Delete;
        case ToolKind::Reorder: return ops::Tool::Reorder;
        case ToolKind::Watermark: return ops::Tool::Watermark;
        case ToolKind::Compress: return ops::Tool::Compress;
        case ToolKind::Images: return ops::Tool::Images;
    }
    return ops::Tool::Merge;
}

}  // namespace

Result<Paths> execute(ToolKind mode, const ToolOptions& options, const Paths& files,
                      const kavrin_core::job::JobContext& ctx, const std::optional<fs::path>& shown_as) {
    // Must come before `files.front()`, which is undefined on an empty list.
    if (files.empty()) return std::unexpected(CoreError::config(""));
    const fs::path named = shown_as.value_or(files.front());
    // The initializers are positional and follow the field order of ToolRequest. The output is
    // left empty here because it depends on the mode.
    ops::ToolRequest request{tool_of(mode), files, {}, options.pages, options.split_each, options.degrees,
                             options.watermark};
    // The split makes its folder once every range is known to be good.
    request.output = mode == ToolKind::Split
                         ? files::unique_path(files::parent_dir(named) / (files::stem(named) + "_split"))
                         : files::sibling_output(named, fmt::format("_{}", mode_name(mode)), "pdf");
    // In a child process of its own: a crash there is an error here, not the end of the program.
    auto written = kavrin_core::tool_run::run(request, ctx);
    if (!written) return std::unexpected(written.error());
    return Paths(written->begin(), written->end());
}

}  // namespace kavrin_desktop::screens::tools
