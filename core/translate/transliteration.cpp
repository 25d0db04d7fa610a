/*
 * Maps the two scripts and two languages to the words used in files, service codes and the
 * result-case setting, and stores or reads a Transliteration with them. Writing and reading share
 * script_name and script_language_name, so changing a name there also makes choices stored under
 * the old name unreadable. The target script is not stored, since it follows from the source
 * script.
 */
#include "core/translate/transliteration.h"

#include <fmt/format.h>

namespace kavrin_core::translate {

std::string_view script_name(Script s) { return s == Script::Latin ? "Latin" : "Cyrillic"; }

std::string_view script_code_word(Script s) { return s == Script::Latin ? "latin" : "cyrillic"; }

// Not interchangeable with script_code_word: the Cyrillic word is shorter here, and
// script_from_result_case accepts this spelling alone, so "cyrillic" gives nullopt there.
std::string_view script_result_case(Script s) { return s == Script::Latin ? "latin" : "cyrill"; }

std::optional<Script> script_from_result_case(std::string_view word) {
    if (word == "latin") return Script::Latin;
    if (word == "cyrill") return Script::Cyrillic;
    return std::nullopt;
}

// Holds only while Script has two values; a third would fall into the Latin branch.
Script other_script(Script s) { return s == Script::Latin ? Script::Cyrillic : Script::Latin; }

std::string_view script_language_name(ScriptLanguage l) {
    return l == ScriptLanguage::Uzbek ? "Uzbek" : "Karakalpak";
}

std::string_view script_language_prefix(ScriptLanguage l) { return l == ScriptLanguage::Uzbek ? "uz" : "kaa"; }

std::string translit_code(ScriptLanguage l, Script s) {
    return fmt::format("{}_{}", script_language_prefix(l), script_code_word(s));
}

// These are translation language codes, not the ones translit_code builds: "kaa_Cyrl" gives
// Karakalpak, but "kaa_cyrillic" gives nullopt.
std::optional<ScriptLanguage> script_language_of_code(std::string_view code) {
    if (code == "uz" || code == "uzn_Latn" || code == "uzb_Cyrl") return ScriptLanguage::Uzbek;
    if (code == "kaa" || code == "kaa_Latn" || code == "kaa_Cyrl") return ScriptLanguage::Karakalpak;
    return std::nullopt;
}

// For Uzbek from Latin this gives "uz_latin" and "uz_cyrillic".
std::pair<std::string, std::string> Transliteration::codes() const {
    return {translit_code(language, from), translit_code(language, to())};
}

toml::table Transliteration::to_toml() const {
    toml::table t;
    t.insert("language", std::string(script_language_name(language)));
    t.insert("from", std::string(script_name(from)));
    return t;
}

// The names go between the quotes unescaped, which works because none of them holds a quote or a
// backslash.
std::string Transliteration::toml_lines() const {
    return fmt::format("language = \"{}\"\nfrom = \"{}\"\n", script_language_name(language), script_name(from));
}

// Doubled braces are fmt's way to write a literal brace. There is no line feed at the end, so the
// text can stand as a value after a key.
std::string Transliteration::toml_inline() const {
    return fmt::format("{{ language = \"{}\", from = \"{}\" }}", script_language_name(language), script_name(from));
}

namespace {

// The value of `key` when it is one of the two names; a Config error otherwise.
template <class E>
Result<E> read_variant(const toml::table& table, std::string_view key, std::string_view (*name_of)(E), E first,
                       E second) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return fail(CoreError::config(fmt::format("missing field `{}`", key)));
    const auto* value = node->as_string();
    if (value == nullptr) {
        return fail(CoreError::config(fmt::format("invalid type for `{}`: expected a string", key)));
    }
    const std::string& text = value->get();
    if (text == name_of(first)) return first;
    if (text == name_of(second)) return second;
    // The comparison is exact, so a stored "latin" ends here with "unknown variant `latin`,
    // expected `Latin` or `Cyrillic`".
    return fail(CoreError::config(fmt::format("unknown variant `{}`, expected `{}` or `{}`", text, name_of(first),
                                              name_of(second))));
}

}  // namespace

// The language is read first, so when both keys are bad the error names `language`. Other keys in
// the table are ignored.
Result<Transliteration> Transliteration::from_toml(const toml::table& table) {
    const ScriptLanguage language = KV_TRY(read_variant<ScriptLanguage>(
        table, "language", script_language_name, ScriptLanguage::Uzbek, ScriptLanguage::Karakalpak));
    const Script from = KV_TRY(read_variant<Script>(table, "from", script_name, Script::Latin, Script::Cyrillic));
    return Transliteration{language, from};
}

}  // namespace kavrin_core::translate
