// The viewer screen drawn alone in a headless frame with the real PDF engine,
// its controls found through the item probe, and the documents its tests open:
// ten pages with a /Rotate 90 page, a DjVu, a PNG and an .ods, all made in the run.
#pragma once

#include <GLFW/glfw3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/screens/viewer/screen.h"
#include "app/text/context.h"
#include "tests/app/screens/screen_support.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/item_probe.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace kavrin_test::viewer {

namespace fs = std::filesystem;
namespace sv = kavrin_desktop::screens::viewer;

// Pages where the word "kavrin" stands (1-based), and the page qpdf turns.
inline constexpr int kWordPages[] = {2, 3, 5, 8};
inline constexpr int kRotatedPage = 3;

// Ten letter pages, "Page N" on each and "kavrin" on the pages above (twice on
// the turned one); then page 3 gets /Rotate 90 from qpdf. Empty when qpdf failed.
inline fs::path ten_pages(const TempDir& dir) {
    std::vector<pdf::PagePlan> pages(10);
    for (int i = 0; i < 10; ++i) {
        pages[i].texts.push_back({72, 720, 20, "Page " + std::to_string(i + 1)});
        for (int p : kWordPages)
            if (p == i + 1) pages[i].texts.push_back({100.0f + 20 * i, 500.0f - 30 * i, 18, "Find kavrin here"});
        if (i + 1 == kRotatedPage) pages[i].texts.push_back({300, 200, 14, "second kavrin"});
    }
    const fs::path plain = dir / "plain.pdf";
    if (!pdf::make_pdf(plain, pages)) return {};
    const fs::path turned = dir / "report.pdf";
    if (pdf::run({"qpdf", "--rotate=+90:" + std::to_string(kRotatedPage), plain.string(), turned.string()}).status != 0)
        return {};
    return turned;
}

inline fs::path red_png(const TempDir& dir) {
    return dir.write("red.png", rgb_png(400, 300, [](std::uint32_t, std::uint32_t) { return Rgb{200, 30, 30}; }));
}

// Empty when DjVuLibre's encoder is missing.
inline fs::path grey_djvu(const TempDir& dir) {
    if (!on_path("c44")) return {};
    const fs::path ppm = dir.write("grey.ppm", "P6\n300 200\n255\n" + std::string(300 * 200 * 3, '\x60'));
    const fs::path djvu = dir / "grey.djvu";
    if (run({"c44", "-dpi", "100", ppm.string(), djvu.string()}) != 0) return {};
    return djvu;
}

// Empty when LibreOffice is missing.
inline fs::path sheet_ods(const TempDir& dir) {
    if (!on_path("soffice")) return {};
    const fs::path csv = dir.write("in/sheet.csv", "name,city\nAli,Toshkent\n");
    auto made = soffice_convert(csv, "ods", dir / "in", dir / "profile");
    return made ? *made : fs::path();
}

struct ViewerHost {
    ScreenHost host;
    sv::ViewerScreen screen;
    ItemProbe probe{kavrin_desktop::text::Context::current()};

    ViewerHost() {
        // As wide as the window's central area, so the whole toolbar row is on screen.
        host.panel = Panel(1140, 780);
        ctx().paths = ctx().paths.with_resources(pdf::engine_dir().parent_path());
        // The side-by-side panel never reaches a real translation service from here.
        ctx().settings.translate.base_url = "http://127.0.0.1:9";
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
        io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    }

    kavrin_desktop::context::AppCtx& ctx() { return host.ctx(); }
    void frame() { host.frame(screen); }
    bool until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        return host.until(screen, done, limit);
    }
    // Opens through the screen's own entry and waits until the open job has ended
    // (LibreOffice's previews get the tools' own limit: they share a busy machine).
    bool open(const fs::path& file, std::chrono::seconds limit = std::chrono::seconds(20)) {
        screen.open_files({file}, ctx());
        return until([&] { return screen.document.has_value() || (screen.open_job && screen.open_job->done); },
                     limit) &&
               screen.document.has_value();
    }
    // A few frames, so the view has settled on what the last one asked.
    void settle(int frames = 3) {
        for (int i = 0; i < frames; ++i) frame();
    }
    bool click(std::string_view name) {
        return probe.click(sv::probe_id(name), [&] { frame(); });
    }
    bool drawn(std::string_view name) const { return probe.rect(sv::probe_id(name)).has_value(); }
    // Drawn in the last frame: reported after the log position taken before it.
    bool drawn_since(std::size_t mark, std::string_view name) const {
        const auto& log = probe.log();
        return std::find(log.begin() + static_cast<std::ptrdiff_t>(mark), log.end(), sv::probe_id(name)) != log.end();
    }
    // A text field has the keyboard focus.
    static bool typing() { return GImGui->ActiveId != 0 && GImGui->ActiveId == GImGui->InputTextState.ID; }
    // The child window whose name holds `part` ("/##viewer-side_"), when drawn in the last frame.
    static ImGuiWindow* window(std::string_view part) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string_view(w->Name).find(part) != std::string_view::npos && w->Active) return w;
        return nullptr;
    }
    // A press and release of a key with modifiers, each in a frame of its own.
    void key(int glfw, kavrin_desktop::text::Modifiers mods = {}) {
        auto& input = kavrin_desktop::text::Context::current().input();
        input.key(glfw, true, false, mods);
        frame();
        input.key(glfw, false, false, mods);
        frame();
    }
    // The toolkit's own key state, for its text fields.
    void toolkit_key(int glfw) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[glfw] = true;
        frame();
        io.KeysDown[glfw] = false;
        frame();
    }
    void type(std::string_view text) {
        ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str());
        frame();
    }
    // Clicks the field (which selects its text), types `text` over it and presses Enter.
    void enter_text(std::string_view field, std::string_view text) {
        click(field);
        if (text.empty()) toolkit_key(GLFW_KEY_BACKSPACE);
        else type(text);
        toolkit_key(GLFW_KEY_ENTER);
    }
};

}  // namespace kavrin_test::viewer
