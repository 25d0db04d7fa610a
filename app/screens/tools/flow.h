// The PDF page tools on the task wizard: a mode row above the files, options per
// mode, and the core page tool the job runs. Sources are never changed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.h"
#include "app/files.h"
#include "app/screens/task/screen.h"
#include "core/error.h"
#include "core/job.h"
#include "core/ops/page_range.h"
#include "core/ops/tool_request.h"
#include "core/ops/watermark.h"

namespace kavrin_desktop::screens::tools {

using context::ToolKind;
using task::Paths;

inline constexpr std::array<ToolKind, 8> kModes{ToolKind::Merge,   ToolKind::Split,     ToolKind::Rotate,
                                                ToolKind::Delete,  ToolKind::Reorder,   ToolKind::Watermark,
                                                ToolKind::Compress, ToolKind::Images};

// "merge", "split", ...: the key part and the output suffix.
std::string_view mode_name(ToolKind mode);
const char* mode_icon(ToolKind mode);

struct ToolOptions {
    std::string pages;
    kavrin_core::ops::WatermarkOptions watermark{"", 48.0f, 0.25f, 45.0f};
    std::int32_t degrees = 90;
    bool split_each = true;
};

class ToolsFlow {
public:
    route::Route route() const { return route::Route::Tools; }
    std::span<const files::FileKind> kinds() const;
    bool multiple() const { return mode == ToolKind::Merge || mode == ToolKind::Images; }
    std::string_view start_label() const { return "wizard.start"; }

    void choose_mode(context::AppCtx& ctx);
    // Picking another mode resets the options; picking the current one changes nothing.
    void pick(ToolKind next);
    bool options(context::AppCtx& ctx, const Paths& files);
    void pages_field(context::AppCtx& ctx, std::string_view label_key, std::string_view hint_key);
    task::PathsJob start(const Paths& files, context::AppCtx& ctx);
    void apply_intent(context::Intent intent);

    ToolOptions tool_options;
    ToolKind mode = ToolKind::Merge;
};

// The hint that says why Start is disabled for too few files; none when they are enough.
std::optional<std::string_view> missing_files_key(ToolKind mode, std::size_t file_count);
// Whether the start button may be enabled for these options and files.
bool ready(ToolKind mode, const ToolOptions& options, std::size_t file_count);

// `shown_as`: the file the first one stands for (a DjVu for its PDF copy), whose
// folder and name the outputs take.
kavrin_core::Result<Paths> execute(ToolKind mode, const ToolOptions& options, const Paths& files,
                                   const kavrin_core::job::JobContext& ctx,
                                   const std::optional<std::filesystem::path>& shown_as = std::nullopt);
using kavrin_core::ops::page_indices;
using kavrin_core::ops::single_pages;
bool is_latin1(std::string_view text);
// Empty after trimming white space.
bool blank(std::string_view text);

}  // namespace kavrin_desktop::screens::tools
