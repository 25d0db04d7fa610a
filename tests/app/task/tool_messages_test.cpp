// A page tool that fails on its input says so, through the wizard, in the
// interface's language, naming the file when it is one of several; what the PDF
// library said stays out of the sentence.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "../home/panel.h"
#include "../shell/headless.h"
#include "app/screens/task/screen.h"
#include "app/screens/tools/flow.h"
#include "app/screens/tools/messages.h"
#include "support.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/png.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace task = kavrin_desktop::screens::task;
namespace tools = kavrin_desktop::screens::tools;
using kavrin_desktop::context::ToolKind;
using kavrin_desktop::i18n::Locale;
using kavrin_test::Headless;
using kavrin_test::Panel;
using kavrin_test::TempDir;

// Its trailer's /Info is the page-tree root, whose one kid says nothing of itself.
constexpr std::string_view kInfoIsThePageTree =
    "\n1 0 obj<</Pages 3 0 R\n3 0 obj<</Kids[5 0 R]>>>>\n5 0 obj<<3 0 R>>\ntrailer<</Info 3 0 R/Root 1 0 R>>";

// A page-tree node that is its own grandparent, above the one page.
std::string page_tree_loop() {
    // The strings become objects 1 to 4 in list order, so "3 0 R" is the third one. Object 2 has
    // object 3 as its kid, and object 3 lists object 2 again before the page, object 4. A walk
    // that does not remember the nodes it has seen goes 2, 3, 2, 3 and never reaches the page.
    return kavrin_test::handwritten_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                                         "<</Type/Pages/Parent 2 0 R/Kids[2 0 R 4 0 R]/Count 1>>",
                                         "<</Type/Page/Parent 3 0 R/MediaBox[0 0 200 200]>>"});
}

// An RC4 file that opens with the empty password, its encryption dictionary's /Length
// misspelt: damaged, not locked.
fs::path bad_key_length(const TempDir& dir, const fs::path& good) {
    const fs::path locked = dir / "rc4.pdf";
    // The empty first password lets the file open without asking, and --use-aes=n with 128 bits
    // selects RC4, which qpdf writes only with --allow-weak-crypto. The checks here are EXPECT
    // because an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(kavrin_test::pdf::run({"qpdf", "--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--", good.string(),
                                     locked.string()}).status,
              0);
    std::string bytes = kavrin_test::read_file(locked);
    // Other dictionaries in the file may have a /Length too. So the search finds the standard
    // security handler's name, steps back to the "<<" before it, and takes the first /Length from
    // there. The check below makes sure that the key found comes before the next ">>" after the
    // handler's name.
    const std::size_t standard = bytes.find("/Filter /Standard");
    const std::size_t open = bytes.rfind("<<", standard);
    const std::size_t length = bytes.find("/Length", open);
    EXPECT_TRUE(standard != std::string::npos && length != std::string::npos && length < bytes.find(">>", standard));
    // Both names are seven bytes long, so nothing after them moves and the file's cross-reference
    // offsets stay right. The broken key is then the only damage.
    bytes.replace(length, 7, "/Wength");
    return dir.write("bad-encryption-length.pdf", bytes);
}

// Runs a tool the way the wizard does, without a window, and turns the outcome into one string
// that a test can compare. Each call of failure() builds its own screen, so one Host can run
// several jobs in a row; the interface language is the one set in the context beforehand.
struct Host {
    Headless h;
    Panel panel{900, 700};

    // Runs `mode` on `files` through the wizard (`before_start` after the files are
    // chosen) and gives step 3's failure as the user reads it.
    std::string failure(ToolKind mode, const task::Paths& files, const tools::ToolOptions& options = {},
                        const std::function<void()>& before_start = {}) {
        task::TaskScreen<tools::ToolsFlow> screen;
        screen.flow.pick(mode);
        screen.flow.tool_options = options;
        screen.open_files(files, h.ctx());
        // One frame is drawn with the files already open, and before_start comes after it. A test
        // can thus remove a file or lower a limit between the choice and the start, when the
        // wizard has already accepted the input.
        panel.frame([&] { screen.show(h.ctx()); });
        if (before_start) before_start();
        screen.start_job(h.ctx());
        // The job ends on its own time, so the loop keeps drawing frames while it waits, as the
        // program would. It gives up after 5000 rounds of at least 2 ms, about ten seconds or
        // more; a start that made no job also runs through all of them.
        for (int i = 0; i < 5000 && !(screen.job && screen.job->done); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            panel.frame([&] { screen.show(h.ctx()); });
        }
        // The markers in angle brackets keep a job that never ended and one that succeeded apart
        // from a real failure text, so a failed comparison shows which of them happened.
        if (!screen.job || !screen.job->done || !screen.job->result) return "<not finished>";
        if (screen.job->result->has_value()) return "<done>";
        return h.ctx().error_text(screen.job->result->error());
    }
};

