// Drawing laid-out text into the toolkit's draw lists, and labels at any pixel
// size for screens whose sizes the baked interface fonts lack.
#pragma once

#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/text/context.h"
#include "app/text/galley.h"
#include "app/text/response.h"

namespace kavrin_desktop::text {

// The share of the height a synthetic italic leans right.
inline constexpr float kItalicSlant = 0.2f;

// A leader tab's room of `room` px holds `count` marks of `mark` px, as the
// export draws them: each at the middle of its `slot`, from the room's left.
struct LeaderMarks {
    std::size_t count = 0;
    float slot = 0.0f;
    float first = 0.0f;  // the first mark's pen from the room's left
};
LeaderMarks leader_marks(float room, float mark);

// The characters of a page's number and count fields: laid out at their format's drawn
// text (a placeholder's width), painted as the page they stand on shows them.
inline constexpr char32_t kPageField = 0xF8F0;
inline constexpr char32_t kPageCountField = 0xF8F1;
// What the field `mark` shows at the pen `at` (screen px); empty: the placeholder.
using FieldText = std::function<std::u32string(char32_t mark, ImVec2 at)>;

// Backgrounds, then glyphs, then underlines and strikes, at `origin` + each row's place.
void paint_galley(ImDrawList* list, ImVec2 origin, const Galley& galley, Context& ctx,
                  const FieldText* fields = nullptr);

// Size of the text laid out in `format`, wrapped at `wrap`.
ImVec2 measure(Context& ctx, std::string_view text, const TextFormat& format,
               float wrap = std::numeric_limits<float>::infinity());
// Draws the text as one item at the window's cursor.
Response label(Context& ctx, std::string_view text, const TextFormat& format,
               float wrap = std::numeric_limits<float>::infinity());

}  // namespace kavrin_desktop::text
