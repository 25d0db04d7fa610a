// Helpers for the PDF engine tests: the bound engine, outside tools run with an
// argument vector, and PDFs drawn with our own create.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/pdf/engine.h"

namespace kavrin_test::pdf {

// The installation's engine folder, resources/pdfium beside the test program.
std::filesystem::path engine_dir();
// The engine, bound once for the process.
const kavrin_core::pdf::PdfEngine& engine();

struct RunResult {
    int status = -1;
    std::string out;  // standard output
};
// Runs a program found on the search path; standard error is discarded, and one
// still running after ten minutes is killed (status -1).
RunResult run(const std::vector<std::string>& argv);
bool have_tool(const std::string& name);

struct TextItem {
    float x = 0, y = 0;  // baseline start in PDF page space (y upwards)
    float size = 12;
    std::string text;
    bool invisible = false;  // render mode 3, as in the text layer of a scanned page
};

struct Link {
    float left, bottom, right, top;
    std::string uri;
};

struct PagePlan {
    float width = 612, height = 792;
    std::vector<TextItem> texts;
    bool with_drawing = false;  // a filled rectangle, a stroked line and a small image
    std::vector<Link> links;
};

inline constexpr const char* NOTO_SANS = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

// Draws the pages with the engine's document operations and saves them at `path`.
kavrin_core::Result<void> make_pdf(const std::filesystem::path& path, const std::vector<PagePlan>& pages);

// A file of `count` pages, each a copy of the first page of `source`, made by qpdf in
// `target`'s folder; false when qpdf failed.
bool repeat_page(const std::filesystem::path& source, int count, const std::filesystem::path& target);

// A PDF of the numbered objects (1 is the catalog) with an exact cross-reference table.
std::string hand_pdf(const std::vector<std::string>& objects);

// A stream object of `hand_pdf`: its dictionary's entries and its data, with the length.
std::string stream_object(std::string_view dict, std::string_view data);

// A one-page PDF that takes the engine most of a minute to draw at scale 4:
// thousands of full-page fills.
std::string slow_page_pdf();

// A one-page PDF whose forms nest twelve deep, each running the next eight times:
// 8^12 runs of the innermost form, which shows a word; "Nested page" is shown first.
std::string nested_forms_pdf();

// A scan of `count` A4 pages at 300 dpi, each a grey image of its own (white, with a
// black band at a row of its own for the first 33), Flate-coded: 8.7 MB of pixels a page once decoded.
std::string grey_scans_pdf(int count);

// A one-page A0-sized PDF of a 10,000 x 14,000 grey scan at 300 dpi, run-length
// coded: white with a black band across rows 7,000-7,999.
std::string grey_scan_pdf();

// Minimal PPM (P6) reader for images written by mutool draw.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
};
RgbImage read_ppm(const std::filesystem::path& path);

// Two damaged one-page PDFs in which the engine finds no pages and qpdf reads a page
// that says "Potato". An object stream that lists itself as its first object, then the
// catalog, the page tree, the page (612 x 792) and its font; the cross-reference stream
// has no entry for itself.
std::string object_stream_listing_itself();
// A catalog whose dictionary holds a reference where a key belongs, beside an object
// stream whose compressed data is corrupt; the page is 300 x 400.
std::string catalog_beside_corrupt_object_stream();

// Both of them, named, with the width and height of their one page.
struct DamagedPdf {
    const char* name;
    std::string bytes;
    float width, height;
};
std::vector<DamagedPdf> damaged_pdfs();

// A page text's lines, words joined by one space, without the direction marks
// and form feeds poppler adds; empty lines left out.
std::vector<std::string> text_lines(const std::string& text);

}  // namespace kavrin_test::pdf