TEST(ToolMessages, AnInputTheToolCannotUseIsOneSentenceInTheInterfaceLanguage) {
    TempDir dir;
    const fs::path good = kavrin_test::task_support::make_pdf(dir, "good.pdf", 2);
    const fs::path info = dir.write("info.pdf", kInfoIsThePageTree);
    const fs::path loop = dir.write("loop.pdf", page_tree_loop());
    const fs::path junk = dir.write("junk.pdf", "%PDF-1.7\nthis is no PDF body at all\n");
    const fs::path gone = dir.write("gone.pdf", kavrin_test::one_page_pdf("G1"));
    const fs::path none = dir / "none.pdf";
    // qpdf's --empty takes the place of an input file and gives a well-formed PDF with no pages,
    // so this input is readable and must not be reported as damaged.
    ASSERT_EQ(kavrin_test::pdf::run({"qpdf", "--empty", none.string()}).status, 0);
    const fs::path locked = dir / "locked.pdf";
    // The user password "u" is not empty, so this file cannot be opened without it, unlike the one
    // from bad_key_length.
    ASSERT_EQ(kavrin_test::pdf::run({"qpdf", "--encrypt", "u", "o", "256", "--", good.string(), locked.string()}).status,
              0);
    const fs::path bad_length = bad_key_length(dir, good);
    const fs::path empty = dir.write("empty.pdf", "");
    const fs::path good_image =
        dir.write("photo.png", kavrin_test::rgb_png(8, 8, [](auto, auto) { return kavrin_test::Rgb{1, 2, 3}; }));
    // Only the eight signature bytes are those of a PNG. A check of the file's first bytes accepts
    // it, and decoding it fails.
    const fs::path junk_image = dir.write("scan.png", "\x89PNG\r\n\x1a\nthen nothing of a picture");

    struct Case {
        const char* name;
        ToolKind mode;
        task::Paths files;
        const char* key;
        std::string file;  // the name the sentence carries, if any
        // Empty for rows whose files are already bad when chosen; failure() then skips the step.
        std::function<void()> before_start = {};
    };
    // Rows with a single input expect a sentence without a name, and rows with several expect the
    // name of the bad one. That one is second in most of these rows but first in the junk.pdf row,
    // so blaming a fixed position would not pass.
    const std::vector<Case> cases{
        {"split of a file whose information is its page tree", ToolKind::Split, {info}, "tools.input_damaged", ""},
        {"merge with a page-tree loop second", ToolKind::Merge, {good, loop}, "tools.file_damaged", "loop.pdf"},
        {"merge with no PDF body first", ToolKind::Merge, {junk, good}, "tools.file_damaged", "junk.pdf"},
        {"rotate of a file without pages", ToolKind::Rotate, {none}, "tools.input_no_pages", ""},
        {"split of a file without pages", ToolKind::Split, {none}, "tools.input_no_pages", ""},
        {"compress of a file without pages", ToolKind::Compress, {none}, "tools.input_no_pages", ""},
        {"watermark of a locked file", ToolKind::Watermark, {locked}, "tools.input_locked", ""},
        {"delete from a file without pages", ToolKind::Delete, {none}, "tools.input_no_pages", ""},
        {"reorder of a file without pages", ToolKind::Reorder, {none}, "tools.input_no_pages", ""},
        {"rotate of a file whose key length is broken", ToolKind::Rotate, {bad_length}, "tools.input_damaged", ""},
        {"compress of an empty file", ToolKind::Compress, {empty}, "tools.input_damaged", ""},
        {"images to PDF of a picture that is none", ToolKind::Images, {good_image, junk_image}, "tools.image_unusable",
         "scan.png"},
        {"merge with a file gone before the start", ToolKind::Merge, {good, gone}, "tools.file_unreadable", "gone.pdf",
         [&] { fs::remove(gone); }},
    };
    for (Locale locale : {Locale::Ru, Locale::En}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{} ({})", c.name, locale == Locale::Ru ? "ru" : "en"));
            // The last row deletes gone.pdf during the first language's round, so it has to be
            // written again before the second round can choose it.
            if (!fs::exists(gone)) dir.write("gone.pdf", kavrin_test::one_page_pdf("G1"));
            Host host;
            host.h.ctx().i18n.locale = locale;
            // The same options serve every tool: Watermark gets its text and the page tools a
            // list, so that the failure is about the file and not about an option left blank.
            tools::ToolOptions options;
            options.watermark.text = "DRAFT";
            options.pages = "1";
            const std::string shown = host.failure(c.mode, c.files, options, c.before_start);
            const auto& i18n = host.h.ctx().i18n;
            const std::string sentence =
                c.file.empty() ? std::string(i18n.t(c.key)) : i18n.tf(c.key, {{"file", c.file}});
            // The whole text is compared, not searched, so any words of the PDF library added to
            // the sentence would fail the test.
            EXPECT_EQ(shown, fmt::format("{} {}", i18n.t("job.failed"), sentence));
        }
    }
}

