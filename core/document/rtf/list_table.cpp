#include "core/document/rtf/list_table.h"

#include <fmt/format.h>

namespace kavrin_core::document::rtf {

namespace {

std::string list(std::size_t id, bool numbered, const LevelIndents& indents) {
    std::string out = fmt::format("{{\\list\\listtemplateid{}", id);
    for (std::size_t level = 0; level < indents.size(); ++level) {
        const std::array<std::int64_t, 2> given = indents[level].value_or(
            std::array<std::int64_t, 2>{720 * static_cast<std::int64_t>(level + 1), -360});
        if (numbered) {
            out += fmt::format(
                "{{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow0{{\\leveltext\\'02\\'{:02x}.;}}"
                "{{\\levelnumbers\\'01;}}\\fi{}\\li{}}}",
                level, given[1], given[0]);
        } else {
            out += fmt::format(
                "{{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1\\levelfollow0{{\\leveltext\\'01\\u8226 ?;}}"
                "{{\\levelnumbers;}}\\fi{}\\li{}}}",
                given[1], given[0]);
        }
    }
    return out + fmt::format("\\listid{}}}\n", id);
}

}  // namespace

std::string list_tables(const std::vector<RunLists>& runs) {
    if (runs.empty()) return {};
    std::string lists = "{\\*\\listtable\n";
    std::string overrides = "{\\*\\listoverridetable";
    for (std::size_t run = 0; run < runs.size(); ++run) {
        for (const bool numbered : {false, true}) {
            const std::size_t id = list_override(run, numbered);
            lists += list(id, numbered, runs[run][numbered ? 1 : 0]);
            overrides += fmt::format("{{\\listoverride\\listid{0}\\listoverridecount0\\ls{0}}}", id);
        }
    }
    return lists + "}\n" + overrides + "}\n";
}

}  // namespace kavrin_core::document::rtf
