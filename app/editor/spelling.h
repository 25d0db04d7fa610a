// What the rich editor needs of a loaded spell checker for its marks and its
// context menu: the dictionary's code and the misspelled words of a text. The
// checker itself belongs to the spelling center; the editor only reads it.
#pragma once

#include <string_view>
#include <vector>

#include "core/document/search/find.h"

namespace kavrin_desktop::editor::rich {

class SpellChecker {
public:
    virtual ~SpellChecker() = default;
    // The language code the dictionary was loaded for.
    virtual std::string_view code() const = 0;
    // Character ranges of the words that are neither known nor ignored.
    virtual std::vector<kavrin_core::document::edit::CharRange> misspelled(std::string_view text) const = 0;
};

}  // namespace kavrin_desktop::editor::rich
