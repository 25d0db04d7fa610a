// Text of the ribbon and the dialogs drawn by the text engine at the exact
// pixel size asked for (the baked interface fonts have only a few sizes).
#pragma once

#include <limits>
#include <string_view>

#include <imgui.h>

#include "app/text/format.h"
#include "app/text/response.h"

namespace kavrin_desktop::editor::draw {

inline constexpr float kNoWrap = std::numeric_limits<float>::infinity();

text::TextFormat format(const char* family, float size, ImU32 color, bool italic = false);
ImU32 u32(ImVec4 colour);
ImVec2 size(std::string_view text, const text::TextFormat& format, float wrap = kNoWrap);
void paint(ImDrawList* list, ImVec2 at, std::string_view text, const text::TextFormat& format, float wrap = kNoWrap);
// Painted with its centre at `centre`.
void paint_centred(ImDrawList* list, ImVec2 centre, std::string_view text, const text::TextFormat& format);
// Reports the last item to a watching test.
void note_last_item();
// A clickable area of `size` at the cursor, reported to a watching test.
text::Response hit(const char* id, ImVec2 size);

}  // namespace kavrin_desktop::editor::draw
