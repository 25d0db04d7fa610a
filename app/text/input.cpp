/*
 * Collects input in incoming_ and hands it out a frame at a time: begin_frame turns it into
 * events_, and the readers and removers below work on events_ alone. Order in the list matters,
 * since consume finds what a key press made by looking at the events right after it. Code that
 * takes shortcuts must therefore run after begin_frame and before the widgets that read the
 * events.
 */
#include "app/text/input.h"

#include <algorithm>

#include <imgui_internal.h>

#include "core/utf8.h"

namespace kavrin_desktop::text {

namespace {

// Hides a key press from the toolkit: not down now, so no press this frame and
// none when the next frame starts with the key still held.
void hide_from_toolkit(const Event& press) {
    if (!ImGui::GetCurrentContext() || press.raw_key < 0) return;
    ImGuiIO& io = ImGui::GetIO();
    if (press.raw_key >= IM_ARRAYSIZE(io.KeysDown)) return;
    io.KeysDown[press.raw_key] = false;
    io.KeysDownDuration[press.raw_key] = -1.0f;
}

void drop_typed(std::string_view typed) {
    if (!ImGui::GetCurrentContext()) return;
    auto& queue = ImGui::GetIO().InputQueueCharacters;
    std::size_t pos = 0;
    while (pos < typed.size()) {
        const char32_t c = kavrin_core::utf8::next(typed, pos);
        // One queued character goes for each typed one, so an equal character from another press
        // stays.
        for (int i = 0; i < queue.Size; ++i)
            if (queue[i] == static_cast<ImWchar>(c)) {
                queue.erase(queue.Data + i);
                break;
            }
    }
}

}  // namespace

// Starts with a clipboard in memory, so that key can read clipboard_ before a window is attached.
InputFrame::InputFrame() : clipboard_(std::make_shared<FakeClipboard>()) {}

void InputFrame::key(int raw_key, bool pressed, bool repeat, Modifiers mods) {
    mods_ = mods;
    Event e;
    e.kind = Event::Kind::Key;
    e.key = key_from_glfw(raw_key);
    e.raw_key = raw_key;
    e.mods = mods;
    e.pressed = pressed;
    e.repeat = repeat;
    incoming_.push_back(e);
    // Ctrl+Alt makes no clipboard event: Windows reports AltGr that way, for typing characters.
    if (!pressed || !mods.command || mods.alt) return;
    Event clip;
    clip.mods = mods;
    clip.raw_key = raw_key;
    if (e.key == Key::C) clip.kind = Event::Kind::Copy;
    else if (e.key == Key::X) clip.kind = Event::Kind::Cut;
    else if (e.key == Key::V) {
        clip.kind = Event::Kind::Paste;
        // Read at the press, so a later change of the clipboard does not alter this paste.
        clip.text = clipboard_->get();
    } else {
        return;
    }
    incoming_.push_back(std::move(clip));
}

void InputFrame::text(std::string_view utf8) {
    Event e;
    e.kind = Event::Kind::Text;
    e.text = std::string(utf8);
    e.mods = mods_;
    incoming_.push_back(std::move(e));
}

void InputFrame::pointer_moved(ImVec2 pos) {
    Event e;
    e.kind = Event::Kind::PointerMoved;
    e.pos = pos;
    incoming_.push_back(e);
}

void InputFrame::pointer_button(ImVec2 pos, int button, bool pressed, Modifiers mods) {
    Event e;
    e.kind = Event::Kind::PointerButton;
    e.pos = pos;
    e.button = button;
    e.pressed = pressed;
    e.mods = mods;
    incoming_.push_back(e);
}

void InputFrame::scroll(ImVec2 delta) {
    Event e;
    e.kind = Event::Kind::Scroll;
    e.delta = delta;
    incoming_.push_back(e);
}

void InputFrame::begin_frame() {
    // Replaces the last frame's events, read or not; the clear is needed because a moved-from
    // vector has no promised contents.
    events_ = std::move(incoming_);
    incoming_.clear();
}

bool InputFrame::matches(Modifiers b, const Event& e) {
    if (e.kind != Event::Kind::Key || !e.pressed) return false;
    // A Ctrl+Z binding also matches a Ctrl+Shift+Z press, so the binding with more modifiers has
    // to be consumed first. ctrl is not compared: command stands for it.
    if (b.command != e.mods.command) return false;
    if (b.shift && !e.mods.shift) return false;
    if (b.alt && !e.mods.alt) return false;
    return true;
}

bool InputFrame::pressed(Modifiers mods, Key key) const {
    return std::any_of(events_.begin(), events_.end(),
                       [&](const Event& e) { return e.key == key && matches(mods, e); });
}

void InputFrame::drop_pointer_presses() {
    std::erase_if(events_, [](const Event& e) { return e.kind == Event::Kind::PointerButton && e.pressed; });
}

bool InputFrame::consume(Modifiers mods, Key key) {
    bool any = false;
    std::vector<Event> kept;
    kept.reserve(events_.size());
    for (std::size_t i = 0; i < events_.size(); ++i) {
        const Event& e = events_[i];
        if (e.key != key || !matches(mods, e)) {
            kept.push_back(e);
            continue;
        }
        any = true;
        hide_from_toolkit(e);
        // What the press made follows it until the next key event.
        while (i + 1 < events_.size() && events_[i + 1].kind != Event::Kind::Key) {
            // For V pressed, Paste, Text, V released, the press takes the Paste and the Text with
            // it and the release is kept. A pointer or scroll event ends the run.
            const Event& next = events_[i + 1];
            if (next.kind == Event::Kind::Text) drop_typed(next.text);
            else if (next.kind != Event::Kind::Copy && next.kind != Event::Kind::Cut &&
                     next.kind != Event::Kind::Paste)
                break;
            ++i;
        }
    }
    events_ = std::move(kept);
    return any;
}

void InputFrame::drop_keys() {
    std::erase_if(events_, [](const Event& e) {
        return e.kind == Event::Kind::Key || e.kind == Event::Kind::Text || e.kind == Event::Kind::Copy ||
               e.kind == Event::Kind::Cut || e.kind == Event::Kind::Paste;
    });
}

std::optional<std::string> InputFrame::take_paste() {
    auto it = std::find_if(events_.begin(), events_.end(), [](const Event& e) { return e.kind == Event::Kind::Paste; });
    // No Paste gives nullopt, while pasting an empty clipboard gives an empty string; further
    // Paste events stay for later calls.
    if (it == events_.end()) return std::nullopt;
    std::string text = std::move(it->text);
    events_.erase(it);
    return text;
}

}  // namespace kavrin_desktop::text
