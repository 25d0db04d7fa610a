// Writing a large DOCX (5,000 paragraphs, 100 tables, a header, notes and
// pictures) back into its own package after one edit, with 32, 64 and 128
// pictures of 256 KB: the pictures are copied in their stored form, so the
// time stays about flat while the media doubles. Beside it the same document
// written into a new package, and pandoc turning the same file into DOCX.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/core/document/docx/corpus.h"
#include "tests/support/process.h"
#include "core/document/docx/docx.h"
#include "core/document/docx/writer.h"
#include "core/document/package/package.h"

using namespace kavrin_core::document;
namespace fs = std::filesystem;
using namespace docx_corpus;

namespace {

// The media adds up to 8 MiB for 32 pictures, 16 MiB for 64 and 32 MiB for 128, while the text
// stays the same.
constexpr std::size_t kPictureBytes = 256 * 1024;

// A PNG header announcing 512 x 512 pixels, then noise: nothing to compress.
Bytes picture(int seed) {
    // The explicit length is needed because the header contains zero bytes, at which a plain C
    // string would end. The 33 bytes are the 8-byte signature and the 25-byte IHDR chunk; 00 00 02
    // 00 is 512.
    std::string head("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x02\x00\x00\x00\x02\x00\x08\x02\x00\x00\x00\x00\x00\x00\x00", 33);
    Bytes out(head.begin(), head.end());
    // Seeding with the picture number makes every run produce the same bytes, while the pictures
    // differ from one another.
    std::mt19937 gen(static_cast<unsigned>(seed));
    while (out.size() < kPictureBytes) out.push_back(static_cast<std::uint8_t>(gen()));
    return out;
}

// Builds the whole package in memory. The ids written into the body have to agree with the
// relationships, notes and lists added further down. `pictures` must lie between 1 and 5000: zero
// would divide by zero here, and more than 5000 would make `every` zero and break the modulo in
// the loop.
Bytes make_package(int pictures) {
    std::string body;
    // The spacing that spreads the pictures over the text: 156 paragraphs for 32 pictures, 78 for
    // 64 and 39 for 128.
    int every = 5000 / pictures;
    int placed = 0;
    for (int i = 0; i < 5000; ++i) {
        // Paragraphs 3, 103 and so on to 4903 refer to notes 1 to 50, exactly those defined below.
        // The remainder 3 never falls on a heading, which would drop the reference.
        body += paragraph(i, i % 100 == 3 ? fmt::format(R"(<w:r><w:footnoteReference w:id="{}"/></w:r>)", i / 100 + 1) : "");
        if (i % 50 == 25) body += table(i / 50);
        // Rounding `every` down can leave more slots than pictures: 150 pictures give a spacing of
        // 33 and 152 slots, so `placed` stops the surplus. Pre-incrementing numbers the drawings
        // from 1, like the relationships.
        if (i % every == every / 2 && placed < pictures) body += drawing(++placed);
    }
    // The header is attached to the section through rIdHead, and w:sectPr has to close the body.
    body += R"(<w:sectPr><w:headerReference w:type="default" r:id="rIdHead"/><w:pgSz w:w="11906" w:h="16838"/>)"
            R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" w:footer="708"/></w:sectPr>)";
    std::string rels = R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    rels += fmt::format(R"(<Relationship Id="rIdNum" Type="{}numbering" Target="numbering.xml"/>)", kRel);
    rels += fmt::format(R"(<Relationship Id="rIdNotes" Type="{}footnotes" Target="footnotes.xml"/>)", kRel);
    rels += fmt::format(R"(<Relationship Id="rIdHead" Type="{}header" Target="header1.xml"/>)", kRel);
    rels += fmt::format(R"(<Relationship Id="rIdLink" Type="{}hyperlink" Target="https://example.org/" TargetMode="External"/>)", kRel);
    package::Package p;
    p.put("[Content_Types].xml",
          bytes_of(R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                   R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                   R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
                   R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                   R"(</Types>)"));
    put_main(p, body);
    // Relationship and part are added together for each k, so every drawing placed above finds its
    // picture.
    for (int k = 1; k <= pictures; ++k) {
        rels += fmt::format(R"(<Relationship Id="rIdImg{0}" Type="{1}image" Target="media/image{0}.png"/>)", k, kRel);
        p.put(fmt::format("word/media/image{}.png", k), picture(k));
    }
    rels += "</Relationships>";
    p.put("word/_rels/document.xml.rels", bytes_of(rels));
    p.put("word/numbering.xml",
          bytes_of(fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><w:numbering {}>)"
                               R"(<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="bullet"/></w:lvl></w:abstractNum>)"
                               R"(<w:abstractNum w:abstractNumId="1"><w:lvl w:ilvl="0"><w:numFmt w:val="decimal"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="lowerLetter"/></w:lvl></w:abstractNum>)"
                               R"(<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num><w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num></w:numbering>)",
                               kNs)));
    std::string notes = fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><w:footnotes {}>)", kNs);
    // The separator is a special note with id -1, outside the range 1 to 50 that the body refers
    // to.
    notes += R"(<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>)";
    for (int n = 1; n <= 50; ++n) {
        notes += fmt::format(R"(<w:footnote w:id="{}"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> Note {}</w:t></w:r></w:p></w:footnote>)", n, n);
    }
    p.put("word/footnotes.xml", bytes_of(notes + "</w:footnotes>"));
    p.put("word/header1.xml",
          bytes_of(fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><w:hdr {}><w:p><w:r><w:t>Report</w:t></w:r></w:p></w:hdr>)", kNs)));
    return *package::Package::finish(std::move(p));
}

