// The engine library as a shared object: what it exports and how it reports
// failures of the caller's block reader.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "core/pdf/pdfium.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kavrin_core::pdf;
namespace support = kavrin_test::pdf;

std::filesystem::path library() { return support::engine_dir() / PDFIUM_LIBRARY; }

// Compares three sets of names: those declared in fpdf_api.h, those nm finds in the built library
// and those in the program's binding macros. They must be equal, so a function added to or removed
// from one place has to change in the other two.
TEST(EngineLibrary, ExportsExactlyItsInterface) {
    std::set<std::string> declared;
    // The repeated group takes the return type and whatever else stands before the name, and the
    // last word before the parenthesis is captured: "FPDF_EXPORT void* X Name(" gives "Name". The
    // group allows spaces and stars but no line break, so a name must stand on the same line as
    // its FPDF_EXPORT.
    std::regex decl(R"(FPDF_EXPORT (?:\w+[ *]+)+(\w+)\()");
    std::string all = kavrin_test::read_file(std::filesystem::path(KAVRIN_TEST_SOURCE_DIR) / "pdfengine" / "fpdf_api.h");
    for (std::sregex_iterator it(all.begin(), all.end(), decl), end; it != end; ++it) declared.insert((*it)[1]);
    // Stops here if the pattern found too little, which would otherwise appear below as a long
    // list of differences.
    ASSERT_GT(declared.size(), 50u);

    auto nm = support::run({"nm", "-D", "--defined-only", library().string()});
    ASSERT_EQ(nm.status, 0);
    std::set<std::string> exported;
    // A defined symbol has three columns: address, kind and name. An undefined one has no address
    // and would put this reading out of step, which is why nm is asked for defined symbols only.
    std::istringstream lines(nm.out);
    std::string addr, kind, name;
    while (lines >> addr >> kind >> name) exported.insert(name);
    std::vector<std::string> extra, missing;
    std::set_difference(exported.begin(), exported.end(), declared.begin(), declared.end(), std::back_inserter(extra));
    std::set_difference(declared.begin(), declared.end(), exported.begin(), exported.end(), std::back_inserter(missing));
    EXPECT_TRUE(extra.empty()) << "exported beyond the interface: " << testing::PrintToString(extra);
    EXPECT_TRUE(missing.empty()) << "not exported: " << testing::PrintToString(missing);

    // The program binds every one of them.
    std::set<std::string> bound;
// Each macro list applies KAVRIN_NAME to its functions, and #n turns the function's name into a
// string. The optional functions are counted as well, so they too must be declared in the header.
#define KAVRIN_NAME(n) bound.insert(#n);
    KAVRIN_PDFIUM_FUNCTIONS(KAVRIN_NAME)
    KAVRIN_PDFIUM_OPTIONAL_FUNCTIONS(KAVRIN_NAME)
#undef KAVRIN_NAME
    EXPECT_EQ(bound, declared);
}

// A PDF held in memory and served to the engine block by block. The engine gets the Reader's
// address as `param`, so the Reader must outlive the document opened from it.
struct Reader {
    std::string bytes;
    unsigned long fail_after = ~0ul;  // reads at or beyond this offset fail

    static int get(void* param, unsigned long pos, unsigned char* buf, unsigned long size) {
        auto* r = static_cast<Reader*>(param);
        // The end of the block is what counts: with fail_after 10, four bytes at 6 are still read
        // and four at 7 are refused. A fail_after of 0 refuses any block that is not empty.
        if (pos + size > r->bytes.size() || pos + size > r->fail_after) return 0;
        std::copy_n(r->bytes.data() + pos, size, buf);
        return 1;
    }
};

