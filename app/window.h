// The native window: GLFW with an OpenGL 3.3 context and the toolkit's GLFW and
// OpenGL backends. It sleeps until input, a redraw request or the next deadline
// a frame asked for, then draws one frame of the application object.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include <imgui.h>

#include "app/app.h"
#include "app/brand.h"
#include "core/error.h"

namespace kavrin_desktop::window {

struct Options {
    std::string app_id = "kavrin-desktop";  // X11 class and instance name
    // The title and the icon may still be on their way as the window is made (they show in no
    // frame): the title is set once the first colour is on the screen, the icon once the
    // first frame is. Unset: none.
    std::shared_future<std::string> title;
    int width = 1240;
    int height = 820;
    int min_width = 960;
    int min_height = 640;
    std::shared_future<brand::Pixels> icon;  // empty pixels: no icon
    // The fonts for the toolkit context (none: its own); install_fonts fills them.
    ImFontAtlas* fonts = nullptr;
    // Shown as soon as the window exists, before the first frame is ready.
    ImVec4 background{0, 0, 0, 1};
};

// What the creation callback gets from the window, callable from any thread.
struct Wakers {
    // Asks for a new frame.
    std::function<void()> redraw;
    // Brings the window to the front, then asks for a frame.
    std::function<void()> focus;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// The inner size the first window opens at and the smallest it may be made: the asked
// ones, each made smaller where the screen's work area `area` (none when unknown) less the
// window's decorations `frame` cannot hold it.
struct Fitted {
    Size size;
    Size min;
    bool operator==(const Fitted&) const = default;
};
Fitted fit_to_work_area(const Options& options, std::optional<Size> area, Size frame);

using Create = std::function<kavrin_core::Result<std::unique_ptr<app::KavrinApp>>(const Wakers&)>;

// Opens the window, calls `create` once before the first frame and draws frames until
// the window closes. Fails when no window or graphics context can be made, or with
// the failure `create` returned.
kavrin_core::Result<void> run(const Options& options, const Create& create);

}  // namespace kavrin_desktop::window
