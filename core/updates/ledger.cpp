/*
 * Keeps the record of update checks on disk and filters a report by it. dismiss() and pending()
 * both identify a model by check.key() and its version by remote_id(), so the two must stay in
 * step for a dismissal to be recognized later. Neither touches the file: a dismissal lasts beyond
 * this run only if save() is called afterwards.
 */
#include "core/updates/ledger.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <limits>
#include <sstream>

#include "core/atomic_file.h"
#include "core/file_io.h"
#include "core/toml_text.h"
#include "core/utf8.h"

namespace kavrin_core::updates {

namespace {

// All or nothing: an absent key leaves its field at the default, but one value of the wrong type
// or a negative time rejects the whole text.
std::optional<UpdateLedger> read(std::string_view text) {
    auto parsed = toml_text::parse(text);
    if (!parsed) return std::nullopt;
    const toml::table& t = *parsed;
    UpdateLedger ledger;
    if (const toml::node* n = t.get("last_check")) {
        // value_exact does not convert, so a float such as 5.0 is refused rather than read as 5.
        auto v = n->value_exact<int64_t>();
        if (!v || *v < 0) return std::nullopt;
        ledger.last_check = static_cast<uint64_t>(*v);
    }
    if (const toml::node* n = t.get("dismissed_app")) {
        auto v = n->value_exact<std::string>();
        if (!v) return std::nullopt;
        ledger.dismissed_app = std::move(*v);
    }
    if (const toml::node* n = t.get("dismissed_models")) {
        const toml::table* models = n->as_table();
        if (!models) return std::nullopt;
        for (const auto& [key, value] : *models) {
            auto v = value.value_exact<std::string>();
            if (!v) return std::nullopt;
            ledger.dismissed_models[std::string(key.str())] = std::move(*v);
        }
    }
    return ledger;
}

}  // namespace

UpdateLedger UpdateLedger::load(const std::filesystem::path& path) {
    auto bytes = file_io::read_file(path);
    // A failed read, ill-formed UTF-8 and a rejected text all give the default ledger, so the
    // caller cannot tell them from a first run.
    if (!bytes || !utf8::valid(*bytes)) return {};
    return read(*bytes).value_or(UpdateLedger{});
}

Result<void> UpdateLedger::save(const std::filesystem::path& path) const {
    // One table per part, so the file keeps the order last_check, dismissed_app, models.
    std::ostringstream out;
    try {
        if (last_check) {
            // TOML integers are signed; a time past their range is kept at the largest one.
            const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
            // A value of 2^63 is stored as 2^63 - 1; a plain cast would make it negative, and
            // load() would then drop the entire ledger.
            out << toml::table{{"last_check", static_cast<int64_t>(std::min(*last_check, max))}} << '\n';
        }
        if (dismissed_app) out << toml::table{{"dismissed_app", *dismissed_app}} << '\n';
        toml::table models;
        for (const auto& [key, id] : dismissed_models) models.insert(key, id);
        // Comes last because top-level keys written after a table header would be read as part of
        // that table.
        out << toml::table{{"dismissed_models", std::move(models)}} << '\n';
    } catch (const std::exception& e) {
        // Text is built in full before the write, so a failure here leaves the file untouched.
        return fail(CoreError::config(e.what()));
    }
    const std::string text = out.str();
    return atomic_file::write(path, text);
}

// Holds one version for the application and one per model key, so a newer dismissal replaces the
// older. Entries the report does not mention stay, and a model without a remote id is skipped.
void UpdateLedger::dismiss(const UpdateReport& report) {
    if (report.app) dismissed_app = report.app->version;
    for (const models::UpdateCheck& check : report.available()) {
        if (auto id = remote_id(check)) dismissed_models[check.key()] = std::move(*id);
    }
}

UpdateReport UpdateLedger::pending(const UpdateReport& report) const {
    UpdateReport out = report.outstanding();
    // Versions are compared for equality, not order: after dismissing 2.0, an offer of 2.1 is
    // shown, and so is one of 1.9.
    if (out.app && dismissed_app && out.app->version == *dismissed_app) out.app.reset();
    std::erase_if(out.models, [&](const models::UpdateCheck& check) {
        auto id = remote_id(check);
        // Without an id there is nothing to match against a dismissal, so the model stays in the
        // result.
        if (!id) return false;
        auto it = dismissed_models.find(check.key());
        return it != dismissed_models.end() && it->second == *id;
    });
    return out;
}

}  // namespace kavrin_core::updates
