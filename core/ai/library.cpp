/*
 * Finds, seeds and loads the prompt templates of a folder. load_templates and load_template both
 * run ensure_seeded first, so a new or empty folder is filled before it is listed, then parse the
 * files that template_files returns. load_template alone falls back to DEFAULT_TEMPLATES, and it
 * writes the matching built-in to disk before returning it.
 */
#include "core/ai/library.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "core/ai/defaults.h"
#include "core/atomic_file.h"
#include "core/text_file.h"
#include "core/utf8.h"

namespace kavrin_core::ai {

namespace fs = std::filesystem;

namespace {

// The text after the last dot; a name that only begins with a dot has no extension.
bool has_toml_extension(const std::string& name) {
    // "cv.toml" passes; ".toml" (dot at 0), "cv.TOML" and "cv.toml.bak" do not.
    const size_t dot = name.rfind('.');
    return dot != std::string::npos && dot != 0 && std::string_view(name).substr(dot + 1) == "toml";
}

}  // namespace

Result<std::vector<fs::path>> template_files(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return fail(CoreError::io(folder, ec));
    std::vector<fs::path> files;
    // A failed increment turns the iterator into the end one, so the loop stops and the check
    // after it reports the error instead of returning a short list.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        // A separate code: an entry whose type cannot be read is skipped without failing the
        // listing.
        std::error_code type_ec;
        if (has_toml_extension(path.filename().string()) && fs::is_regular_file(path, type_ec)) files.push_back(path);
    }
    if (ec) return fail(CoreError::io(folder, ec));
    std::stable_sort(files.begin(), files.end(),
                     [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    return files;
}

bool is_internal(const fs::path& path) {
    const std::string name = path.filename().string();
    return !name.empty() && name.front() == '_' && utf8::valid(name);
}

Result<void> write_default(const fs::path& folder, std::string_view file_name, std::string_view text) {
    return atomic_file::write(folder / file_name, text);
}

Result<void> ensure_seeded(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(CoreError::io(folder, ec));
    const auto files = KV_TRY(template_files(folder));
    // A single template file is enough to stop seeding, so built-ins the user has deleted are not
    // brought back here.
    if (!files.empty()) return {};
    for (const DefaultTemplate& row : DEFAULT_TEMPLATES) KV_CHECK(write_default(folder, row.file_name, row.text));
    return {};
}

Result<std::vector<PromptTemplate>> load_templates(const fs::path& folder) {
    KV_CHECK(ensure_seeded(folder));
    const auto files = KV_TRY(template_files(folder));
    std::vector<PromptTemplate> templates;
    for (const fs::path& file : files) {
        if (is_internal(file)) continue;
        // One file that does not parse fails the whole list.
        templates.push_back(KV_TRY(parse_template(file)));
    }
    // The files arrive in name order, so templates with equal titles keep that order.
    std::stable_sort(templates.begin(), templates.end(),
                     [](const PromptTemplate& a, const PromptTemplate& b) { return a.title < b.title; });
    return templates;
}

Result<PromptTemplate> load_template(const fs::path& folder, std::string_view id) {
    KV_CHECK(ensure_seeded(folder));
    const auto files = KV_TRY(template_files(folder));
    for (const fs::path& file : files) {
        // Parsing stops at the first match: a broken file ahead of it fails the call, one after it
        // goes unnoticed.
        PromptTemplate parsed = KV_TRY(parse_template(file));
        if (parsed.id == id) return parsed;
    }
    for (const DefaultTemplate& row : DEFAULT_TEMPLATES) {
        auto parsed = parse_template_text(row.text);
        if (!parsed) return fail(CoreError::config(std::move(parsed.error())));
        if (parsed->id != id) continue;
        // A file of this name holds another id now (it parsed, so it is text): the user's
        // edit is kept beside it before the built-in takes its place.
        const fs::path target = folder / row.file_name;
        std::error_code ec;
        if (fs::is_regular_file(target, ec)) {
            // The copy must be written before write_default replaces the file. Its name, such as
            // "cv.toml.bak", has another extension, so template_files passes over it.
            const std::string previous = KV_TRY(text_file::read_utf8(target));
            KV_CHECK(atomic_file::write(folder / fmt::format("{}.bak", row.file_name), previous));
        }
        KV_CHECK(write_default(folder, row.file_name, row.text));
        return std::move(*parsed);
    }
    return fail(CoreError::config(fmt::format("prompt template {} not found in {}", id, folder.string())));
}

}  // namespace kavrin_core::ai
