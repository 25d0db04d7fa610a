// Whether the picture is final after a frame. The toolkit measures a window
// that just appeared while hiding it, and fits auto-sized windows over a few
// frames; a loop that slept after such a frame would leave the window missing
// or half-sized until the next input.
#pragma once

#include <cstddef>
#include <unordered_map>

#include <imgui.h>

namespace kavrin_desktop::settle {

class Tracker {
public:
    // Called after each frame's Render: true when another frame should follow
    // without waiting for input, because a window appeared, is still hidden
    // while it measures itself, is fitting its size, changed size or closed.
    bool after_frame();

private:
    std::unordered_map<ImGuiID, ImVec2> sizes_;  // the windows shown in the last frame
    int popups_ = 0;
};

// The frame loop's pacing. After a frame that followed input, two more are drawn
// (hover and layout settle over a few frames), and more while the tracker says
// windows are still settling, at most kMostSettling in a row so a window that
// keeps changing cannot keep the loop awake.
class Pacer {
public:
    static constexpr int kMostSettling = 8;

    // After each frame, with what Tracker::after_frame said of it.
    void after_frame(bool settling);
    // Whether the loop may now sleep until input, a wake-up or a deadline.
    bool may_wait() const { return pending_ == 0; }

private:
    int pending_ = 3;  // the first frames after start-up settle too
    int settling_ = 0;
};

}  // namespace kavrin_desktop::settle
