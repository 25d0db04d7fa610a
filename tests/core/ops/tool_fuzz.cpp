/*
 * Damages small PDFs at random and runs the page tools on them where a crash or a hang can be seen
 * from outside. seeds() supplies the starting bytes, and mutant() picks one with a seeded
 * generator and passes it through mutate_once() one to four times. run_tools() forks once and runs
 * exercise() in the child, which answers through a pipe and its exit status; run_tools_in_child()
 * hands each request to tool_run::run and reads crashes and timeouts from the error it returns. In
 * both, a tool may refuse a damaged input, but a reported success must leave a file with at least
 * one page.
 */
#include "tests/core/ops/tool_fuzz.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <set>
#include <functional>
#include <string_view>

#include <fmt/format.h>

#include "core/ops/compress.h"
#include "core/ops/document.h"
#include "core/ops/page_tools.h"
#include "core/ops/page_tree.h"
#include "core/ops/watermark.h"
#include "core/tool_run/tool_run.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/support/temp_dir.h"

namespace kavrin_test::ops_fuzz {

namespace {

namespace fs = std::filesystem;
namespace ops = kavrin_core::ops;
namespace job = kavrin_core::job;

// Entries that send a copier or a tree walk somewhere it should not go.
constexpr std::string_view kEntries[] = {
    "/Parent 1 0 R", "/Parent 3 0 R", "/Kids [3 0 R 3 0 R]", "/Kids [2 0 R]", "/Count 99999999999",
    "/Info 2 0 R", "/Info 3 0 R", "/Root 3 0 R", "/Pages 3 0 R", "/Outlines 2 0 R", "/First 3 0 R",
    "/Next 2 0 R", "/Dest [2 0 R /Fit]", "/A << /S /GoTo /D (a) >>", "/Names << /Dests 2 0 R >>",
    "/Dests << /a 2 0 R /b [3 0 R] >>", "/PageLabels << /Nums [0 2 0 R 1 3 0 R] >>", "/PageLabels 3 0 R",
    "/AcroForm << /Fields [3 0 R 2 0 R] /DR 2 0 R >>", "/Annots [2 0 R 3 0 R]", "/P 2 0 R", "/AP << /N 3 0 R >>",
    "/Resources 2 0 R", "/MediaBox [0 0 1e40 -3]", "/Rotate 9223372036854775807", "/Contents 2 0 R",
    "/Type /Pages", "/Type /Page", "/Lang 2 0 R", "/Encrypt << >>"};
// /Kids is listed twice, so it is drawn for 2 of 20 picks and each other name for 1.
constexpr std::string_view kNames[] = {"/Kids", "/Parent", "/Pages", "/Root", "/Info", "/Type", "/Page",
                                       "/Outlines", "/First", "/Last", "/Next", "/Prev", "/Dests", "/Names",
                                       "/Annots", "/Fields", "/Kids", "/Contents", "/Length", "/Nums"};

std::string seed_file(const std::function<void(const fs::path&)>& make) {
    TempDir dir;
    make(dir / "seed.pdf");
    return read_file(dir / "seed.pdf");
}

// A handwritten file with named destinations, labels, information and a form field.
std::string catalog_seed() {
    const std::string content = "BT /F1 12 Tf 72 700 Td (N1) Tj ET";
    // The position in this list is the object number, so a body put in the middle would shift
    // every later reference. Objects 3 and 9 are the pages, 6 the name tree, and 7 is both the
    // form field and an annotation of page 3. The outline item's /Dest (b) leads through object 6
    // to page 9.
    return handwritten_pdf(
        {"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> /Dests << /old [3 0 R /Fit] >> "
         "/PageLabels << /Nums [0 << /S /r >> 1 << /P (x) >>] >> /AcroForm << /Fields [7 0 R] >> /Lang (uz) "
         "/Outlines 8 0 R >>",
         "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
         "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> /Annots [7 0 R] >>",
         fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content),
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         "<< /Names [(a) [3 0 R /Fit] (b) << /D [9 0 R /XYZ 0 0 0] >> (c) (a)] >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f) /V (v) /Rect [0 0 50 20] /P 3 0 R "
         "/AP << /N 10 0 R >> /DA (/F1 10 Tf 0 g) >>",
         "<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /Rotate 90 >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 50 20] /Resources << /Font << /F1 5 0 R >> >> /Length 26 >>\n"
         "stream\nBT /F1 10 Tf (v) Tj ET   \nendstream",
         "<< /Title (one) /Parent 8 0 R /Dest (b) >>"},
        "/Root 1 0 R /Info << /Title (t) >>");
}

// An index from 0 to n - 1; n == 0 is handled apart because n - 1 would wrap around.
std::size_t pick(std::mt19937_64& rng, std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

// Changes s in place. Cases 0 to 5 each have one chance in eight, the dictionary entry two.
// Searches run forward from `at` and do not wrap, so a round that finds nothing leaves s as it
// was, and a mutant may equal its seed.
void mutate_once(std::string& s, std::mt19937_64& rng) {
    if (s.empty()) return;
    const std::size_t at = pick(rng, s.size());
    switch (pick(rng, 8)) {
        case 0: s[at] = static_cast<char>(rng()); break;
        case 1: {  // a number becomes another: object numbers, counts, lengths, offsets
            // When `at` falls inside a number, just its tail is replaced: in 612, starting at the
            // 1, "65535" gives 665535.
            std::size_t d = s.find_first_of("0123456789", at);
            if (d == std::string::npos) break;
            std::size_t e = s.find_first_not_of("0123456789", d);
            if (e == std::string::npos) e = s.size();
            static constexpr const char* kNumbers[] = {"0", "1", "2", "3", "4", "9", "12", "-1", "65535", "4294967297"};
            s.replace(d, e - d, kNumbers[pick(rng, std::size(kNumbers))]);
            break;
        }
        case 2: s.erase(at, pick(rng, 64) + 1); break;
        // A cut at 0 leaves an empty string, on which the remaining rounds do nothing.
        case 3: s.resize(at); break;
        case 4: {  // a span copied elsewhere
            const std::size_t from = pick(rng, s.size());
            // substr makes a copy first, so s is not read while it is being moved; a span that
            // would pass the end is shortened.
            s.insert(at, s.substr(from, pick(rng, 80) + 1));
            break;
        }
        case 5: {  // a name swapped for another
            const std::size_t slash = s.find('/', at);
            if (slash == std::string::npos) break;
            // The slash is among the delimiters, so in /Type/Pages just one of the two names is
            // replaced.
            std::size_t end = s.find_first_of(" \n\r\t/<>[]()", slash + 1);
            if (end == std::string::npos) end = s.size();
            s.replace(slash, end - slash, kNames[pick(rng, std::size(kNames))]);
            break;
        }
        default: {  // an entry added to a dictionary
            const std::size_t open = s.find("<<", at);
            if (open == std::string::npos) break;
            std::string entry = " ";
            entry.append(kEntries[pick(rng, std::size(kEntries))]);
            entry.push_back(' ');
            // The spaces around the entry keep its tokens apart from their neighbours. The key may
            // now stand in the dictionary twice, and the bytes after it have moved away from any
            // offsets recorded for them.
            s.insert(open + 2, entry);
            break;
        }
    }
}

// The checks in the child; an empty result when every tool behaved.
std::string exercise(const fs::path& input, const fs::path& good, const fs::path& work) {
    std::string broken;
    // A refusal is accepted in silence. Complaints add up in `broken`, so one input can report
    // several tools.
    const auto written = [&](const char* tool, const kavrin_core::Result<void>& got, const fs::path& out) {
        if (!got) return;
        auto pages = ops::page_count(out);
        if (!pages || *pages == 0) broken += fmt::format("{} reported success but {} does not open\n", tool, out.string());
    };
    const auto silent = job::JobContext::silent();
    // The outline read from the bytes equals the one qpdf reads.
    if (auto document = ops::load(input)) {
        // An exception while the damaged tree or outline is read drops the comparison without a
        // complaint, and the tools below still run.
        try {
            std::vector<ops::ObjectId> list = ops::page_list(*document);
            const std::set<ops::ObjectId> pages(list.begin(), list.end());
            const auto scanned = ops::collect_outline(*document, pages, ops::OutlineRead::Scan);
            const auto read = ops::collect_outline(*document, pages, ops::OutlineRead::Library);
            // Sizes are compared first, which keeps i within both lists. Equal counts in the
            // message below therefore mean that an item differs.
            bool same = scanned.size() == read.size();
            for (std::size_t i = 0; same && i < read.size(); ++i)
                same = scanned[i].title == read[i].title && scanned[i].level == read[i].level &&
                       scanned[i].page == read[i].page;
            if (!same)
                broken += fmt::format("the outline read from the bytes has {} items, qpdf reads {}\n", scanned.size(),
                                      read.size());
        } catch (const std::exception&) {
        }
    }
    auto count = ops::page_count(input);
    const std::size_t n = count ? *count : 1;
    // With 3 pages, all is 0 1 2 and reversed 2 1 0. With 100 pages all stops at 63 and its
    // reverse would leave pages out, so reorder gets page 0 alone, as it does when the count
    // fails.
    std::vector<std::size_t> first{0}, all, reversed;
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 64); ++i) all.push_back(i);
    reversed.assign(all.rbegin(), all.rend());
    if (!count || n > 64) reversed = first;

