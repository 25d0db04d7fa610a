// Small helpers the DOCX and ODT readers and writers share: picture media
// types, extensions and sizes, run merging, preserved markup and range markers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/document.h"
#include "core/document/xml/tree.h"

namespace kavrin_core::document::package {

// "image/png" ... for a picture extension (any letter case); else
// "application/octet-stream".
std::string_view media_type(std::string_view extension);

// The text after the last "." in ASCII lower case; empty without a ".".
std::string extension_of(std::string_view name);

// The size to give the picture on the page, in points: the stored size when
// both sides are positive, else the pixel size at 96 per inch, else 144 x 144.
std::pair<float, float> image_extent(const Image& image);

// The picture's format text in lower case, else the extension its leading
// bytes suggest, else empty.
std::string image_extension(const Image& image);

// The extension a picture is stored under: [a-z0-9]{1,8}, or empty when its
// type is unknown (or its format text could reach outside a part name).
std::string safe_extension(const Image& image);
// The picture re-encoded as PNG, when it decodes (and is of a sane pixel size).
std::optional<Bytes> to_png(const Bytes& data);

// Joins neighbouring plain runs that differ only in their text.
std::vector<Run> merge_runs(std::vector<Run> runs);

// The element kept as preserved markup of `format`.
Native structural(DocFormat format, const xml::Element& element);

// Preserved markup parsed back, when allowed and of `format`; nothing when it
// does not parse.
std::optional<xml::Element> parse_native(const std::optional<Native>& native, DocFormat format, bool allowed);

// The attribute of an empty run in a paragraph skeleton that stands for that
// many characters of the text; an empty run without it stands for the rest.
inline constexpr std::string_view kPlaceholderChars = "chars";

// Range marks met among a paragraph's runs: before its text, inside it at a
// character offset, and after it.
struct Markers {
    std::vector<xml::Element> before;
    std::vector<std::pair<std::size_t, xml::Element>> inside;
    std::vector<xml::Element> after;

    void push(xml::Element element, bool after_text);
    // A mark `offset` characters into the text (0: before it).
    void push_at(xml::Element element, std::size_t offset);
    // Appends the marks to `target`: the before group, then each inside mark
    // short of `length` after an empty `run_name` element standing for the
    // characters since the last (its kPlaceholderChars), then (when any are
    // left) an empty `run_name` element standing for the rest of the text,
    // the inside marks at its end, the after group, and those the text's
    // length fell short of.
    void write_into(xml::Element& target, std::string_view run_name, std::size_t length = 0) const;
};

}  // namespace kavrin_core::document::package
