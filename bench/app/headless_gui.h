// A GUI context of the benchmark's own with the program's real fonts baked and
// no renderer, for timing single screens and widgets frame by frame.
#pragma once

#include <imgui.h>

#include "app/theme.h"

namespace kavrin_bench {

// Made current; the caller destroys it with ImGui::DestroyContext.
inline ImGuiContext* headless_gui() {
    ImGuiContext* gui = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1240, 820);
    io.DeltaTime = 1.0f / 60.0f;
    kavrin_desktop::theme::install_fonts(io.Fonts);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    return gui;
}

}  // namespace kavrin_bench