    std::vector<ops::PageRange> each;
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 4); ++i) each.push_back({i, i});
    // Three pages give the ranges 0-0, 1-1, 2-2 and 0-2. For a single page the full range would
    // repeat the first one.
    if (n > 1) each.push_back({0, n - 1});
    auto parts = ops::split(input, each, work / "parts", silent);
    if (parts)
        for (const fs::path& part : *parts) written("split", kavrin_core::Result<void>{}, part);
    const std::vector<fs::path> before{input, good}, after{good, input};
    written("merge", ops::merge(before, work / "m1.pdf", silent), work / "m1.pdf");
    written("merge", ops::merge(after, work / "m2.pdf", silent), work / "m2.pdf");
    written("delete", ops::delete_pages(input, first, work / "d.pdf"), work / "d.pdf");
    written("reorder", ops::reorder(input, reversed, work / "o.pdf"), work / "o.pdf");
    written("rotate", ops::rotate(input, all.empty() ? first : all, 90, work / "r.pdf"), work / "r.pdf");
    written("watermark", ops::watermark(input, {"DRAFT", 48, 0.3f, 45}, work / "w.pdf", silent), work / "w.pdf");
    // compress returns a value of its own, so its outcome is reduced to success or error for
    // written().
    auto packed = ops::compress(input, work / "c.pdf", silent);
    written("compress", packed ? kavrin_core::Result<void>{} : kavrin_core::Result<void>{std::unexpected(packed.error())},
            work / "c.pdf");
    return broken;
}

}  // namespace

