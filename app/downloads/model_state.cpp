/*
 * Decides which installed model serves a catalog language and which languages a batch download
 * would fetch. Both searches go through query_of and matches_query, so the batch holds only
 * languages that catalog_matches accepts for the same text. Nothing is kept between calls, and the
 * results are as current as the lists and the queue passed in.
 */
#include "app/downloads/model_state.h"

#include <string>

#include "core/document/unicode.h"

namespace kavrin_desktop::model_state {

namespace unicode = kavrin_core::document::unicode;

namespace {

std::string query_of(std::string_view search) { return unicode::to_lower(unicode::trim_white_space(search)); }

// The query must have been through query_of: only the fields are lower-cased here, so a capital
// left in the query would match nothing.
bool matches_query(const CatalogEntry& entry, std::string_view query) {
    if (query.empty()) return true;
    for (std::string_view field : {std::string_view(entry.name), std::string_view(entry.code),
                                   std::string_view(entry.script)}) {
        if (unicode::to_lower(field).find(query) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// The result points into the caller's list and lasts no longer than it; null means nothing serves
// the code. If a custom model comes before a pack and neither has the asked variant, the pack
// still wins.
const InstalledModel* model_status(std::span<const InstalledModel> installed, std::string_view code,
                                   std::string_view variant) {
    // One pass: the exact variant wins at once, else the first pack, else the first custom.
    const InstalledModel* pack = nullptr;
    const InstalledModel* custom = nullptr;
    for (const InstalledModel& model : installed) {
        if (model.code != code) continue;
        if (model.variant == variant) return &model;
        if (!pack && model.variant == "pack") pack = &model;
        if (!custom && model.custom) custom = &model;
    }
    return pack ? pack : custom;
}

bool catalog_matches(const CatalogEntry& entry, std::string_view search) {
    return matches_query(entry, query_of(search));
}

std::vector<downloads::ModelRequest> plan_batch(std::span<const CatalogEntry> catalog,
                                                std::span<const InstalledModel> installed, std::string_view variant,
                                                std::string_view search, const downloads::ModelDownloads& queue) {
    const std::string query = query_of(search);
    std::vector<downloads::ModelRequest> out;
    for (const CatalogEntry& entry : catalog) {
        if (!matches_query(entry, query)) continue;
        if (!kavrin_core::models::variant_url(entry, variant)) continue;
        // A pack or custom model counts too, so such a language is skipped even without this exact
        // variant.
        if (model_status(installed, entry.code, variant)) continue;
        downloads::ModelRequest request = downloads::ModelRequest::make(entry, variant, downloads::RequestKind::Download);
        if (queue.is_pending(request.key())) continue;
        out.push_back(std::move(request));
    }
    return out;
}

}  // namespace kavrin_desktop::model_state