// A page-tree node that both kids of the root are: MuPDF reads its page twice, the
// engine and the page tools' reader refuse the tree.
std::string shared_page_tree_node() {
    // Object 2 lists object 3 twice, and object 3 holds the one page, object 4. There is no loop,
    // and the root's /Count of 2 agrees with a walk that visits 3 and 4 two times over.
    return kavrin_test::handwritten_pdf(
        {"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 3 0 R]/Count 2>>",
         "<</Type/Pages/Parent 2 0 R/Kids[4 0 R]/Count 1>>", "<</Type/Page/Parent 3 0 R/MediaBox[0 0 200 200]>>"});
}

// Every file and folder under `dir`.
std::vector<fs::path> listing(const fs::path& dir) {
    // Directory iteration has no fixed order, so the paths are sorted to let two listings be
    // compared with ==. Going into subfolders also reveals an output folder and what is in it.
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) out.push_back(entry.path());
    std::ranges::sort(out);
    return out;
}

// A file that opens elsewhere but that the tools cannot read is damaged to each of
// them, in the interface's language, and none leaves anything beside it.
TEST(ToolMessages, AFileTheToolsCannotReadIsDamagedToEachAndNothingIsWritten) {
    TempDir dir;
    const fs::path good = kavrin_test::task_support::make_pdf(dir, "good.pdf", 2);
    const fs::path shared = dir.write("shared.pdf", shared_page_tree_node());
    // Taken once both inputs exist, so whatever a later listing has beyond this was left by a
    // tool.
    const std::vector<fs::path> before = listing(dir.path());
    for (Locale locale : {Locale::Uz, Locale::En}) {
        // Images is left out because its inputs are pictures, not PDFs.
        for (ToolKind mode : {ToolKind::Merge, ToolKind::Split, ToolKind::Rotate, ToolKind::Delete, ToolKind::Reorder,
                              ToolKind::Watermark, ToolKind::Compress}) {
            SCOPED_TRACE(fmt::format("tool {} ({})", static_cast<int>(mode), locale == Locale::Uz ? "uz" : "en"));
            Host host;
            host.h.ctx().i18n.locale = locale;
            tools::ToolOptions options;
            options.watermark.text = "DRAFT";
            options.pages = "1";
            // Merge gets a good file first and so must name the bad one; the other tools get the
            // bad file alone and use the sentence without a name.
            const bool merge = mode == ToolKind::Merge;
            const task::Paths files = merge ? task::Paths{good, shared} : task::Paths{shared};
            const std::string shown = host.failure(mode, files, options);
            const auto& i18n = host.h.ctx().i18n;
            const std::string sentence = merge ? i18n.tf("tools.file_damaged", {{"file", "shared.pdf"}})
                                               : std::string(i18n.t("tools.input_damaged"));
            EXPECT_EQ(shown, fmt::format("{} {}", i18n.t("job.failed"), sentence));
            // Compared after each run rather than once at the end, so the trace names the first
            // tool that left something behind.
            EXPECT_EQ(listing(dir.path()), before);
        }
    }
}

// What is not the input's fault keeps its words: a page the user's list names that
// the file lacks.
TEST(ToolMessages, APagePastTheLastIsNamedInTheInterfaceLanguage) {
    TempDir dir;
    const fs::path two = kavrin_test::task_support::make_pdf(dir, "two.pdf", 2);
    for (Locale locale : {Locale::Ru, Locale::Uz}) {
        for (ToolKind mode : {ToolKind::Rotate, ToolKind::Delete, ToolKind::Split}) {
            Host host;
            host.h.ctx().i18n.locale = locale;
            tools::ToolOptions options;
            // Page 1 exists and page 9 does not, so the sentence must pick out 9 from the list and
            // give 2 as the file's page count.
            options.pages = "1, 9";
            options.split_each = false;
            const std::string shown = host.failure(mode, {two}, options);
            const auto& i18n = host.h.ctx().i18n;
            EXPECT_EQ(shown, fmt::format("{} {}", i18n.t("job.failed"),
                                         i18n.tf("tools.page_outside", {{"page", "9"}, {"count", "2"}})));
        }
    }
}

