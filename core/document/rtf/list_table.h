// The list table the writer gives its lists.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/document/paragraph.h"

namespace kavrin_core::document::rtf {

// Each level's \li and \fi, as the first item at that level has them; a level no
// item took is indented 0.5 inch a level with its label hanging 0.25 inch.
using LevelIndents = std::array<std::optional<std::array<std::int64_t, 2>>, 9>;

// The lists of one run of list items: [0] bullets, [1] numbers.
using RunLists = std::array<LevelIndents, 2>;

// What each level of a run's numbered list counts from and draws, as its first
// item there has them (no label: the program's own, 1., a., i. in turn).
struct NumberedLevel {
    std::uint32_t start = 1;
    std::optional<ListLabel> label;
};
using NumberedLevels = std::array<NumberedLevel, 9>;

// The mark each level of a run's bulleted list draws, as its first item there
// has it (none: the program's own, a disc, a circle, a square in turn).
using BulletLevels = std::array<std::optional<std::string>, 9>;

// What one run of list items gives its two lists, as its first item at each level has it.
struct ListRun {
    RunLists indents;
    NumberedLevels numbered;
    BulletLevels bullets;
};

// The \listtable and \listoverridetable for the runs of list items: run r (from 0)
// has a list of bullets at every level, \ls(2r+1), and one of numbers, \ls(2r+2),
// so that each run numbers from 1 as the model does. LibreOffice sets an item whose
// \fi differs from its level's at the margin, so each level takes its items' indents.
// Empty for no runs.
std::string list_tables(const std::vector<ListRun>& runs);

// The \ls number of a run's list of that kind.
inline std::size_t list_override(std::size_t run, bool numbered) { return 2 * run + (numbered ? 2 : 1); }

}  // namespace kavrin_core::document::rtf
