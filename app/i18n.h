// The interface texts: four catalogs compiled into the program, the current UI
// language, and the lookups every screen draws with.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"

namespace toml {
inline namespace v3 {
class table;
}
}  // namespace toml

namespace kavrin_desktop::i18n {

// The UI language. The values index `kLocaleCodes` and the catalogs.
enum class Locale : std::uint8_t { Uz = 0, Kaa = 1, Ru = 2, En = 3 };

inline constexpr std::array<Locale, 4> kLocales{Locale::Uz, Locale::Kaa, Locale::Ru, Locale::En};
inline constexpr std::array<std::string_view, 4> kLocaleCodes{"uz", "kaa", "ru", "en"};

// "uz", "kaa", "ru" or "en".
constexpr std::string_view code(Locale locale) {
    return kLocaleCodes[static_cast<std::size_t>(locale)];
}

// Exactly one of the four codes (case-sensitive, nothing trimmed); anything else gives none.
std::optional<Locale> from_code(std::string_view code);

// Dotted key -> text. Ordered by key; searched by string_view without allocating.
using Catalog = std::map<std::string, std::string, std::less<>>;

// Parses one catalog text and flattens its tables to dotted keys.
// A TOML syntax error comes back as a config error carrying the reader's message.
kavrin_core::Result<Catalog> parse_catalog(std::string_view text);

// Adds the entries of `table` to `catalog` under `prefix` ("" at the top level), tables
// recursively. Non-string values are stored as their TOML text; a later key replaces an
// earlier equal one.
void flatten(std::string_view prefix, const toml::table& table, Catalog& catalog);

// One named placeholder and its value for `I18n::tf`.
struct Arg {
    std::string_view name;
    std::string_view value;
};

class I18n {
public:
    // The built-in catalogs; `ui_language` picks the locale, Uzbek when it is not one of the codes.
    // They are read once per run and shared by every I18n made so.
    explicit I18n(std::string_view ui_language);

    // Catalog texts in locale order (uz, kaa, ru, en). A text that does not parse gives an
    // empty catalog, so that language falls back to English.
    I18n(const std::array<std::string_view, 4>& texts, std::string_view ui_language);

    const Catalog& catalog(Locale locale) const { return (*catalogs_)[static_cast<std::size_t>(locale)]; }

    // The text of `key` in the current language, else in English, else `key` itself.
    // Never allocates; the result lives as long as this object (or `key`, in the last case).
    std::string_view t(std::string_view key) const;

    // `t(key)` with every "{name}" of each argument replaced by its value, arguments applied in
    // order. Placeholders without an argument stay as written.
    std::string tf(std::string_view key, std::span<const Arg> args) const;
    std::string tf(std::string_view key, std::initializer_list<Arg> args) const {
        return tf(key, std::span<const Arg>(args.begin(), args.size()));
    }

    // "meta.native_name" of the locale's own catalog (no fallback), else its code.
    std::string_view native_name(Locale locale) const;

    // The current UI language; the language choosers assign it directly.
    Locale locale = Locale::Uz;

private:
    std::shared_ptr<const std::array<Catalog, 4>> catalogs_;
};

}  // namespace kavrin_desktop::i18n