TEST(EngineLibrary, LoadFailuresCarryTheirClass) {
    auto api = bind_pdfium(support::engine_dir());
    ASSERT_TRUE(api) << api.error().display();
    kavrin_test::TempDir dir;
    ASSERT_EQ(support::run({"qpdf", "--empty", (dir / "empty.pdf").string()}).status, 0);

    struct Case {
        const char* name;
        std::string bytes;
        unsigned long fail_after;
        unsigned long want;
    };
    std::string pdf = kavrin_test::read_file(dir / "empty.pdf");
    // The unreadable case uses the same bytes as the good one, so only the refused reads can make
    // the difference between them.
    for (const Case& c : std::initializer_list<Case>{{"good", pdf, ~0ul, FPDF_ERR_SUCCESS},
                                                     {"unreadable", pdf, 0, FPDF_ERR_FILE},
                                                     {"not a pdf", "hello, world\n", ~0ul, FPDF_ERR_FORMAT}}) {
        SCOPED_TRACE(c.name);
        Reader reader{c.bytes, c.fail_after};
        FPDF_FILEACCESS access{static_cast<unsigned long>(reader.bytes.size()), &Reader::get, &reader};
        FPDF_DOCUMENT doc = api->FPDF_LoadCustomDocument(&access, nullptr);
        EXPECT_EQ(doc != nullptr, c.want == FPDF_ERR_SUCCESS);
        if (doc) {
            api->FPDF_CloseDocument(doc);
        } else {
            // Asked for straight after the failed load, before another call into the engine can
            // change the last error.
            EXPECT_EQ(api->FPDF_GetLastError(), c.want);
        }
    }
}

// Saving reports a writer that stops taking bytes, and passes everything to one that takes them.
TEST(EngineLibrary, SaveFollowsTheWriter) {
    auto api = bind_pdfium(support::engine_dir());
    ASSERT_TRUE(api) << api.error().display();
    // Deriving from the engine's struct lets put() cast the pointer it is handed back to the whole
    // Sink.
    struct Sink : FPDF_FILEWRITE {
        std::string bytes;
        std::size_t limit;
        static int put(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
            auto* s = static_cast<Sink*>(self);
            // A block is taken whole or not at all: with 90 bytes held and a limit of 100, a block
            // of 20 is refused and the 90 stay.
            if (s->bytes.size() + size > s->limit) return 0;
            s->bytes.append(static_cast<const char*>(data), size);
            return 1;
        }
    };
    FPDF_DOCUMENT doc = api->FPDF_CreateNewDocument();
    ASSERT_TRUE(doc);
    FPDF_PAGE page = api->FPDFPage_New(doc, 0, 200, 100);
    ASSERT_TRUE(page);
    EXPECT_TRUE(api->FPDFPage_GenerateContent(page));
    api->FPDF_ClosePage(page);

    Sink full;
    // The inherited fields have no initial values, so version and WriteBlock must be set before
    // the save.
    full.version = 1;
    full.WriteBlock = &Sink::put;
    // Too small for even this one-page file, so some block is refused and the save has to return
    // false.
    full.limit = 100;
    EXPECT_FALSE(api->FPDF_SaveAsCopy(doc, &full, 0));

    Sink open;
    open.version = 1;
    open.WriteBlock = &Sink::put;
    open.limit = std::string::npos;
    EXPECT_TRUE(api->FPDF_SaveAsCopy(doc, &open, 0));
    // The header and the end marker together show that the output arrived from its start to its
    // end.
    EXPECT_EQ(open.bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(open.bytes.find("%%EOF"), std::string::npos);
    api->FPDF_CloseDocument(doc);
}

// Most significant byte first, the order JBIG2 uses: 12000 is 0x2EE0 and gives 00 00 2E E0.
std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A one-page file drawing an image mask of side x side pixels over the page, coded as
// JBIG2 data that declares that size: seconds to decode at 12,000, past a drawing's
// memory budget at 60,000.
std::string page_with_jbig2_mask(std::uint32_t side) {
    auto segment = [](std::uint32_t number, unsigned char type, const std::string& data) {
        return be32(number) + static_cast<char>(type) + '\0' + '\x01' + be32(static_cast<std::uint32_t>(data.size())) +
               data;
    };
    const std::string info = be32(side) + be32(side) + be32(0) + be32(0);
    // The length does not depend on `side`: each segment has an 11-byte header, followed by 16 + 3
    // bytes in the first and 16 + 2 + 8 + 32 in the second, 99 in all. A tiny file can thus
    // declare a huge image.
    const std::string data = segment(0, 48, info + std::string(3, '\0')) +
                             segment(1, 39, info + '\0' + '\0' + std::string("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8) +
                                                std::string(32, '\0'));
    // The objects refer to one another by their place in this list, so "5 0 R" is the image at its
    // end. The drawing commands are 30 characters and their line end makes 31, so /Length must
    // follow any change to them.
    return support::hand_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
         "/Resources << /XObject << /Im0 5 0 R >> >> >>",
         "<< /Length 31 >> stream\nq 200 0 0 200 0 0 cm /Im0 Do Q\nendstream",
         "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " + std::to_string(side) +
             " /ImageMask true /Filter /JBIG2Decode /Length " + std::to_string(data.size()) + " >> stream\n" + data +
             "\nendstream"});
}

