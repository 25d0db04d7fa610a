// The application object in a GUI context of its own, with the real fonts and no
// renderer, over a fresh set of program folders: one frame per call.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "app/app.h"
#include "core/secrets/memory_store.h"

namespace kavrin_bench {

class HeadlessApp {
public:
    // Called before the application object is made: `root` holds the folders (data, config, cache).
    using Prepare = std::function<void(const std::filesystem::path& root, kavrin_desktop::context::AppCtx& ctx)>;

    // The process id in the folder name keeps two benchmark processes apart, but two objects with
    // the same name in one process would share a folder, and the first one destroyed would delete
    // it for both.
    explicit HeadlessApp(const std::string& name, const Prepare& prepare = {})
        : gui_(ImGui::CreateContext()),
          root_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        ImGuiIO& io = ImGui::GetIO();
        // Stops ImGui from loading or saving window positions in an ini file, so no run depends on
        // an earlier one.
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1240, 820);
        io.DeltaTime = 1.0f / 60.0f;
        auto paths = kavrin_core::paths::AppPaths::rooted(root_ / "data", root_ / "config", root_ / "cache");
        (void)paths.ensure();
        // Must be on disk before KavrinApp is made below. An ofstream creates no folders, so the
        // config folder has to exist by now.
        std::ofstream(root_ / "config/ui_state.toml") << "onboarded = true\n";
        kavrin_desktop::context::AppCtx ctx(paths, kavrin_core::config::Settings::defaults(),
                                            kavrin_desktop::jobs::JobRunner([] {}),
                                            kavrin_core::secrets::MemoryStore::shared());
        if (prepare) prepare(root_, ctx);
        app_ = std::make_unique<kavrin_desktop::app::KavrinApp>(std::move(ctx));
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // With no renderer backend to build the font atlas, this call does it, and the pixels go
        // unused. It comes after the application object so that fonts added during its
        // construction are included.
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    ~HeadlessApp() {
        // Members are destroyed only after this body ends, so the application is released by hand
        // while its ImGui context still exists.
        app_.reset();
        ImGui::DestroyContext(gui_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    HeadlessApp(const HeadlessApp&) = delete;
    HeadlessApp& operator=(const HeadlessApp&) = delete;

    void frame() {
        ImGui::NewFrame();
        app_->update(kavrin_desktop::frame::FrameInput{}, shell_);
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }

private:
    // Requests to the window do nothing, since the caller alone decides when the next frame runs.
    struct NoShell final : kavrin_desktop::frame::WindowShell {
        void cancel_close() override {}
        void close() override {}
        void request_repaint_after(std::chrono::milliseconds) override {}
    };

    ImGuiContext* gui_;
    std::filesystem::path root_;
    NoShell shell_;
    std::unique_ptr<kavrin_desktop::app::KavrinApp> app_;
};

}  // namespace kavrin_bench
