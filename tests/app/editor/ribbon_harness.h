// A headless window over a real rich editor for the ribbon tests, and the ids
// the ribbon gives its widgets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/editor/ribbon.h"
#include "app/editor/rich.h"
#include "app/i18n.h"
#include "tests/support/item_probe.h"
#include "app/text/context.h"
#include "tests/app/text/headless_gui.h"

namespace kavrin_test::ribbon {

namespace rich = kavrin_desktop::editor::rich;
namespace text = kavrin_desktop::text;

struct Harness {
    kavrin_test::HeadlessGui gui;
    text::Context* ctx = nullptr;
    rich::RichEditor editor{rich::Document{}, 0xB0D1};
    float width = 1400.0f;

    Harness() { ctx = &text::Context::current(); }

    void frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 880));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::Begin("ribbon", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        ImGui::PopStyleVar();
        draw();
        ImGui::End();
        ImGui::Render();
    }

    // The id the body gives a group of that title.
    static ImGuiID group_id(std::string_view title) {
        ImGuiWindow* w = ImGui::FindWindowByName("ribbon");
        const ImGuiID body = ImHashStr("ribbon-body", 0, w->ID);
        const ImGuiID groups = ImHashStr("ribbon-group", 0, body);
        return ImHashStr(title.data(), title.size(), groups);
    }
};

// The id of a tool button drawn at the window's top level, or inside the
// ribbon body when `in_body`.
inline ImGuiID tool_id(std::string_view icon, std::string_view tooltip, bool in_body = false) {
    ImGuiWindow* w = ImGui::FindWindowByName("ribbon");
    const ImGuiID parent = in_body ? ImHashStr("ribbon-body", 0, w->ID) : w->ID;
    return ImHashStr("##tool", 0, ImHashStr(tooltip.data(), tooltip.size(), ImHashStr(icon.data(), icon.size(), parent)));
}

namespace doc = kavrin_core::document;
using kavrin_desktop::i18n::I18n;
using kavrin_desktop::editor::ribbon::Bar;
using kavrin_desktop::editor::ribbon::RibbonAction;
using kavrin_desktop::editor::ribbon::Ribbon;
using kavrin_desktop::editor::rich::Command;
namespace shortcuts = kavrin_desktop::editor::shortcuts;

inline ImGuiID menu_popup(ImGuiID button) { return button ^ 0x6d656e75u; }

inline doc::Paragraph para(std::string text) {
    doc::Paragraph p;
    p.runs.push_back(doc::Run::text_run(std::move(text), {}));
    return p;
}

struct TabHarness {
    Harness h;
    kavrin_test::ItemProbe probe{*h.ctx};
    const I18n en{"en"};
    Ribbon ribbon;
    kavrin_desktop::editor::ribbon::SpellView spell;
    std::vector<RibbonAction> pushed;

    explicit TabHarness(std::uint8_t tab = 0) {
        ribbon.tab = tab;
        rich::Document d;
        d.blocks.emplace_back(para("Hello world"));
        h.editor = rich::RichEditor(std::move(d), 0xB0D1);
        h.editor.focus = rich::StoryId{rich::StoryId::Flow{0}};
        h.editor.selection = {0, 5};
        draw();
    }
    void draw() {
        h.frame([&] {
            for (auto& a : ribbon.body(en, h.editor, spell)) pushed.push_back(std::move(a));
        });
    }
    // A frame drawing only `part` where the body would, then its menu button
    // clicked and the menu given its first frame; the menu popup's id.
    std::function<void()> part_frame(const std::function<void(Bar&)>& part) {
        return [this, part] {
            h.frame([&] {
                ImGui::PushID("ribbon-body");
                Bar bar{{}, en, false};
                part(bar);
                ImGui::PopID();
                for (auto& a : bar.actions) pushed.push_back(std::move(a));
            });
        };
    }
    ImGuiID open_menu(ImGuiID button, const std::function<void()>& frame) {
        frame();
        EXPECT_TRUE(probe.click(button, frame));
        frame();
        return menu_popup(button);
    }
    std::string tip(const char* key, std::optional<Command> command) const {
        return Bar::tip(en, key, command ? shortcuts::shortcut_for(*command) : std::nullopt);
    }
    // What one click on the item pushes.
    std::vector<RibbonAction> click_id(ImGuiID id) {
        pushed.clear();
        EXPECT_TRUE(probe.click(id, [&] { draw(); })) << "never drawn: " << id;
        return std::exchange(pushed, {});
    }
    std::vector<RibbonAction> click(const char* icon, const std::string& tooltip) {
        return click_id(tool_id(icon, tooltip, true));
    }
    // Drawn with the selected fill, in the ribbon or in `window`.
    bool selected_id(ImGuiID id, const ImGuiWindow* window = nullptr) {
        auto r = probe.rect(id);
        if (!r) return false;
        const ImU32 fill = window ? ImGui::GetColorU32(ImGuiCol_Header) : kavrin_desktop::editor::ribbon::selected_fill();
        const ImDrawList* list = (window ? window : ImGui::FindWindowByName("ribbon"))->DrawList;
        // The fill spans the item; a neighbour's may only reach over its edge.
        ImRect near = *r;
        near.Expand(4.0f);
        ImRect span(r->Max, r->Min);
        for (const ImDrawVert& v : list->VtxBuffer)
            if (v.col == fill && near.Contains(v.pos)) span.Add(v.pos);
        return span.GetWidth() > r->GetWidth() / 2 && span.GetHeight() > r->GetHeight() / 2;
    }
    bool selected(const char* icon, const std::string& tooltip) { return selected_id(tool_id(icon, tooltip, true)); }
};

// The window of an open menu popup, and the id of an item it drew by its label.
inline ImGuiWindow* popup_window(ImGuiID popup) {
    char name[32];
    ImFormatString(name, sizeof name, "##Popup_%08x", popup);
    return ImGui::FindWindowByName(name);
}
inline ImGuiID popup_item(ImGuiID popup, std::string_view label) {
    ImGuiWindow* w = popup_window(popup);
    return w ? ImHashStr(label.data(), label.size(), w->ID) : 0;
}

// The id of an item drawn in the ribbon body under `label`.
inline ImGuiID body_item(std::string_view label) {
    ImGuiWindow* w = ImGui::FindWindowByName("ribbon");
    return ImHashStr(label.data(), label.size(), ImHashStr("ribbon-body", 0, w->ID));
}

// The id of a big ribbon button in the body, and of the toolkit menu it opens.
inline ImGuiID big_id(std::string_view icon, std::string_view label) {
    ImGuiWindow* w = ImGui::FindWindowByName("ribbon");
    const ImGuiID body = ImHashStr("ribbon-body", 0, w->ID);
    return ImHashStr("##big", 0, ImHashStr(label.data(), label.size(), ImHashStr(icon.data(), icon.size(), body)));
}
inline ImGuiID toolkit_popup(ImGuiID button) { return button ^ 0x746b6d6eu; }

}  // namespace kavrin_test::ribbon
