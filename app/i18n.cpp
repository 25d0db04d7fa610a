#include "app/i18n.h"

#include <sstream>

#include <toml++/toml.h>

#include "core/embedded.h"
#include "core/toml_text.h"

KAVRIN_DECLARE_EMBEDDED(i18n_uz);
KAVRIN_DECLARE_EMBEDDED(i18n_kaa);
KAVRIN_DECLARE_EMBEDDED(i18n_ru);
KAVRIN_DECLARE_EMBEDDED(i18n_en);

namespace kavrin_desktop::i18n {

namespace {

constexpr std::string_view kNativeNameKey = "meta.native_name";

// The TOML text of a value that is not a string at the top: 42, true, [1, 2], 1979-05-27.
std::string toml_text(const toml::node& node) {
    if (const auto* i = node.as_integer()) return std::to_string(i->get());
    if (const auto* b = node.as_boolean()) return b->get() ? "true" : "false";
    if (const auto* arr = node.as_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < arr->size(); ++i) {
            if (i > 0) out += ", ";
            out += toml_text((*arr)[i]);
        }
        return out + "]";
    }
    if (const auto* tbl = node.as_table()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, value] : *tbl) {
            out += first ? " " : ", ";
            first = false;
            out.append(key.str()).append(" = ").append(toml_text(value));
        }
        return out + (first ? "}" : " }");
    }
    // Floats, dates and times, and strings inside arrays (quoted) as the TOML writer spells them.
    std::ostringstream out;
    node.visit([&out](const auto& n) { out << toml::toml_formatter(n, toml::format_flags::none); });
    return std::move(out).str();
}

}  // namespace

std::optional<Locale> from_code(std::string_view code) {
    for (Locale l : kLocales) {
        if (kLocaleCodes[static_cast<std::size_t>(l)] == code) return l;
    }
    return std::nullopt;
}

void flatten(std::string_view prefix, const toml::table& table, Catalog& catalog) {
    // toml::table keeps its keys ordered, so entries are visited in byte order of the key and a
    // later one of two equal dotted keys replaces the earlier.
    for (const auto& [key, node] : table) {
        std::string full;
        if (prefix.empty()) {
            full = key.str();
        } else {
            full.reserve(prefix.size() + 1 + key.str().size());
            full.append(prefix).append(".").append(key.str());
        }
        if (const auto* sub = node.as_table()) {
            flatten(full, *sub, catalog);
        } else if (const auto* text = node.as_string()) {
            catalog.insert_or_assign(std::move(full), text->get());
        } else {
            catalog.insert_or_assign(std::move(full), toml_text(node));
        }
    }
}

kavrin_core::Result<Catalog> parse_catalog(std::string_view text) {
    auto doc = kavrin_core::toml_text::parse(text);
    if (!doc) {
        const toml::parse_error& e = doc.error();
        std::ostringstream msg;
        msg << e.description() << " (line " << e.source().begin.line << ", column " << e.source().begin.column
            << ")";
        return kavrin_core::fail(kavrin_core::CoreError::config(std::move(msg).str()));
    }
    Catalog catalog;
    flatten("", *doc, catalog);
    return catalog;
}

namespace {

std::shared_ptr<const std::array<Catalog, 4>> parse_catalogs(const std::array<std::string_view, 4>& texts) {
    auto catalogs = std::make_shared<std::array<Catalog, 4>>();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // A broken catalog only empties its own language; lookups then fall back to English.
        auto parsed = parse_catalog(texts[i]);
        if (parsed) (*catalogs)[i] = std::move(*parsed);
    }
    return catalogs;
}

}  // namespace

// Reading the four catalogs takes milliseconds, and the start makes several I18n.
I18n::I18n(std::string_view ui_language) : locale(from_code(ui_language).value_or(Locale::Uz)) {
    static const std::shared_ptr<const std::array<Catalog, 4>> builtin = parse_catalogs(
        {KAVRIN_EMBEDDED(i18n_uz), KAVRIN_EMBEDDED(i18n_kaa), KAVRIN_EMBEDDED(i18n_ru), KAVRIN_EMBEDDED(i18n_en)});
    catalogs_ = builtin;
}

I18n::I18n(const std::array<std::string_view, 4>& texts, std::string_view ui_language)
    : locale(from_code(ui_language).value_or(Locale::Uz)), catalogs_(parse_catalogs(texts)) {}

std::string_view I18n::t(std::string_view key) const {
    const Catalog& current = catalog(locale);
    if (auto it = current.find(key); it != current.end()) return it->second;
    const Catalog& english = catalog(Locale::En);
    if (auto it = english.find(key); it != english.end()) return it->second;
    return key;
}

std::string I18n::tf(std::string_view key, std::span<const Arg> args) const {
    std::string out(t(key));
    std::string pattern;
    for (const Arg& arg : args) {
        pattern.clear();
        pattern.push_back('{');
        pattern.append(arg.name);
        pattern.push_back('}');
        // Continue after each inserted value, so a value holding its own placeholder is kept.
        for (std::size_t at = out.find(pattern); at != std::string::npos;
             at = out.find(pattern, at + arg.value.size())) {
            out.replace(at, pattern.size(), arg.value);
        }
    }
    return out;
}

std::string_view I18n::native_name(Locale l) const {
    const Catalog& own = catalog(l);
    if (auto it = own.find(kNativeNameKey); it != own.end()) return it->second;
    return code(l);
}

}  // namespace kavrin_desktop::i18n
