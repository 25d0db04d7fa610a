// Damaged PDFs made by mutating small well-formed ones, and every page tool run on
// each in a child process: a crash or a hang there is caught instead of ending the run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kavrin_test::ops_fuzz {

// Small PDFs that between them hold what the tools copy: a nested and inherited page
// tree, outlines in every form, a form, named destinations, page labels, document
// information.
std::vector<std::string> seeds();

// Input `index` of the run `seed`: one of the seeds with one to four mutations.
std::string mutant(const std::vector<std::string>& seeds, std::uint64_t seed, std::uint64_t index);

struct Outcome {
    enum Kind { Fine, Crashed, Hung, Broken } kind = Fine;
    std::string detail;  // the signal, or what a tool reported wrongly
};

// Runs every page tool on `input` (merged both ways with `good`) in a child process
// working in `work`; a tool that reports success must leave an output qpdf opens,
// and the outline read from the bytes must equal the one qpdf reads.
Outcome run_tools(const std::filesystem::path& input, const std::filesystem::path& good,
                  const std::filesystem::path& work, unsigned seconds_allowed = 30);

// The same tools as the program runs them, each in its own tool child (built with
// AddressSanitizer in an ASan build): a child that crashes, is stopped or ends without
// an outcome is a find, and so is a success whose output qpdf does not open.
Outcome run_tools_in_child(const std::filesystem::path& input, const std::filesystem::path& good,
                           const std::filesystem::path& work, unsigned seconds_allowed = 30);

}  // namespace kavrin_test::ops_fuzz
