// The four package families and the parts of each that carry translatable
// text, in the order their segments are numbered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/doc_translate/locate.h"
#include "core/doc_translate/package.h"
#include "core/doc_translate/scan.h"
#include "core/error.h"

namespace kavrin_core::doc_translate::format {

enum class DocFormat : uint8_t { Word, Presentation, Spreadsheet, OpenDocument };

// The family of an extension (without the dot), ASCII case-insensitive.
std::optional<DocFormat> from_extension(std::string_view extension);
// The family of the path's extension.
std::optional<DocFormat> from_path(const std::filesystem::path& path);
// The text after the last dot of the file name; none when the name has no
// dot or begins with its only one.
std::optional<std::string> extension_of(const std::filesystem::path& path);

struct PartPlan {
    std::string part;
    locate::LocatorSpec locator;
    const scan::Vocabulary* vocabulary = nullptr;
};

Result<std::vector<PartPlan>> plan(package::Package& package, DocFormat format);

// The target of the package's "officeDocument" relationship.
Result<std::string> main_part(package::Package& package);
// Targets of the relationships of `kind`, by part number then name, without repeats.
std::vector<std::string> targets_of(const std::vector<package::Relationship>& relationships, std::string_view kind);
// The number at the end of the name before its extension: word/header3.xml gives 3.
uint64_t part_number(std::string_view part);
// (shared-string index, cell reference) of every shared-string cell, in order.
Result<std::vector<std::pair<uint64_t, std::string>>> shared_string_cells(std::string_view worksheet);

}  // namespace kavrin_core::doc_translate::format
