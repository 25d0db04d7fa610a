// LibreOffice headless for tests and benchmarks, each run with a user profile of
// its own so runs in parallel never share (and lock) one.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"

namespace kavrin_test {

// The start of a LibreOffice command line using `profile` as its user profile folder.
std::vector<std::string> soffice_command(const std::filesystem::path& profile);

// Runs LibreOffice with `profile` and `args`; on failure, its exit code and what it wrote to
// standard error, for the test's failure message.
std::expected<void, std::string> soffice_run(const std::filesystem::path& profile,
                                             const std::vector<std::string>& args,
                                             std::chrono::seconds limit = kToolLimit);

// `input` converted to `target` ("pdf", "docx:MS Word 2007 XML" ...) into `out_dir`: the path
// of the result, or why there is none (exit code and standard error included).
std::expected<std::filesystem::path, std::string> soffice_convert(const std::filesystem::path& input,
                                                                  std::string_view target,
                                                                  const std::filesystem::path& out_dir,
                                                                  const std::filesystem::path& profile,
                                                                  std::chrono::seconds limit = kToolLimit);
// The same with the input read through the named import filter ("HTML (StarWriter)"
// opens a page as a text document rather than a web page).
std::expected<std::filesystem::path, std::string> soffice_convert_from(const std::filesystem::path& input,
                                                                       std::string_view input_filter,
                                                                       std::string_view target,
                                                                       const std::filesystem::path& out_dir,
                                                                       const std::filesystem::path& profile,
                                                                       std::chrono::seconds limit = kToolLimit);

}  // namespace kavrin_test
