// The catalog of OCR languages and spelling dictionaries that can be installed: compiled
// into the program, optionally overlaid by <model root>/catalog.toml.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"

namespace kavrin_core::spell {

// How a dictionary treats apostrophe-like characters inside words ("plain" or "uzbek").
enum class Apostrophes { Plain, Uzbek };

struct DictionarySource {
    std::string aff_url;
    std::string dic_url;
    std::string aff_sha256;
    std::string dic_sha256;
    uint64_t size = 0;
    std::string license;
    std::string license_url;
    std::string author;

    bool operator==(const DictionarySource&) const = default;
};

struct DictionaryEntry {
    std::string code;
    std::string name;
    Apostrophes apostrophes = Apostrophes::Plain;
    std::optional<DictionarySource> source;  // none: import only

    // A dictionary known only on disk: named by its code, plain apostrophes, no source.
    static DictionaryEntry local(std::string code) {
        std::string name = code;
        return DictionaryEntry{std::move(code), std::move(name), Apostrophes::Plain, std::nullopt};
    }

    bool operator==(const DictionaryEntry&) const = default;
};

}  // namespace kavrin_core::spell

namespace kavrin_core::models {

struct VariantUrl {
    std::string variant;
    std::string url;

    bool operator==(const VariantUrl&) const = default;
};

struct CatalogEntry {
    std::string code;  // the model file's name without ".traineddata"; may hold "/"
    std::string name;
    std::string script;
    std::vector<VariantUrl> urls;  // empty: filled from the configured model sources

    bool operator==(const CatalogEntry&) const = default;
};

struct CatalogFile {
    std::vector<CatalogEntry> languages;
    std::vector<spell::DictionaryEntry> dictionaries;

    // Config "invalid model catalog: {e}" for any syntax or format fault.
    static Result<CatalogFile> parse(std::string_view text);
};

// The catalog compiled into the program.
std::string_view embedded_catalog();

// Variants that live only on this machine and are never downloaded.
bool is_local_variant(std::string_view variant);

// The entry's address for the variant; none for a local-only variant.
std::optional<std::string> variant_url(const CatalogEntry& entry, std::string_view variant);

// The overlay laid over the base by code: a known code replaces its entry in place, a new
// one is appended (in overlay order).
template <class Entry>
std::vector<Entry> merge_catalog(std::vector<Entry> base, std::vector<Entry> overlay) {
    std::unordered_map<std::string, size_t> position;
    for (size_t i = 0; i < base.size(); ++i) position[base[i].code] = i;
    for (Entry& entry : overlay) {
        auto it = position.find(entry.code);
        if (it != position.end()) base[it->second] = std::move(entry);
        else base.push_back(std::move(entry));
    }
    return base;
}

}  // namespace kavrin_core::models
