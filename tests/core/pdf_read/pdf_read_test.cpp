// What reads a PDF's pages sees the pages of a damaged file through the page tools'
// copy of it, held only as long as the reading; a file nothing mends is refused.
#include "core/pdf_read/pdf_read.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include "tests/core/pdf/pdf_support.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace pr = kavrin_core::pdf_read;
using kavrin_core::job::JobContext;
using kavrin_test::TempDir;

// The entries of `folder`; none when it is missing.
std::size_t entries(const fs::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

TEST(PdfRead, ADamagedFileIsReadAndSearchedThroughACopyThatGoesWithItsHolder) {
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf not installed";
    const auto& engine = kavrin_test::pdf::engine();
    TempDir dir;
    const fs::path copies = dir / "cache" / "preview";
    for (const kavrin_test::pdf::DamagedPdf& c : kavrin_test::pdf::damaged_pdfs()) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("damaged.pdf", c.bytes);
        const std::string before = kavrin_test::read_file(file);
        fs::path folder;
        {
            auto readable = pr::open(engine, file, copies, JobContext::silent());
            ASSERT_TRUE(readable) << readable.error().display();
            EXPECT_EQ(readable->page_sizes, (std::vector<kavrin_core::pdf::PageSize>{{c.width, c.height}}));
            EXPECT_EQ(readable->doc.pages, 1u);
            auto text = engine.page_text(readable->doc, 0);
            ASSERT_TRUE(text) << text.error().display();
            EXPECT_NE(text->find("Potato"), std::string::npos) << *text;
            auto hits = engine.search(readable->doc, "potato");
            ASSERT_TRUE(hits) << hits.error().display();
            ASSERT_EQ(hits->size(), 1u);
            EXPECT_EQ((*hits)[0].page, 0u);

            // The copy lives in a private folder of its own inside the copies folder.
            ASSERT_TRUE(readable->copy);
            folder = readable->copy->path;
            EXPECT_EQ(folder.parent_path(), copies);
            EXPECT_TRUE(folder.filename().string().starts_with(".copy-"));
            EXPECT_EQ(readable->doc.path.parent_path(), folder);
            struct stat st {};
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(entries(copies), 0u);
        EXPECT_EQ(kavrin_test::read_file(file), before);
    }
}

TEST(PdfRead, ASoundFileIsReadItselfAndAFileNothingMendsHasNoPages) {
    const auto& engine = kavrin_test::pdf::engine();
    TempDir dir;
    const fs::path copies = dir / "copies";
    const fs::path sound = dir / "sound.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(sound, {kavrin_test::pdf::PagePlan{}}));
    auto readable = pr::open(engine, sound, copies, JobContext::silent());
    ASSERT_TRUE(readable) << readable.error().display();
    EXPECT_EQ(readable->doc.path, sound);
    EXPECT_FALSE(readable->copy);
    EXPECT_EQ(entries(copies), 0u);

    struct Case {
        const char* name;
        std::string bytes;
        fs::path copies;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"an empty page tree", kavrin_test::pdf::hand_pdf({"<</Type/Catalog/Pages 2 0 R>>",
                                                                 "<</Type/Pages/Kids[]/Count 0>>"}),
              copies},
             // Without a copies folder a damaged file is not mended.
             {"no copies folder", kavrin_test::pdf::object_stream_listing_itself(), fs::path()}}) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("empty.pdf", c.bytes);
        auto refused = pr::open(engine, file, c.copies, JobContext::silent());
        ASSERT_FALSE(refused);
        EXPECT_TRUE(pr::is_no_pages(refused.error())) << refused.error().display();
        // The folder the failed copy was made in went with it.
        EXPECT_EQ(entries(copies), 0u);
    }
}

// A file encrypted with the standard handler, revision 3, whose dictionary has lost
// its /Length (spelled /Wength): a key of the default 40 bits opens nothing, and no
// password would.
std::string damaged_encryption() {
    const std::string content("u|\x15+\xbb\x07[ \x96\xd8\x11\xc4ksB\xfeSX\xbcA*\x96\xa5O\x12\x10\xa8<\x8f\xae\"\x90\x12\rJ(\x90V"
                              "\xa1\xa2z\xc9\xfcL[}-\x9a",
                              48);
    std::string pdf = kavrin_test::pdf::hand_pdf(
        {"<< /Pages 2 0 R /Type /Catalog >>", "<< /Count 1 /Kids [ 3 0 R ] /Type /Pages >>",
         "<< /Contents 4 0 R /MediaBox [ 0 0 612 792 ] /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> "
         "/Type /Page >>",
         "<< /Length 48 /Filter /FlateDecode >>\nstream\n" + content + "endstream",
         "<< /BaseFont /Helvetica /Encoding /WinAnsiEncoding /Name /F1 /Subtype /Type1 /Type /Font >>",
         "<< /Filter /Standard /Wength 128 /O <77b8fb098022d3ab34237ea5643c08710ea5123fc5f88bf993a68cca5f12b40f> "
         "/P -4 /R 3 /U <72ba254904669105f93c01524fceaa320122456a91bae5134273a6db134c87c4> /V 2 >>"});
    const std::string trailer = "trailer << /Root 1 0 R /Size 7 >>";
    return pdf.replace(pdf.find(trailer), trailer.size(),
                       "trailer << /Root 1 0 R /Size 7 /ID [<2dc7d3d0f5f5b44e5b39ff85e8a4f70c>"
                       "<2dc7d3d0f5f5b44e5b39ff85e8a4f70c>] /Encrypt 6 0 R >>");
}

