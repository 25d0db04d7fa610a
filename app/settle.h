// Whether the picture is final after a frame. The toolkit measures a window
// that just appeared while hiding it, and fits auto-sized windows over a few
// frames; and a click handled halfway through a frame (a language switch, say)
// changes only what is drawn after it. A loop that slept after such a frame would
// leave a window missing, half-sized or half-updated until the next input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <imgui.h>

namespace kavrin_desktop::settle {

class Tracker {
public:
    // Called after each frame's Render: true when another frame should follow
    // without waiting for input, because a window appeared, is still hidden
    // while it measures itself, is fitting its size, changed size or closed, or
    // the frame drew something else than the one before it.
    // `timed`: the frame was drawn for a timer alone (a caret's blink, a
    // spinner's step): what it changed is what it was for, so a different
    // picture alone is no sign of settling.
    bool after_frame(bool timed = false);
    // A signature of everything the last frame's draw lists hold (vertices,
    // indices, textures, clip rectangles): equal signatures draw equal pictures.
    std::size_t picture() const { return picture_; }

private:
    struct Shown {
        ImVec2 size;
        ImVec2 content;
    };
    std::unordered_map<ImGuiID, Shown> sizes_;  // the windows shown in the last frame
    int popups_ = 0;
    std::size_t picture_ = 0;
};

// What input a frame handled, for the frames that must follow it.
enum class Input : std::uint8_t {
    none,
    // Only keys let go: nothing the picture shows waits on them.
    key_release,
    // Keys pressed or characters typed: handled in the frame, which shows them;
    // one more frame shows what was changed after it was drawn.
    keys,
    // The pointer moved, clicked, scrolled or crossed the window: hover and
    // popups settle over two more frames.
    pointer,
};

// The frame loop's pacing. After a frame that handled pointer input or followed
// a wait, two more are drawn (hover and layout settle over a few frames); after
// typing, one; and more while the tracker says the picture is still settling, at
// most kMostSettling in a row so a window that keeps changing cannot keep the
// loop awake.
class Pacer {
public:
    static constexpr int kMostSettling = 8;

    // After each frame, with what Tracker::after_frame said of it, the input
    // that arrived for it, and whether it was drawn for a timer alone (no
    // trailing frames then: nothing moved that could still settle).
    void after_frame(bool settling, Input input, bool timed = false);
    // `input`: any input, paced as the pointer's.
    void after_frame(bool settling, bool input = false, bool timed = false) {
        after_frame(settling, input ? Input::pointer : Input::none, timed);
    }
    // Whether the loop may now sleep until input, a wake-up or a deadline.
    bool may_wait() const { return pending_ == 0; }

private:
    int pending_ = 3;  // the first frames after start-up settle too
    int settling_ = 0;
};

// Whether a built frame must be drawn to the screen: not when it would draw the
// very picture the screen shows (a frame drawn only to see that nothing moved).
class Screen {
public:
    // `picture`: Tracker::picture of the frame; `size`: the framebuffer's;
    // `textures`: a count of texture writes so far (what the lists sample may
    // have changed under the same draw lists).
    bool needs_drawing(std::size_t picture, ImVec2 size, std::uint64_t textures) const;
    void drawn(std::size_t picture, ImVec2 size, std::uint64_t textures);
    // The screen lost its picture (uncovered, restored): the next frame is drawn.
    void damaged() { valid_ = false; }

private:
    bool valid_ = false;
    std::size_t picture_ = 0;
    ImVec2 size_;
    std::uint64_t textures_ = 0;
};

}  // namespace kavrin_desktop::settle
