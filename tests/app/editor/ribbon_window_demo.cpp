// A window drawing the ribbon with the real GL backend, for the ribbon window
// test: the tab strip and one tab body over a rich editor, in the interface
// language and at the window width given on the command line. The test writes
// the tab it wants (0 to 5) to "<state>.go"; after a few frames of that tab the
// demo writes what it drew to the state file, with every character the text
// engine found no face for or got as broken UTF-8 (U+FFFD), and the number of
// toolkit glyphs drawn as its fallback box.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/editor/fonts.h"
#include "app/editor/ribbon.h"
#include "app/editor/rich.h"
#include "app/i18n.h"
#include "app/text/context.h"
#include "app/text/freetype_metrics.h"
#include "app/text/glfw_window.h"
#include "app/theme.h"

using namespace kavrin_desktop;
namespace doc = kavrin_core::document;
namespace rich = editor::rich;
namespace ribbon = editor::ribbon;

namespace {

using Missing = std::set<char32_t>;

// The window's FreeType metrics, noting each character drawn as a box.
class Watched final : public text::TextMetrics {
public:
    Watched(std::unique_ptr<text::TextMetrics> inner, std::shared_ptr<Missing> missing)
        : inner_(std::move(inner)), missing_(std::move(missing)) {}
    text::FontId font(std::string_view family, float px) override { return inner_->font(family, px); }
    text::FontMetrics metrics(text::FontId font) override { return inner_->metrics(font); }
    float advance(text::FontId font, char32_t ch) override { return inner_->advance(font, ch); }
    float kerning(text::FontId f, char32_t a, char32_t b) override { return inner_->kerning(f, a, b); }
    text::GlyphBitmap rasterise(text::FontId font, char32_t ch) override {
        text::GlyphBitmap bm = inner_->rasterise(font, ch);
        if (bm.missing || ch == 0xFFFD) missing_->insert(ch);
        return bm;
    }

private:
    std::unique_ptr<text::TextMetrics> inner_;
    std::shared_ptr<Missing> missing_;
};

doc::Paragraph para(std::string text) {
    doc::Paragraph p;
    p.runs.push_back(doc::Run::text_run(std::move(text), {}));
    return p;
}

rich::RichEditor sample() {
    rich::Document d;
    d.blocks.emplace_back(doc::Table::grid(2, 2));
    d.blocks.emplace_back(para("Salom, dunyo! Привет, мир."));
    rich::RichEditor editor(std::move(d), 0xB0D1);
    return editor;
}

// Vertices of the frame on a corner of a toolkit font's fallback glyph: a
// character the atlas was not baked with.
int fallback_glyphs(const ImDrawData& data) {
    std::vector<ImVec2> corners;
    for (const ImFont* font : ImGui::GetIO().Fonts->Fonts)
        if (const ImFontGlyph* g = font->FallbackGlyph) corners.push_back(ImVec2(g->U0, g->V0));
    int count = 0;
    for (int i = 0; i < data.CmdListsCount; ++i)
        for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer)
            for (const ImVec2& c : corners)
                if (v.uv.x == c.x && v.uv.y == c.y) ++count;
    return count;
}

int tab_wanted(const std::string& file, int current) {
    std::ifstream in(file);
    int tab = current;
    if (in >> tab && tab >= 0 && tab <= 5) return tab;
    return current;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || !glfwInit()) return 2;
    const std::string state_file = argv[1];
    const i18n::I18n i18n(argv[2]);
    const int width = std::atoi(argv[3]);
    const int height = 360;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* win = glfwCreateWindow(width, height, "ribbon", nullptr, nullptr);
    if (!win) return 3;
    glfwMakeContextCurrent(win);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    theme::install_fonts(ImGui::GetIO().Fonts);
    theme::apply(false);
    ImGui_ImplGlfw_InitForOpenGL(win, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    text::Context& ctx = text::Context::current();
    text::attach_window(win, ctx);
    auto missing = std::make_shared<Missing>();
    ctx.set_metrics_factory([missing](const text::FontDefinitions& d) {
        return std::make_unique<Watched>(text::freetype_metrics(d), missing);
    });

    rich::RichEditor editor = sample();
    ribbon::Ribbon bar;
    ribbon::SpellView spell;
    spell.languages = {{"uz", "Oʻzbekcha", true, true}, {"ru", "Русский", false, true}};
    spell.language = "uz";
    spell.enabled = true;
    spell.status = spell::SpellStatus{spell::SpellStatus::Ready{}};
    int tab = -1;
    int frames = 0;
    while (!glfwWindowShouldClose(win)) {
        glfwWaitEventsTimeout(0.03);
        const int wanted = tab_wanted(state_file + ".go", std::max(tab, 0));
        if (wanted != tab) {
            tab = wanted;
            frames = 0;
            bar.tab = static_cast<std::uint8_t>(tab);
            // The Table tab shows only with the caret in a cell; the others have it in the body text.
            editor.focus = tab == 5 ? rich::StoryId{rich::StoryId::Cell{0, 0, 0}} : rich::StoryId{rich::StoryId::Flow{1}};
            editor.selection = {0, 5};
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        editor::fonts::install_pending(ctx);

        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
        ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        bar.tabs(i18n, editor.caret().in_table);
        bar.body(i18n, editor, spell);
        const float bottom = ImGui::GetCursorScreenPos().y;
        ImGui::End();
        ImGui::Render();

        const int boxes = fallback_glyphs(*ImGui::GetDrawData());
        int w = 0, h = 0;
        glfwGetFramebufferSize(win, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(win);
        if (++frames == 15) {
            std::string chars;
            for (char32_t c : *missing) chars += fmt::format(" U+{:04X}", static_cast<unsigned>(c));
            std::ofstream out(state_file, std::ios::trunc);
            out << "tab " << tab << "\nbottom " << bottom << "\nmissing" << chars << "\nboxes " << boxes << "\n";
        }
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(win);
    glfwTerminate();
    return 0;
}
