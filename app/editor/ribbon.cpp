/*
 * Draws an immediate-mode ribbon with Dear ImGui: a tab strip, groups of buttons that wrap into
 * rows, and the drop-down menus hanging from them. Each frame tabs settles which tab is selected,
 * then body builds a Bar and a Flow, lets one tab fill them, and returns the actions the Bar
 * gathered. tabs should run first, since it leaves the table tab when the cursor is outside a
 * table. Nothing is retained as widgets: group widths and popup press state live in the text
 * context's temp store, keyed by ImGui ids, so stable ids carry state from one frame to the next.
 */
#include "app/editor/ribbon.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/editor/rich.h"
#include "app/editor/ribbon_draw.h"
#include "app/text/context.h"
#include "app/theme.h"
#include "app/widgets/widgets.h"
#include "core/utf8.h"

namespace kavrin_desktop::editor::ribbon {

namespace {

// Compared with the width available to the body: 1179 gives the compact layout, 1180 the full one.
constexpr float kCompactBelow = 1180.0f;
constexpr float kContentHeight = 62.0f;
// Added to kContentHeight this gives 62 + 16 = 78, the full row height that Flow::start writes as
// a literal.
constexpr float kTitleHeight = 16.0f;
constexpr float kSeparator = 9.0f;
constexpr float kSpacing = 6.0f;

// The position is the tab number used by tabs, tab_id and the switch in body, so reordering means
// changing all of them. The table key must stay last, because tabs hides it by shortening its loop
// from 6 to 5.
constexpr std::array<const char*, 6> kTabKeys{"editor.tab_home",   "editor.tab_insert", "editor.tab_layout",
                                              "editor.tab_review", "editor.tab_view",   "editor.tab_table"};

ImU32 weak() { return draw::u32(theme::text_weak()); }

// The selected fill, else the hovered one while usable.
void button_fill(ImDrawList* list, const text::Response& r, bool selected, bool enabled);
ImU32 separator_stroke() { return ImGui::GetColorU32(ImGuiCol_Separator); }

// Opens on a click of the button unless the click that closed it was on the button.
bool toggle(const text::Response& button, ImGuiID popup) {
    // Kept across frames because press and release normally fall in different frames. The xor
    // gives the flag a key apart from the popup's own id.
    auto& was_open = text::Context::current().temp().get_or_default<bool>(popup ^ 0x70b5u);
    // Sampled at the press, since that same press can dismiss the popup before the click is
    // reported. Asking only at the click would find it closed and open it again.
    if (button.hovered && ImGui::IsMouseClicked(0)) was_open = ImGui::IsPopupOpen(popup, 0);
    if (button.clicked) {
        if (!was_open) ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
        // Cleared so that a later click without a freshly sampled press starts from the closed
        // state.
        was_open = false;
    }
    if (!ImGui::IsPopupOpen(popup, 0)) return false;
    // Applies to the next window begun, so begin_popup has to follow directly. It puts the menu's
    // top left corner at the button's bottom left.
    ImGui::SetNextWindowPos(ImVec2(button.rect.Min.x, button.rect.Max.y));
    return true;
}

bool begin_popup(ImGuiID popup) {
    return ImGui::BeginPopupEx(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                          ImGuiWindowFlags_NoSavedSettings);
}

}  // namespace

std::size_t RibbonAction::tag() const {
    if (const Command* c = command()) return c->tag();
    // Actions that hold no command are numbered from 30 by their alternative: index 2 gives 32.
    return 30 + kind.index();
}

namespace {

void button_fill(ImDrawList* list, const text::Response& r, bool selected, bool enabled) {
    if (selected) {
        list->AddRectFilled(r.rect.Min, r.rect.Max, selected_fill(), 8.0f);
    } else if (r.hovered && enabled) {
        list->AddRectFilled(r.rect.Min, r.rect.Max, draw::u32(theme::hovered_fill()), 8.0f);
    }
}

}  // namespace

ImU32 accent() { return draw::u32(theme::accent()); }
// Keeps the accent's colour channels and replaces its alpha with 41 of 255, about 16%, so the fill
// tints what lies beneath it.
ImU32 selected_fill() { return (accent() & ~IM_COL32_A_MASK) | (41u << IM_COL32_A_SHIFT); }

// Matches the id of the button in tabs only when called with the same ImGui window and id stack.
// Numbers above 5 map to the table tab.
ImGuiID tab_id(std::uint8_t tab) { return ImGui::GetID(kTabKeys[std::min<std::size_t>(tab, 5)]); }

// Rounds to two decimals, then strips what carries no value: 12.50 becomes 12.5, and 12.00 loses
// both zeros and then the point. The point ends the stripping, so 100.00 gives 100 and not 1.
std::string format_number(float value) {
    std::string s = fmt::format("{:.2f}", value);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string Bar::tip(const i18n::I18n& i18n, std::string_view key, const std::optional<shortcuts::Shortcut>& shortcut) {
    return shortcuts::tooltip(i18n.t(key), shortcut);
}

void Bar::push(RibbonAction action) { actions.push_back(std::move(action)); }

void Bar::command(std::string_view icon, std::string_view key, bool selected, Command command) {
    // The shortcut is looked up before the command is moved into the action list below.
    const std::string tooltip = tip(i18n, key, shortcuts::shortcut_for(command));
    if (small(icon, tooltip, selected).clicked) push(std::move(command));
}

text::Response Bar::big(std::string_view icon, std::string_view key, bool selected) {
    return big_with(icon, key, selected, std::nullopt, false);
}

text::Response Bar::big_menu(std::string_view icon, std::string_view key) {
    return big_with(icon, key, false, std::nullopt, true);
}

// The label and the tooltip come from the same key; the tooltip may add the shortcut. Compactness
// is taken from the Bar, so its big buttons switch together.
text::Response Bar::big_with(std::string_view icon, std::string_view key, bool selected,
                             const std::optional<shortcuts::Shortcut>& shortcut, bool menu) {
    return big_button(icon, i18n.t(key), tip(i18n, key, shortcut), selected, compact, menu);
}

text::Response tool(std::string_view icon, std::string_view tooltip, bool selected, ImVec2 size, float icon_size) {
    const bool enabled = !widgets::region_disabled();
    // Icon and tooltip both enter the id, so buttons sharing an icon stay distinct. Two with the
    // same icon and tooltip under one parent would collide, and a changed tooltip makes a new id.
    ImGui::PushID(icon.data(), icon.data() + icon.size());
    ImGui::PushID(tooltip.data(), tooltip.data() + tooltip.size());
    const text::Response r = draw::hit("##tool", size);
    ImGui::PopID();
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The draw list paints in call order, so the fill has to go in before the icon.
    button_fill(list, r, selected, enabled);
    const ImU32 colour = !enabled ? weak() : selected ? accent() : draw::u32(theme::text_normal());
    draw::paint_centred(list, r.rect.GetCenter(), icon, draw::format(text::kProportional, icon_size, colour));
    if (r.hovered && !tooltip.empty()) widgets::tooltip(tooltip);
    return r;
}

text::Response small(std::string_view icon, std::string_view tooltip, bool selected) {
    return tool(icon, tooltip, selected, ImVec2(30.0f, 30.0f), 17.0f);
}

text::Response big_button(std::string_view icon, std::string_view label, std::string_view tooltip, bool selected,
                          bool compact, bool menu) {
    // The caret joins the measured text, so it counts towards the width, but the id below uses the
    // bare label.
    const std::string text = menu ? fmt::format("{} {}", label, kCaretDown) : std::string(label);
    const bool enabled = !widgets::region_disabled();
    const ImU32 colour = !enabled ? weak() : selected ? accent() : draw::u32(theme::text_normal());
    const text::TextFormat label_format = draw::format(text::kProportional, 11.5f, colour);
    ImVec2 label_size(0, 0);
    float width = 40.0f;
    if (!compact) {
        // The limit of 92 must match the one given to paint below, or the measured width and the
        // drawn text would disagree. With 12 of padding it yields the upper clamp of 104, while a
        // label 30 wide gives 42 and is raised to 50.
        label_size = draw::size(text, label_format, 92.0f);
        width = std::clamp(label_size.x + 12.0f, 50.0f, 104.0f);
    }
    ImGui::PushID(icon.data(), icon.data() + icon.size());
    ImGui::PushID(label.data(), label.data() + label.size());
    const text::Response r = draw::hit("##big", ImVec2(width, 62.0f));
    const ImVec2 min = r.rect.Min;
    ImGui::PopID();
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    button_fill(list, r, selected, enabled);
    const float cx = r.rect.GetCenter().x;
    // Without a label the icon takes the middle of the button; otherwise it is centred 16 below
    // the top, leaving the label to start at 30.
    const ImVec2 icon_at = compact ? r.rect.GetCenter() : ImVec2(cx, min.y + 16.0f);
    draw::paint_centred(list, icon_at, icon, draw::format(text::kProportional, 22.0f, colour));
    if (!compact) draw::paint(list, ImVec2(std::floor(cx - label_size.x / 2), min.y + 30.0f), text, label_format, 92.0f);
    // A compact button shows no label, so its tooltip must appear. A full one shows it only when
    // it says more than the label.
    if (r.hovered && (compact || tooltip != label)) widgets::tooltip(tooltip);
    return r;
}

namespace {
// Width reserved at the right edge for the caret.
constexpr float kMenuArrow = 18.0f;
// Left of the label, and between it and the arrow.
constexpr float kMenuLabelInset = 8.0f;
constexpr float kMenuLabelGap = 4.0f;

// A button 120 wide leaves 120 - 8 - 4 - 18 = 90 for its label.
float menu_label_room(float width) { return width - kMenuLabelInset - kMenuLabelGap - kMenuArrow; }
}  // namespace

// Returns the label unchanged if it fits, else the longest run of leading code points that fits
// together with an ellipsis. The italic flag must match the drawing, as it can change the measured
// width.
std::string menu_label(std::string_view label, float width, bool italic) {
    const text::TextFormat f = draw::format(text::kProportional, 13.0f, 0, italic);
    const float room = menu_label_room(width);
    if (draw::size(label, f).x <= room) return std::string(label);
    const std::string_view dots = "\xE2\x80\xA6";
    std::size_t fits = 0;
    for (std::size_t pos = 0; pos < label.size();) {
        // Advances pos past one whole code point, so the cut never splits a UTF-8 sequence. This
        // call is also what moves the loop forward.
        kavrin_core::utf8::next(label, pos);
        if (draw::size(std::string(label.substr(0, pos)).append(dots), f).x > room) break;
        fits = pos;
    }
    // If not even the first code point fits, fits is still 0 and the ellipsis stands alone.
    return std::string(label.substr(0, fits)).append(dots);
}

// The inverse of menu_label_room: a label 70.3 wide is rounded up to 71 and needs 101. Rounding up
// keeps the widest upright label from being shortened. An empty list gives the minimum.
float menu_button_width(std::span<const std::string> labels, float minimum) {
    const text::TextFormat f = draw::format(text::kProportional, 13.0f, 0);
    float width = minimum;
    for (const std::string& label : labels)
        width = std::max(width, std::ceil(draw::size(label, f).x) + kMenuLabelInset + kMenuLabelGap + kMenuArrow);
    return width;
}

text::Response menu_button(const char* id, std::string_view label, float width, bool italic) {
    const text::Response r = draw::hit(id, ImVec2(width, 30.0f));
    const bool enabled = !widgets::region_disabled();
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.Min, r.rect.Max,
                        ImGui::GetColorU32(r.hovered && enabled ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg), 6.0f);
    const ImU32 colour = draw::u32(enabled ? theme::text_normal() : theme::text_weak());
    const text::TextFormat f = draw::format(text::kProportional, 13.0f, colour, italic);
    const std::string shown = menu_label(label, width, italic);
    const ImVec2 label_size = draw::size(shown, f);
    draw::paint(list, ImVec2(r.rect.Min.x + kMenuLabelInset, std::floor(r.rect.GetCenter().y - label_size.y / 2)),
                shown, f);
    // The caret's centre sits 11 in from the right edge, at 109 on a button 120 wide.
    draw::paint_centred(list, ImVec2(r.rect.Max.x - kMenuArrow / 2 - 2.0f, r.rect.GetCenter().y), kCaretDown,
                        draw::format(text::kProportional, 11.0f, colour));
    return r;
}

// The contents run only in frames where the popup is open. Releasing the mouse inside does not
// close it here, which suits controls used several times; toolkit_menu closes on release.
void popup_menu(const text::Response& button, const std::function<void()>& contents, float width) {
    // Derived from the button, so each has its own popup. The constant differs from
    // toolkit_menu's, which keeps the two kinds apart.
    const ImGuiID popup = button.id ^ 0x6d656e75u;
    if (!toggle(button, popup)) return;
    // Must come before the popup begins. A height of 0 leaves that axis to fit the contents, and a
    // width of 0 or less skips the call so both axes fit.
    if (width > 0.0f) ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
    if (!begin_popup(popup)) return;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
    contents();
    // ImGui wants EndPopup only after a begin that returned true, hence the early return above.
    ImGui::EndPopup();
}

void toolkit_menu(const text::Response& button, const std::function<void(bool& close)>& contents) {
    const ImGuiID popup = button.id ^ 0x746b6d6eu;
    if (!toggle(button, popup)) return;
    if (!begin_popup(popup)) return;
    // Escape presets the flag before the contents see it, and they can set it themselves to
    // dismiss the menu.
    bool close = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
    contents(close);
    // A release inside closes it once the item under it has taken the click.
    const bool released_inside =
        ImGui::IsMouseReleased(0) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (close || released_inside) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

// Grouping makes the contents one layout item, so a following SameLine continues beside the whole
// block.
void row(const std::function<void()>& contents) {
    ImGui::BeginGroup();
    contents();
    ImGui::EndGroup();
}

// Takes the current cursor as the top left corner and the remaining width as the wrapping limit,
// so the cursor must already be in place.
Flow Flow::start(bool compact) {
    Flow flow;
    flow.compact = compact;
    flow.height = compact ? kContentHeight : 78.0f;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    flow.left = flow.x = origin.x;
    flow.right = origin.x + ImGui::GetContentRegionAvail().x;
    flow.y = origin.y;
    flow.row_height = flow.height;
    return flow;
}

void Flow::finish() {
    ImGui::SetCursorScreenPos(ImVec2(left, y + row_height));
    // Moving the cursor alone is not a submitted item; the empty one makes the parent's extent
    // reach the bottom of the last row.
    ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

// Places one titled group at x, y and moves x past it. A group's width is known only after it is
// drawn, so wrapping relies on the width stored the last time; a group not seen before stays on
// the current row.
void Flow::group(std::string_view title, const std::function<void()>& add_contents) {
    text::Context& ctx = text::Context::current();
    ImGui::PushID("ribbon-group");
    // The title is the key for the stored width, so groups under the same id stack need different
    // titles.
    const ImGuiID id = ImGui::GetID(title.data(), title.data() + title.size());
    ImGui::PopID();
    const float* remembered = ctx.temp().get<float>(id);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // With 200 left and a stored width of 195, 200 < 195 + 9 starts a new row. The first group of
    // a row is exempt, so one wider than the ribbon does not leave an empty row behind.
    if (!first && remembered && right - x < *remembered + kSeparator) {
        x = left;
        y += row_height + kSpacing;
        row_height = height;
        first = true;
    } else if (!first) {
        ImGui::SetCursorScreenPos(ImVec2(x, y));
        ImGui::Dummy(ImVec2(kSeparator, height));
        // The half pixel centres a thin line on a pixel column: x = 100 gives 104.5.
        const float mid = std::floor(x + kSeparator / 2) + 0.5f;
        list->AddLine(ImVec2(mid, y + 6.0f), ImVec2(mid, y + height - 6.0f), separator_stroke());
        x += kSeparator + kSpacing;
    }
    first = false;
    const text::TextFormat title_format = draw::format(text::kProportional, 11.0f, weak());
    const float title_width = compact ? 0.0f : draw::size(title, title_format).x + 8.0f;

    const ImVec2 start(x, y);
    ImGui::SetCursorScreenPos(start);
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2.0f, 2.0f));
    ImGui::BeginGroup();
    // Holds the inner group at least as wide as its title, even if the contents are narrower.
    ImGui::Dummy(ImVec2(title_width, 0.0f));
    add_contents();
    ImGui::EndGroup();
    // The item rectangle is that of the group just ended, so it must be read before another item
    // is submitted.
    const float content_width = std::max(ImGui::GetItemRectSize().x, title_width);
    // The minimum keeps titles level across groups with short contents.
    const float content_height = std::max(ImGui::GetItemRectSize().y, kContentHeight);
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + content_height + 2.0f));
    if (!compact) {
        ImGui::Dummy(ImVec2(content_width, kTitleHeight));
        const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        draw::paint_centred(list, r.GetCenter(), title, title_format);
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    const float width = ImGui::GetItemRectSize().x;
    // Stored for the wrap test of the next frame.
    ctx.temp().insert<float>(id, width);
    ctx.note_item(id, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    x += width + kSpacing;
    row_height = std::max(row_height, ImGui::GetItemRectSize().y);
}

void Ribbon::tabs(const i18n::I18n& i18n, bool in_table) {
    // The table tab exists only inside a table, so leaving one falls back to the first tab.
    if (!in_table && tab == 5) tab = 0;
    const ImU32 accent_colour = accent();
    const std::uint8_t count = in_table ? 6 : 5;
    ImDrawList* list = ImGui::GetWindowDrawList();
    std::array<ImRect, 6> rects{};
    for (std::uint8_t i = 0; i < count; ++i) {
        if (i > 0) ImGui::SameLine();
        const bool selected = tab == i;
        const std::string_view label = i18n.t(kTabKeys[i]);
        const ImU32 colour = selected || i == 5 ? accent_colour : draw::u32(theme::text_normal());
        const text::TextFormat f = draw::format(selected ? text::kStrong : text::kProportional, 14.5f, colour);
        const ImVec2 label_size = draw::size(label, f);
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 size(label_size.x + 16.0f, std::max(26.0f, label_size.y + 6.0f));
        // The key serves as the id, so a change of language does not alter the button's identity.
        const bool clicked = ImGui::InvisibleButton(kTabKeys[i], size);
        draw::note_last_item();
        const ImRect r(min, ImVec2(min.x + size.x, min.y + size.y));
        rects[i] = r;
        if (ImGui::IsItemActive() || ImGui::IsItemHovered())
            list->AddRectFilled(r.Min, r.Max, ImGui::GetColorU32(ImGui::IsItemActive() ? ImGuiCol_ButtonActive
                                                                                       : ImGuiCol_ButtonHovered),
                                4.0f);
        draw::paint_centred(list, r.GetCenter(), label, f);
        if (clicked) tab = i;
    }
    // The underline follows a selection made in this frame.
    const ImRect& r = rects[std::min<std::size_t>(tab, count - 1)];
    list->AddLine(ImVec2(r.Min.x + 6.0f, r.Max.y - 1.0f), ImVec2(r.Max.x - 6.0f, r.Max.y - 1.0f), accent_colour, 2.0f);
}

std::vector<RibbonAction> Ribbon::body(const i18n::I18n& i18n, rich::RichEditor& editor, const SpellView& spell) {
    const bool compact = ImGui::GetContentRegionAvail().x < kCompactBelow;
    // The tab functions add to this Bar, whose actions go back to the caller in the order they
    // were pushed.
    Bar bar{{}, i18n, compact};
    ImGui::PushID("ribbon-body");
    Flow flow = Flow::start(compact);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(kSpacing, kSpacing));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8.0f, 3.0f));
    switch (tab) {
        case 0: home(flow, bar, editor); break;
        case 1: insert(flow, bar, editor); break;
        case 2: layout_tab(flow, bar, editor); break;
        case 3: review_tab(flow, bar, spell, editor); break;
        case 4: view_tab(flow, bar, editor); break;
        default: table_tab(flow, bar, editor.editable); break;
    }
    ImGui::PopStyleVar(2);
    flow.finish();
    ImGui::PopID();
    // A member of a local is not moved implicitly on return, so without the move the vector would
    // be copied.
    return std::move(bar.actions);
}

}  // namespace kavrin_desktop::editor::ribbon
