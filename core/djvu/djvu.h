// DjVu files read through the DjVuLibre programs, each call a new child process:
// djvused for the pages and their sizes, ddjvu for page images and PDF copies,
// djvutxt (optional) for page text.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/job.h"
#include "core/pdf/engine.h"
#include "core/process/child.h"

namespace kavrin_core::djvu {

struct DjvuPage {
    std::uint32_t width = 0;   // pixels, as displayed (swapped for odd rotations)
    std::uint32_t height = 0;
    float dpi = 300;

    // Width and height in points.
    std::pair<float, float> size_points() const;
    bool operator==(const DjvuPage&) const = default;
};

struct DjvuDocument {
    std::filesystem::path path;
    std::vector<DjvuPage> pages;

    std::vector<std::pair<float, float>> page_sizes() const;
    Result<std::pair<float, float>> page_size(std::size_t index) const;
};

// How long djvused, ddjvu (one page) and djvutxt may take, and a whole PDF copy.
inline constexpr std::chrono::seconds kToolLimit{120};
inline constexpr std::chrono::seconds kPdfLimit{1800};
inline constexpr std::string_view kTool = "DjVuLibre";

struct DjvuTools {
    std::filesystem::path ddjvu;
    std::filesystem::path djvused;
    std::optional<std::filesystem::path> djvutxt;

    // The programs from the configured folder (blank is none), then PATH, then
    // /usr/bin; none without ddjvu or djvused.
    static std::optional<DjvuTools> locate(std::optional<std::string_view> configured);
    static std::optional<DjvuTools> locate_in(std::span<const std::filesystem::path> folders);

    Result<DjvuDocument> open(const std::filesystem::path& file) const;
    Result<pdf::RgbaImage> render(const DjvuDocument& document, std::size_t page, float scale) const;
    // Empty without djvutxt.
    Result<std::string> page_text(const DjvuDocument& document, std::size_t page) const;
    // The whole file as a PDF at `output`, which is only replaced once ddjvu succeeded.
    Result<std::filesystem::path> to_pdf(const std::filesystem::path& input, const std::filesystem::path& output,
                                         const job::JobContext& ctx) const;

    // The command lines; file arguments are made absolute so a name beginning
    // with "-" is never read as an option.
    process::Command info_command(const std::filesystem::path& file) const;
    process::Command render_command(const std::filesystem::path& file, std::size_t page, std::uint32_t width,
                                    std::uint32_t height, const std::filesystem::path& tiff) const;
    std::optional<process::Command> text_command(const std::filesystem::path& file, std::size_t page) const;
    process::Command pdf_command(const std::filesystem::path& input, const std::filesystem::path& output) const;
};

// The error for a program that cannot be started.
CoreError missing(const std::filesystem::path& program, std::error_code error);

// Runs `command` to its end (at most `limit`, then its group is killed) and gives
// its standard output; a non-zero exit is "{program} failed: {stderr}".
Result<std::string> capture(const process::Command& command, std::chrono::seconds limit = kToolLimit);

// The pages described by the output of `djvused <file> -e "n; size; dump"`.
Result<std::vector<DjvuPage>> parse_info(std::string_view output);

}  // namespace kavrin_core::djvu
