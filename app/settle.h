// Whether the picture is final after a frame. The toolkit measures a window
// that just appeared while hiding it, and fits auto-sized windows over a few
// frames; and a click handled halfway through a frame (a language switch, say)
// changes only what is drawn after it. A loop that slept after such a frame would
// leave a window missing, half-sized or half-updated until the next input.
#pragma once

#include <cstddef>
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

private:
    struct Shown {
        ImVec2 size;
        ImVec2 content;
    };
    std::unordered_map<ImGuiID, Shown> sizes_;  // the windows shown in the last frame
    int popups_ = 0;
    std::size_t picture_ = 0;  // a cheap signature of the last frame's draw lists
};

// The frame loop's pacing. After a frame that handled input or followed a wait,
// two more are drawn (hover and layout settle over a few frames), and more while
// the tracker says the picture is still settling, at most kMostSettling in a row
// so a window that keeps changing cannot keep the loop awake.
class Pacer {
public:
    static constexpr int kMostSettling = 8;

    // After each frame, with what Tracker::after_frame said of it, whether
    // input events arrived for it, and whether it was drawn for a timer alone
    // (no trailing frames then: nothing moved that could still settle).
    void after_frame(bool settling, bool input = false, bool timed = false);
    // Whether the loop may now sleep until input, a wake-up or a deadline.
    bool may_wait() const { return pending_ == 0; }

private:
    int pending_ = 3;  // the first frames after start-up settle too
    int settling_ = 0;
};

}  // namespace kavrin_desktop::settle
