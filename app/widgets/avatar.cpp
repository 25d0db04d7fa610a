/*
 * Draws a clickable round picture and works out its fallback from a name and a number. The avatar
 * reserves its square with an invisible button, then paints over it with the window's draw list.
 * Without a texture it takes a colour through palette_index and centres the text from initials on
 * it.
 */
#include "app/widgets/avatar.h"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "app/theme.h"

namespace kavrin_desktop::widgets::avatar {

namespace {

// Number categories count beside letters, so a superscript two can serve as an initial while
// punctuation cannot.
bool alphanumeric(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string initials(std::string_view name) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    icu::UnicodeString picked;
    int count = 0;
    bool in_word = false;
    bool word_done = false;  // this word already gave its character, or has none yet
    for (int32_t i = 0; i < length && count < 2;) {
        UChar32 c = 0;
        // Moves i past the whole sequence. Ill-formed bytes give a negative c, which neither ends
        // a word nor counts as a character.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            in_word = false;
            continue;
        }
        if (!in_word) {
            in_word = true;
            word_done = false;
        }
        // Leading punctuation is passed over within a word: "(anna) b. carter" gives "AB", and the
        // loop stops before the third word.
        if (!word_done && c >= 0 && alphanumeric(c)) {
            picked.append(c);
            word_done = true;
            ++count;
        }
    }
    if (picked.isEmpty()) return "?";
    // The root locale keeps the result independent of the system language. Upper-casing can
    // lengthen the text, as "ß" becomes "SS".
    picked.toUpper(icu::Locale::getRoot());
    std::string out;
    picked.toUTF8String(out);
    return out;
}

// Seeds -9 and 9 both give 1; the most negative seed has magnitude 2^63 and gives 0.
std::size_t palette_index(std::int64_t seed) {
    // The magnitude in unsigned arithmetic, so the most negative seed has one too.
    const std::uint64_t magnitude = seed < 0 ? 0 - static_cast<std::uint64_t>(seed) : static_cast<std::uint64_t>(seed);
    return static_cast<std::size_t>(magnitude % 8);
}

ImVec4 palette_colour(std::int64_t seed) {
    // The eight entries match the modulus in palette_index, so the two must change together.
    static const std::array<ImVec4, 8> palette{
        theme::rgb(37, 99, 235), theme::rgb(124, 58, 237), theme::rgb(8, 145, 178), theme::rgb(234, 88, 12),
        theme::rgb(5, 150, 105), theme::rgb(219, 39, 119), theme::rgb(202, 138, 4), theme::rgb(79, 70, 229)};
    return palette[palette_index(seed)];
}

Response avatar(float size, std::optional<ImTextureID> texture, std::string_view name, std::int64_t seed) {
    Response r;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // ImGui requires a size other than zero here, and two avatars in one ID scope would share this
    // id.
    r.clicked = ImGui::InvisibleButton("##avatar", ImVec2(size, size));
    r.hovered = ImGui::IsItemHovered();
    const ImVec2 max(min.x + size, min.y + size);
    const ImVec2 centre(min.x + size / 2, min.y + size / 2);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (texture) {
        draw->AddImageRounded(*texture, min, max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                              std::min(size / 2, 255.0f));
    } else {
        draw->AddCircleFilled(centre, size / 2, ImGui::ColorConvertFloat4ToU32(palette_colour(seed)), 48);
        const std::string text = initials(name);
        ImFont* font = theme::strong_font(size * 0.4f);
        const float font_size = size * 0.4f;
        const ImVec2 extent = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, text.c_str());
        draw->AddText(font, font_size, ImVec2(centre.x - extent.x / 2, centre.y - extent.y / 2), IM_COL32_WHITE,
                      text.c_str());
    }
    if (r.hovered) {
        // The ring's radius is one unit larger than the disc's, so it reaches slightly past the
        // reserved square.
        draw->AddCircle(centre, size / 2 + 1, ImGui::ColorConvertFloat4ToU32(theme::accent()), 48, 2.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return r;
}

}  // namespace kavrin_desktop::widgets::avatar
