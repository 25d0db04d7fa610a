// Latin/Cyrillic transliteration choices for Uzbek and Karakalpak and the
// service codes that name them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <toml++/toml.h>

#include "core/error.h"

namespace kavrin_core::translate {

enum class Script { Latin, Cyrillic };

// "Latin" / "Cyrillic": the name in files.
std::string_view script_name(Script s);
// "latin" / "cyrillic": the word inside service codes.
std::string_view script_code_word(Script s);
// "latin" / "cyrill": the word of the result-case setting.
std::string_view script_result_case(Script s);
// The script a result-case word names; exact words only.
std::optional<Script> script_from_result_case(std::string_view word);
Script other_script(Script s);

enum class ScriptLanguage { Uzbek, Karakalpak };

// "Uzbek" / "Karakalpak": the name in files.
std::string_view script_language_name(ScriptLanguage l);
// "uz" / "kaa".
std::string_view script_language_prefix(ScriptLanguage l);
// The service code of a language in a script: 'uz_latin', 'kaa_cyrillic' ...
std::string translit_code(ScriptLanguage l, Script s);
// The language a translation language code stands for, when it has both
// scripts. Whole, case-sensitive comparison.
std::optional<ScriptLanguage> script_language_of_code(std::string_view code);

// One transliteration choice: a language and the script of the source text.
// The target is the other script.
struct Transliteration {
    ScriptLanguage language;
    Script from;

    Script to() const { return other_script(from); }
    // The service codes of the request: source first, target second.
    std::pair<std::string, std::string> codes() const;

    // The stored form: a table with `language` and `from`. A toml::table
    // writes its keys sorted; the text forms keep `language` first.
    toml::table to_toml() const;
    // 'language = "Karakalpak"' and 'from = "Cyrillic"', one line each.
    std::string toml_lines() const;
    // '{ language = "Karakalpak", from = "Cyrillic" }'.
    std::string toml_inline() const;
    // Reads a stored choice; a missing key or an unknown name is a Config error.
    static Result<Transliteration> from_toml(const toml::table& table);

    bool operator==(const Transliteration&) const = default;
};

}  // namespace kavrin_core::translate
