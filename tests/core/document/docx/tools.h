// DOCX files made by outside converters for the tests: LibreOffice headless and
// pandoc, run through the shared tool helpers; empty bytes when one fails. Brings
// the shared temporary folder and file helpers along for the tests using them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/soffice.h"
#include "tests/support/temp_dir.h"

namespace docx_tools {

namespace fs = std::filesystem;

// `input` converted to DOCX by LibreOffice into `dir`/out, with `dir`/profile as its profile.
inline std::vector<std::uint8_t> soffice_docx(const fs::path& dir, const fs::path& input) {
    fs::create_directories(dir / "out");
    auto made = kavrin_test::soffice_convert(input, "docx:MS Word 2007 XML", dir / "out", dir / "profile");
    return made ? kavrin_test::read_bytes(*made) : std::vector<std::uint8_t>{};
}

inline std::vector<std::uint8_t> pandoc_docx(const fs::path& dir, const fs::path& markdown) {
    fs::path out = dir / (markdown.stem().string() + ".docx");
    int rc = kavrin_test::run({"pandoc", "-f", "markdown", "-t", "docx", "--resource-path", dir.string(), "-o",
                               out.string(), markdown.string()});
    if (rc != 0) return {};
    return kavrin_test::read_bytes(out);
}

}  // namespace docx_tools
