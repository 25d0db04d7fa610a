#include "app/screens/ocr/rules.h"

#include <algorithm>

#include "core/ocr/engine.h"

namespace kavrin_desktop::screens::ocr {

std::vector<std::size_t> layer_mismatches(std::span<const std::optional<std::string>> layers,
                                          std::span<const std::string> languages) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i] && !kavrin_core::ocr::text_layer_fits(*layers[i], languages)) out.push_back(i);
    return out;
}

bool MismatchCache::holds(std::span<const std::string> languages) const {
    return entry && std::ranges::equal(entry->first, languages);
}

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

std::optional<std::size_t> recognising_page(std::span<const std::size_t> targets, std::optional<std::size_t> done) {
    const std::size_t d = done.value_or(0);
    if (d >= targets.size()) return std::nullopt;
    return targets[d];
}

}  // namespace kavrin_desktop::screens::ocr
