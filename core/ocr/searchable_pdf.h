// A PDF of page images with the recognised words laid over them as invisible text, so
// that viewers can search, select and copy the scan's text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/ocr/ocr_page.h"
#include "core/ocr/pdf_writer.h"
#include "core/pdf/engine.h"

namespace kavrin_core::ocr {

// A page image as it goes into the file: JPEG, grey when every pixel is. Made apart
// from the document, so that workers encode pages while the writer adds earlier ones.
struct EncodedPage {
    std::uint32_t width = 0, height = 0;  // pixels
    int components = 1;
    std::string jpeg;
};
Result<EncodedPage> encode_page(const pdf::RgbaImage& image);

class SearchablePdf {
public:
    // A document holding the text-layer font (objects 2-7), object 1 kept for the page tree.
    static Result<SearchablePdf> create();
    // The same document of exactly `pages` pages, written to `path` as its pages are
    // added, so that only the page being added is held. Dropped before `finish`
    // succeeds, it removes the file.
    static Result<SearchablePdf> create_at(const std::filesystem::path& path, std::size_t pages);

    SearchablePdf(SearchablePdf&&) noexcept;
    SearchablePdf& operator=(SearchablePdf&&) noexcept;
    ~SearchablePdf();

    // Appends the page image (JPEG, grey when every pixel is) and its words; `scale` is
    // image pixels per PDF point.
    Result<void> add_page(const pdf::RgbaImage& image, std::span<const OcrWord> words, float scale,
                          std::span<const OcrLine> lines = {});
    Result<void> add_page(EncodedPage image, std::span<const OcrWord> words, float scale,
                          std::span<const OcrLine> lines = {});

    // Adds the page tree and the catalog and writes the file at `path`.
    Result<void> save(const std::filesystem::path& path) &&;
    // Ends a document made by `create_at` once all its pages are added.
    Result<void> finish() &&;

private:
    SearchablePdf() = default;
    Result<void> start();
    // Removes an unfinished streamed file.
    void discard();

    PdfWriter doc_;
    std::vector<std::uint32_t> kids_;
    std::uint32_t pages_id_ = 0;
    std::uint32_t font_id_ = 0;
    std::filesystem::path streamed_;  // the file `create_at` writes, until it is finished
    std::size_t promised_ = 0;        // its page count
};

// The content stream drawing a page `width` x `height` points: the image over the whole
// page, then each written word as invisible text at its place. The words of a line
// with a baseline in `lines` stand on that baseline in one size, each from the foot of
// its own box, turned with it when any baseline of the page falls by more than half a
// point, so they lie on their ink on a tilted scan and readers that follow a line's
// direction take them for one line; any other word fills its own box, level.
std::string page_content(float width, float height, std::span<const OcrWord> words, float scale,
                         std::span<const OcrLine> lines = {});

// The drivers' final step: save to "<dest>.part", then move it onto `dest`. A failed save
// deletes the part file; a failed move leaves it.
Result<void> save_through_part(SearchablePdf pdf, const std::filesystem::path& dest);

// "<dest>.part", where the drivers write before moving the finished file onto `dest`.
std::filesystem::path part_path(const std::filesystem::path& dest);

}  // namespace kavrin_core::ocr
