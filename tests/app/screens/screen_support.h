// A screen drawn alone in a headless frame, and waiting for its jobs.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/screens.h"

namespace kavrin_test {

struct ScreenHost {
    Headless headless;
    Panel panel{900, 760};

    kavrin_desktop::context::AppCtx& ctx() { return headless.ctx(); }

    void frame(kavrin_desktop::screens::Screen& screen) {
        panel.frame([&] { screen.show(ctx()); });
    }
    // Frames until `done` holds; false after 20 s.
    bool until(kavrin_desktop::screens::Screen& screen, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            frame(screen);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

}  // namespace kavrin_test
