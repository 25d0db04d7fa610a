// Reading a large DOCX (about 5,000 paragraphs, 100 tables and 30 pictures)
// into the document model, beside pandoc reading the same file into its JSON
// document tree in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/core/document/docx/corpus.h"
#include "bench/core/document/reader_bench.h"
#include "core/document/docx/docx.h"
#include "core/document/package/package.h"

using namespace kavrin_core::document;
namespace fs = std::filesystem;
using namespace docx_corpus;

namespace {

// The same package twice: `bytes` for the reader, which works from memory, and `file` for pandoc,
// which needs a path.
struct Corpus {
    Bytes bytes;
    fs::path file;
};

// The function-local static builds the package and writes the file on the first call; later calls
// return the same object, so both benchmarks measure identical input.
const Corpus& corpus() {
    static const Corpus c = [] {
        std::string body;
        for (int i = 0; i < 5000; ++i) {
            body += paragraph(i);
            // Tables follow paragraphs 25, 75 and so on to 4975, numbered 0 to 99. The offset of
            // 25 keeps them away from the headings at multiples of 50.
            if (i % 50 == 25) body += table(i / 50);
            // Pictures follow paragraphs 80, 246 and so on to 4894, numbered 1 to 30. The numbers
            // must stay within the range of the relationship loop below, or a drawing would point
            // at an undefined id.
            if (i % 166 == 80 && i / 166 < 30) body += drawing(i / 166 + 1);
        }
        // The section properties must be the last child of w:body, so they are added after all the
        // content.
        body += R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708"/></w:sectPr>)";
        std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
        rels += fmt::format(R"(<Relationship Id="rIdNum" Type="{}numbering" Target="numbering.xml"/>)", kRel);
        rels += fmt::format(R"(<Relationship Id="rIdLink" Type="{}hyperlink" Target="https://example.org/" TargetMode="External"/>)", kRel);
        package::Package p;
        // One k names both the relationship and the media part, matching the rIdImg{k} that
        // drawing(k) embeds.
        for (int k = 1; k <= 30; ++k) {
            rels += fmt::format(R"(<Relationship Id="rIdImg{0}" Type="{1}image" Target="media/image{0}.png"/>)", k, kRel);
            p.put(fmt::format("word/media/image{}.png", k), reader_bench::seeded_png(k));
        }
        rels += "</Relationships>";
        p.put("[Content_Types].xml",
              bytes_of(R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                       R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                       R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
                       R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                       R"(<Override PartName="/word/numbering.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"/>)"
                       R"(</Types>)"));
        put_main(p, body);
        p.put("word/_rels/document.xml.rels", bytes_of(rels));
        // numId 1 maps to the bullets and numId 2 to the numbered list. paragraph() uses list 2
        // only at level 1, so its items take the lowerLetter format.
        p.put("word/numbering.xml",
              bytes_of(fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><w:numbering {}>)"
                                   R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/><w:lvlText w:val="•"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/><w:lvlText w:val="o"/></w:lvl></w:abstractNum>)"
                                   R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/><w:lvlText w:val="%1."/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/><w:lvlText w:val="%2."/></w:lvl></w:abstractNum>)"
                                   R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>)",
                                   kNs)));
        Corpus out;
        // finish takes the package by move, so `p` must not be used after this.
        out.bytes = *package::Package::finish(std::move(p));
        // The process id in the name keeps two runs at the same time from overwriting each other's
        // file.
        out.file = fs::temp_directory_path() / fmt::format("kavrin-docx-bench-{}.docx", ::getpid());
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before anyone is given its path.
        std::ofstream(out.file, std::ios::binary).write(reinterpret_cast<const char*>(out.bytes.data()),
                                                        static_cast<std::streamsize>(out.bytes.size()));
        return out;
    }();
    return c;
}

void BM_DocxRead(benchmark::State& state) {
    // corpus() is evaluated before read_bytes is entered, so building the package on first use
    // stays out of whatever is timed inside.
    reader_bench::read_bytes(state, corpus().bytes, [](std::span<const std::uint8_t> b) { return docx::read(b); });
}
BENCHMARK(BM_DocxRead)->Unit(benchmark::kMillisecond);

// The same file read by pandoc into its JSON document tree, written to /dev/null.
void BM_PandocDocxToJson(benchmark::State& state) {
    reader_bench::pandoc_to_json(state, "docx", corpus().file, corpus().bytes.size());
}
// Wall time is used because pandoc does its work in another process, whose CPU time would not show
// up in this one's.
BENCHMARK(BM_PandocDocxToJson)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The path is passed as a callable, so it is looked up only when asked for; if no benchmark
    // has built the corpus by then, that call builds it.
    return reader_bench::run_and_remove(argc, argv, [] { return corpus().file; });
}
