// One line of semi-transparent, rotated Helvetica text across every page.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/job.h"
#include "core/ops/document.h"

namespace kavrin_core::ops {

struct WatermarkOptions {
    std::string text;        // one line, Latin-1 characters only
    float font_size = 48;    // points, > 0
    float opacity = 0.3f;    // clamped into 0..1
    float angle = 45;        // degrees, counter-clockwise

    bool operator==(const WatermarkOptions&) const = default;
};

// The text as one WinAnsi byte per character; only U+0020..U+007E and
// U+00A0..U+00FF are accepted.
Result<std::string> encode_latin1(std::string_view text);

// The page's usable /CropBox, else its /MediaBox (inherited, references followed):
// an array holding exactly four numbers.
std::optional<std::array<double, 4>> page_box(Document& document, ObjectId page);

// The text's advance in 1/1000 em in Helvetica.
unsigned helvetica_width(std::string_view latin1);

// The content stream drawing the text centred on (cx, cy).
std::string watermark_content(std::string_view latin1, const WatermarkOptions& options, double cx, double cy);

Result<void> watermark(const std::filesystem::path& input, const WatermarkOptions& options,
                       const std::filesystem::path& output, const job::JobContext& ctx);

}  // namespace kavrin_core::ops
