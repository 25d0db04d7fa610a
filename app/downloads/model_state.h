// What the models screen shows for a catalog language and what a batch download holds:
// plain functions over what they are given, cheap enough to run every frame.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app/downloads/queue.h"
#include "core/models/catalog.h"
#include "core/models/store.h"

namespace kavrin_desktop::model_state {

using kavrin_core::models::CatalogEntry;
using kavrin_core::models::InstalledModel;

// The installed model that serves the code in the variant: one of exactly that variant,
// else one from a pack, else a custom one; the first in list order within each pass.
const InstalledModel* model_status(std::span<const InstalledModel> installed, std::string_view code,
                                   std::string_view variant);
// Whether the entry's name, code or script holds the search text; both trimmed and
// lower-cased with Unicode rules. An empty search matches everything.
bool catalog_matches(const CatalogEntry& entry, std::string_view search);
// A Download of every matching language that has a source for the variant, is not served
// by an installed model and is not waiting or running; catalog order.
std::vector<downloads::ModelRequest> plan_batch(std::span<const CatalogEntry> catalog,
                                                std::span<const InstalledModel> installed, std::string_view variant,
                                                std::string_view search, const downloads::ModelDownloads& queue);

}  // namespace kavrin_desktop::model_state