// A page list the tool cannot use is told in the interface's language, with what the
// user typed, never in the library's English.
TEST(ToolMessages, APageListTheToolCannotUseIsToldInTheInterfaceLanguage) {
    TempDir dir;
    const fs::path two = kavrin_test::task_support::make_pdf(dir, "two.pdf", 2);
    struct Case {
        const char* name;
        ToolKind mode;
        const char* pages;
        const char* key;
        // Placeholder names in the translated sentence and their values; the names must match
        // those in the translations. Left empty for a sentence that has none.
        std::vector<std::pair<std::string, std::string>> slots;
    };
    // The file has two pages, and the rows depend on that: "1-2" is a valid list that would delete
    // everything, and "2" is a valid page but leaves page 1 out of the order. The other three
    // cannot be used as lists at all, and their sentences repeat what was typed.
    const std::vector<Case> cases{
        {"a word for a page", ToolKind::Rotate, "abc", "tools.page_number_invalid", {{"item", "abc"}}},
        {"a range backwards", ToolKind::Split, "2-1", "tools.page_range_invalid", {{"item", "2-1"}}},
        {"commas only", ToolKind::Delete, ",", "tools.no_pages_selected", {{"item", ","}}},
        {"every page deleted", ToolKind::Delete, "1-2", "tools.every_page_deleted", {}},
        {"an order of one of two pages", ToolKind::Reorder, "2", "tools.order_not_permutation", {{"count", "2"}}},
    };
    for (Locale locale : {Locale::Ru, Locale::Uz}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{} ({})", c.name, locale == Locale::Ru ? "ru" : "uz"));
            Host host;
            host.h.ctx().i18n.locale = locale;
            tools::ToolOptions options;
            options.pages = c.pages;
            // Split has to work from the typed list here, as the other tools do, for "2-1" to be
            // what it fails on.
            options.split_each = false;
            const std::string shown = host.failure(c.mode, {two}, options);
            const auto& i18n = host.h.ctx().i18n;
            std::vector<kavrin_desktop::i18n::Arg> slots;
            for (const auto& [name, value] : c.slots) slots.push_back({name, value});
            EXPECT_EQ(shown, fmt::format("{} {}", i18n.t("job.failed"), i18n.tf(c.key, slots)));
        }
    }
}

