/*
 * Runs compress on PDFs made in a temporary folder and judges it by the file it leaves, the saving
 * it returns and the progress it reports. The first test opens the output with qpdf to see that
 * equal images became one object and that other objects were packed. The next two cover input that
 * cannot shrink, where the output must be a byte copy of the input and the saving zero. The last
 * cancels from inside the progress sink.
 */
#include <gtest/gtest.h>

#include <set>

#include <fmt/format.h>
#include <qpdf/QPDF.hh>

#include "core/ops/compress.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::ops {
namespace {

namespace fs = std::filesystem;

TEST(Compress, MergesDuplicateStreamsAndPacksTheRest) {
    kavrin_test::TempDir dir;
    fs::path input = dir / "in.pdf";
    kavrin_test::write_fixture(input, {.pages = 4, .label = "C", .duplicate_images = true});
    std::vector<job::Progress> events;
    auto ctx = job::JobContext::make([&](job::Progress p) { events.push_back(std::move(p)); });
    auto saved = compress(input, dir / "out.pdf", ctx);
    ASSERT_TRUE(saved) << saved.error().display();
    // The saving is input size less output size, in bytes. Both are unsigned, so an output larger
    // than the input would wrap to a huge number here instead of going below zero.
    EXPECT_EQ(*saved, fs::file_size(input) - fs::file_size(dir / "out.pdf"));
    EXPECT_GT(*saved, 0u);
    EXPECT_EQ(events, (std::vector<job::Progress>{
                          {"deduplicating", 1, 3, false}, {"writing", 2, 3, false}, {"done", 3, 3, false}}));

    auto got = kavrin_test::inspect(dir / "out.pdf");
    EXPECT_TRUE(got.valid) << got.check_output;
    EXPECT_EQ(got.texts, kavrin_test::labels("C", 1, 4));

    QPDF pdf;
    pdf.processFile((dir / "out.pdf").c_str());
    std::set<QPDFObjGen> images;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        QPDFObjectHandle image = page.getKey("/Resources").getKey("/XObject").getKey("/Im1");
        // Pages that share one image object insert the same object id, so four pages leave one
        // entry; separate copies would leave more.
        images.insert(image.getObjGen());
        EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/FlateDecode");
    }
    EXPECT_EQ(images.size(), 1u);
    // Object streams and cross-reference streams came with PDF 1.5, so a file that uses them must
    // state at least that version.
    EXPECT_GE(pdf.getPDFVersion(), "1.5");
    bool packed_objects = false;
    for (QPDFObjectHandle object : pdf.getAllObjects()) {
        if (!object.isStream() || !object.getDict().getKey("/Type").isNameAndEquals("/ObjStm")) continue;
        packed_objects = true;
        EXPECT_EQ(object.getDict().getKey("/Filter").getName(), "/FlateDecode");
        EXPECT_LE(object.getDict().getKey("/N").getIntValue(), 100);
    }
    EXPECT_TRUE(packed_objects);
    EXPECT_TRUE(pdf.getTrailer().getKey("/Type").isNameAndEquals("/XRef"));
    // Numbered from 1 without gaps.
    int highest = 0;
    for (QPDFObjectHandle object : pdf.getAllObjects()) highest = std::max(highest, object.getObjectID());
    EXPECT_EQ(static_cast<std::size_t>(highest), pdf.getAllObjects().size());
}

TEST(Compress, KeepsTheInputWhenNothingIsGained) {
    kavrin_test::TempDir dir;
    fs::path input = dir / "in.pdf";
    kavrin_test::write_fixture(input, {.pages = 2, .duplicate_images = true});
    // This run merges the duplicates; its compact output is then the input that has nothing left
    // to gain.
    ASSERT_TRUE(compress(input, dir / "once.pdf", job::JobContext::silent()));
    auto again = compress(dir / "once.pdf", dir / "twice.pdf", job::JobContext::silent());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, 0u);
    EXPECT_EQ(kavrin_test::read_file(dir / "twice.pdf"), kavrin_test::read_file(dir / "once.pdf"));
}

TEST(Compress, AnInputQpdfRepairsIsCopiedWhenNothingIsGained) {
    kavrin_test::TempDir dir;
    // Nothing to gain, so the input itself is the output; its trailer names no
    // /Size, which qpdf only reads by rebuilding the cross-reference table. A
    // repair qpdf makes on reading is no reason to refuse the file.
    const std::string body = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                             "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >> endobj\n";
    std::string xref = "xref\n0 4\n0000000000 65535 f \n";
    // A table entry must be exactly 20 bytes, with the offset in ten digits. Object 1 follows the
    // nine bytes of the header line, so its entry begins 0000000009.
    for (const char* object : {"1 0 obj", "2 0 obj", "3 0 obj"})
        xref += fmt::format("{:010d} 00000 n \n", body.find(object));
    const fs::path input = dir.write(
        "broken.pdf", fmt::format("{}{}trailer << /Root 1 0 R /Siez 4 >>\nstartxref\n{}\n%%EOF\n", body, xref, body.size()));
    // Proves that the fixture really needs a repair; otherwise the success below would show
    // nothing.
    ASSERT_FALSE(kavrin_test::inspect(input).valid);
    // The target exists beforehand, so the comparison below also shows that its old content is
    // replaced.
    const fs::path target = dir.write("target.pdf", "the user's old file");
    auto got = compress(input, target, job::JobContext::silent());
    ASSERT_TRUE(got) << got.error().display();
    EXPECT_EQ(*got, 0u);
    EXPECT_EQ(kavrin_test::read_file(target), kavrin_test::read_file(input));
    EXPECT_FALSE(fs::exists(dir / "target.pdf.part"));
}

TEST(Compress, CancelledAfterTheFirstStepWritesNothing) {
    kavrin_test::TempDir dir;
    fs::path input = dir / "in.pdf";
    kavrin_test::write_fixture(input, {.pages = 2});
    job::JobContext ctx = job::JobContext::silent();
    // The sink is set once ctx exists because the callback reaches back into it: the first
    // progress event cancels the job that sent it. The capture is by reference, so ctx must
    // outlive the call.
    ctx.sink = std::make_shared<const std::function<void(job::Progress)>>([&](job::Progress) { ctx.cancel.cancel(); });
    auto got = compress(input, dir / "out.pdf", ctx);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<error::Cancelled>());
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

}  // namespace
}  // namespace kavrin_core::ops
