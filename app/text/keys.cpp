/*
 * Translates between GLFW key codes, Key values and their names. Letters, digits and F1 to F12 are
 * worked out by distance from the first of their range, which needs both Key and the name arrays
 * to keep those runs unbroken and in order; the other keys are looked up in kKeys. Going from GLFW
 * to Key loses the keypad: keypad 7 becomes Num7, and glfw_key_of gives back the main 7.
 */
#include "app/text/keys.h"

#include <GLFW/glfw3.h>

#include <array>
#include <utility>

namespace kavrin_desktop::text {

namespace {

struct Named {
    Key key;
    int glfw;
    std::string_view name;
};

// One row for each key outside the three ranges, read in both directions; a new Key without a row
// would get an empty name and code -1. Plus is the keypad's key: the main keyboard's
// GLFW_KEY_EQUAL comes out as Equals, with or without Shift.
constexpr Named kKeys[] = {
    {Key::Escape, GLFW_KEY_ESCAPE, "Escape"},
    {Key::Tab, GLFW_KEY_TAB, "Tab"},
    {Key::Backspace, GLFW_KEY_BACKSPACE, "Backspace"},
    {Key::Enter, GLFW_KEY_ENTER, "Enter"},
    {Key::Space, GLFW_KEY_SPACE, "Space"},
    {Key::Insert, GLFW_KEY_INSERT, "Insert"},
    {Key::Delete, GLFW_KEY_DELETE, "Delete"},
    {Key::Home, GLFW_KEY_HOME, "Home"},
    {Key::End, GLFW_KEY_END, "End"},
    {Key::PageUp, GLFW_KEY_PAGE_UP, "PageUp"},
    {Key::PageDown, GLFW_KEY_PAGE_DOWN, "PageDown"},
    {Key::ArrowLeft, GLFW_KEY_LEFT, "ArrowLeft"},
    {Key::ArrowRight, GLFW_KEY_RIGHT, "ArrowRight"},
    {Key::ArrowUp, GLFW_KEY_UP, "ArrowUp"},
    {Key::ArrowDown, GLFW_KEY_DOWN, "ArrowDown"},
    {Key::Minus, GLFW_KEY_MINUS, "Minus"},
    {Key::Plus, GLFW_KEY_KP_ADD, "Plus"},
    {Key::Equals, GLFW_KEY_EQUAL, "Equals"},
    {Key::OpenBracket, GLFW_KEY_LEFT_BRACKET, "OpenBracket"},
    {Key::CloseBracket, GLFW_KEY_RIGHT_BRACKET, "CloseBracket"},
    {Key::Backslash, GLFW_KEY_BACKSLASH, "Backslash"},
    {Key::Semicolon, GLFW_KEY_SEMICOLON, "Semicolon"},
    {Key::Quote, GLFW_KEY_APOSTROPHE, "Quote"},
    {Key::Comma, GLFW_KEY_COMMA, "Comma"},
    {Key::Period, GLFW_KEY_PERIOD, "Period"},
    {Key::Slash, GLFW_KEY_SLASH, "Slash"},
    {Key::Backtick, GLFW_KEY_GRAVE_ACCENT, "Backtick"},
};

constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr std::string_view kDigits[] = {"Num0", "Num1", "Num2", "Num3", "Num4",
                                        "Num5", "Num6", "Num7", "Num8", "Num9"};
constexpr std::string_view kFunctions[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                           "F7", "F8", "F9", "F10", "F11", "F12"};

// Valid as an index only after the caller has checked the range: Key::C minus Key::A is 2, the
// third name.
int offset(Key key, Key first) { return static_cast<int>(key) - static_cast<int>(first); }

}  // namespace

std::string_view key_name(Key key) {
    if (key >= Key::A && key <= Key::Z) return kLetters[offset(key, Key::A)];
    if (key >= Key::Num0 && key <= Key::Num9) return kDigits[offset(key, Key::Num0)];
    if (key >= Key::F1 && key <= Key::F12) return kFunctions[offset(key, Key::F1)];
    for (const Named& n : kKeys)
        if (n.key == key) return n.name;
    return "";
}

Key key_from_glfw(int k) {
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return static_cast<Key>(static_cast<int>(Key::A) + k - GLFW_KEY_A);
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return static_cast<Key>(static_cast<int>(Key::Num0) + k - GLFW_KEY_0);
    if (k >= GLFW_KEY_KP_0 && k <= GLFW_KEY_KP_9)
        return static_cast<Key>(static_cast<int>(Key::Num0) + k - GLFW_KEY_KP_0);
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12) return static_cast<Key>(static_cast<int>(Key::F1) + k - GLFW_KEY_F1);
    // Keypad keys that share a Key with the main keyboard; kKeys has room for one code per key,
    // the one glfw_key_of returns.
    switch (k) {
        case GLFW_KEY_KP_ENTER: return Key::Enter;
        case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
        case GLFW_KEY_KP_DECIMAL: return Key::Period;
        case GLFW_KEY_KP_DIVIDE: return Key::Slash;
        case GLFW_KEY_KP_EQUAL: return Key::Equals;
        default: break;
    }
    for (const Named& n : kKeys)
        if (n.glfw == k) return n.key;
    // Reached by GLFW_KEY_UNKNOWN, F13 and up, and other keys without a row.
    return Key::None;
}

int glfw_key_of(Key key) {
    if (key >= Key::A && key <= Key::Z) return GLFW_KEY_A + offset(key, Key::A);
    if (key >= Key::Num0 && key <= Key::Num9) return GLFW_KEY_0 + offset(key, Key::Num0);
    if (key >= Key::F1 && key <= Key::F12) return GLFW_KEY_F1 + offset(key, Key::F1);
    for (const Named& n : kKeys)
        if (n.key == key) return n.glfw;
    return -1;
}

Modifiers modifiers_from_glfw(int m) {
    Modifiers mods;
    mods.alt = (m & GLFW_MOD_ALT) != 0;
    mods.ctrl = (m & GLFW_MOD_CONTROL) != 0;
    mods.shift = (m & GLFW_MOD_SHIFT) != 0;
    // InputFrame::matches compares command and not ctrl, so without this no Ctrl shortcut would
    // match.
    mods.command = mods.ctrl;
    return mods;
}

std::string shortcut_text(Modifiers mods, Key key) {
    std::string out;
    // A Ctrl press sets both ctrl and command, yet the prefix is written once.
    if (mods.ctrl || mods.command) out += "Ctrl+";
    if (mods.alt) out += "Alt+";
    if (mods.shift) out += "Shift+";
    out += key_name(key);
    return out;
}

}  // namespace kavrin_desktop::text
