// What the rich editor needs of a loaded spell checker for its marks and its
// context menu: the dictionary's code and the misspelled words of a text. The
// checker itself belongs to the spelling center; the editor only reads it.
#pragma once

#include <string>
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
    // At most eight replacements for a word, best first.
    virtual std::vector<std::string> suggest(std::string_view word) const = 0;
    // The word joins the user's dictionary (false when it could not be kept) or
    // is ignored for the session; the checker guards its own lists.
    virtual bool add_to_user(std::string_view word) const = 0;
    virtual void ignore(std::string_view word) const = 0;
};

}  // namespace kavrin_desktop::editor::rich
