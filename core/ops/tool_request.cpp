/*
 * Carries a page-tool request across a command line and expands typed page lists.
 * request_arguments writes the tool name, then flag and value pairs, then "--" and the inputs;
 * parse_request reads that same layout back, so a new option has to be added to both. Numbers must
 * survive the trip exactly, which the formatting and the strict parsing here see to together.
 */
#include "core/ops/tool_request.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/document/unicode.h"

namespace kavrin_core::ops {

namespace fs = std::filesystem;

namespace {

// The order must match the Tool enum: tool_name indexes with the enum value and parse_request
// casts the position back, so "rotate" at index 2 is Tool::Rotate.
constexpr std::string_view kToolNames[] = {"merge",  "split",     "rotate",   "delete",
                                           "reorder", "watermark", "compress", "images"};

std::string_view tool_name(Tool tool) { return kToolNames[static_cast<std::size_t>(tool)]; }

std::string number_text(float value) { return fmt::format("{}", value); }

Result<float> float_value(const std::string& text) {
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "12x" stops at the x and is refused, as is an empty text.
    if (ec != std::errc() || end != text.data() + text.size()) return fail(CoreError::config("bad number " + text));
    return value;
}

Result<std::int32_t> int_value(const std::string& text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return fail(CoreError::config("bad number " + text));
    return value;
}

}  // namespace

Result<std::vector<std::size_t>> page_indices(std::string_view text, std::size_t count) {
    std::vector<std::size_t> pages;
    if (document::unicode::trim_white_space(text).empty()) {
        for (std::size_t i = 0; i < count; ++i) pages.push_back(i);
        return pages;
    }
    // Ranges are zero-based with both ends included, so {2, 4} adds 2, 3, 4. The order of the
    // ranges is kept, which reordering depends on.
    for (const PageRange& range : KV_TRY(PageRange::parse_list(text, count)))
        for (std::size_t p = range.start; p <= range.end; ++p) pages.push_back(p);
    return pages;
}

std::vector<PageRange> single_pages(std::size_t count) {
    std::vector<PageRange> ranges;
    ranges.reserve(count);
    for (std::size_t i = 0; i < count; ++i) ranges.push_back({i, i});
    return ranges;
}

std::vector<std::string> request_arguments(const ToolRequest& request) {
    std::vector<std::string> args{std::string(tool_name(request.tool)), "--output", request.output.string()};
    const auto add = [&](std::string_view flag, std::string value) {
        args.emplace_back(flag);
        args.push_back(std::move(value));
    };
    // Options are written whatever the tool is, so parsing does not fall back on defaults for
    // them.
    add("--pages", request.pages);
    add("--split-each", request.split_each ? "1" : "0");
    add("--degrees", fmt::format("{}", request.degrees));
    add("--text", request.watermark.text);
    add("--font-size", number_text(request.watermark.font_size));
    add("--opacity", number_text(request.watermark.opacity));
    add("--angle", number_text(request.watermark.angle));
    // Inputs last: a file name that looks like a flag stays a file name.
    args.emplace_back("--");
    for (const fs::path& input : request.inputs) args.push_back(input.string());
    return args;
}

Result<ToolRequest> parse_request(std::span<const std::string> args) {
    if (args.empty()) return fail(CoreError::config("no page tool named"));
    ToolRequest request;
    const auto* found = std::find(std::begin(kToolNames), std::end(kToolNames), args[0]);
    if (found == std::end(kToolNames)) return fail(CoreError::config("unknown page tool " + args[0]));
    request.tool = static_cast<Tool>(found - std::begin(kToolNames));
    std::size_t i = 1;
    // Only flag positions are compared with "--", so a watermark text of "--" is still read as a
    // value.
    for (; i < args.size() && args[i] != "--"; i += 2) {
        if (i + 1 >= args.size()) return fail(CoreError::config("no value for " + args[i]));
        const std::string& flag = args[i];
        const std::string& value = args[i + 1];
        if (flag == "--output") request.output = value;
        else if (flag == "--pages") request.pages = value;
        else if (flag == "--split-each") request.split_each = value == "1";
        else if (flag == "--degrees") request.degrees = KV_TRY(int_value(value));
        else if (flag == "--text") request.watermark.text = value;
        else if (flag == "--font-size") request.watermark.font_size = KV_TRY(float_value(value));
        else if (flag == "--opacity") request.watermark.opacity = KV_TRY(float_value(value));
        else if (flag == "--angle") request.watermark.angle = KV_TRY(float_value(value));
        else return fail(CoreError::config("unknown flag " + flag));
    }
    // Steps over the "--". If there was none, i is already past the end, no input is added and the
    // next check refuses the request.
    for (++i; i < args.size(); ++i) request.inputs.emplace_back(args[i]);
    if (request.output.empty() || request.inputs.empty()) return fail(CoreError::config("no output or no inputs"));
    return request;
}

}  // namespace kavrin_core::ops
