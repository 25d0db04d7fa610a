// Redraw requests made while a frame is drawn (a toast that must expire, a
// spinner that must turn). The window shell takes the earliest after the frame
// and sleeps no longer than that.
#pragma once

#include <chrono>
#include <optional>

namespace kavrin_desktop::repaint {

// Asks for another frame within `delay`. UI thread only.
void request_after(std::chrono::milliseconds delay);
// The earliest request of the frame, cleared by taking it.
std::optional<std::chrono::milliseconds> take();

}  // namespace kavrin_desktop::repaint
