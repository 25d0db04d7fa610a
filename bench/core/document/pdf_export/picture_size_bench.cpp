// The size of the PDF export of a document whose pictures are placed many times
// (a header logo on 55 pages, a photo eight times in the body) against
// LibreOffice's PDF of the same document saved as DOCX.
#include <benchmark/benchmark.h>

#include <chrono>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/png.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::document;
using kavrin_core::document::pdf_export::export_pdf;
namespace fs = std::filesystem;

// A picture of noise, so its compressed size is near its pixels' (300 x 300: 270 KB).
std::string noise_png(std::uint32_t seed) {
    return kavrin_test::rgb_png(300, 300, [seed](std::uint32_t x, std::uint32_t y) {
        // The products wrap modulo 2^32. Adding 1 keeps column 0 and row 0 from contributing a
        // plain zero, and the seed's term makes the two pictures differ.
        const std::uint32_t v = ((x + 1) * 2654435761u) ^ ((y + 1) * 2246822519u) ^ (seed * 0x9E3779B9u);
        // The channels take bits 5-12, 13-20 and 21-28 of the hash, so no bit is used twice within
        // a pixel.
        return kavrin_test::Rgb{static_cast<std::uint8_t>(v >> 5), static_cast<std::uint8_t>(v >> 13),
                                static_cast<std::uint8_t>(v >> 21)};
    });
}

Document placed_many_times() {
    Document d;
    const std::string logo = noise_png(1), photo = noise_png(2);
    // The order of these two pushes matters: the header's image_run(0) means the logo and the
    // body's image_run(1) means the photo.
    d.images.push_back(Image::from_data(Bytes(logo.begin(), logo.end()), "png"));
    d.images.push_back(Image::from_data(Bytes(photo.begin(), photo.end()), "png"));
    Paragraph header;
    header.runs.push_back(Run::image_run(0));
    d.section.header_footer.header = {std::move(header)};
    for (int page = 0; page < 55; ++page) {
        // The break goes before each page but the first, so 55 pages take 54 breaks and no blank
        // page trails.
        if (page > 0) d.blocks.emplace_back(PageBreak{});
        d.blocks.emplace_back(Paragraph::plain(fmt::format("Bo\u02BBlim {}", page + 1)));
        // True for pages 0, 7, 14, 21, 28, 35, 42 and 49, which gives the photo its eight places.
        if (page % 7 == 0) {
            Paragraph picture;
            picture.runs.push_back(Run::image_run(1));
            d.blocks.emplace_back(std::move(picture));
        }
    }
    return d;
}

void BM_ExportSizeOfRepeatedPictures(benchmark::State& state) {
    kavrin_test::TempDir dir;
    const Document d = placed_many_times();
    const fs::path docx = dir / "repeated.docx";
    // Saved before the timed loop, because only LibreOffice needs the DOCX; the export works from
    // the document in memory.
    if (!save(d, docx, DocFormat::Docx)) {
        state.SkipWithError("cannot save the DOCX file");
        return;
    }
    const fs::path ours = dir / "ours.pdf";
    for (auto _ : state) {
        if (!export_pdf(d, kavrin_test::pdf::engine(), kavrin_core::fonts::FontCatalog::shared(), ours)) {
            state.SkipWithError("the export failed");
            return;
        }
    }
    state.counters["export_KB"] = static_cast<double>(fs::file_size(ours)) / 1024.0;
    const fs::path out = dir / "soffice";
    fs::create_directories(out);
    // LibreOffice gets a profile folder inside the temporary directory and up to 600 seconds. It
    // runs after the loop, so its time is not in the benchmark's.
    auto theirs = kavrin_test::soffice_convert(docx, "pdf", out, dir / "profile", std::chrono::seconds(600));
    if (!theirs) {
        state.SkipWithError("LibreOffice did not convert the file");
        return;
    }
    state.counters["libreoffice_KB"] = static_cast<double>(fs::file_size(*theirs)) / 1024.0;
    // Below 1 means the export is smaller than LibreOffice's file.
    state.counters["size_ratio"] =
        static_cast<double>(fs::file_size(ours)) / static_cast<double>(fs::file_size(*theirs));
}

}  // namespace

// One iteration is enough, as the counters report file sizes and a repeat would only write the
// file again.
BENCHMARK(BM_ExportSizeOfRepeatedPictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
