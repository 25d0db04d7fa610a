// A StarView metafile (the "VCLMTF" pictures office packages keep as an embedded
// object's replacement) read into what a page shows of it: placed texts, line
// segments, filled rectangles and shapes (curves as many short sides), in points
// from the picture's top-left corner.
// Actions the reader does not draw are skipped by their length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/document/run.h"

namespace kavrin_core::document::svm {

struct Fill {
    float x0, y0, x1, y1;
    Rgb color;

    bool operator==(const Fill&) const = default;
};

// A filled shape other than an upright rectangle, corners in order. A shape of
// several rings lists them one after another, filled by the even-odd rule (a
// ring inside another is a hole in it).
struct Area {
    std::vector<std::pair<float, float>> points;
    Rgb color;
    std::vector<std::uint32_t> rings;  // where each ring after the first starts in points

    bool operator==(const Area&) const = default;
};

struct Stroke {
    float x0, y0, x1, y1;
    float width;
    Rgb color;

    bool operator==(const Stroke&) const = default;
};

// Where a label's y stands against its letters.
enum class Anchor : std::uint8_t { Baseline, Top, Bottom };

struct Label {
    std::string text;  // UTF-8, never empty
    std::string face;  // as the metafile names it; may be empty
    float x = 0.0f, y = 0.0f;
    float size = 10.0f;  // points
    float stretch = 1.0f;  // letters' width against their size: a picture stretched wider sets them wider
    bool bold = false;
    bool italic = false;
    Rgb color;
    Anchor anchor = Anchor::Baseline;

    bool operator==(const Label&) const = default;
};

struct Drawing {
    float width = 0.0f, height = 0.0f;  // points
    std::vector<Fill> fills;            // drawn first, in file order
    std::vector<Area> areas;            // after the fills
    std::vector<Stroke> strokes;        // over the fills
    std::vector<Label> labels;          // over both

    // The drawing scaled to a box of that size, cut to it: what lies outside
    // the picture's own area is not shown.
    Drawing fitted(float box_width, float box_height) const;

    bool operator==(const Drawing&) const = default;
};

bool is_metafile(std::span<const std::uint8_t> data);

// Absent when the bytes are no metafile, end inside an action, or give nothing to show.
std::optional<Drawing> read(std::span<const std::uint8_t> data);

}  // namespace kavrin_core::document::svm
