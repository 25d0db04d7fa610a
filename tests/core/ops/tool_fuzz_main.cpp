// The page tools' mutation run for as long as asked, outside the test suite:
//   tool_fuzz_main [--seed S] [--seconds N] [--only I] [--keep DIR] [--child 1]
// Every input that crashes, hangs or wrongly succeeds is kept in DIR. With --child the
// tools run as the program runs them, each in a tool child; an AddressSanitizer build
// (scripts/fuzz-tools-asan) makes those children report every memory fault.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "tests/core/ops/pdf_fixture.h"
#include "tests/core/ops/tool_fuzz.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    namespace fuzz = kavrin_test::ops_fuzz;
    std::uint64_t seed = 1, seconds = 60;
    long long only = -1;
    bool child = false;
    fs::path keep = "tool-fuzz-finds";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (flag == "--seconds") seconds = std::strtoull(argv[i + 1], nullptr, 10);
        else if (flag == "--only") only = std::atoll(argv[i + 1]);
        else if (flag == "--keep") keep = argv[i + 1];
        else if (flag == "--child") child = std::string(argv[i + 1]) == "1";
    }
    kavrin_test::TempDir dir;
    const fs::path good = dir.write("good.pdf", kavrin_test::one_page_pdf("G1"));
    const auto seeds = fuzz::seeds();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::uint64_t runs = 0, finds = 0;
    for (std::uint64_t i = only >= 0 ? static_cast<std::uint64_t>(only) : 0;
         only >= 0 ? runs == 0 : std::chrono::steady_clock::now() < end; ++i, ++runs) {
        const fs::path work = dir / "work";
        fs::create_directories(work);
        const std::string bytes = fuzz::mutant(seeds, seed, i);
        const fs::path input = dir.write("work/in.pdf", bytes);
        const fuzz::Outcome outcome =
            child ? fuzz::run_tools_in_child(input, good, work) : fuzz::run_tools(input, good, work);
        if (outcome.kind != fuzz::Outcome::Fine) {
            ++finds;
            fs::create_directories(keep);
            kavrin_test::write_file(keep / fmt::format("seed{}-{}.pdf", seed, i), bytes);
            std::fprintf(stderr, "input %llu: %s\n", static_cast<unsigned long long>(i), outcome.detail.c_str());
        }
        fs::remove_all(work);
    }
    std::printf("%llu inputs, %llu finds\n", static_cast<unsigned long long>(runs), static_cast<unsigned long long>(finds));
    return finds == 0 ? 0 : 1;
}
