// Generated documents whose styles, theme fonts, faces, line rules and tables
// set the pages, exported by us and converted by LibreOffice: the time of each,
// the page counts, the share of LibreOffice's lines that start with the same
// word in ours, and both file sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "core/document/docx/docx.h"
#include "core/document/pdf_export/pdf_export.h"
#include "tests/core/document/pdf_export/file_fixtures.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kavrin_core::document;

// The lines of each page as pdftotext reads them, blank ones left out.
std::vector<std::vector<std::string>> page_lines(const fs::path& pdf) {
    std::string text;
    kavrin_test::run({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}, &text);
    // Starting with one page gives the text before the first form feed a place to go.
    std::vector<std::vector<std::string>> pages(1);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // pdftotext ends each page with a form feed, which getline returns at the front of the
        // next page's first line. Each one opens a page and is removed, so several in a row still
        // count blank pages.
        for (std::size_t at; (at = line.find('\f')) != std::string::npos;) {
            pages.emplace_back();
            line.erase(at, 1);
        }
        if (line.find_first_not_of(" \t") != std::string::npos) pages.back().push_back(line);
    }
    // The form feed after the last page opens a page that does not exist. For "A\n\fB\n\f" the
    // loop leaves A, B and an empty page, and this drops the third. Text with no lines at all
    // still gives one empty page.
    if (pages.size() > 1 && pages.back().empty()) pages.pop_back();
    return pages;
}

// Extraction skips leading spaces, so a different indent does not count as a difference.
std::string first_word(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

// Of LibreOffice's lines, the share whose page and place in it start with the same word in ours.
double same_first_words(const std::vector<std::vector<std::string>>& ours,
                        const std::vector<std::vector<std::string>>& theirs) {
    std::size_t total = 0, same = 0;
    for (std::size_t p = 0; p < theirs.size(); ++p)
        for (std::size_t l = 0; l < theirs[p].size(); ++l) {
            ++total;
            // A page or line missing on our side counts as a mismatch. Lines are matched by
            // position, so one extra line shifts the rest of its page, but the next page starts
            // level again.
            if (p < ours.size() && l < ours[p].size() && first_word(ours[p][l]) == first_word(theirs[p][l])) ++same;
        }
    // With no lines to compare, the result is 0 rather than a division by zero.
    return total ? static_cast<double>(same) / static_cast<double>(total) : 0.0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fixture comes in as a function pointer, so one body serves all the registered cases below.
void BM_FileRulesAgainstLibreOffice(benchmark::State& state, Bytes (*make)()) {
    kavrin_test::TempDir dir;
    const Bytes package = make();
    const fs::path docx = dir / "file.docx";
    kavrin_test::write_file(docx, std::string(package.begin(), package.end()));
    // Our side is read into the model once, before any clock starts, so our_seconds covers the
    // export alone. LibreOffice gets the file itself, and its time includes starting up and
    // loading it.
    auto document = docx::read(package);
    if (!document) {
        state.SkipWithError("the fixture does not read");
        return;
    }
    kavrin_core::fonts::FontCatalog::shared();  // the font scan is not part of an export
    for (auto _ : state) {
        const fs::path ours = dir / "ours.pdf";
        // The two sides are timed by hand because the benchmark's own time covers both conversions
        // and the pdftotext runs together.
        auto start = std::chrono::steady_clock::now();
        const bool exported = kavrin_core::document::pdf_export::export_pdf(*document, kavrin_test::pdf::engine(),
                                                                              kavrin_core::fonts::FontCatalog::shared(), ours)
                                  .has_value();
        const double our_seconds = seconds_since(start);
        start = std::chrono::steady_clock::now();
        auto theirs = kavrin_test::soffice_convert(docx, "pdf", dir / "lo", dir / "profile");
        const double their_seconds = seconds_since(start);
        if (!exported || !theirs) {
            state.SkipWithError("a conversion failed");
            return;
        }
        const auto our_lines = page_lines(ours), their_lines = page_lines(*theirs);
        state.counters["our_seconds"] = our_seconds;
        state.counters["soffice_seconds"] = their_seconds;
        // Pages are counted from the form feeds in the extracted text, in the same way for both
        // files.
        state.counters["our_pages"] = static_cast<double>(our_lines.size());
        state.counters["soffice_pages"] = static_cast<double>(their_lines.size());
        state.counters["same_first_word"] = same_first_words(our_lines, their_lines);
        state.counters["our_KB"] = static_cast<double>(fs::file_size(ours)) / 1024.0;
        state.counters["soffice_KB"] = static_cast<double>(fs::file_size(*theirs)) / 1024.0;
    }
}

// With the auto rule the value is in 240ths of a line, so 360 / 240 gives one and a half lines.
Bytes one_and_a_half() { return file_fixtures::line_rule_package(R"(w:line="360" w:lineRule="auto")"); }
Bytes exact() { return file_fixtures::line_rule_package(R"(w:line="400" w:lineRule="exact")"); }

}  // namespace

// The second argument becomes part of the benchmark's name and the third is passed on as make. One
// pass is enough for the counters, which are overwritten on each pass and not averaged.
BENCHMARK_CAPTURE(BM_FileRulesAgainstLibreOffice, theme_font, file_fixtures::theme_package)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_FileRulesAgainstLibreOffice, styles, file_fixtures::styled_package)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_FileRulesAgainstLibreOffice, spacing_1_5, one_and_a_half)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_FileRulesAgainstLibreOffice, spacing_exact, exact)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(BM_FileRulesAgainstLibreOffice, wide_tables, file_fixtures::wide_tables_package)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
