// The OCR screen's pure rules: which pages a run covers, the text-layer test and
// which page is being recognised.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/stores/ocr_document.h"

namespace kavrin_desktop::screens::ocr {

// Ascending indexes of the pages whose own text layer is there and does not fit the languages.
std::vector<std::size_t> layer_mismatches(std::span<const std::optional<std::string>> layers,
                                          std::span<const std::string> languages);

// The last text-layer test and the exact language list it was made for.
struct MismatchCache {
    std::optional<std::pair<std::vector<std::string>, std::vector<std::size_t>>> entry;

    // The cached answer for these languages, else the test made and kept.
    std::vector<std::size_t> get(std::span<const std::optional<std::string>> layers,
                                 std::span<const std::string> languages);
    bool holds(std::span<const std::string> languages) const;
};

// A page filled from the file's own text: a result without OCR data.
bool has_kept_layer(const ocr_document::DocumentPage& page);

// The pages a run that is not "all pages" covers, ascending: pages without a kept
// text layer always; kept layers when `redo` is true, never when false, and when it
// is unset only those in `mismatched`.
std::vector<std::size_t> needed_pages(std::span<const ocr_document::DocumentPage> pages,
                                      std::span<const std::size_t> mismatched, std::optional<bool> redo);

// What a page's block shows besides its text.
struct BlockLook {
    bool text_layer = false;  // the text came from the file's own layer
    bool edited = false;      // recognised and changed since
    // The catalog key of the state shown in place of the text; none when the page has text.
    std::optional<std::string_view> state;
};
BlockLook block_look(const ocr_document::DocumentPage& page, bool running);

// The page a run works on: the target at the progress's done count (0 without
// progress); none when the count is past the list.
std::optional<std::size_t> recognising_page(std::span<const std::size_t> targets, std::optional<std::size_t> done);

inline constexpr float kPaperLineHeight = 26.4f;
inline constexpr float kToolbarWide = 1180.0f;

// The height a page's text takes on paper at this wrap width, before it is measured:
// lines at line feeds, each max(ceil(chars / max(width / 8.25, 1)), 1) rows of 26.4.
float estimate_text_height(std::string_view text, float width);
// A page block's height before it is measured.
float block_height(std::string_view text, float text_width);
// Block tops: 16 for the first, then each below the previous with a gap of 18.
std::vector<float> tops_of(std::span<const float> heights);

// The side preview's width at first and the range it can be dragged in.
struct PreviewWidth {
    float width = 0;
    float min = 0;
    float max = 0;
};
// The preview beside the text at this available width: 0.42 of it clamped to [240, 0.58 of
// it]; none below 720, where the text alone is shown.
std::optional<PreviewWidth> preview_width(float available);

// The toolbar shows its labels from this width on.
inline bool toolbar_wide(float width) { return width >= kToolbarWide; }
// The language button's text: the first three labels and " +N" for the others;
// `none` without labels.
std::string languages_text(std::span<const std::string> labels, std::string_view none);
// The language button: the globe, that text and the menu caret.
std::string languages_button(std::span<const std::string> labels, std::string_view none);
// The save menu's button: the save glyph, its label when wide, and the menu caret.
std::string save_button(bool wide, std::string_view label);

}  // namespace kavrin_desktop::screens::ocr
