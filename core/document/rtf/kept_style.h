// How the reader keeps an RTF file's paragraph styles for the writer: the style
// sheet as markup, and each paragraph's style in the paragraph's own markup.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/document/paragraph.h"

namespace kavrin_core::document::rtf {

// A paragraph's kept markup opens with this line when the file styled it; its
// lines are "s" and the style number, "o" and a direct outline level, "r" and
// the role read (role_code), "i" and a list item's level, \li and \fi where the
// writer would give the level more room, and "k" and a look the role implies that was taken
// off the runs ("kb" bold, "ks" the heading's size, "ki" italic, "kf" the code face).
// Its bookmarks (kRtfMarks) follow.
inline constexpr std::string_view kRtfStyle = "style\n";

// The paragraph style a paragraph was read with.
struct KeptStyle {
    std::optional<std::int32_t> style, outline;
    std::optional<std::string> role;
    std::optional<std::array<std::int32_t, 3>> list_indent;  // level, \li, \fi
    bool bold = false, size = false, italic = false, face = false;
};

// A short stable name of a role: "n", "t", "h1" to "h3", "q", "c".
std::string role_code(const Role& role);
// The style lines of a paragraph's kept markup; nothing when it has none.
KeptStyle kept_style(std::string_view markup);
std::string kept_style_lines(const KeptStyle& kept);

// The kept style sheet: a first line "roles" with " code=number" for each style
// of the sheet that stands for a role, then the sheet's entries as RTF, where a
// font word holds the face's name ("\f#Liberation Serif;") and a colour word the
// colour ("\cf#ff0000"); text is ASCII with \u escapes.
struct KeptSheet {
    std::map<std::string, std::int32_t> roles;
    std::string_view entries;
};
KeptSheet kept_sheet(std::string_view kept);

// The writer's own paragraph styles, in the order of its style sheet, by role code.
inline constexpr std::size_t kOwnStyles = 6;
inline constexpr std::string_view kOwnCodes[kOwnStyles] = {"h1", "h2", "h3", "t", "q", "c"};
// The entry of own style `k` under that number.
std::string own_style_entry(std::size_t k, std::int32_t number);
// The sheet the writer writes for a document that kept none: Normal and its own styles.
std::string own_style_sheet();

// Words of the sheet naming a font or a colour by its table's number.
bool is_font_word(std::string_view name);
bool is_color_word(std::string_view name);

}  // namespace kavrin_core::document::rtf
