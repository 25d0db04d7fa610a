// The find-and-replace bar over whichever body the editor screen shows. It
// holds only what the user typed and chose; matches and replacing belong to
// the body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/editor/body.h"

namespace kavrin_desktop::i18n {
class I18n;
}

namespace kavrin_desktop::editor::find {

// Icon font code points of the bar's buttons.
inline constexpr const char* kGlyphPrevious = "\uE13C";
inline constexpr const char* kGlyphNext = "\uE136";
inline constexpr const char* kGlyphMatchCase = "\uE6EE";
inline constexpr const char* kGlyphWholeWord = "\uE48A";
inline constexpr const char* kGlyphRegex = "\uE0AA";
inline constexpr const char* kGlyphReplace = "\uE83C";
inline constexpr const char* kGlyphClose = "\uE4F6";

// What the counter shows: empty for no query, "No matches", or "2 of 3".
std::string counter_text(const i18n::I18n& i18n, const std::string& query, std::size_t current, std::size_t total);

class FindBar {
public:
    // Draws one frame over the body; the count when Replace all was pressed.
    std::optional<std::size_t> ui(const i18n::I18n& i18n, EditorBody& body);
    void close(EditorBody& body);

    std::string query;
    std::string replacement;
    bool open = false;
    bool focus = false;
    FindOptions options;
    bool show_replace = false;
};

}  // namespace kavrin_desktop::editor::find
