// A rich editor shown headless in one window of the benches' size, with an
// application context of its own.
#pragma once

#include <memory>

#include <imgui.h>

#include "app/context.h"
#include "app/editor/rich.h"
#include "app/text/context.h"
#include "core/secrets/memory_store.h"
#include "tests/app/text/headless_gui.h"
#include "tests/support/temp_dir.h"

namespace kavrin_bench {

// Runs a RichEditor through whole ImGui frames with no visible window. Construction builds an
// AppCtx on default settings, with its paths under a temporary directory; each frame() call then
// passes the editor that context and the shared text context. Callers queue keys or text on
// ctx.input() first, then call frame() to have the editor handle them.
struct EditorRig {
    kavrin_test::HeadlessGui gui;
    kavrin_test::TempDir dir;
    // Declared after dir, so it is destroyed first, before the directory its paths lie in.
    std::unique_ptr<kavrin_desktop::context::AppCtx> app;
    kavrin_desktop::text::Context& ctx = kavrin_desktop::text::Context::current();

    EditorRig() {
        auto paths = kavrin_core::paths::AppPaths::rooted(dir.path() / "d", dir.path() / "c", dir.path() / "k");
        (void)paths.ensure();
        app = std::make_unique<kavrin_desktop::context::AppCtx>(
            paths, kavrin_core::config::Settings::defaults(), kavrin_desktop::jobs::JobRunner([] {}),
            kavrin_core::secrets::MemoryStore::shared());
    }
    void frame(kavrin_desktop::editor::rich::RichEditor& e) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 900));
        ImGui::Begin("doc", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        e.shortcuts(ctx);
        e.ui(ctx, *app);
        ImGui::End();
        ImGui::Render();
        (void)ctx.take_repaint();
    }
};

}  // namespace kavrin_bench
