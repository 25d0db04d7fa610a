// The manager's catalog: the built-in document, the overlay while it is switched on, and
// the addresses of the configured model sources.
#include <fmt/format.h>

#include "core/file_io.h"
#include "core/models/store.h"
#include "core/utf8.h"

namespace kavrin_core::models {

namespace fs = std::filesystem;

namespace {

// Searches the template rather than the output, so a code that itself contains the placeholder is
// not expanded again. "m/{code}/{code}.bin" with "eng" gives "m/eng/eng.bin"; a template without
// the placeholder comes back unchanged.
std::string fill_template(std::string_view tmpl, std::string_view code) {
    constexpr std::string_view kCode = "{code}";
    std::string out;
    size_t start = 0;
    for (size_t at; (at = tmpl.find(kCode, start)) != std::string_view::npos; start = at + kCode.size()) {
        out.append(tmpl.substr(start, at - start));
        out.append(code);
    }
    out.append(tmpl.substr(start));
    return out;
}

// Parsed afresh for each request and owned by the caller, which may therefore move the lists out.
struct Documents {
    CatalogFile embedded;
    std::optional<CatalogFile> overlay;
};

Result<Documents> read_documents(const ModelManager& m) {
    Documents d;
    d.embedded = KV_TRY(CatalogFile::parse(embedded_catalog()));
    d.overlay = KV_TRY(m.cached_remote_catalog());
    return d;
}

}  // namespace

// None means the overlay is switched off or no cached copy exists on disk. A cached copy that
// cannot be read, is not UTF-8 or does not parse is an error, and it fails the whole catalog
// instead of falling back to the built-in one.
Result<std::optional<CatalogFile>> ModelManager::cached_remote_catalog() const {
    if (!settings_.catalog_url) return std::nullopt;
    const fs::path path = remote_catalog_cache();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::string text = KV_TRY(file_io::read_file(path));
    if (!utf8::valid(text)) return fail(CoreError::io(path, "stream did not contain valid UTF-8"));
    return KV_TRY(CatalogFile::parse(text));
}

Result<std::vector<CatalogEntry>> ModelManager::catalog() const {
    Documents d = KV_TRY(read_documents(*this));
    std::vector<CatalogEntry> list = std::move(d.embedded.languages);
    if (d.overlay) list = merge_catalog(std::move(list), std::move(d.overlay->languages));
    // Filling comes after the merge so that overlay entries without addresses get them too. An
    // overlay entry replaces the built-in one whole, so built-in addresses do not survive under
    // it.
    for (CatalogEntry& entry : list) {
        if (!entry.urls.empty()) continue;
        for (const config::ModelSource& source : settings_.sources) {
            entry.urls.push_back(VariantUrl{source.variant, fill_template(source.url_template, entry.code)});
        }
    }
    return list;
}

Result<std::vector<spell::DictionaryEntry>> ModelManager::dictionaries() const {
    Documents d = KV_TRY(read_documents(*this));
    std::vector<spell::DictionaryEntry> list = std::move(d.embedded.dictionaries);
    if (d.overlay) list = merge_catalog(std::move(list), std::move(d.overlay->dictionaries));
    return list;
}

// A known code without an address for the variant is a config fault, while an unknown code is
// reported as a model not installed.
Result<std::pair<CatalogEntry, std::string>> ModelManager::source(std::string_view code, std::string_view variant) const {
    for (CatalogEntry& entry : KV_TRY(catalog())) {
        if (entry.code != code) continue;
        auto url = variant_url(entry, variant);
        if (!url) return fail(CoreError::config(fmt::format("no {} source for model {}", variant, code)));
        return std::pair{std::move(entry), std::move(*url)};
    }
    return fail(CoreError::model_not_installed(std::string(code)));
}

}  // namespace kavrin_core::models
