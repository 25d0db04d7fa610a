// The full-window screens: the interface each implements and the factory that
// builds a route's screen the first time the application needs it.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "app/context.h"
#include "app/route.h"

namespace kavrin_desktop::screens {

class Screen {
public:
    virtual ~Screen() = default;

    // Draws the screen into the central area and polls its own jobs; every frame while current.
    virtual void show(context::AppCtx& ctx) = 0;
    // The files of a navigation request.
    virtual void open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) {
        (void)files;
        (void)ctx;
    }
    // The intent of a navigation request.
    virtual void apply_intent(context::Intent intent) { (void)intent; }
    // Asked when the window is about to close.
    virtual bool has_unsaved_changes() const { return false; }
    // Another route's screen is shown now: work whose result only this screen would
    // show may stop.
    virtual void left(context::AppCtx& ctx) { (void)ctx; }
};

// A new screen for `route` in its initial state.
std::unique_ptr<Screen> create(route::Route route);

}  // namespace kavrin_desktop::screens
