// The application object: owns the context and every screen, and draws one
// frame of the whole window each time the window shell asks.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include <imgui.h>

#include "app/context.h"
#include "app/frame.h"
#include "app/jobs.h"
#include "app/route.h"
#include "app/screens.h"

namespace kavrin_desktop::app {

using route::Route;
using route::Section;

class KavrinApp {
public:
    // Installs the fonts into the current GUI context's atlas.
    explicit KavrinApp(context::AppCtx ctx);

    // One frame, between the toolkit's NewFrame and Render.
    void update(const frame::FrameInput& input, frame::WindowShell& shell);

    context::AppCtx& ctx() { return ctx_; }
    const context::AppCtx& ctx() const { return ctx_; }
    Route route() const { return route_; }
    const std::map<Section, Route>& last_routes() const { return last_routes_; }
    const std::map<Route, std::unique_ptr<screens::Screen>>& screens() const { return screens_; }
    // The screen of `route`, made now when it has none yet.
    screens::Screen& screen(Route route);
    // Puts a ready-made screen in the table (a route that already has one keeps it).
    void adopt_screen(Route route, std::unique_ptr<screens::Screen> screen);
    bool quit_prompt() const { return quit_prompt_; }
    bool quit_confirmed() const { return quit_confirmed_; }
    bool pdfium_dismissed() const { return pdfium_dismissed_; }
    // Height of the PDF engine banner in the last frame; 0 when it was not shown.
    float banner_height() const { return banner_height_; }

    // Where the rail's light/dark switch sits in a window of `height` points (its centre).
    static ImVec2 theme_switch_centre(float height);

private:
    // The frame's work; `update` runs it and survives its running out of memory.
    void draw(const frame::FrameInput& input, frame::WindowShell& shell);
    void handle_drops(const frame::FrameInput& input);
    void pdfium_banner(float width);
    // The banner's download: the engine into the data folder, on a job of its own.
    void start_pdfium_download();
    void sidebar(float top, float height);
    bool rail_item(Section section);
    void central(float left, float top, float width, float height);
    void top_bar();
    void welcome_dialog();
    void update_dialog();
    void guard_quit(const frame::FrameInput& input, frame::WindowShell& shell);
    void carry_out_navigation();
    void drop_overlay(const frame::FrameInput& input);
    void switch_to_section(Section section);

    context::AppCtx ctx_;
    std::optional<jobs::JobHandle<std::filesystem::path>> pdfium_job_;
    bool pdfium_dismissed_ = false;
    // Looked up once on start and set by a finished download, not on every frame.
    bool pdfium_missing_ = false;
    std::map<Section, Route> last_routes_;
    std::map<Route, std::unique_ptr<screens::Screen>> screens_;
    bool quit_prompt_ = false;
    bool quit_confirmed_ = false;
    std::optional<bool> applied_dark_;
    Route route_ = Route::Home;
    std::optional<Route> shown_;  // the route whose screen the last frame showed
    float banner_height_ = 0.0f;
};

}  // namespace kavrin_desktop::app