// The document of each size read once, with one paragraph edited.
const Document& edited(int pictures) {
    // Building and reading a package is costly, so each size is done once and shared by the write
    // benchmarks. A std::map never moves its elements, so references handed out earlier stay valid
    // when another size is added.
    static std::map<int, Document> cache;
    auto it = cache.find(pictures);
    if (it != cache.end()) return it->second;
    Document d = *docx::read(make_package(pictures));
    // Block 0 is the heading from paragraph 0, so block 1 is the first ordinary paragraph and its
    // first run the plain opening text. std::get throws if that block is not a Paragraph, so a
    // change to the start of the body must be followed here.
    std::get<Paragraph>(d.blocks[1]).runs[0].text = "Edited words, ";
    return cache.emplace(pictures, std::move(d)).first->second;
}

void BM_DocxWriteInSource(benchmark::State& state) {
    // Fetched before the loop, so building, reading and editing are not timed. The reference is
    // const: each iteration writes the same document.
    const Document& d = edited(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        auto out = docx::write(d);
        if (!out) return state.SkipWithError(out.error().display().c_str());
        size = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    // Size of the last package written, in units of a million bytes, to set beside the time.
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_DocxWriteInSource)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// The same content into a new package: every picture is stored anew.
void BM_DocxWriteFresh(benchmark::State& state) {
    // A copy, not a reference: the resets below would otherwise strip the cached document that
    // BM_DocxWriteInSource also uses.
    Document d = edited(static_cast<int>(state.range(0)));
    // Without its source the document has no package to copy stored parts from, which is what
    // separates this case from BM_DocxWriteInSource.
    d.source.reset();
    d.format.reset();
    for (auto _ : state) {
        auto out = docx::write(d);
        if (!out) return state.SkipWithError(out.error().display().c_str());
        benchmark::DoNotOptimize(out->data());
    }
}
BENCHMARK(BM_DocxWriteFresh)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// pandoc reading the 32-picture file and writing it as DOCX again.
void BM_PandocDocxToDocx(benchmark::State& state) {
    fs::path dir = fs::temp_directory_path();
    fs::path in = dir / fmt::format("kavrin-docx-write-bench-{}.docx", ::getpid());
    fs::path out = dir / fmt::format("kavrin-docx-write-bench-{}-out.docx", ::getpid());
    Bytes bytes = make_package(32);
    // The temporary stream closes at the end of the statement, so pandoc sees a complete file.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (auto _ : state) {
        // A failure leaves the loop with break rather than return, so the files are still removed
        // below.
        if (kavrin_test::run({"pandoc", "-f", "docx", "-t", "docx", "-o", out.string(), in.string()}) != 0) {
            state.SkipWithError("pandoc failed or is not installed");
            break;
        }
    }
    // The error_code overloads do not throw, so a missing output file after a failed run does no
    // harm.
    std::error_code ec;
    fs::remove(in, ec);
    fs::remove(out, ec);
}
// Real time, since the work happens in a pandoc process; three iterations are fixed instead of
// letting the library choose.
BENCHMARK(BM_PandocDocxToDocx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
