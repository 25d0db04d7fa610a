// The rich editor's whole frame over headless frames: the fake font, the fake
// texture sink and an application context in a temporary folder.
#pragma once

#include <memory>

#include <imgui.h>

#include "app/context.h"
#include "app/editor/rich.h"
#include "app/text/context.h"
#include "core/secrets/memory_store.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/temp_dir.h"

namespace kavrin_test {

using kavrin_desktop::editor::rich::Document;
using kavrin_desktop::editor::rich::RichEditor;
namespace text = kavrin_desktop::text;

// Members are destroyed in reverse order, so the editor and app go before the folder and the GUI
// they were built over. ctx is a borrowed pointer, null until the constructor sets it.
struct Harness {
    kavrin_test::HeadlessGui gui;
    kavrin_test::TempDir dir;
    std::unique_ptr<kavrin_desktop::context::AppCtx> app;
    text::Context* ctx = nullptr;
    RichEditor editor;
    bool repaint = false;
    ImVec2 size{1200, 900};  // the window's, in px

    explicit Harness(Document d) : editor(std::move(d), 0xCA17) {
        auto paths = kavrin_core::paths::AppPaths::rooted(dir.path() / "data", dir.path() / "config",
                                                          dir.path() / "cache");
        (void)paths.ensure();
        app = std::make_unique<kavrin_desktop::context::AppCtx>(paths, kavrin_core::config::Settings::defaults(),
                                                                 kavrin_desktop::jobs::JobRunner([] {}),
                                                                 kavrin_core::secrets::MemoryStore::shared());
        // Both ctx and app must be set before the first frame(), which dereferences them.
        ctx = &text::Context::current();
        frame();
    }

    void frame() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        // Shortcuts run before the editor draws, so a key queued before this frame acts on the
        // document that the same frame then shows.
        editor.shortcuts(*ctx);
        editor.ui(*ctx, *app);
        ImGui::End();
        ImGui::Render();
        // Overwritten on each frame, so settle() judges by the latest frame alone.
        repaint = ctx->take_repaint();
    }
    // Frames until no measure asks for another; the count used.
    int settle(int most = 5) {
        for (int i = 1; i <= most; ++i) {
            frame();
            if (!repaint) return i;
        }
        // One more than the limit means it never settled: with most = 5, a result of 6 is a
        // failure, while 5 means the fifth frame was quiet.
        return most + 1;
    }
    // Both key events are queued before a single frame, so no frame is drawn between them.
    void key(int glfw, text::Modifiers mods = {}) {
        ctx->input().key(glfw, true, false, mods);
        ctx->input().key(glfw, false, false, mods);
        frame();
    }
};

}  // namespace kavrin_test
