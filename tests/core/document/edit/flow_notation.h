// A short notation for small flows, so cases read as one line each.
//
// A paragraph is written as an optional format and a colon, then its runs
// separated by '|':  "H:Title|*bold"  "N1:item"  "plain"  "" (no runs).
//   formats: H (heading 1), T (title), N<level> (numbered), B<level> (bullet), C (centred)
// A run starts with any of these marks, then its text:
//   * bold   / italic   ~ strike   ^ superscript   @ preserved properties   + tracked insertion
// and the run texts "#" (picture 0), "%" (footnote 0), "$" (page field) are object runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/document.h"

namespace kavrin_core::document::edit::testing {

Run run_of(std::string_view spec);
Paragraph para(std::string_view spec);
std::vector<Paragraph> flow(std::initializer_list<std::string_view> specs);
std::vector<Paragraph> flow(const std::vector<std::string>& specs);

// The notation of a model value; marks and texts only.
std::string describe(const Run& run);
std::string describe(const Paragraph& paragraph);
std::string describe(const std::vector<Paragraph>& paragraphs);

// No empty text run, no two neighbouring text runs that could be one.
bool is_canonical(const Paragraph& paragraph);

// Full model equality with both sides described on failure; every paragraph
// of `got` must also be canonical.
::testing::AssertionResult same_flow(const std::vector<Paragraph>& got, const std::vector<Paragraph>& want);

}  // namespace kavrin_core::document::edit::testing
