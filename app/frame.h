// What the window shell hands to each frame and what a frame can ask of it.
// The real shell is GLFW; tests hand in their own.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace kavrin_desktop::frame {

using Clock = std::chrono::steady_clock;

// One item dropped on the window; content from another program may come without a path.
struct DroppedItem {
    std::optional<std::filesystem::path> path;
};

struct FrameInput {
    std::vector<DroppedItem> dropped;  // dropped on the window since the last frame
    bool files_hovered = false;        // files are being dragged over the window
    bool close_requested = false;      // the user asked to close the window
    Clock::time_point now = Clock::now();
};

class WindowShell {
public:
    virtual ~WindowShell() = default;
    // Keeps the window open after this frame's close request.
    virtual void cancel_close() = 0;
    // Closes the window after this frame.
    virtual void close() = 0;
    // Draws another frame within `delay` even without input.
    virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
};

}  // namespace kavrin_desktop::frame
