// The interface font grows by the characters it meets. Every text the toolkit
// draws passes through note(); a character the atlas lacks is baked in on a
// worker thread, from the built-in faces or else from an installed face that
// has it, and the new atlas takes over between two frames. Right-to-left
// lines are drawn joined and in display order on the way (see text_hook.cpp).
#pragma once

#include <functional>

#include <imgui.h>

namespace kavrin_desktop::interface_glyphs {

// Records the characters of [begin, end) that `font` has no glyph for. UI thread.
void note(const ImFont* font, const char* begin, const char* end);

// Between frames on the UI thread: starts a bake for the characters met since
// the last one, and adopts a finished bake. True when the atlas changed: the
// renderer's font texture is to be made again and the frame drawn again.
bool refresh();

// Called from the worker thread when a bake is ready (to wake the frame loop).
void set_waker(std::function<void()> waker);

// Waits for a bake under way (tests, and the end of the program).
void wait_for_bake();

// Whether the frame drawn since the last call met characters the font lacks that a bake
// under way or about to start will bring: shown now, they would be the font's fallback
// picture until the next frame. Resets for the next frame. UI thread.
bool frame_awaits_glyphs();

}  // namespace kavrin_desktop::interface_glyphs
