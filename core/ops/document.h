// A PDF held in memory for the page tools, and the steps every tool shares:
// loading, saving, inherited page attributes and the page list.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "core/error.h"
#include "core/file_io.h"

namespace kavrin_core::ops {

using error::PdfFault;

using ObjectId = QPDFObjGen;

struct Document {
    // qpdf reads objects lazily from these bytes, so they live as long as the document.
    std::shared_ptr<const std::string> bytes;
    std::unique_ptr<QPDF> pdf;
};

// The four attributes a page inherits from its ancestors, in flattening order.
inline constexpr std::string_view kInheritable[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};

// Reads the whole file and parses it.
Result<Document> load(const std::filesystem::path& path);
// Opens the file for qpdf to read as it needs, without holding its bytes: for a tool
// that only changes the objects and writes them out (`bytes` stays empty).
Result<Document> load_streamed(const std::filesystem::path& path);
// The same for a file the caller opened; `path` only names it in messages.
Result<Document> load_streamed(file_io::Fd fd, const std::filesystem::path& path);
// Builds a document from `bytes`; `path` only names it in messages. Encrypted
// input is refused whatever its password.
Result<Document> parse(std::shared_ptr<const std::string> bytes, const std::filesystem::path& path);

// How `save` writes: as loaded, or packed into object streams with a
// cross-reference stream.
enum class Layout { Keep, ObjectStreams };
void configure_writer(QPDFWriter& writer, Layout layout);

// Whether `save` puts the file on disk before it takes the target's place, or the
// caller does that for many files at once with `sync_folder` before reporting them.
enum class Flush { Now, Later };

// Writes the document to "<path>.part", flushes it, reads it back (`check_written`
// with the document's page count) and renames it onto `path`; on failure the part
// file is removed and `path` is untouched.
struct AppendedOutline;
// With `outline`, the document is written with a plain cross-reference table and the
// outline follows as an update section of its own.
Result<void> save(Document& document, const std::filesystem::path& path, Layout layout = Layout::Keep,
                  Flush flush = Flush::Now, const AppendedOutline* outline = nullptr);
// The same for a document the caller is done with: its objects are freed once it is
// written, before the file is read back, so the two are never held at once.
Result<void> save(Document&& document, const std::filesystem::path& path, Layout layout = Layout::Keep,
                  Flush flush = Flush::Now, const AppendedOutline* outline = nullptr);
// Like `save` of a document the caller is done with, but the written file takes the
// target's place only when it is smaller than `limit` bytes: its size then; nothing,
// with the part removed and `path` untouched, when it is not.
Result<std::optional<std::uint64_t>> save_if_smaller(Document&& document, const std::filesystem::path& path,
                                                     Layout layout, std::uint64_t limit);
// Copies the first `size` bytes of the open file `source` to `path` as `save` writes,
// read back against `source` (`check_copy_of`).
Result<void> save_copy(int source, std::uint64_t size, const std::filesystem::path& path);
// Puts everything written to the folder's file system on disk.
Result<void> sync_folder(const std::filesystem::path& folder);
// The same for bytes already in memory: a PDF of `pages` pages, or, without a count,
// a copy that must read back byte for byte.
Result<void> save_bytes(std::string_view bytes, const std::filesystem::path& path,
                        std::optional<std::size_t> pages = std::nullopt);
// Whether a file just written is whole: it ends as written files end, qpdf opens it
// and finds `pages` pages. Warnings qpdf repairs do not count. `shown` names it in
// messages.
Result<void> check_written(const std::filesystem::path& file, std::size_t pages, const std::filesystem::path& shown);

// The same for a file written as a document `base` bytes long and then `update`, an
// update section that adds no page: the update must read back as given and be whole
// (`broken_update`), and the document before it passes `check_written`.
Result<void> check_written_update(const std::filesystem::path& file, std::size_t pages, std::uint64_t base,
                                  std::string_view update, const std::filesystem::path& shown);

// Whether a file just written as a copy holds exactly `bytes`.
Result<void> check_copy(const std::filesystem::path& file, std::string_view bytes, const std::filesystem::path& shown);
// Whether it holds exactly the first `size` bytes of the open file `source`.
Result<void> check_copy_of(const std::filesystem::path& file, int source, std::uint64_t size,
                           const std::filesystem::path& shown);

// The pages in page-tree order.
std::vector<ObjectId> page_list(Document& document);

// A page or a /Pages node. qpdf's copier handles one only as a page of the tree: met
// anywhere else (the top of a copy, an annotation, the form's resources) it leaves a
// half-made object, and that document crashes when it goes.
bool page_tree_node(QPDFObjectHandle value);
// Leaves out, in the document as held in memory, what copying the annotations of
// `pages` would meet inside the page tree: form resources that are a page-tree node,
// annotations and fields that are one, and a field's parent that is one (the field
// then stands alone). The rest of the form and the annotations are copied as they are.
Result<void> keep_copyable_annotations(Document& document, std::span<const ObjectId> pages);
// The pages a tool works on, in page-tree order: a listed page that is not a
// dictionary (null, or a stream) makes the document damaged. What every tool counts
// as pages, and what the viewer's check must agree with.
Result<std::vector<ObjectId>> checked_pages(Document& document);
// The same, with a document without pages refused as such.
Result<std::vector<ObjectId>> tool_pages(Document& document);
// The message of a tool given a document without pages: it would write an empty file.
CoreError no_pages(const std::filesystem::path& file = {});
// The error with `file` named as the one at fault, when it marks an input fault
// that names no file yet.
CoreError naming(CoreError error, const std::filesystem::path& file);
template <class T>
Result<T> naming(Result<T> result, const std::filesystem::path& file) {
    if (!result) return fail(naming(std::move(result).error(), file));
    return result;
}

// The attribute `key` of the page or its nearest ancestor that has it (at most 128
// dictionaries are looked at); a reference stays a reference.
std::optional<QPDFObjectHandle> inherited(Document& document, ObjectId page, std::string_view key);
// Gives every page its own copy of each inheritable attribute it inherits.
void flatten_inherited(Document& document);
// A direct copy of the dictionary `value` is or refers to; empty for anything else.
QPDFObjectHandle resolved_dictionary(const std::optional<QPDFObjectHandle>& value);

// `raw` compressed with zlib at level 9, when that saves more than 19 bytes.
std::optional<std::string> deflated(std::string_view raw);
// Compresses, with zlib at level 9, every stream without a /Filter when that saves
// more than 19 bytes. A stream that cannot be read is left as it was.
void compress_unfiltered_streams(Document& document);

// Runs `step`, turning an exception of the object library into its Pdf error. The
// library throws while it reads the objects of a loaded input, so by default that
// error marks the input as damaged.
template <class F>
auto guarded(F&& step, PdfFault fault = PdfFault::Damaged) -> decltype(step()) {
    try {
        return step();
    } catch (const std::exception& e) {
        return fail(CoreError::pdf_fault(fault, {}, e.what()));
    }
}

}  // namespace kavrin_core::ops
