// The frame's input as a list of events, fed by the window's callbacks (chained
// with the toolkit backend's), so that shortcuts can be taken out of it before
// any text widget runs. A consumed key press also disappears from the toolkit's
// own key state: its widgets see it neither this frame nor as a fresh press the next.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/text/keys.h"

namespace kavrin_desktop::text {

struct Event {
    enum class Kind : std::uint8_t { Key, Text, Copy, Cut, Paste, PointerMoved, PointerButton, Scroll };
    Kind kind = Kind::Key;
    Key key = Key::None;
    int raw_key = -1;  // the window system's key code, for the toolkit's key state
    Modifiers mods;
    bool pressed = false;
    bool repeat = false;
    std::string text;  // Text: the characters typed; Paste: the clipboard's text
    ImVec2 pos{0.0f, 0.0f};
    int button = 0;
    ImVec2 delta{0.0f, 0.0f};
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string get() = 0;
    virtual void set(std::string_view text) = 0;
};

// Holds its text in memory.
class FakeClipboard final : public Clipboard {
public:
    std::string get() override { return text; }
    void set(std::string_view t) override { text = t; }
    std::string text;
};

class InputFrame {
public:
    InputFrame();

    // ---- Feeding (the window's callbacks, or tests) ----
    // A key event; Ctrl+C, Ctrl+X and Ctrl+V presses add Copy, Cut and Paste
    // (with the clipboard's text) after it.
    void key(int raw_key, bool pressed, bool repeat, Modifiers mods);
    void text(std::string_view utf8);
    void pointer_moved(ImVec2 pos);
    void pointer_button(ImVec2 pos, int button, bool pressed, Modifiers mods);
    void scroll(ImVec2 delta);

    // Events fed since the last frame become this frame's.
    void begin_frame();

    // ---- Reading ----
    const std::vector<Event>& events() const { return events_; }
    Modifiers modifiers() const { return mods_; }
    // Whether a matching press is in this frame's events (nothing consumed).
    bool pressed(Modifiers mods, Key key) const;
    // Removes every press of this frame that matches the binding, with the
    // text and clipboard events it made; true when there was one. Ctrl must
    // match exactly; an extra Shift or Alt in the press is tolerated.
    bool consume(Modifiers mods, Key key);
    // Removes the frame's key, text and clipboard events: a modal window has
    // taken them, so nothing drawn after it reacts.
    void drop_keys();
    // Removes the frame's pointer button presses (a click that only closed a pop-up).
    void drop_pointer_presses();
    // Takes the frame's first Paste event's text out of the events.
    std::optional<std::string> take_paste();

    void set_clipboard(std::shared_ptr<Clipboard> clipboard) { clipboard_ = std::move(clipboard); }
    Clipboard& clipboard() { return *clipboard_; }

    // Whether a binding matches a press (the rule `consume` uses).
    static bool matches(Modifiers binding, const Event& press);

private:
    std::vector<Event> incoming_;
    std::vector<Event> events_;
    Modifiers mods_;
    std::shared_ptr<Clipboard> clipboard_;
};

}  // namespace kavrin_desktop::text
