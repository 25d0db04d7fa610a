/*
 * Turns a list of languages into OCR model codes by reading the built-in TOML table and merging
 * the rows that match. Reading is all or nothing: one entry of the wrong shape discards the whole
 * table, and the answer is then empty, without even the codes that end every other answer.
 */
#include "app/stores/recommend.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/toml_text.h"

namespace kavrin_desktop::recommend {

namespace {

struct LocaleTable {
    std::vector<std::string> always;
    std::map<std::string, std::vector<std::string>, std::less<>> locales;
};

// Gives nullopt for an absent node, a node that is not an array, or an array with a non-string
// item; an empty array is valid and gives an empty list.
std::optional<std::vector<std::string>> codes_of(const toml::node* node) {
    const toml::array* list = node ? node->as_array() : nullptr;
    if (!list) return std::nullopt;
    std::vector<std::string> out;
    for (const toml::node& item : *list) {
        const auto* code = item.as_string();
        if (!code) return std::nullopt;
        out.push_back(code->get());
    }
    return out;
}

std::optional<LocaleTable> read_table(std::string_view text) {
    auto parsed = kavrin_core::toml_text::parse(text);
    if (!parsed) return std::nullopt;
    LocaleTable table;
    auto always = codes_of(parsed->get("always"));
    const toml::node* locales_node = parsed->get("locales");
    const toml::table* locales = locales_node ? locales_node->as_table() : nullptr;
    if (!always || !locales) return std::nullopt;
    table.always = std::move(*always);
    for (const auto& [key, node] : *locales) {
        auto codes = codes_of(&node);
        if (!codes) return std::nullopt;
        table.locales.emplace(std::string(key.str()), std::move(*codes));
    }
    return table;
}

// A linear search keeps the order of first appearance, which a set would lose: "tk" and "tr" both
// map to "tur", so together they give "tur", "eng".
void append_new(std::vector<std::string>& out, const std::vector<std::string>& codes) {
    for (const std::string& code : codes) {
        if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
    }
}

}  // namespace

std::vector<std::string> recommended_ocr(std::span<const std::string> languages) {
    const std::optional<LocaleTable> table = read_table(LOCALE_TABLE);
    if (!table) return {};
    std::vector<std::string> out;
    for (const std::string& language : languages) {
        // A language without a row adds nothing, so a list of unknown languages still gets the
        // always codes.
        if (auto row = table->locales.find(language); row != table->locales.end()) append_new(out, row->second);
    }
    append_new(out, table->always);
    return out;
}

}  // namespace kavrin_desktop::recommend
