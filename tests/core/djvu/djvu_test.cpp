/*
 * Checks the DjVu support at three levels: parsing captured djvused output, building the command
 * lines, and running programs. The program tests mostly replace ddjvu and djvused with small shell
 * scripts in a temporary folder, so failures, hangs and missing output can be produced on demand.
 * One test runs the installed DjVuLibre tools on a two-page book built on the spot, and is skipped
 * when that book cannot be made. Page indexes passed to the C++ calls start at zero, while the
 * commands they produce count pages from one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "core/djvu/djvu.h"
#include "core/raster/read_rgba.h"
#include "tests/core/process/child_support.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace kavrin_core::djvu {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DjvuInfo, ReadsSizesRotationsAndResolutions) {
    // The expected output is a page count, one size line per page, then the dump. The second size
    // line ends in a carriage return, which must not spoil its rotation value.
    const std::string output =
        "2\n"
        "width=2550 height=3300\n"
        "width=3300 height=2550 rotation=1\r\n"
        "FORM:DJVM [1000]\n"
        "  DIRM [50]         Document directory (bundled, 2 files 2 pages)\n"
        "  FORM:DJVU [400] {p0001.djvu} [P1]\n"
        "    INFO [10]         DjVu 2550x3300, v24, 300 dpi, gamma=2.2\n"
        "  FORM:DJVU [400] {p0002.djvu} [P2]\n"
        "    INFO [10]         DjVu 3300x2550, v24, 150 dpi, gamma=2.2\n";
    auto pages = parse_info(output);
    ASSERT_TRUE(pages) << pages.error().display();
    ASSERT_EQ(pages->size(), 2u);
    EXPECT_EQ((*pages)[0], (DjvuPage{2550, 3300, 300}));
    // rotation=1 swaps the sides, so 3300x2550 becomes 2550x3300. The 150 dpi comes from the INFO
    // line that follows the [P2] marker.
    EXPECT_EQ((*pages)[1], (DjvuPage{2550, 3300, 150}));
    // Points are pixels * 72 / dpi: 2550 * 72 / 300 = 612 and 3300 * 72 / 300 = 792. The second
    // page has the same pixels at half the resolution, so its size in points doubles.
    EXPECT_EQ((*pages)[0].size_points(), (std::pair<float, float>{612, 792}));
    EXPECT_EQ((*pages)[1].size_points(), (std::pair<float, float>{1224, 1584}));
}

TEST(DjvuInfo, TakesWhatTheDumpGivesAndIgnoresTheRest) {
    // A page keeps 300 dpi unless a usable INFO line gives another value. An INFO line before any
    // page marker counts for the first page, one under the marker of an absent page is dropped,
    // and values of 0 or x leave the default in place.
    struct Case { std::string_view name, output; std::vector<DjvuPage> want; };
    for (const Case& c : std::initializer_list<Case>{
             {"one page, INFO without marker", "1\nwidth=10 height=20\n  INFO [10] DjVu 10x20, v24, 600 dpi\n",
              {{10, 20, 600}}},
             {"later tokens win", "1\nwidth=x height=5 width=7 extra=1\n", {{7, 5, 300}}},
             {"INFO of a page that is not there", "2\nwidth=1 height=2\nwidth=3 height=4\n[P9]\nINFO 1x1, 72 dpi\n",
              {{1, 2, 300}, {3, 4, 300}}},
             {"unreadable dpi", "1\nwidth=1 height=2\nINFO 1x2, 0 dpi\nINFO a, x dpi\n", {{1, 2, 300}}},
             {"even rotation keeps the sides", "1\nwidth=1 height=2 rotation=2\n", {{1, 2, 300}}},
         }) {
        SCOPED_TRACE(c.name);
        auto got = parse_info(c.output);
        ASSERT_TRUE(got) << got.error().display();
        EXPECT_EQ(*got, c.want);
    }
}

TEST(DjvuInfo, ViolationsQuoteTheWholeOutput) {
    // Each output breaks the leading part: no count, a count that is not a plain number, fewer
    // size lines than counted, or a size line with a missing or unreadable value. The last one
    // announces 10^18 pages but lists two, so the count must not be used to reserve memory up
    // front.
    for (std::string_view output : {"", "\n", "two\n", "1\n", "1\n\n", "1\nwidth=5\n", "1\nwidth=5 height\n",
                                    "1\nwidth=5 height=6 rotation=x\n", "-1\n", "+\n",
                                    "1000000000000000000\nwidth=1 height=1\nwidth=1 height=1\n"}) {
        SCOPED_TRACE(output);
        auto got = parse_info(output);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().display(), fmt::format("conversion error: unexpected djvused output: {}", output));
    }
}

TEST(DjvuTools, LocatesEachProgramInTheFirstFolderHoldingIt) {
    kavrin_test::TempDir dir;
    // The configured folder holds only ddjvu, so djvused has to come from PATH. This shows that
    // the two programs are searched for separately and may come from different folders.
    kavrin_test::write_script(dir, "configured/ddjvu", "exit 0\n");
    kavrin_test::write_script(dir, "path/djvused", "exit 0\n");
    kavrin_test::write_script(dir, "path/ddjvu", "exit 0\n");
    kavrin_test::ScopedEnv env;
    // PATH starts with a folder that does not exist, followed by an empty entry. The search has to
    // pass over both to reach the last folder.
    env.set("PATH", (dir / "empty").string() + "::" + (dir / "path").string());
    // The trailing spaces must be trimmed, or the configured folder would not be found. No djvutxt
    // exists here, and locating still succeeds, because that program is optional.
    auto tools = DjvuTools::locate((dir / "configured").string() + "  ");
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->ddjvu, dir / "configured" / "ddjvu");
    EXPECT_EQ(tools->djvused, dir / "path" / "djvused");

    // A setting of blanks alone counts as no setting, so ddjvu now comes from PATH.
    auto blank = DjvuTools::locate("   ");
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->ddjvu, dir / "path" / "ddjvu");

    // This folder has ddjvu but no djvused, and both are required.
    std::vector<fs::path> none{dir / "configured"};
    EXPECT_FALSE(DjvuTools::locate_in(none));
    EXPECT_FALSE(DjvuTools::locate_in({}));
}

TEST(DjvuTools, CommandLinesUseAbsolutePaths) {
    DjvuTools tools{"/t/ddjvu", "/t/djvused", std::nullopt};
    // A relative path named like an option would be read as one by djvused. Making it absolute
    // puts a slash in front, so it can only be taken as a file.
    fs::path odd = "-e";
    auto info = tools.info_command(odd);
    EXPECT_EQ(info.program, "/t/djvused");
    EXPECT_EQ(info.args, (std::vector<std::string>{fs::absolute(odd).string(), "-e", "n; size; dump"}));
    // Page index 0 becomes -page=1, as the tools count from one. In the same way index 2 becomes
    // --page=3 for the text command below.
    EXPECT_EQ(tools.render_command("/d/a.djvu", 0, 10, 20, "/tmp/x/page.tiff").args,
              (std::vector<std::string>{"-format=tiff", "-page=1", "-size=10x20", "/d/a.djvu", "/tmp/x/page.tiff"}));
    EXPECT_EQ(tools.pdf_command("/d/a.djvu", "/d/a.pdf").args,
              (std::vector<std::string>{"-format=pdf", "/d/a.djvu", "/d/a.pdf"}));
    // Without djvutxt there is no text command at all, rather than one that would fail when run.
    EXPECT_FALSE(tools.text_command("/d/a.djvu", 0));
    tools.djvutxt = "/t/djvutxt";
    EXPECT_EQ(tools.text_command("/d/a.djvu", 2)->args, (std::vector<std::string>{"--page=3", "/d/a.djvu"}));
}

// A two-page bundle made by c44 and djvm: 300 dpi then 150 dpi, a text layer on page 1.
struct Book {
    kavrin_test::TempDir dir;
    fs::path path;
    // Stays false when a tool is missing or a build step fails, and the test using the book then
    // skips itself.
    bool made = false;

    Book() {
        for (const char* tool : {"c44", "djvm", "djvused", "ddjvu"})
            if (!kavrin_test::on_path(tool)) return;
        // Writes a binary PPM, three bytes per pixel: red rises from left to right, green from top
        // to bottom, and blue is a checkerboard of 40-pixel squares with the values 0 and 200. At
        // x = 300 of 600, red is 300 * 255 / 600 = 127.
        auto picture = [&](const std::string& name, int w, int h) {
            std::string ppm = fmt::format("P6\n{} {}\n255\n", w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    ppm += static_cast<char>((x * 255) / w);
                    ppm += static_cast<char>((y * 255) / h);
                    ppm += static_cast<char>(((x / 40 + y / 40) % 2) * 200);
                }
            return dir.write(name, ppm);
        };
        fs::path a = picture("a.ppm", 600, 900), b = picture("b.ppm", 300, 200);
        path = dir / "book.djvu";
        // The chain stops at the first command with a nonzero exit code, so djvm does not run on
        // page files that were not made.
        made = kavrin_test::run({"c44", "-dpi", "300", a.string(), (dir / "a.djvu").string()}) == 0 &&
               kavrin_test::run({"c44", "-dpi", "150", b.string(), (dir / "b.djvu").string()}) == 0 &&
               kavrin_test::run({"djvm", "-c", path.string(), (dir / "a.djvu").string(), (dir / "b.djvu").string()}) == 0;
        // The page box 0 0 600 900 equals the pixel size of the first picture.
        fs::path text = dir.write("page.txt", "(page 0 0 600 900 (line 100 100 500 200 (word 100 100 500 200 \"hello\")))\n");
        // The -s option saves the text layer into the bundle itself; without it the book would
        // stay without text.
        made = made && kavrin_test::run({"djvused", path.string(), "-e", "select 1; set-txt " + text.string(), "-s"}) == 0;
    }
};

TEST(DjvuTools, OpensRendersReadsAndConvertsARealBook) {
    Book book;
    if (!book.made) GTEST_SKIP() << "DjVuLibre is not installed";
    auto tools = DjvuTools::locate(std::nullopt);
    ASSERT_TRUE(tools);
    auto document = tools->open(book.path);
    ASSERT_TRUE(document) << document.error().display();
    ASSERT_EQ(document->pages.size(), 2u);
    // 600x900 pixels at 300 dpi give 144x216 points, and 300x200 at 150 dpi give 144x96.
    EXPECT_EQ(document->page_sizes(), (std::vector<std::pair<float, float>>{{144, 216}, {144, 96}}));
    // The upper bound in the message is exclusive: with two pages, the valid indexes are 0 and 1.
    EXPECT_EQ(document->page_size(2).error().display(), "conversion error: page 2 out of range (0..2)");

    // Scale 1 means one pixel per point, so 1.5 turns 144x216 points into 216x324 pixels.
    auto image = tools->render(*document, 0, 1.5f);
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(image->width, 216u);
    EXPECT_EQ(image->height, 324u);
    // Runs ddjvu directly with the same page and size, so the pixels from render can be compared
    // exactly.
    fs::path direct = book.dir / "direct.tiff";
    ASSERT_EQ(kavrin_test::run({"ddjvu", "-format=tiff", "-page=1", "-size=216x324", book.path.string(), direct.string()}), 0);
    auto expected = raster::read_rgba(direct);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(image->pixels == expected->pixels);

    auto text = tools->page_text(*document, 0);
    ASSERT_TRUE(text) << text.error().display();
    EXPECT_NE(text->find("hello"), std::string::npos);

    fs::path pdf = book.dir / "book.pdf";
    auto converted = tools->to_pdf(book.path, pdf, job::JobContext::silent());
    ASSERT_TRUE(converted) << converted.error().display();
    std::string info;
    kavrin_test::run({"pdfinfo", pdf.string()}, &info);
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
}

TEST(DjvuTools, RefusesBadRequestsBeforeStartingAProgram) {
    // Neither program exists, so only a request that passes the checks can reach the "not
    // available" error. That is the last case; the others must fail earlier with their own
    // message.
    DjvuTools tools{"/nonexistent/ddjvu", "/nonexistent/djvused", std::nullopt};
    // The page measures 612x792 points, which at scale 100 gives the 61200x79200 pixels quoted
    // below.
    DjvuDocument document{"/d/a.djvu", {{2550, 3300, 300}}};
    struct Case { float scale; std::size_t page; std::string_view want; };
    for (const Case& c : std::initializer_list<Case>{
             {0, 0, "conversion error: invalid render scale 0"},
             {-1, 0, "conversion error: invalid render scale -1"},
             {std::numeric_limits<float>::infinity(), 0, "conversion error: invalid render scale inf"},
             {1, 1, "conversion error: page 1 out of range (0..1)"},
             {100, 0, "conversion error: page 0 at scale 100 would be a 61200 x 79200 pixel image, larger than the "
                      "engine can draw"},
             {1, 0, "external tool DjVuLibre is not available: /nonexistent/ddjvu: No such file or directory"},
         }) {
        SCOPED_TRACE(c.want);
        auto got = tools.render(document, c.page, c.scale);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().display(), c.want);
    }
    // With no djvutxt the text is empty and not an error, yet the page index is still checked.
    auto text = tools.page_text(document, 0);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "");
    EXPECT_EQ(tools.page_text(document, 1).error().display(), "conversion error: page 1 out of range (0..1)");
}

TEST(DjvuTools, AFailingProgramReportsItsStandardError) {
    kavrin_test::TempDir dir;
    // The spaces around the message must be trimmed before it goes into the error.
    fs::path sed = kavrin_test::write_script(dir, "djvused", "echo '  bad file  ' >&2\nexit 1\n");
    DjvuTools tools{dir / "ddjvu", sed, std::nullopt};
    auto got = tools.open(dir / "x.djvu");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), fmt::format("conversion error: {} failed: bad file", sed.string()));
}

TEST(DjvuTools, HungProgramsAreCancelledOrTimedOutWithTheirGroup) {
    kavrin_test::TempDir dir;
    fs::path pid_file = dir / "pid";
    // The script records its own process id and leaves a sleep running as its child. Killing the
    // shell alone would leave that sleep alive, so the test checks the whole process group.
    const std::string hang = "echo $$ > \"" + pid_file.string() + "\"\nsleep 60 &\nwait\n";
    fs::path ddjvu = kavrin_test::write_script(dir, "ddjvu", hang);
    fs::path djvused = kavrin_test::write_script(dir, "djvused", hang);
    DjvuTools tools{ddjvu, djvused, std::nullopt};

    fs::path target = dir.write("out.pdf", "the user's old file");
    job::JobContext ctx = job::JobContext::silent();
    // Cancelled once the stand-in runs (a loaded machine may take a while to start it).
    std::thread canceller([&] {
        // Waits up to 500 * 20 ms = 10 s for the id file, so the cancel arrives while the program
        // is running and not before it starts.
        for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(100ms);
        ctx.cancel.cancel();
    });
    auto got = tools.to_pdf(dir / "in.djvu", target, ctx);
    // Joined before any ASSERT, which would return from the test and destroy a thread that is
    // still joinable, ending the whole process.
    canceller.join();
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<error::Cancelled>());
    // A cancelled conversion must leave an existing target file as it was.
    EXPECT_EQ(kavrin_test::read_file(target), "the user's old file");
    std::ifstream in(pid_file);
    pid_t group = 0;
    // The shell's process id serves as the group id, which holds because the program is started as
    // the leader of its own group.
    ASSERT_TRUE(in >> group);
    EXPECT_FALSE(kavrin_test::group_alive(group));

    // Removed so that an id read after the second run cannot be left over from the first.
    fs::remove(pid_file);
    auto timed_out = capture(tools.info_command(dir / "in.djvu"), 1s);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().display(), "conversion error: DjVuLibre timed out after 1 s");
    // On a loaded machine the shell may be killed before it wrote its id: then nothing of it runs.
    std::ifstream again(pid_file);
    if (again >> group) {
        EXPECT_FALSE(kavrin_test::group_alive(group));
    }
}

TEST(DjvuTools, ASizeRoundingToNothingAsksForOnePixel) {
    kavrin_test::TempDir dir;
    fs::path args = dir / "args";
    // The third argument is the size option, after the format and the page. The script saves it
    // and then fails, so no image has to be produced.
    fs::path ddjvu = kavrin_test::write_script(dir, "ddjvu", "echo \"$3\" > \"" + args.string() + "\"\nexit 1\n");
    DjvuTools tools{ddjvu, ddjvu, std::nullopt};
    DjvuDocument document{dir / "a.djvu", {{300, 200, 150}}};
    // The page is 144x96 points, so this scale gives about 0.014x0.0096 pixels. Both sides round
    // to 0 and are raised to 1.
    EXPECT_FALSE(tools.render(document, 0, 0.0001f));
    EXPECT_EQ(kavrin_test::read_file(args), "-size=1x1\n");
}

TEST(DjvuTools, ConversionWithoutAnOutputFileFails) {
    kavrin_test::TempDir dir;
    // The program reports success but writes nothing, so the exit code alone must not count as a
    // finished conversion.
    fs::path ddjvu = kavrin_test::write_script(dir, "ddjvu", "exit 0\n");
    DjvuTools tools{ddjvu, ddjvu, std::nullopt};
    auto got = tools.to_pdf(dir / "in.djvu", dir / "out.pdf", job::JobContext::silent());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(),
              fmt::format("conversion error: DjVuLibre could not convert {} to pdf", (dir / "in.djvu").string()));
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

}  // namespace
}  // namespace kavrin_core::djvu
