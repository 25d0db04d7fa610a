// The application object in an ImGui context with the real fonts and no
// renderer: frames are driven by hand, with a window shell that records what
// the frame asked of it.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/frame.h"
#include "app/settle.h"
#include "app/theme.h"
#include "core/secrets/memory_store.h"
#include "tests/support/temp_dir.h"

namespace kavrin_test {

struct FakeShell final : kavrin_desktop::frame::WindowShell {
    int cancel_closes = 0;
    int closes = 0;
    std::vector<std::chrono::milliseconds> repaints;
    void cancel_close() override { ++cancel_closes; }
    void close() override { ++closes; }
    void request_repaint_after(std::chrono::milliseconds d) override { repaints.push_back(d); }
};

// One font atlas for every test of the process (baking it takes a while).
inline ImFontAtlas* shared_atlas() {
    static ImFontAtlas* atlas = new ImFontAtlas();
    return atlas;
}

class Headless {
public:
    using Clock = std::chrono::steady_clock;

    explicit Headless(bool onboarded = true, bool pdf_engine = true) {
        gui_ = ImGui::CreateContext(shared_atlas());
        ImGui::SetCurrentContext(gui_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1240, 820);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Escape] = kEscape;
        kavrin_desktop::theme::install_fonts(io.Fonts);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);

        auto paths = kavrin_core::paths::AppPaths::rooted(dir.path() / "data", dir.path() / "config",
                                                          dir.path() / "cache");
        (void)paths.ensure();
        if (pdf_engine) dir.write("data/resources/pdfium/libpdfium.so", "engine");
        if (onboarded) dir.write("config/ui_state.toml", "onboarded = true\n");
        kavrin_desktop::context::AppCtx ctx(paths, kavrin_core::config::Settings::defaults(),
                                            kavrin_desktop::jobs::JobRunner([] {}),
                                            kavrin_core::secrets::MemoryStore::shared());
        ctx.i18n.locale = kavrin_desktop::i18n::Locale::En;
        ctx.now = [this] { return now; };
        app = std::make_unique<kavrin_desktop::app::KavrinApp>(std::move(ctx));
    }
    ~Headless() {
        app.reset();
        ImGui::DestroyContext(gui_);
    }
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    kavrin_desktop::context::AppCtx& ctx() { return app->ctx(); }

    // One frame with `input` (its clock replaced by `now`).
    void frame(kavrin_desktop::frame::FrameInput input = {}) {
        ImGui::SetCurrentContext(gui_);
        input.now = now;
        ImGui::NewFrame();
        app->update(input, shell);
        ImGui::Render();
        pacer.after_frame(tracker.after_frame());
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[kEscape] = false;
    }

    // The frames the window loop draws on its own before it sleeps, with no input.
    int idle() {
        int frames = 0;
        while (!pacer.may_wait()) {
            frame();
            ++frames;
        }
        return frames;
    }

    void move_to(ImVec2 pos) {
        ImGui::GetIO().MousePos = pos;
        frame();
    }
    // Press and release at `pos`, as three frames (hover, down, up).
    void click(ImVec2 pos) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
    void press_escape() {
        ImGui::GetIO().KeysDown[kEscape] = true;
        frame();
    }

    // The centre of the item labelled `label` in the window `window`, found by
    // moving the pointer over the window until that item is hovered.
    std::optional<ImVec2> find_item(const char* window, const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return std::nullopt;
        return find_id(window, w->GetID(label));
    }

    // Same, for an item known by its id.
    std::optional<ImVec2> find_id(const char* window, ImGuiID id) {
        frame();  // a window that just appeared has its size from the second frame on
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return std::nullopt;
        const ImRect rect = w->Rect();
        for (float y = rect.Min.y + 2; y < rect.Max.y; y += 6) {
            for (float x = rect.Min.x + 2; x < rect.Max.x; x += 12) {
                move_to(ImVec2(x, y));
                if (GImGui->HoveredIdPreviousFrame == id || GImGui->HoveredId == id) return ImVec2(x, y);
            }
        }
        return std::nullopt;
    }
    // The id of `label` after PushID(index) in `window`.
    static ImGuiID indexed_id(const char* window, int index, const std::string& label) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        const ImGuiID seed = ImHashData(&index, sizeof(index), w->ID);
        return ImHashStr(label.c_str(), 0, seed);
    }

    // The scrolling child window of the page drawn in the last frame.
    static ImGuiWindow* page_window() {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find("##page") != std::string_view::npos && w->Active) return w;
        return nullptr;
    }

    // Whether the window (a modal's name) was drawn in the last frame.
    bool drawn(const char* name) {
        ImGuiWindow* w = ImGui::FindWindowByName(name);
        return w && w->Active;
    }
    // Drawn and visible: not hidden while the toolkit measures it.
    bool visible(const char* name) {
        ImGuiWindow* w = ImGui::FindWindowByName(name);
        return w && w->Active && !w->Hidden;
    }

    TempDir dir;
    FakeShell shell;
    kavrin_desktop::settle::Tracker tracker;
    kavrin_desktop::settle::Pacer pacer;
    Clock::time_point now = Clock::now();
    std::unique_ptr<kavrin_desktop::app::KavrinApp> app;

private:
    static constexpr int kEscape = 27;
    ImGuiContext* gui_ = nullptr;
};

}  // namespace kavrin_test
