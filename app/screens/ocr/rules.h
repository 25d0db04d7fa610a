// The OCR screen's pure rules: which pages a run covers, the text-layer test and
// which page is being recognised.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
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

// The page a run works on: the target at the progress's done count (0 without
// progress); none when the count is past the list.
std::optional<std::size_t> recognising_page(std::span<const std::size_t> targets, std::optional<std::size_t> done);

}  // namespace kavrin_desktop::screens::ocr
