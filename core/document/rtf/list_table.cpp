/*
 * Writes the list table and the override table that the writer's list items refer to. For each
 * run, list_tables has list build one bulleted and one numbered list, and list takes the label of
 * each level from bullet_text or level_text. The number from list_override serves as template id,
 * list id and \ls number alike, which is what ties an item to its list. Levels that a run leaves
 * unset are filled with defaults.
 */
#include "core/document/rtf/list_table.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/document/list_numbering.h"
#include "core/utf8.h"

namespace kavrin_core::document::rtf {

namespace {

// Gives the \levelnfc number of a format. The Sync letter formats share the number of the plain
// ones, so that difference is not written. The return after the switch treats a value outside the
// cases as decimal.
int level_nfc(NumberFormat format) {
    switch (format) {
        case NumberFormat::Decimal: return 0;
        case NumberFormat::UpperRoman: return 1;
        case NumberFormat::LowerRoman: return 2;
        case NumberFormat::UpperLetter:
        case NumberFormat::UpperLetterSync: return 3;
        case NumberFormat::LowerLetter:
        case NumberFormat::LowerLetterSync: return 4;
        case NumberFormat::DecimalZero: return 22;
        case NumberFormat::Ordinal: return 5;
        case NumberFormat::CardinalText: return 6;
        case NumberFormat::OrdinalText: return 7;
        case NumberFormat::DecimalEnclosedCircle: return 18;
    }
    return 0;
}

// A level's \leveltext and \levelnumbers groups: its label's text with each
// level's number as a placeholder byte; the program's own "N." where the label
// is none or holds characters the group cannot carry as they are.
std::string level_text(const std::optional<ListLabel>& label, std::size_t level) {
    // In a label, a byte from 1 to 9 stands for the number of that level, counted from 1. Level 0
    // therefore gets byte 1 and a full stop.
    const std::string own{static_cast<char>(level + 1), '.'};
    std::string_view text = label ? std::string_view(label->text) : std::string_view(own);
    const auto plain = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 1 && u <= 9) || (u >= 0x20 && u < 0x7f && c != '\\' && c != '{' && c != '}' && c != ';');
    };
    // The length is written as two hex digits, which hold 255 at most.
    if (text.empty() || text.size() > 255 || !std::ranges::all_of(text, plain)) text = own;
    std::string body, numbers;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 1 && u <= 9) {
            // The placeholder counts levels from 0, while \levelnumbers counts positions from 1,
            // after the length byte. The default label of level 0 becomes \leveltext\'02\'00. with
            // \levelnumbers\'01.
            body += fmt::format("\\'{:02x}", u - 1);
            numbers += fmt::format("\\'{:02x}", i + 1);
        } else {
            body += text[i];
        }
    }
    return fmt::format("{{\\leveltext\\'{:02x}{};}}{{\\levelnumbers{};}}", text.size(), body, numbers);
}

// A bullet level's \leveltext group: its mark with characters outside ASCII as
// \u words, counted in UTF-16 units as the group's length byte counts them.
std::string bullet_text(std::string_view mark) {
    std::string body;
    std::size_t units = 0, pos = 0;
    while (pos < mark.size() && units < 255) {
        const char32_t c = utf8::next(mark, pos);
        // A ";" would end the group's text early.
        if (c < 0x20 || c == 0x7f || c == U';') continue;
        if (c == U'\\' || c == U'{' || c == U'}') {
            // The escape takes two characters in the file but stands for one, so it adds one unit.
            body += '\\';
            body += static_cast<char>(c);
            ++units;
        } else if (c < 0x80) {
            body += static_cast<char>(c);
            ++units;
        } else if (c < 0x10000) {
            body += fmt::format("\\u{} ?", static_cast<std::int16_t>(static_cast<std::uint16_t>(c)));
            ++units;
        } else {
            // Characters above U+FFFF are split into a surrogate pair: U+1F600 becomes D83D and
            // DE00, written as -10179 and -8704.
            const char32_t v = c - 0x10000;
            const auto high = static_cast<std::int16_t>(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            const auto low = static_cast<std::int16_t>(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
            body += fmt::format("\\u{} ?\\u{} ?", high, low);
            units += 2;
        }
    }
    return fmt::format("{{\\leveltext\\'{:02x}{};}}{{\\levelnumbers;}}", units, body);
}

std::string list(std::size_t id, bool numbered, const LevelIndents& indents, const NumberedLevels& levels,
                 const BulletLevels& bullets) {
    std::string out = fmt::format("{{\\list\\listtemplateid{}", id);
    for (std::size_t level = 0; level < indents.size(); ++level) {
        // The pair holds \li first and \fi second, the reverse of the order written below. In
        // twips, the default for level 0 is 720 and -360, and for level 2 it is 2160 and -360.
        const std::array<std::int64_t, 2> given = indents[level].value_or(
            std::array<std::int64_t, 2>{720 * static_cast<std::int64_t>(level + 1), -360});
        if (numbered) {
            const NumberedLevel& own = levels[level];
            const NumberFormat format = own.label ? own.label->formats[level] : default_number_format(level);
            out += fmt::format("{{\\listlevel\\levelnfc{}\\leveljc0\\levelstartat{}\\levelfollow0{}\\fi{}\\li{}}}",
                               level_nfc(format), own.start, level_text(own.label, level), given[1], given[0]);
        } else {
            const std::optional<std::string>& own = bullets[level];
            // An empty mark counts as none, so the level gets its default bullet.
            const std::string mark = own && !own->empty() ? *own : std::string(default_bullet(level));
            out += fmt::format(
                "{{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\levelstartat1\\levelfollow0{}\\fi{}\\li{}}}",
                bullet_text(mark), given[1], given[0]);
        }
    }
    return out + fmt::format("\\listid{}}}\n", id);
}

}  // namespace

std::string list_tables(const std::vector<ListRun>& runs) {
    if (runs.empty()) return {};
    std::string lists = "{\\*\\listtable\n";
    std::string overrides = "{\\*\\listoverridetable";
    for (std::size_t run = 0; run < runs.size(); ++run) {
        // Bullets come first to match list_override: run 0 gets ids 1 and 2, run 1 gets 3 and 4.
        for (const bool numbered : {false, true}) {
            const std::size_t id = list_override(run, numbered);
            lists += list(id, numbered, runs[run].indents[numbered ? 1 : 0], runs[run].numbered, runs[run].bullets);
            overrides += fmt::format("{{\\listoverride\\listid{0}\\listoverridecount0\\ls{0}}}", id);
        }
    }
    return lists + "}\n" + overrides + "}\n";
}

}  // namespace kavrin_core::document::rtf
