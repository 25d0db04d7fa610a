#include "core/fonts/face.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <cctype>
#include <initializer_list>

#include <fmt/format.h>

namespace kavrin_core::fonts {

std::string_view Generic::built_in_family() const {
    switch (value_) {
        case Serif: return "Noto Serif";
        case Mono: return "Noto Sans Mono";
        case Sans: break;
    }
    return "Noto Sans";
}

Generic Generic::guess(std::string_view family) {
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(family.data(), static_cast<int32_t>(family.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    // A word counts where a word of the name starts with it: "code" names the face of
    // "Fira Code", not of "Liberation Sans Unicode MS".
    const auto has_any = [&](std::initializer_list<std::string_view> words) {
        for (auto w : words) {
            for (std::size_t at = lower.find(w); at != std::string::npos; at = lower.find(w, at + 1)) {
                const unsigned char before = at == 0 ? ' ' : static_cast<unsigned char>(lower[at - 1]);
                if (!std::isalpha(before)) return true;
            }
        }
        return false;
    };
    if (has_any({"mono", "courier", "consolas", "menlo", "code", "typewriter", "fixed"})) return Mono;
    // "Book" after a Gothic is the weight of a sans face ("Franklin Gothic Book").
    if (has_any({"sans", "gothic"})) return Sans;
    if (has_any({"serif", "times", "georgia", "cambria", "garamond", "book", "roman", "palatino", "baskerville",
                 "minion"})) {
        return Serif;
    }
    return Sans;
}

std::string Face::key() const {
    return fmt::format("{}|{}|{}|{}", family, bold ? 1 : 0, italic ? 1 : 0, index);
}

}  // namespace kavrin_core::fonts
