/*
 * Turns the TOML model catalog into plain structs and looks up download addresses in its entries.
 * Parsing has two stages: the TOML reader checks the syntax, then small readers walk the resulting
 * tree, check the type of each field they want and copy the values out. The first fault ends the
 * reading and travels up as text with a position, to become a Config error with a common prefix.
 * Keys the readers do not ask for are ignored.
 */
#include "core/models/catalog.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/config/merge.h"
#include "core/embedded.h"

KAVRIN_DECLARE_EMBEDDED(model_catalog);

namespace kavrin_core::models {

namespace {

// A format fault of the catalog, worded like the TOML reader's own: the fault and where.
struct Fault {
    std::string text;
};

std::string where(const toml::node& node) {
    const auto& at = node.source().begin;
    return fmt::format(" at line {}, column {}", at.line, at.column);
}

std::string type_name(const toml::node& n) {
    if (n.is_string()) return "string";
    if (n.is_integer()) return "integer";
    if (n.is_floating_point()) return "float";
    if (n.is_boolean()) return "boolean";
    if (n.is_table()) return "table";
    if (n.is_array()) return "array";
    // What is left is a date, a time or both; all three share this name.
    return "datetime";
}

// A missing field is placed at its table, as there is no node of its own to point to; a wrong type
// is placed at the value.
std::expected<std::string, Fault> text(const toml::table& t, std::string_view key) {
    const toml::node* n = t.get(key);
    if (!n) return std::unexpected(Fault{fmt::format("missing field `{}`{}", key, where(t))});
    if (!n->is_string()) {
        return std::unexpected(Fault{fmt::format("invalid type: {}, expected a string for `{}`{}", type_name(*n), key, where(*n))});
    }
    return n->as_string()->get();
}

// Gives the value of `expr` or returns its fault from the enclosing function. It is a GNU
// statement expression, whose result is a new object, so a range-for can walk it after `cat_try_`
// is gone.
#define CAT_TRY(expr)                                                   \
    ({                                                                  \
        auto&& cat_try_ = (expr);                                       \
        if (!cat_try_) return std::unexpected(std::move(cat_try_).error()); \
        std::move(cat_try_).value();                                    \
    })

// The tables of an array of tables; an absent key is an empty list.
std::expected<std::vector<const toml::table*>, Fault> tables(const toml::table& t, std::string_view key) {
    // The pointers borrow from the parsed tree and hold only while its root lives.
    std::vector<const toml::table*> out;
    const toml::node* n = t.get(key);
    if (!n) return out;
    const toml::array* items = n->as_array();
    if (!items) {
        return std::unexpected(Fault{fmt::format("invalid type: {}, expected a sequence for `{}`{}", type_name(*n), key, where(*n))});
    }
    for (const toml::node& item : *items) {
        if (!item.is_table()) {
            return std::unexpected(Fault{fmt::format("invalid type: {}, expected a table in `{}`{}", type_name(item), key, where(item))});
        }
        out.push_back(item.as_table());
    }
    return out;
}

std::expected<CatalogEntry, Fault> language(const toml::table& t) {
    CatalogEntry e;
    e.code = CAT_TRY(text(t, "code"));
    e.name = CAT_TRY(text(t, "name"));
    e.script = CAT_TRY(text(t, "script"));
    for (const toml::table* u : CAT_TRY(tables(t, "urls"))) {
        e.urls.push_back(VariantUrl{CAT_TRY(text(*u, "variant")), CAT_TRY(text(*u, "url"))});
    }
    return e;
}

std::expected<spell::DictionarySource, Fault> source(const toml::table& t) {
    spell::DictionarySource s;
    s.aff_url = CAT_TRY(text(t, "aff_url"));
    s.dic_url = CAT_TRY(text(t, "dic_url"));
    s.aff_sha256 = CAT_TRY(text(t, "aff_sha256"));
    s.dic_sha256 = CAT_TRY(text(t, "dic_sha256"));
    const toml::node* size = t.get("size");
    if (!size) return std::unexpected(Fault{fmt::format("missing field `size`{}", where(t))});
    // The type test comes first because as_integer() is null for other types. Negatives must be
    // refused before the cast below: -1 would become 18446744073709551615.
    if (!size->is_integer() || size->as_integer()->get() < 0) {
        return std::unexpected(Fault{fmt::format("invalid value for `size`, expected a non-negative integer{}", where(*size))});
    }
    s.size = static_cast<uint64_t>(size->as_integer()->get());
    s.license = CAT_TRY(text(t, "license"));
    s.license_url = CAT_TRY(text(t, "license_url"));
    s.author = CAT_TRY(text(t, "author"));
    return s;
}

std::expected<spell::DictionaryEntry, Fault> dictionary(const toml::table& t) {
    spell::DictionaryEntry d;
    d.code = CAT_TRY(text(t, "code"));
    d.name = CAT_TRY(text(t, "name"));
    if (const toml::node* a = t.get("apostrophes")) {
        if (!a->is_string()) {
            return std::unexpected(Fault{fmt::format("invalid type: {}, expected a string for `apostrophes`{}", type_name(*a), where(*a))});
        }
        const std::string& v = a->as_string()->get();
        // `plain` assigns nothing and so gives the same entry as an absent key: the default of the
        // struct.
        if (v == "uzbek") d.apostrophes = spell::Apostrophes::Uzbek;
        else if (v != "plain") {
            return std::unexpected(Fault{fmt::format("unknown variant `{}`, expected `plain` or `uzbek`{}", v, where(*a))});
        }
    }
    if (const toml::node* s = t.get("source")) {
        if (!s->is_table()) {
            return std::unexpected(Fault{fmt::format("invalid type: {}, expected a table for `source`{}", type_name(*s), where(*s))});
        }
        d.source = CAT_TRY(source(*s->as_table()));
    }
    return d;
}

std::expected<CatalogFile, Fault> read_catalog(const toml::table& root) {
    CatalogFile file;
    for (const toml::table* t : CAT_TRY(tables(root, "languages"))) file.languages.push_back(CAT_TRY(language(*t)));
    for (const toml::table* t : CAT_TRY(tables(root, "dictionaries"))) file.dictionaries.push_back(CAT_TRY(dictionary(*t)));
    return file;
}

#undef CAT_TRY

CoreError invalid(std::string_view detail) { return CoreError::config(fmt::format("invalid model catalog: {}", detail)); }

}  // namespace

Result<CatalogFile> CatalogFile::parse(std::string_view text) {
    toml::table root;
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        // Only the text of the reader's error is taken, so syntax faults get the same prefix as
        // the format faults below. This needs config_error to give the Config variant.
        const CoreError syntax = config::config_error(e, text);
        return fail(invalid(syntax.get_if<error::Config>()->text));
    }
    // The readers hand out copies of the strings, so the result does not depend on `root`.
    auto file = read_catalog(root);
    if (!file) return fail(invalid(file.error().text));
    return std::move(*file);
}

std::string_view embedded_catalog() { return KAVRIN_EMBEDDED(model_catalog); }

bool is_local_variant(std::string_view variant) {
    return variant == "active" || variant == "custom" || variant == "pack";
}

std::optional<std::string> variant_url(const CatalogEntry& entry, std::string_view variant) {
    // Checked before the list, so an address listed under `custom`, say, is never given out.
    if (is_local_variant(variant)) return std::nullopt;
    // The first match wins when a variant is listed twice.
    for (const VariantUrl& u : entry.urls) {
        if (u.variant == variant) return u.url;
    }
    return std::nullopt;
}

}  // namespace kavrin_core::models