// The output's own failures (a full disk, a cancel) stay; a written file that did
// not read back, and damage that no input can be blamed for, get their sentences.
TEST(ToolMessages, OnlyInputFaultsAndABadResultAreReworded) {
    // These paths need not exist: plain_error is called directly on ready-made errors, and no tool
    // runs.
    const fs::path a = "/in/a.pdf";
    const fs::path b = "/in/b.pdf";
    const fs::path out = "/in/a_merge.pdf";
    // The texts are filled in by position, so their order must follow the fields of ToolTexts.
    // Each is short and different, so a wrong choice shows in the result. Placeholders are filled
    // from the error: page 12 in a file of 3 gives "page 12 of 3".
    tools::ToolTexts texts{"damaged", "no pages", "unreadable", "locked", "{file} damaged", "{file} no pages",
                           "{file} unreadable", "{file} locked", "one damaged", "written damaged",
                           "page {page} of {count}", "no images", "{file} unusable", "crashed", "memory", "time"};
    using kavrin_core::CoreError;
    using kavrin_core::error::PdfFault;
    struct Case {
        const char* name;
        CoreError error;
        std::vector<fs::path> inputs;
        std::string want;  // empty: the error as it was
    };
    // An I/O error on the output stays as it was, while one on b.pdf, which is among the inputs,
    // becomes "b.pdf unreadable"; with a single input the name is dropped. Damage without a path
    // among two inputs can only be "one damaged". A page error given as bare text stays, but one
    // that carries its numbers is reworded. The "x" is the library's message and must not appear
    // in any result.
    const std::vector<Case> cases{
        {"full disk on the output", CoreError::io_errno(out, ENOSPC), {a, b}, ""},
        {"cancelled", CoreError::cancelled(), {a}, ""},
        {"a page list", CoreError::pdf("page 4 is outside 1-3"), {a}, ""},
        {"an input gone", CoreError::io_errno(b, ENOENT), {a, b}, "b.pdf unreadable"},
        {"the only input gone", CoreError::io_errno(a, ENOENT), {a}, "unreadable"},
        {"damage met while writing", CoreError::pdf_fault(PdfFault::Damaged, {}, "x"), {a, b}, "one damaged"},
        {"pages in none of them", CoreError::pdf_fault(PdfFault::NoPages, {}, "x"), {a, b}, "no pages"},
        {"a locked second input", CoreError::pdf_fault(PdfFault::Locked, b, "x"), {a, b}, "b.pdf locked"},
        {"the result read back wrong", CoreError::pdf_fault(PdfFault::WrittenDamaged, out, "x"), {a, b},
         "written damaged"},
        {"a page past the last", CoreError::page_outside(12, 3, "x"), {a}, "page 12 of 3"},
        {"no images", CoreError::pdf_fault(PdfFault::NoImages, {}, "x"), {}, "no images"},
        {"an image that is none", CoreError::pdf_fault(PdfFault::ImageUnusable, b, "x"), {a, b}, "b.pdf unusable"},
        {"the tool's process crashed", CoreError::pdf_fault(PdfFault::ToolCrashed, {}, "x"), {a, b}, "crashed"},
        {"the tool's process ran out of memory", CoreError::pdf_fault(PdfFault::ToolOutOfMemory, {}, "x"), {a},
         "memory"},
        {"the tool's process took too long", CoreError::pdf_fault(PdfFault::ToolTimedOut, {}, "x"), {a}, "time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file names are the same as those of the inputs, so the expected "b.pdf" fits either
        // list; the folder differs, and no expected sentence contains one.
        const std::vector<fs::path> shown{fs::path("/shown") / "a.pdf", fs::path("/shown") / "b.pdf"};
        const CoreError got = tools::plain_error(c.error, c.inputs, shown, texts);
        EXPECT_EQ(got.display(), c.want.empty() ? c.error.display() : c.want);
    }
}

// A result the file system refuses to take (a file-size limit here; a full disk takes
// the same path) is told as the failed write it is, in the interface's language, with
// the system's reason; never as a damaged result. Without the limit the run is done.
TEST(ToolMessages, AResultThatCannotBeWrittenSaysSo) {
    TempDir dir;
    const fs::path a = kavrin_test::task_support::make_pdf(dir, "a.pdf", 2);
    const fs::path b = kavrin_test::task_support::make_pdf(dir, "b.pdf", 1);
    // The limit belongs to the whole test process, so the old value is kept to be put back after
    // each language's run.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    for (Locale locale : {Locale::Ru, Locale::En}) {
        SCOPED_TRACE(locale == Locale::Ru ? "ru" : "en");
        Host host;
        host.h.ctx().i18n.locale = locale;
        // Writing past the limit raises SIGXFSZ, which ends the process by default. When the
        // signal is ignored the write fails with EFBIG instead, and a child process inherits that
        // setting along with the limit.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        const std::string shown = host.failure(ToolKind::Merge, {a, b}, {}, [&] {
            rlimit small = before;
            // Only the soft limit is lowered, to 64 bytes, which is less than any merged PDF
            // needs. The hard limit stays, since an unprivileged process may raise its soft limit
            // again only up to that.
            small.rlim_cur = 64;  // the child takes the limit with it
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        });
        ::setrlimit(RLIMIT_FSIZE, &before);
        // The handler comes back after the limit has been lifted; the other way round, a write in
        // between could still end the test.
        std::signal(SIGXFSZ, old_handler);
        const auto& i18n = host.h.ctx().i18n;
        EXPECT_TRUE(shown.starts_with(std::string(i18n.t("job.failed")) + " ")) << shown;
        // strerror gives the system's own wording for EFBIG, so the test does not depend on a
        // fixed text for the reason.
        EXPECT_NE(shown.find(std::strerror(EFBIG)), std::string::npos) << shown;
        EXPECT_NE(shown.find(dir.path().string()), std::string::npos) << shown;
        EXPECT_EQ(shown.find(".kavrin-tool"), std::string::npos) << shown;
        EXPECT_EQ(shown.find(i18n.t("tools.written_damaged")), std::string::npos) << shown;
        // The line above looks for the translated sentence, this one for the English word, which
        // would also give away library text in the Russian run.
        EXPECT_EQ(shown.find("damaged"), std::string::npos) << shown;
        // The same inputs on the same host succeed without the limit, so the limit was what made
        // the first run fail.
        EXPECT_EQ(host.failure(ToolKind::Merge, {a, b}), "<done>");
    }
}

}  // namespace
