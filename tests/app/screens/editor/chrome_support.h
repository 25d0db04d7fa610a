// The editor screen with a document put straight into it, and the ids its
// toolbar and status bar give their controls, for clicks through the item probe.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/plain.h"
#include "app/editor/rich.h"
#include "core/document/text/decode.h"
#include "tests/app/screens/editor/support.h"
#include "tests/support/item_probe.h"

namespace kavrin_test::editor_chrome {

using kavrin_desktop::editor::plain::PlainEditor;
using kavrin_desktop::editor::rich::RichEditor;
namespace fs = std::filesystem;
namespace ed = kavrin_desktop::screens::editor;
namespace doc = kavrin_core::document;
namespace text = kavrin_desktop::text;

struct ChromeRig : editor_screen::Rig {
    ItemProbe probe{text::Context::current()};

    // A rich body over `d`, read from `file` in `format`.
    RichEditor& rich(doc::Document d, fs::path file = "/docs/report.docx",
                     std::optional<ed::Origin> read_as = ed::Origin::Native{doc::DocFormat::Docx}) {
        auto body = std::make_unique<RichEditor>(std::move(d), ImHashStr("rich", 0, screen.id));
        RichEditor& out = *body;
        screen.body.kind = std::move(body);
        screen.path = std::move(file);
        screen.origin = std::move(read_as);
        settle();
        return out;
    }
    // A plain body decoded from `bytes` with detection.
    PlainEditor& plain(std::string_view bytes, fs::path file = "/docs/notes.txt", bool large = false) {
        doc::Bytes raw(bytes.begin(), bytes.end());
        auto decoded = kavrin_core::document::text::decode(raw);
        auto body = std::make_unique<PlainEditor>(std::move(decoded.text), decoded.format(), std::move(raw), large,
                                                  ImHashStr("plain", 0, screen.id));
        PlainEditor& out = *body;
        screen.body.kind = std::move(body);
        screen.path = std::move(file);
        screen.origin = ed::Origin::Plain{};
        settle();
        return out;
    }
    // A few frames, so the strips have their measured heights.
    void settle() {
        for (int i = 0; i < 3; ++i) frame();
    }
    bool click(ImGuiID id) {
        return probe.click(id, [&] { frame(); });
    }
};

// A job that runs until it is cancelled, held the way the screen holds its jobs.
template <class T>
kavrin_desktop::jobs::JobHandle<T> running(ChromeRig& rig) {
    return rig.ctx().jobs.spawn<T>([](const kavrin_core::job::JobContext& c) -> kavrin_core::Result<T> {
        while (!c.cancel.is_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return std::unexpected(kavrin_core::CoreError::cancelled());
    });
}

// The last drawn window whose name holds `part` ("##card", "##editor_status").
inline ImGuiWindow* window_with(std::string_view part) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string_view(w->Name).find(part) != std::string_view::npos) found = w;
    return found;
}
inline ImGuiWindow* card() { return window_with("##card"); }
inline ImGuiWindow* status() { return window_with("##editor_status"); }

// A 34 px tool button (or a zoom button of the status bar) in `window`.
inline ImGuiID tool_id(ImGuiWindow* window, std::string_view glyph, std::string_view tooltip) {
    const ImGuiID g = ImHashStr(glyph.data(), glyph.size(), window->ID);
    return ImHashStr("##tool", 0, ImHashStr(tooltip.data(), tooltip.size(), g));
}
// An item labelled `label` ("###zoom-percent") in `window`.
inline ImGuiID item_id(ImGuiWindow* window, std::string_view label) {
    return ImHashStr(label.data(), label.size(), window->ID);
}

}  // namespace kavrin_test::editor_chrome
