// The one door through which documents are read from and written to the
// editable formats: dispatch by format, and safe saving.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "core/atomic_file.h"
#include "core/document/document.h"
#include "core/document/text/encode.h"
#include "core/error.h"

namespace kavrin_core::document {

// Reads the bytes of a document in `format`; the result records the format.
Result<Document> read(std::span<const std::uint8_t> bytes, DocFormat format);
// Reads a file (or, for Rtfd, a bundle folder).
Result<Document> read_path(const std::filesystem::path& path, DocFormat format);
// The document's bytes in `format`.
// DOCX and ODT written back into their source leave out source parts that no longer read
// back; their names go to `left_out` when given.
Result<Bytes> write(const Document& document, DocFormat format, std::vector<std::string>* left_out = nullptr);
// What `write` would turn into "?": characters the document's recorded text encoding (kept
// by plain text and Markdown) cannot hold. None for the other formats, which are Unicode.
std::optional<text::Unmappable> unmappable(const Document& document, DocFormat format);
// Writes the document to "<target stem>.<format extension>.part", flushes it to
// disk and renames it over `target`. The target is untouched until the rename. A target
// this user may not write is refused before anything is made; a symbolic link is written
// through to the file it names (see atomic_file::replaceable_target). With a `guard`, the
// file replaced must still be the one the document was opened from (atomic_file::PartFile).
Result<void> save(const Document& document, const std::filesystem::path& target, DocFormat format,
                  std::vector<std::string>* left_out = nullptr, const atomic_file::Guard* guard = nullptr);

// The temporary file `save` writes before renaming it over `target`.
std::filesystem::path part_path(const std::filesystem::path& target, DocFormat format);

}  // namespace kavrin_core::document