// Time shows whether decoded pixels were kept: decoding the 12,000 image takes seconds, so a
// drawing that ends within 500 ms must have found them ready.
TEST(EngineLibrary, ADrawingPastTheBudgetKeepsOtherDocumentsDecodedImages) {
    auto api = bind_pdfium(support::engine_dir());
    ASSERT_TRUE(api) << api.error().display();
    // Draws the page, stopped when it takes longer than `limit`; whether it ended.
    struct Deadline : IFSDK_PAUSE {
        std::chrono::steady_clock::time_point end;
        static FPDF_BOOL ask(IFSDK_PAUSE* p) { return std::chrono::steady_clock::now() > static_cast<Deadline*>(p)->end; }
    };
    // A paused drawing is never continued: its status is then not FPDF_RENDER_DONE and the result
    // is false. The render state, bitmap and page are released in either case, so each call starts
    // afresh and only what the engine keeps for the document can speed up the next one.
    auto drawn_within = [&](FPDF_DOCUMENT doc, std::chrono::milliseconds limit) {
        FPDF_PAGE page = api->FPDF_LoadPage(doc, 0);
        EXPECT_TRUE(page);
        if (!page) return false;
        Deadline pause;
        pause.version = 1;
        pause.NeedToPauseNow = &Deadline::ask;
        pause.end = std::chrono::steady_clock::now() + limit;
        FPDF_BITMAP bitmap = api->FPDFBitmap_CreateEx(200, 200, FPDFBitmap_BGRA, nullptr, 0);
        const int status = api->FPDF_RenderPageBitmap_Start(bitmap, page, 0, 0, 200, 200, 0, FPDF_ANNOT, &pause);
        api->FPDF_RenderPage_Close(page);
        api->FPDFBitmap_Destroy(bitmap);
        api->FPDF_ClosePage(page);
        return status == FPDF_RENDER_DONE;
    };
    // Takes the reader by reference because its address goes to the engine; both readers below
    // live until the test ends, after their documents are closed.
    auto open = [&](Reader& reader) {
        FPDF_FILEACCESS access{static_cast<unsigned long>(reader.bytes.size()), &Reader::get, &reader};
        return api->FPDF_LoadCustomDocument(&access, nullptr);
    };

    Reader kept_file{page_with_jbig2_mask(12000)}, huge_file{page_with_jbig2_mask(60000)};
    FPDF_DOCUMENT kept = open(kept_file);
    FPDF_DOCUMENT huge = open(huge_file);
    ASSERT_TRUE(kept && huge);
    // The first drawing has time to decode the image. The second proves that it was kept, without
    // which the last check of this test would say nothing about the other document.
    ASSERT_TRUE(drawn_within(kept, std::chrono::seconds(60)));
    ASSERT_TRUE(drawn_within(kept, std::chrono::milliseconds(500))) << "the decoded image is not kept at all";

    // The other document's image fails past the budget; the first one's decoded
    // pixels stay, and it draws again at once.
    FPDF_PAGE page = api->FPDF_LoadPage(huge, 0);
    ASSERT_TRUE(page);
    FPDF_BITMAP bitmap = api->FPDFBitmap_CreateEx(200, 200, FPDFBitmap_BGRA, nullptr, 0);
    api->FPDF_RenderPageBitmap(bitmap, page, 0, 0, 200, 200, 0, FPDF_ANNOT);
    api->FPDFBitmap_Destroy(bitmap);
    // Read while the page is still open, since the count is asked of the page. It confirms that
    // the huge image really was given up.
    EXPECT_EQ(api->KVPDF_GetOmittedImageCount(page), 1);
    api->FPDF_ClosePage(page);
    EXPECT_TRUE(drawn_within(kept, std::chrono::milliseconds(500)));

    api->FPDF_CloseDocument(huge);
    api->FPDF_CloseDocument(kept);
}

