/*
 * Turns catalog text into a list of Language rows. The built-in list is the embedded text run
 * through the same LanguageCatalog::parse as any other catalog text, so both meet the same checks.
 * Parsing stops at the first fault and passes it up as a Config error, with a line and column
 * wherever there is a node to point at.
 */
#include "core/translate/language.h"

#include <fmt/format.h>

#include <toml++/toml.h>

#include "core/embedded.h"
#include "core/toml_text.h"

KAVRIN_DECLARE_EMBEDDED(translate_languages_toml);

namespace kavrin_core::translate {

namespace {

std::string position_text(const toml::source_region& where) {
    return fmt::format("line {}, column {}", where.begin.line, where.begin.column);
}

// A missing key has no node of its own, so its error points at the row; a value of the wrong type
// is reported at its own position. An empty string is accepted.
Result<std::string> string_member(const toml::table& row, std::string_view key) {
    const toml::node* node = row.get(key);
    if (node == nullptr) {
        return fail(CoreError::config(fmt::format("missing field `{}` at {}", key, position_text(row.source()))));
    }
    const auto* value = node->as_string();
    if (value == nullptr) {
        return fail(CoreError::config(
            fmt::format("invalid type for `{}`: expected a string at {}", key, position_text(node->source()))));
    }
    return value->get();
}

}  // namespace

Result<LanguageCatalog> LanguageCatalog::parse(std::string_view toml_text) {
    auto parsed = kavrin_core::toml_text::parse(toml_text);
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        return fail(CoreError::config(fmt::format("{} at {}", e.description(), position_text(e.source()))));
    }
    const toml::table& root = *parsed;

    // An absent key gives an error without a position, while `languages = []` passes and gives an
    // empty list.
    const toml::node* list_node = root.get("languages");
    if (list_node == nullptr) return fail(CoreError::config("missing field `languages`"));
    const toml::array* list = list_node->as_array();
    if (list == nullptr) {
        return fail(CoreError::config(
            fmt::format("invalid type for `languages`: expected an array at {}", position_text(list_node->source()))));
    }

    LanguageCatalog catalog;
    catalog.languages.reserve(list->size());
    for (const toml::node& item : *list) {
        const toml::table* row = item.as_table();
        if (row == nullptr) {
            return fail(CoreError::config(
                fmt::format("invalid type for a language: expected a table at {}", position_text(item.source()))));
        }
        Language lang;
        lang.code = KV_TRY(string_member(*row, "code"));
        lang.name = KV_TRY(string_member(*row, "name"));
        // Rows keep the order of the text, and a repeated code stays as a second entry.
        catalog.languages.push_back(std::move(lang));
    }
    return catalog;
}

std::string_view builtin_catalog_text() { return KAVRIN_EMBEDDED(translate_languages_toml); }

Result<std::vector<Language>> builtin_languages() {
    auto catalog = KV_TRY(LanguageCatalog::parse(builtin_catalog_text()));
    // A returned member is not moved implicitly, so without std::move the whole vector would be
    // copied.
    return std::move(catalog.languages);
}

}  // namespace kavrin_core::translate
