// A toolkit context without a backend for the text engine's tests: display
// size, frame time and the toolkit's own font atlas built; destroyed with the guard.
#pragma once

#include <imgui.h>

namespace kavrin_test {

class HeadlessGui {
public:
    explicit HeadlessGui(ImVec2 display = ImVec2(1200, 900)) : gui_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    }
    ~HeadlessGui() { ImGui::DestroyContext(gui_); }
    HeadlessGui(const HeadlessGui&) = delete;
    HeadlessGui& operator=(const HeadlessGui&) = delete;

private:
    ImGuiContext* gui_;
};

}  // namespace kavrin_test
