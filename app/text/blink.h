// The caret of a focused text shows for half a second and hides for half a
// second, counted from its last move, and the window is asked for a frame
// only when that changes: two frames a second while nothing else happens.
#pragma once

#include <chrono>

namespace kavrin_desktop::text {

inline constexpr double kBlinkHalf = 0.5;  // s shown, then s hidden

// Whether the caret shows `now` seconds into the toolkit's clock, having moved at `since`.
bool caret_shown(double now, double since);
// Time until it next shows or hides, rounded up to whole milliseconds.
std::chrono::milliseconds until_blink(double now, double since);

}  // namespace kavrin_desktop::text
