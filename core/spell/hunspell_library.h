// Hunspell, loaded when the first dictionary is built rather than with the program.
#pragma once

#include <hunspell/hunspell.h>

#include "core/error.h"

namespace kavrin_core::spell {

// The functions of Hunspell's C interface the speller calls, without their "Hunspell_" prefix.
#define KAVRIN_HUNSPELL_FUNCTIONS(X) X(create) X(destroy) X(spell) X(suggest) X(free_list) X(add)

struct HunspellLibrary {
#define KAVRIN_HUNSPELL_MEMBER(name) decltype(&::Hunspell_##name) name = nullptr;
    KAVRIN_HUNSPELL_FUNCTIONS(KAVRIN_HUNSPELL_MEMBER)
#undef KAVRIN_HUNSPELL_MEMBER
};

// Loads Hunspell once (the first call; later calls return the same). A Config error when
// the library or one of its functions is missing.
Result<const HunspellLibrary*> load_hunspell();

}  // namespace kavrin_core::spell