// Opens a one-page file, draws and reads its page and closes it, KAVRIN_LEAK_ROUNDS
// times; run by the next test in a child under LeakSanitizer, skipped otherwise.
TEST(EngineLibrary, OpenDrawCloseRounds) {
    const char* rounds = std::getenv("KAVRIN_LEAK_ROUNDS");
    if (!rounds) GTEST_SKIP() << "run by EngineLibrary.NothingLeaksPerOpenedDocument";
    auto api = bind_pdfium(support::engine_dir());
    ASSERT_TRUE(api) << api.error().display();
    Reader reader{support::hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 40] /Resources << >> >>"})};
    // The library and the reader are set up once outside the loop, so only the work done for a
    // document repeats. Within a round the text page closes before its page, and the page before
    // its document.
    for (int i = 0, n = std::atoi(rounds); i < n; ++i) {
        FPDF_FILEACCESS access{static_cast<unsigned long>(reader.bytes.size()), &Reader::get, &reader};
        FPDF_DOCUMENT doc = api->FPDF_LoadCustomDocument(&access, nullptr);
        ASSERT_TRUE(doc);
        FPDF_PAGE page = api->FPDF_LoadPage(doc, 0);
        ASSERT_TRUE(page);
        FPDF_BITMAP bitmap = api->FPDFBitmap_CreateEx(60, 40, FPDFBitmap_BGRA, nullptr, 0);
        api->FPDF_RenderPageBitmap(bitmap, page, 0, 0, 60, 40, 0, FPDF_ANNOT);
        api->FPDFBitmap_Destroy(bitmap);
        FPDF_TEXTPAGE text = api->FPDFText_LoadPage(page);
        api->FPDFText_ClosePage(text);
        api->FPDF_ClosePage(page);
        api->FPDF_CloseDocument(doc);
    }
}

// What stays allocated at exit may not grow with the documents opened: the pages
// loaded through the engine's page map went with their document.
TEST(EngineLibrary, NothingLeaksPerOpenedDocument) {
    const std::filesystem::path lsan = "/usr/lib/x86_64-linux-gnu/liblsan.so.0";
    if (!std::filesystem::exists(lsan)) GTEST_SKIP() << "no LeakSanitizer runtime";
    // The test starts its own program again with a filter that picks the test above, so the leak
    // runtime is preloaded into the child only.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto leaked = [&](int rounds) -> long {
        std::string out, err;
        kavrin_test::run({"env", "LD_PRELOAD=" + lsan.string(), "KAVRIN_LEAK_ROUNDS=" + std::to_string(rounds), self,
                          "--gtest_filter=EngineLibrary.OpenDrawCloseRounds"},
                         &out, kavrin_test::kToolLimit, &err);
        // A child that crashed or skipped its rounds could print no leak summary and count as 0
        // bytes, so its test must be seen to pass.
        EXPECT_NE(out.find("[       OK ] EngineLibrary.OpenDrawCloseRounds"), std::string::npos) << out;
        std::smatch m;
        static const std::regex summary(R"(LeakSanitizer: (\d+) byte)");
        // The number is taken from the summary line, as 128 from "LeakSanitizer: 128 byte"; a run
        // without that line counts as 0.
        return std::regex_search(err, m, summary) ? std::stol(m[1]) : 0;
    };
    // Allocations made once per process appear in both runs and cancel out. With 500 such bytes
    // and 100 lost per document, one round would report 600 and forty rounds 4500.
    const long once = leaked(1);
    EXPECT_EQ(leaked(40), once);
}

}  // namespace
