#include "core/document/rtf/list_table.h"

#include <fmt/format.h>

namespace kavrin_core::document::rtf {

namespace {

// One list: nine levels, each indented 0.5 inch more, its label hanging 0.25 inch.
std::string list(std::size_t id, bool numbered) {
    std::string out = fmt::format("{{\\list\\listtemplateid{}", id);
    for (int level = 0; level < 9; ++level) {
        const int left = 720 * (level + 1);
        if (numbered) {
            out += fmt::format(
                "{{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow0{{\\leveltext\\'02\\'{:02x}.;}}"
                "{{\\levelnumbers\\'01;}}\\fi-360\\li{}}}",
                level, left);
        } else {
            out += fmt::format(
                "{{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1\\levelfollow0{{\\leveltext\\'01\\u8226 ?;}}"
                "{{\\levelnumbers;}}\\fi-360\\li{}}}",
                left);
        }
    }
    return out + fmt::format("\\listid{}}}\n", id);
}

}  // namespace

std::string list_tables(std::size_t runs) {
    if (runs == 0) return {};
    std::string lists = "{\\*\\listtable\n";
    std::string overrides = "{\\*\\listoverridetable";
    for (std::size_t run = 0; run < runs; ++run) {
        for (const bool numbered : {false, true}) {
            const std::size_t id = list_override(run, numbered);
            lists += list(id, numbered);
            overrides += fmt::format("{{\\listoverride\\listid{0}\\listoverridecount0\\ls{0}}}", id);
        }
    }
    return lists + "}\n" + overrides + "}\n";
}

}  // namespace kavrin_core::document::rtf
