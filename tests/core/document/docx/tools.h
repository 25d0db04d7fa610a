// DOCX files made by outside converters for the tests: LibreOffice headless and
// pandoc, run through the shared tool helpers. Brings
// the shared temporary folder and file helpers along for the tests using them.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <filesystem>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace docx_tools {

namespace fs = std::filesystem;

// `input` converted to DOCX by LibreOffice into `dir`/out, with `dir`/profile as its profile;
// else why LibreOffice made none.
inline std::expected<std::vector<std::uint8_t>, std::string> soffice_docx(const fs::path& dir, const fs::path& input) {
    fs::create_directories(dir / "out");
    auto made = kavrin_test::soffice_convert(input, "docx:MS Word 2007 XML", dir / "out", dir / "profile");
    if (!made) return std::unexpected(made.error());
    return kavrin_test::read_bytes(*made);
}

inline std::vector<std::uint8_t> pandoc_docx(const fs::path& dir, const fs::path& markdown) {
    fs::path out = dir / (markdown.stem().string() + ".docx");
    int rc = kavrin_test::run({"pandoc", "-f", "markdown", "-t", "docx", "--resource-path", dir.string(), "-o",
                               out.string(), markdown.string()});
    if (rc != 0) return {};
    return kavrin_test::read_bytes(out);
}

}  // namespace docx_tools
