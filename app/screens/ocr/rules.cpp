/*
 * Works out which pages to recognise and how their blocks are labelled and sized, from the
 * arguments alone except for the answer MismatchCache keeps. Page selection starts with the layers
 * that do not fit the languages; needed_pages() joins that list with the pages' state, and
 * recognising_page() reads a position in the resulting targets. For layout, estimate_text_height()
 * feeds block_height(), and tops_of() stacks such heights. The remaining functions build button
 * texts and the width of the preview.
 */
#include "app/screens/ocr/rules.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/icons.h"
#include "core/ocr/engine.h"

namespace kavrin_desktop::screens::ocr {

std::vector<std::size_t> layer_mismatches(std::span<const std::optional<std::string>> layers,
                                          std::span<const std::string> languages) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i] && !kavrin_core::ocr::text_layer_fits(*layers[i], languages)) out.push_back(i);
    return out;
}

// The order counts: the same languages listed differently are another list, and the test is made
// again.
bool MismatchCache::holds(std::span<const std::string> languages) const {
    return entry && std::ranges::equal(entry->first, languages);
}

// Only the languages are the key, not the layers. The cache therefore has to be reset when the
// file changes, as OcrScreen::close() does, or it would answer for the previous file's pages.
std::vector<std::size_t> MismatchCache::get(std::span<const std::optional<std::string>> layers,
                                            std::span<const std::string> languages) {
    if (holds(languages)) return entry->second;
    auto answer = layer_mismatches(layers, languages);
    entry.emplace(std::vector<std::string>(languages.begin(), languages.end()), answer);
    return answer;
}

bool has_kept_layer(const ocr_document::DocumentPage& page) {
    return page.result && std::holds_alternative<ocr_document::Source::TextLayer>(page.result->kind);
}

// Take four pages of which 1 and 3 have kept layers, with 3 mismatched. Unset `redo` gives 0, 2,
// 3; true gives all four; false gives 0 and 2.
std::vector<std::size_t> needed_pages(std::span<const ocr_document::DocumentPage> pages,
                                      std::span<const std::size_t> mismatched, std::optional<bool> redo) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        bool include = true;
        if (has_kept_layer(pages[i])) include = redo ? *redo : std::ranges::find(mismatched, i) != mismatched.end();
        if (include) out.push_back(i);
    }
    return out;
}

// The state depends on the result being absent, so a page that already has one shows no state even
// while it is recognised again. `running` marks the page being worked on; a page with status
// Running but without that flag is still waiting for its turn.
BlockLook block_look(const ocr_document::DocumentPage& page, bool running) {
    BlockLook look;
    look.text_layer = has_kept_layer(page);
    look.edited = page.status == ocr_document::PageStatus::Done && page.text != page.recognized;
    if (!page.result)
        look.state = running ? "ocr.page_running"
                     : page.status == ocr_document::PageStatus::Running ? "ocr.page_waiting"
                                                                         : "ocr.page_pending";
    return look;
}

// With targets 2, 5, 7 a done count of 1 gives page 5, and a count of 3 gives none. This relies on
// the targets being worked through in list order.
std::optional<std::size_t> recognising_page(std::span<const std::size_t> targets, std::optional<std::size_t> done) {
    const std::size_t d = done.value_or(0);
    if (d >= targets.size()) return std::nullopt;
    return targets[d];
}

namespace {

// Unicode scalar values in valid UTF-8: every byte but continuation bytes.
std::size_t scalar_count(std::string_view text) {
    // Continuation bytes have 10 as their top two bits, so the two bytes of "é" count as one.
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

// At width 330 a row holds 330 / 8.25 = 40 characters, so a line of 81 takes 3 rows. The lower
// limit of 1 keeps the division valid for a tiny or negative width.
float estimate_text_height(std::string_view text, float width) {
    const double fit = std::max(static_cast<double>(width) / 8.25, 1.0);
    std::size_t rows = 0;
    std::size_t start = 0;
    // The bound is inclusive so that an empty text passes through once and counts one row. For
    // "a\n" the second pass starts at 2, the text's size, and ends at the break below.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A carriage return is dropped only in front of a line feed; on the last line it counts as
        // a character.
        if (!line.empty() && line.back() == '\r' && !last) line.remove_suffix(1);
        // A final line feed starts no extra line.
        if (last && line.empty() && start > 0) break;
        rows += std::max<std::size_t>(static_cast<std::size_t>(std::ceil(static_cast<double>(scalar_count(line)) / fit)), 1);
        if (last) break;
        start = end + 1;
    }
    return static_cast<float>(std::max<std::size_t>(rows, 1)) * kPaperLineHeight;
}

// Three rows come to 79.2, are raised to 180 and give 286; ten rows come to 264 and give 370.
float block_height(std::string_view text, float text_width) {
    return std::max(estimate_text_height(text, text_width), 180.0f) + 106.0f;
}

// Heights 286 and 370 give the tops 16 and 320, since 16 + 286 + 18 = 320.
std::vector<float> tops_of(std::span<const float> heights) {
    std::vector<float> tops;
    tops.reserve(heights.size());
    float top = 16.0f;
    for (float h : heights) {
        tops.push_back(top);
        top += h + 18.0f;
    }
    return tops;
}

std::optional<PreviewWidth> preview_width(float available) {
    // The negated test also turns away NaN. From 720 on the upper limit is at least 417.6, so it
    // stays above 240 as std::clamp requires.
    if (!(available >= 720.0f)) return std::nullopt;
    const float max = 0.58f * available;
    return PreviewWidth{std::clamp(0.42f * available, 240.0f, max), 240.0f, max};
}

// Five labels A to E give "A, B, C +2".
std::string languages_text(std::span<const std::string> labels, std::string_view none) {
    if (labels.empty()) return std::string(none);
    std::string out;
    for (std::size_t i = 0; i < labels.size() && i < 3; ++i) {
        if (i > 0) out += ", ";
        out += labels[i];
    }
    if (labels.size() > 3) out += fmt::format(" +{}", labels.size() - 3);
    return out;
}

std::string languages_button(std::span<const std::string> labels, std::string_view none) {
    return fmt::format("{}  {}  {}", icons::kGlobe, languages_text(labels, none), icons::kCaretDown);
}

std::string save_button(bool wide, std::string_view label) {
    if (!wide) return fmt::format("{}  {}", icons::kDownloadSimple, icons::kCaretDown);
    return fmt::format("{}  {}  {}", icons::kDownloadSimple, label, icons::kCaretDown);
}

}  // namespace kavrin_desktop::screens::ocr
