// Text boxes bound to a std::string: the toolkit edits a char buffer, so the string
// is grown through the resize callback while the user types.
#pragma once

#include <string>
#include <string_view>

#include <imgui.h>

namespace kavrin_desktop::widgets::text_field {

// One line `width` wide (the available width when 0 or less); `hint` shows while empty.
// True when the text changed in this frame.
bool line(const char* id, std::string& value, float width, const char* hint = "");
// Several lines, `rows` text lines high and `width` wide (the available width when 0 or less).
bool multiline(const char* id, std::string& value, float width, int rows);

}  // namespace kavrin_desktop::widgets::text_field
