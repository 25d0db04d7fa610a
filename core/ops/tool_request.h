// One run of a page tool as a plain value: which tool, its inputs, where it writes and
// its options. The program hands it to a child process as arguments; the child runs
// it here with `run_tool`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/job.h"
#include "core/ops/page_range.h"
#include "core/ops/watermark.h"

namespace kavrin_core::ops {

enum class Tool : std::uint8_t { Merge, Split, Rotate, Delete, Reorder, Watermark, Compress, Images };

struct ToolRequest {
    Tool tool = Tool::Merge;
    std::vector<std::filesystem::path> inputs;
    // The file written, or for a split the folder the parts go in (made by the run).
    std::filesystem::path output;
    // The pages the user typed: rotated (empty is every page), deleted, the new order,
    // or the split's ranges when `split_each` is off.
    std::string pages;
    bool split_each = true;
    std::int32_t degrees = 90;
    WatermarkOptions watermark;

    bool operator==(const ToolRequest&) const = default;
};

// Runs the tool in this process; the files it wrote. The pages are counted and the
// typed pages read in the document the tool then uses, so each input is read once.
Result<std::vector<std::filesystem::path>> run_tool(const ToolRequest& request, const job::JobContext& ctx);

// The request as command-line arguments, and back.
std::vector<std::string> request_arguments(const ToolRequest& request);
Result<ToolRequest> parse_request(std::span<const std::string> args);

// The page indices a typed text names: empty (after trimming) is every page,
// otherwise the ranges flattened in the order given.
Result<std::vector<std::size_t>> page_indices(std::string_view text, std::size_t count);
// One range a page: how "split into single pages" reads.
std::vector<PageRange> single_pages(std::size_t count);

}  // namespace kavrin_core::ops
