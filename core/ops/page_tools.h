// The page-structure tools. Each reads its inputs (or takes one the caller loaded),
// changes the object model in memory and writes a new file; no input file is ever
// changed. A document handed to a tool is spent: its objects are freed once the
// output is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "core/error.h"
#include "core/job.h"
#include "core/ops/document.h"
#include "core/ops/page_range.h"

namespace kavrin_core::ops {

// The number of pages qpdf finds in the file: the count the page tools work with.
Result<std::size_t> page_count(const std::filesystem::path& input);
// The same for a document already loaded. A caller that counts pages before a tool
// runs hands the tool that document, so the input is read once.
Result<std::size_t> page_count(Document& document);

// The inputs' pages in input order under the first input's catalog; the outline
// is the inputs' outlines one after another.
Result<void> merge(std::span<const std::filesystem::path> inputs, const std::filesystem::path& output,
                   const job::JobContext& ctx);

// One file per range in `out_dir`: "{stem}-{a}.pdf" or "{stem}-{a}-{b}.pdf". Every
// range is checked before the first file is written (or the folder made); no range
// at all is an error. The written paths in range order.
// A run that fails removes the parts it wrote and the folders it made.
Result<std::vector<std::filesystem::path>> split(const std::filesystem::path& input, std::span<const PageRange> ranges,
                                                 const std::filesystem::path& out_dir, const job::JobContext& ctx);
// The same for `input` already loaded as `document` (which the split changes).
Result<std::vector<std::filesystem::path>> split(Document& document, const std::filesystem::path& input,
                                                 std::span<const PageRange> ranges, const std::filesystem::path& out_dir,
                                                 const job::JobContext& ctx);

// The document without the pages at these 0-based indices (repeats count once).
Result<void> delete_pages(const std::filesystem::path& input, std::span<const std::size_t> pages,
                          const std::filesystem::path& output);
Result<void> delete_pages(Document& document, std::span<const std::size_t> pages, const std::filesystem::path& output);

// New position i shows old page order[i]; `order` must be a permutation of all pages.
Result<void> reorder(const std::filesystem::path& input, std::span<const std::size_t> order,
                     const std::filesystem::path& output);
Result<void> reorder(Document& document, std::span<const std::size_t> order, const std::filesystem::path& output);

// Turns the listed pages by `degrees` (a multiple of 90, negative allowed); at least one.
Result<void> rotate(const std::filesystem::path& input, std::span<const std::size_t> pages, std::int32_t degrees,
                    const std::filesystem::path& output);
Result<void> rotate(Document& document, std::span<const std::size_t> pages, std::int32_t degrees,
                    const std::filesystem::path& output);

// A page's /Rotate after turning it by `degrees`: in 0..359.
std::int64_t turned(std::int64_t current, std::int32_t degrees);

}  // namespace kavrin_core::ops
