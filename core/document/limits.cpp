#include "core/document/limits.h"

#include <fmt/format.h>

#include "core/document/xml/tally.h"

namespace kavrin_core::document {

CoreError too_large(std::size_t limit, std::string_view what) {
    return CoreError::document_too_large(fmt::format("document too large: more than {} {}", limit, what));
}

Result<void> check_size(const Document& document) {
    std::size_t paragraphs = 0;
    std::size_t runs = 0;
    auto add = [&](const Paragraph& p) -> Result<void> {
        if (++paragraphs > max_paragraphs) return fail(too_large(max_paragraphs, "paragraphs"));
        runs += p.runs.size();
        if (runs > max_runs) return fail(too_large(max_runs, "runs"));
        return {};
    };
    for (const Block& block : document.blocks) {
        for (const Paragraph& p : Document::block_paragraphs(block)) KV_CHECK(add(p));
    }
    for (const Note& note : document.notes) {
        for (const Paragraph& p : note.paragraphs) KV_CHECK(add(p));
    }
    return {};
}

Result<void> check_markup_size(std::string_view markup, std::initializer_list<std::string_view> paragraphs,
                               std::initializer_list<std::string_view> runs) {
    xml::Tally t;
    for (std::string_view name : paragraphs) t.names.emplace_back(name, 0);
    for (std::string_view name : runs) t.names.emplace_back(name, 1);
    t.limits[0] = max_paragraphs;
    t.limits[1] = max_runs;
    xml::tally(markup, t);
    if (t.over == 0) return fail(too_large(max_paragraphs, "paragraphs"));
    if (t.over == 1) return fail(too_large(max_runs, "runs"));
    return {};
}

}  // namespace kavrin_core::document
