// The editor's keyboard shortcuts: the editing table (commands for the rich
// body) and the screen-action table (what the editor screen does itself), read
// from the frame's input by consuming presses in table order. A binding with
// Shift or Alt stands before the same key without it, since an extra Shift or
// Alt does not stop a press from matching.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/command.h"
#include "app/text/input.h"
#include "app/text/keys.h"

namespace kavrin_desktop::editor::shortcuts {

using rich::Command;
using text::Key;
using text::Modifiers;

enum class ScreenAction : std::uint8_t { InsertLink = 0, Print = 1, Find = 2, Replace = 3 };

struct Shortcut {
    Modifiers mods;
    Key key = Key::None;
    bool operator==(const Shortcut&) const = default;
};

struct Binding {
    Shortcut shortcut;
    Command command;
};

// "Ctrl" in the tables is the platform command modifier alone.
inline constexpr Modifiers kCmd{.command = true};
inline constexpr Modifiers kCmdShift{.shift = true, .command = true};
inline constexpr Modifiers kCmdAlt{.alt = true, .command = true};

// The editing table, built anew on every call.
std::vector<Binding> bindings();
// The commands of this frame's consumed presses, in table order; in a list
// Shift+Tab then Tab give the list-level steps.
std::vector<Command> commands(text::InputFrame& input, bool in_list);
std::vector<ScreenAction> screen_actions(text::InputFrame& input);
// The first editing binding producing exactly this command.
std::optional<Shortcut> shortcut_for(const Command& command);
std::optional<Shortcut> screen_shortcut(ScreenAction action);
// "Bold (Ctrl+B)", or the label alone without a shortcut.
std::string tooltip(std::string_view label, const std::optional<Shortcut>& shortcut);

}  // namespace kavrin_desktop::editor::shortcuts