std::vector<std::string> seeds() {
    std::vector<std::string> all;
    all.push_back(seed_file([](const fs::path& p) {
        write_fixture(p, {.pages = 4, .label = "N", .branch = 2, .inherit = true, .root_rotate = 90,
                          .outline = {{"one", 1, 0}, {"two", 2, 1}, {"four", 1, 3}}});
    }));
    all.push_back(catalog_seed());
    all.push_back(one_page_pdf("S1", "/Stray# 1"));
    all.push_back(tricky_outline_pdf());
    // The page tree's root doubles as the document information.
    all.push_back("\n1 0 obj<</Pages 3 0 R\n3 0 obj<</Kids[5 0 R]>>>>\n5 0 obj<<3 0 R>>\ntrailer<</Info 3 0 R/Root 1 0 R>>");
    // The form's resources are a page-tree node, and so is the page's annotation.
    all.push_back("\n1 0 obj<</AcroForm<</DR 2 0 R>>/Pages 5 0 R\n5 0 obj<</Kids[9 0 R]>>\n9 0 obj<</Annots[3 0 R]>>>>\n"
                  "2 0 obj<</Type/Pages>>\n3 0 obj<<2 0 R/Type/Page>>\ntrailer<</Root 1 0 R>>");
    return all;
}

std::string mutant(const std::vector<std::string>& seeds, std::uint64_t seed, std::uint64_t index) {
    // Each input has its own generator, so input 500 can be made again without the 499 before it.
    // The draws also depend on the order of the seeds, the sizes of the tables above and the
    // standard library's uniform_int_distribution; a change in any of them gives the same index
    // another mutant.
    std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + index);
    std::string s = seeds[pick(rng, seeds.size())];
    const std::size_t times = pick(rng, 4) + 1;
    for (std::size_t i = 0; i < times; ++i) mutate_once(s, rng);
    return s;
}

