/*
 * Maps key presses to editor commands and screen actions through two ordered tables, and searches
 * the same tables by command or action to name a shortcut. Order matters both ways: a press goes
 * to the first row that consumes it, and a command bound to several keys is shown with the first.
 * Tab is handled outside the tables because it acts only inside a list.
 */
#include "app/editor/shortcuts.h"

#include <array>
#include <utility>

#include "core/document/edit/style.h"

namespace kavrin_desktop::editor::shortcuts {

namespace doc = kavrin_core::document;

namespace {

struct ScreenBinding {
    Shortcut shortcut;
    ScreenAction action;
};

// Ctrl+H before Ctrl+Alt+F: both are Replace, and the lookup names the first.
constexpr std::array<ScreenBinding, 5> kScreenTable{{
    {{kCmd, Key::K}, ScreenAction::InsertLink},
    {{kCmd, Key::P}, ScreenAction::Print},
    {{kCmd, Key::H}, ScreenAction::Replace},
    {{kCmdAlt, Key::F}, ScreenAction::Replace},
    {{kCmd, Key::F}, ScreenAction::Find},
}};

}  // namespace

std::vector<Binding> bindings() {
    using doc::Align;
    // Ctrl+Shift+Z and Ctrl+Shift+L have to precede Ctrl+Z and Ctrl+L, which would otherwise take
    // the press and undo or align left.
    return {
        {{kCmdShift, Key::Z}, Command::Redo{}},
        {{kCmd, Key::Y}, Command::Redo{}},
        {{kCmd, Key::Z}, Command::Undo{}},
        {{kCmd, Key::B}, Command::Bold{}},
        {{kCmd, Key::I}, Command::Italic{}},
        {{kCmd, Key::U}, Command::Underline{}},
        {{kCmd, Key::E}, Command::Align{Align::Center}},
        {{kCmdShift, Key::L}, Command::List{doc::ListKind::Bullet}},
        {{kCmd, Key::L}, Command::Align{Align::Left}},
        {{kCmd, Key::R}, Command::Align{Align::Right}},
        {{kCmd, Key::J}, Command::Align{Align::Justify}},
        {{kCmdShift, Key::Period}, Command::FontStep{true}},
        {{kCmdShift, Key::Comma}, Command::FontStep{false}},
        {{kCmd, Key::CloseBracket}, Command::FontStep{true}},
        {{kCmd, Key::OpenBracket}, Command::FontStep{false}},
        {{kCmd, Key::Enter}, Command::PageBreak{}},
        {{kCmdShift, Key::C}, Command::FormatPainter{}},
        {{kCmd, Key::Space}, Command::Style{doc::edit::StyleChange::Clear{}}},
    };
}

std::vector<Command> commands(text::InputFrame& input, bool in_list) {
    std::vector<Command> out;
    for (Binding& b : bindings())
        if (input.consume(b.shortcut.mods, b.shortcut.key)) out.push_back(std::move(b.command));
    // Outside a list Tab stays unconsumed. Inside one, Shift+Tab is tried first because plain Tab
    // would match it too and step the level the other way.
    if (in_list) {
        if (input.consume(text::kShift, Key::Tab)) out.emplace_back(Command::ListLevel{-1});
        if (input.consume(text::kNone, Key::Tab)) out.emplace_back(Command::ListLevel{1});
    }
    return out;
}

// Ctrl+Alt+F is tried before Ctrl+F, which would take the same press as Find.
std::vector<ScreenAction> screen_actions(text::InputFrame& input) {
    std::vector<ScreenAction> out;
    for (const ScreenBinding& b : kScreenTable)
        if (input.consume(b.shortcut.mods, b.shortcut.key)) out.push_back(b.action);
    return out;
}

// Equality includes the command's arguments: FontStep{true} gives Ctrl+Shift+Period, while
// ListLevel has no row and gives nothing.
std::optional<Shortcut> shortcut_for(const Command& command) {
    for (const Binding& b : bindings())
        if (b.command == command) return b.shortcut;
    return std::nullopt;
}

std::optional<Shortcut> screen_shortcut(ScreenAction action) {
    for (const ScreenBinding& b : kScreenTable)
        if (b.action == action) return b.shortcut;
    return std::nullopt;
}

std::string tooltip(std::string_view label, const std::optional<Shortcut>& shortcut) {
    std::string out(label);
    if (shortcut) out += " (" + text::shortcut_text(shortcut->mods, shortcut->key) + ")";
    return out;
}

}  // namespace kavrin_desktop::editor::shortcuts
