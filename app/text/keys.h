// Logical keys named the way shortcuts are written ("Period", "OpenBracket"),
// taken from the window system's key codes, which follow the key's position and
// not the keyboard layout: Ctrl+Z is the same key under a Cyrillic layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrin_desktop::text {

enum class Key : std::uint8_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
    ArrowLeft, ArrowRight, ArrowUp, ArrowDown,
    Minus, Plus, Equals, OpenBracket, CloseBracket, Backslash, Semicolon, Quote, Comma, Period, Slash, Backtick,
};

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;  // the platform's command key: Ctrl outside macOS

    bool operator==(const Modifiers&) const = default;
};

inline constexpr Modifiers kCtrl{.ctrl = true, .command = true};
inline constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true, .command = true};
inline constexpr Modifiers kCtrlAlt{.alt = true, .ctrl = true, .command = true};
inline constexpr Modifiers kShift{.shift = true};
inline constexpr Modifiers kNone{};

// "A", "Num1", "Period", "Enter"...
std::string_view key_name(Key key);
// GLFW_KEY_* to our key; None for keys we do not name. Keypad keys give their
// main-keyboard twins, except keypad + which is Plus and keypad Enter, Enter.
Key key_from_glfw(int glfw_key);
// The GLFW key code of a key (the main keyboard's), -1 for None.
int glfw_key_of(Key key);
Modifiers modifiers_from_glfw(int glfw_mods);

// "Ctrl+Shift+Period": Ctrl, Alt, Shift in that order, then the key's name.
std::string shortcut_text(Modifiers mods, Key key);

}  // namespace kavrin_desktop::text
