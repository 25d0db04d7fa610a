// A window showing the text engine through the real callbacks, for the window
// test: labels in Noto Sans and Noto Serif at several sizes (Cyrillic, "oʻ",
// synthetic italic, underline, an icon drawn by fallback), emoji, a flag and
// shaped Hindi, a StoryEdit that has its own undo while Ctrl+Z is consumed
// before it, and glyphs of ever new sizes so that the atlas has to bound its
// pages. Each frame it writes what the test checks to the file named by its
// first argument.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <fstream>
#include <string>

#include "app/editor/fonts.h"
#include "app/text/context.h"
#include "app/text/glfw_window.h"
#include "app/text/paint.h"
#include "app/text/story_edit.h"

using namespace kavrin_desktop;

int main(int argc, char** argv) {
    if (argc < 2 || !glfwInit()) return 2;
    const std::string state_file = argv[1];
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* win = glfwCreateWindow(1000, 760, "text engine", nullptr, nullptr);
    if (!win) return 3;
    glfwMakeContextCurrent(win);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(win, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    text::Context& ctx = text::Context::current();
    text::attach_window(win, ctx);

    std::string story = "Matn: ";
    int consumed = 0;
    int frame = 0;
    std::size_t max_pages = 0;
    const ImGuiID story_id = ImHashStr("demo.story");
    text::select(ctx, story_id, story.size(), story.size());
    while (!glfwWindowShouldClose(win)) {
        glfwWaitEventsTimeout(0.03);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        editor::fonts::install_pending(ctx);
        if (ctx.input().consume(text::kCtrl, text::Key::Z)) ++consumed;

        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 760));
        ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32_WHITE);
        ImGui::Begin("demo", nullptr, ImGuiWindowFlags_NoDecoration);
        const auto serif = editor::fonts::resolve(ctx, {std::nullopt, kavrin_core::fonts::Generic::Serif, false, false});
        const auto serif_bi = editor::fonts::resolve(ctx, {std::nullopt, kavrin_core::fonts::Generic::Serif, true, true});
        text::TextFormat f;
        f.color = IM_COL32(31, 35, 40, 255);
        for (float px : {9.0f, 15.0f, 24.0f, 52.0f}) {
            f.family = text::kProportional;
            f.size = px;
            text::label(ctx, "Salom, oʻzbek tili! Привет, мир. AV Wa \xEE\x85\xA6", f);
            f.family = serif.family;
            text::label(ctx, "Noto Serif: Qoraqalpoq, Ўзбек, oʻ gʻ", f);
        }
        f.size = 24.0f;
        f.family = serif_bi.family;
        f.italic = serif_bi.synthetic;
        f.underline = {1.0f, IM_COL32(37, 99, 235, 255)};
        text::label(ctx, "Qalin kursiv, tagiga chizilgan", f);
        f = {};
        f.size = 18.0f;
        f.background = IM_COL32(255, 236, 153, 255);
        f.strike = {1.5f, IM_COL32(198, 40, 40, 255)};
        text::label(ctx, "Belgilangan va oʻchirilgan", f);
        // Emoji from the installed colour face, drawn from the engine's colour pages.
        f = {};
        f.size = 40.0f;
        f.color = IM_COL32(31, 35, 40, 255);
        const text::Response emoji = text::label(ctx, "\U0001F389\U0001F680\U0001F600", f);
        // A flag is one picture; Hindi is shaped (conjuncts, the i sign before its consonant).
        ImGui::SameLine();
        const text::Response flag = text::label(ctx, "\U0001F1FA\U0001F1FF", f);
        ImGui::SameLine();
        f.size = 30.0f;
        const text::Response hindi = text::label(ctx, "\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0915\u093F", f);

        ImGui::Dummy(ImVec2(1, 8));
        text::StoryEditOptions opts;
        opts.id = story_id;
        opts.width = 900.0f;
        opts.undo = true;
        text::StringBuffer buffer(story);
        text::story_edit(ctx, buffer, [&](float w) {
            text::LayoutJob job;
            text::TextFormat sf;
            sf.size = 22.0f;
            job.append(story, 0.0f, sf);
            job.wrap_width = w;
            return ctx.layout(std::move(job));
        }, opts);

        // New sizes every frame, drawn off the visible area: the atlas keeps its pages bounded.
        ImDrawList* off = ImGui::GetWindowDrawList();
        for (int i = 0; i < 8; ++i) {
            text::LayoutJob job;
            text::TextFormat gf;
            gf.size = 60.0f + static_cast<float>((frame * 8 + i) % 400);
            job.append("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0.0f, gf);
            text::paint_galley(off, ImVec2(2000, 2000), *ctx.layout(std::move(job)), ctx);
        }
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::Render();
        max_pages = std::max(max_pages, ctx.atlas().pages());

        int w = 0, h = 0;
        glfwGetFramebufferSize(win, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(win);
        ++frame;
        std::ofstream out(state_file, std::ios::trunc);
        for (const auto& [name, r] : {std::pair{"emoji", emoji.rect}, std::pair{"flag", flag.rect}, std::pair{"hindi", hindi.rect}})
            out << name << " " << r.Min.x << "," << r.Min.y << "," << r.GetWidth() << "," << r.GetHeight() << "\n";
        out << "frame " << frame << "\nconsumed " << consumed << "\npages " << ctx.atlas().pages() << "\nmax_pages "
            << max_pages << "\nlive " << ctx.atlas().store().live() << "\ntext " << story << "\n";
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(win);
    glfwTerminate();
    return 0;
}