TEST(PdfRead, AFileTheEngineRefusesIsWordedAsThePageToolsWordIt) {
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf not installed";
    const auto& engine = kavrin_test::pdf::engine();
    TempDir dir;
    const fs::path copies = dir / "copies";
    const fs::path plain = dir / "plain.pdf";
    ASSERT_TRUE(kavrin_test::pdf::make_pdf(plain, {kavrin_test::pdf::PagePlan{}}));
    const fs::path locked = dir / "locked.pdf";
    ASSERT_EQ(kavrin_test::pdf::run({"qpdf", "--encrypt", "user", "owner", "256", "--", plain.string(), locked.string()})
                  .status,
              0);
    struct Case {
        const char* name;
        fs::path file;
        bool password;  // asked for a password; else told as damaged
    };
    for (const Case& c : std::initializer_list<Case>{
             // The tools find the dictionary broken: no password is asked for.
             {"a damaged encryption dictionary", dir.write("broken.pdf", damaged_encryption()), false},
             // A page-tree node both kids of the root are: the engine refuses it, and so
             // do the tools (it is damaged there too), though MuPDF alone reads it.
             {"a page-tree node two parents share",
              dir.write("shared.pdf",
                        kavrin_test::pdf::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                    "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
                                                    "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
                                                    "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>"})),
              false},
             {"a password-protected file", locked, true}}) {
        SCOPED_TRACE(c.name);
        auto opened = pr::open(engine, c.file, copies, JobContext::silent());
        ASSERT_FALSE(opened);
        EXPECT_EQ(kavrin_core::pdf::is_password_error(opened.error()), c.password) << opened.error().display();
        const auto* pdf = opened.error().get_if<kavrin_core::error::Pdf>();
        ASSERT_TRUE(pdf);
        if (!c.password) {
            EXPECT_TRUE(pdf->text.starts_with("format error")) << pdf->text;
        }
        EXPECT_EQ(entries(copies), 0u);
    }
}

// A page whose content is object 8,000,000, with an exact cross-reference table of
// two sections: the engine's index of the objects would pass its memory budget.
std::string far_object_pdf() {
    constexpr int kFar = 8000000;
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents {} 0 R "
                    "/Resources << /Font << /F1 4 0 R >> >> >>",
                    kFar),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj {} endobj\n", i + 1, objects[i]);
    }
    const std::size_t far = out.size();
    out += fmt::format("{} 0 obj {} endobj\n", kFar,
                       kavrin_test::pdf::stream_object("", "BT /F1 12 Tf 20 100 Td (Far object) Tj ET"));
    const std::size_t xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) out += fmt::format("{:010d} 00000 n \n", offset);
    out += fmt::format("{} 1\n{:010d} 00000 n \n", kFar, far);
    return out + fmt::format("trailer << /Root 1 0 R /Size {} >>\nstartxref\n{}\n%%EOF\n", kFar + 1, xref);
}

// The engine cannot hold the index of that file and says so (before, its second
// reading of the file freed the same memory twice and took the program down); the page
// tools number the objects afresh, and the viewer reads their copy.
TEST(PdfRead, AFileWhoseIndexThePageToolsRenumberIsReadThroughTheirCopy) {
    if (!kavrin_test::on_path("qpdf")) GTEST_SKIP() << "qpdf not installed";
    const auto& engine = kavrin_test::pdf::engine();
    TempDir dir;
    const fs::path far = dir.write("far.pdf", far_object_pdf());
    auto direct = engine.open(far, std::nullopt);
    ASSERT_FALSE(direct);
    const auto* refused = direct.error().get_if<kavrin_core::error::Pdf>();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->text.starts_with("format error")) << refused->text;

    auto opened = pr::open(engine, far, dir / "copies", JobContext::silent());
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_TRUE(opened->copy);
    ASSERT_EQ(opened->page_sizes.size(), 1u);
    auto text = engine.page_text(opened->doc, 0);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_NE(text->find("Far object"), std::string::npos) << *text;
}

}  // namespace
