// What the task tests share: a kit over a temporary folder with the real PDF
// engine, and PDFs whose page k shows "{label}{k}".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/kit.h"
#include "tests/core/ops/pdf_fixture.h"
#include "tests/core/pdf/pdf_support.h"
#include "tests/support/temp_dir.h"

namespace kavrin_test::task_support {

inline kavrin_desktop::kit::Kit kit_in(const TempDir& dir) {
    auto paths = kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache")
                     .with_resources(pdf::engine_dir().parent_path());
    return kavrin_desktop::kit::Kit{paths, kavrin_core::config::Settings::defaults(), {}};
}

inline std::filesystem::path make_pdf(const TempDir& dir, std::string_view name, int pages,
                                      std::string label = "P") {
    Fixture f;
    f.pages = pages;
    f.label = std::move(label);
    write_fixture(dir / name, f);
    return dir / name;
}

}  // namespace kavrin_test::task_support
