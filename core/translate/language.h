// The translation languages compiled into the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kavrin_core::translate {

// One translation language: the code the service understands and its English name.
struct Language {
    std::string code;
    std::string name;

    bool operator==(const Language&) const = default;
};

// The parsed catalog text.
struct LanguageCatalog {
    std::vector<Language> languages;

    // Reads a catalog text: an array of tables "languages", each with string
    // `code` and `name`. Any fault gives a Config error with the TOML reader's
    // message and no list.
    static Result<LanguageCatalog> parse(std::string_view toml_text);
};

// The built-in catalog text.
std::string_view builtin_catalog_text();

// The built-in catalog, parsed anew on every call, in catalog order.
Result<std::vector<Language>> builtin_languages();

}  // namespace kavrin_core::translate
