// The prompts folder: which files are templates, seeding it with the built-ins, and
// loading every template or one by id. Nothing is cached: each call reads the folder.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/ai/template.h"
#include "core/error.h"

namespace kavrin_core::ai {

// Regular files (links followed) directly in `folder` whose extension is exactly "toml",
// in byte order of their names.
Result<std::vector<std::filesystem::path>> template_files(const std::filesystem::path& folder);

// Whether the file name begins with "_": such templates are loaded by id only.
bool is_internal(const std::filesystem::path& path);

// Creates the folder and, when it holds no template file, writes every built-in.
Result<void> ensure_seeded(const std::filesystem::path& folder);

// Writes one built-in file whole, through a temporary file.
Result<void> write_default(const std::filesystem::path& folder, std::string_view file_name, std::string_view text);

// Every template that is not internal, sorted by title (byte order, stable).
Result<std::vector<PromptTemplate>> load_templates(const std::filesystem::path& folder);

// The first file in name order whose id is `id`; else the built-in with that id, written
// back into the folder (a file of its name that holds another id is kept as "<name>.bak").
Result<PromptTemplate> load_template(const std::filesystem::path& folder, std::string_view id);

}  // namespace kavrin_core::ai
