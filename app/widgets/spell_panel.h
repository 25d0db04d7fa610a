// The panel in which the user manages spelling dictionaries: the live-checking switch,
// the dictionary the editor uses, install, import of an .aff/.dic pair, remove and
// cancel. It keeps nothing between frames: it reads the spelling center and calls it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "app/context.h"
#include "app/spell/center.h"

namespace kavrin_desktop::widgets::spell_panel {

// What one row asks for in a frame.
enum class RowAction : std::uint8_t { Use = 0, Install = 1, Import = 2, Remove = 3, Cancel = 4 };

void show(context::AppCtx& ctx);

// One dictionary: the radio button, the name half and the controls half.
std::optional<RowAction> row(context::AppCtx& ctx, const spell::DictionaryState& state,
                             const spell::SpellStatus& status);
// The name in strong text over the detail line.
void name_half(context::AppCtx& ctx, const spell::DictionaryState& state);
// The controls, right-aligned; an action they give is stored in `slot`.
void controls_half(context::AppCtx& ctx, const spell::DictionaryState& state, const spell::SpellStatus& status,
                   std::optional<RowAction>& slot);

// Code, then author and licence link (downloadable) or the imported/unavailable note.
void details(context::AppCtx& ctx, const spell::DictionaryState& state);
// From the right: cancel and progress, a spinner, remove, install, or import.
std::optional<RowAction> controls(context::AppCtx& ctx, const spell::DictionaryState& state,
                                  const spell::SpellStatus& status);

// The one .aff and the one .dic among chosen files (extensions in any case); none
// unless there is exactly one of each.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> dictionary_pair(
    std::span<const std::filesystem::path> paths);

}  // namespace kavrin_desktop::widgets::spell_panel