Outcome run_tools(const fs::path& input, const fs::path& good, const fs::path& work, unsigned seconds_allowed) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {Outcome::Broken, "no pipe"};
    const pid_t child = ::fork();
    if (child < 0) return {Outcome::Broken, "no fork"};
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::alarm(seconds_allowed);
        // The alarm set above covers all the tools together, and SIGALRM's default action ends the
        // child. Leaving through _exit keeps the parent's exit handlers and copied stdio buffers
        // from running here.
        const std::string broken = exercise(input, good, work);
        if (!broken.empty()) (void)!::write(pipe_fds[1], broken.data(), broken.size());
        ::_exit(broken.empty() ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buffer[4096];
    // Reads until the child's end of the pipe closes, which is why the parent closed its own write
    // end first. Waiting for the child before reading could block both: a report larger than the
    // pipe holds would stop the child in write.
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The signal is tested first because WEXITSTATUS has a meaning only after a normal exit.
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGALRM) return {Outcome::Hung, fmt::format("still running after {} s", seconds_allowed)};
        return {Outcome::Crashed, ::strsignal(WTERMSIG(status))};
    }
    if (WEXITSTATUS(status) != 0) return {Outcome::Broken, report};
    return {};
}

Outcome run_tools_in_child(const fs::path& input, const fs::path& good, const fs::path& work,
                           unsigned seconds_allowed) {
    namespace tool_run = kavrin_core::tool_run;
    using kavrin_core::error::PdfFault;
    tool_run::ChildSetup setup = tool_run::default_setup();
    setup.deadline = std::chrono::seconds(seconds_allowed);
    const std::vector<fs::path> before{input, good}, after{good, input};
    using ops::Tool;
    // The members are filled by position, so they depend on the order in ToolRequest. Each request
    // has an output name of its own, which is how a message tells the two merges or the two splits
    // apart.
    const ops::ToolRequest requests[] = {
        {Tool::Split, {input}, work / "parts"},
        {Tool::Split, {input}, work / "ranges", "2-, 1", false},
        {Tool::Merge, before, work / "m1.pdf"},
        {Tool::Merge, after, work / "m2.pdf"},
        {Tool::Delete, {input}, work / "d.pdf", "1"},
        {Tool::Reorder, {input}, work / "o.pdf", "2, 1"},
        {Tool::Rotate, {input}, work / "r.pdf", "", true, 90},
        {Tool::Watermark, {input}, work / "w.pdf", "", true, 90, {"DRAFT", 48, 0.3f, 45}},
        {Tool::Compress, {input}, work / "c.pdf"},
    };
    std::string broken;
    for (const ops::ToolRequest& request : requests) {
        auto got = tool_run::run(request, job::JobContext::silent(), setup);
        if (!got) {
            // A crash or a timeout ends the run at once, ahead of any complaint already collected.
            // Every other error, including one that is not a Pdf error, counts as a refusal.
            const auto* pdf = got.error().get_if<kavrin_core::error::Pdf>();
            if (pdf && pdf->fault == PdfFault::ToolCrashed)
                return {Outcome::Crashed, fmt::format("{}: {}", request.output.filename().string(), pdf->text)};
            if (pdf && pdf->fault == PdfFault::ToolTimedOut)
                return {Outcome::Hung, fmt::format("{}: {}", request.output.filename().string(), pdf->text)};
            continue;
        }
        for (const fs::path& out : *got) {
            auto pages = ops::page_count(out);
            if (!pages || *pages == 0)
                broken += fmt::format("{} reported success but {} does not open\n", request.output.filename().string(),
                                      out.string());
        }
    }
    if (!broken.empty()) return {Outcome::Broken, broken};
    return {};
}

}  // namespace kavrin_test::ops_fuzz
