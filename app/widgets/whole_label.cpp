#include "app/widgets/whole_label.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "app/text/context.h"
#include "app/text/paint.h"
#include "core/utf8.h"

namespace kavrin_desktop::widgets {

namespace {

// "##" before the caller's id, so the id shows nothing whatever it holds.
std::string hidden(const char* id) { return std::string("##") + id; }

// The current font's size and text colour in the text engine, whose faces hold every
// script and emoji (the toolkit's 16-bit glyphs show an emoji as "\uFFFD").
text::TextFormat label_format() {
    text::TextFormat format;
    format.size = ImGui::GetFontSize();
    format.color = ImGui::GetColorU32(ImGuiCol_Text);
    return format;
}

std::shared_ptr<const text::Galley> laid(std::string_view text_, const text::TextFormat& format) {
    text::LayoutJob job;
    job.append(text_, 0.0f, format);
    return text::Context::current().layout(std::move(job));
}

}  // namespace

bool text_button(const char* id, std::string_view text, ImVec2 size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const auto galley = laid(text, label_format());
    const ImVec2 text_size = galley->rect.GetSize();
    if (size.x == 0.0f) size.x = text_size.x + style.FramePadding.x * 2;
    if (size.y == 0.0f) size.y = text_size.y + style.FramePadding.y * 2;
    const bool clicked = ImGui::Button(hidden(id).c_str(), size);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 room(max.x - min.x - style.FramePadding.x * 2, max.y - min.y - style.FramePadding.y * 2);
    const ImVec2 at(min.x + style.FramePadding.x + std::max(0.0f, room.x - text_size.x) * style.ButtonTextAlign.x,
                    min.y + style.FramePadding.y + std::max(0.0f, room.y - text_size.y) * style.ButtonTextAlign.y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRect(min, max, true);
    text::paint_galley(list, at, *galley, text::Context::current());
    list->PopClipRect();
    return clicked;
}

TextCheckbox text_checkbox(const char* id, std::string_view text, bool* value) {
    TextCheckbox out;
    ImGui::BeginGroup();
    out.changed = ImGui::Checkbox(hidden(id).c_str(), value);
    out.hovered = ImGui::IsItemHovered();
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::AlignTextToFramePadding();
    text::label(text::Context::current(), text, label_format());
    out.hovered = out.hovered || ImGui::IsItemHovered();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        *value = !*value;
        out.changed = true;
    }
    ImGui::EndGroup();
    return out;
}

void text_tooltip(std::string_view text_, float wrap) {
    ImGui::BeginTooltip();
    text::label(text::Context::current(), text_, label_format(), wrap);
    ImGui::EndTooltip();
}

std::string elide_label(std::string_view text_, float width) {
    const text::TextFormat format = label_format();
    const auto fits = [&](std::string_view t) { return laid(t, format)->rect.GetWidth() <= width; };
    const auto whole = laid(text_, format);
    if (whole->rect.GetWidth() <= width) return std::string(text_);
    const std::string dots = "\xE2\x80\xA6";
    // Where heads may end (never inside a shaped cluster: a conjunct is kept or dropped
    // whole); the longest head that fits with the dots, found by halving.
    std::vector<std::size_t> ends;
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < text_.size();) {
        kavrin_core::utf8::next(text_, pos);
        if (!whole->inside_cluster(++chars)) ends.push_back(pos);
    }
    std::size_t lo = 0, hi = ends.size();  // heads of lo characters fit; of hi do not
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (fits(std::string(text_.substr(0, ends[mid - 1])) + dots)) lo = mid;
        else hi = mid;
    }
    return std::string(text_.substr(0, lo == 0 ? 0 : ends[lo - 1])).append(dots);
}

}  // namespace kavrin_desktop::widgets
