// The numbering part (list formats by numId and level) and the list flow that
// decides which numId a list paragraph continues or restarts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/paragraph.h"
#include "core/document/xml/tree.h"

namespace kavrin_core::document::docx {

// What a level's label shows: its lvlText ("%1)") and numFmt, when the format is one labels draw.
struct LevelLook {
    std::optional<std::string> text;
    std::optional<NumberFormat> format;
    // The level's own paragraph indents (its pPr's w:ind), points; first_line negative: hanging.
    std::optional<float> indent_left;
    std::optional<float> first_line;
    // The label's own run properties (the level's rPr) and what follows it (w:suff).
    LabelLook run;
    LabelSuffix suffix = LabelSuffix::Tab;
    LabelAlign align = LabelAlign::Start;  // w:lvlJc: where the label stands at its indent
    TabStops tabs;  // the level's own stops (its pPr's w:tabs), none a clear

    bool operator==(const LevelLook&) const = default;
};
LevelLook level_look(const xml::Element& lvl);
// The mark a bullet level draws: its text, with a symbol font's codes (Word
// writes them as U+F0xx, or as bytes in that face) as the Unicode marks they
// show; absent where the text is none (a "%1" or control characters in it,
// or empty) or a code is unknown, and the level draws the program's own.
std::optional<std::string> bullet_mark(const LevelLook& look);

struct NumDef {
    std::string id;
    std::string abstract_id;
    std::map<std::uint8_t, ListKind> overrides;
    bool restarts = false;
    std::map<std::uint8_t, bool> override_unmarked;  // level to whether its numFmt is "none"
    std::map<std::uint8_t, std::uint32_t> override_starts;  // startOverride, or the overriding lvl's start
    std::map<std::uint8_t, LevelLook> override_looks;
};

// (level, kind) of a "lvl" element.
std::pair<std::uint8_t, ListKind> level_kind(const xml::Element& lvl);
// "w:numPr" holding ilvl and numId.
xml::Element num_pr(std::string_view num_id, std::uint8_t level);

// The numId and ilvl that the "numPr" of properties (pPr) names; each is absent
// when not given, ilvl also when it is not a number from 0 to 255.
struct NumPrRef {
    std::optional<std::string> num_id;
    std::optional<std::uint8_t> level;
};
NumPrRef read_num_pr(const xml::Element& properties);

struct Numbering {
    xml::Element root;
    std::vector<NumDef> nums;  // ascending by numeric id
    std::optional<std::string> part;
    std::map<std::string, std::array<ListKind, 9>> abstracts;
    std::map<std::string, std::array<bool, 9>> abstracts_unmarked;
    std::map<std::string, std::array<std::optional<std::uint32_t>, 9>> abstracts_start;
    std::map<std::string, std::array<LevelLook, 9>> abstracts_look;
    bool changed = false;
    std::set<std::string, std::less<>> added;  // the nums this write made

    static Numbering make(std::optional<std::string> part, std::optional<xml::Element> root);
    void index();
    std::optional<ListKind> kind(std::string_view num_id, std::uint8_t level) const;
    // Whether that level's numFmt is "none": it draws no marker (LibreOffice
    // ties its headings to such an outline numbering).
    bool unmarked(std::string_view num_id, std::uint8_t level) const;
    // The number that level counts from, when not 1.
    std::optional<std::uint32_t> start(std::string_view num_id, std::uint8_t level) const;
    // Whether the first item of `num_id` after an item of `previous` counts from
    // its start again: the two nums are of different abstracts, or `num_id`
    // overrides that level's start. Nums of one abstract go on counting.
    bool counts_again(std::string_view previous, std::string_view num_id, std::uint8_t level) const;
    // The label that level draws, absent where its text or a format it shows is not one labels know.
    std::optional<ListLabel> label(std::string_view num_id, std::uint8_t level) const;
    // What that level of a num draws and its indents.
    LevelLook look(std::string_view num_id, std::uint8_t level) const;
    std::optional<std::string> restart_candidate(ListKind kind, const std::set<std::string>& used) const;
    std::string ensure(ListKind kind);
    // A num of that abstract; `restart` starts its first level again at 1, `start`
    // (level, number) has that level count from the number instead.
    std::string add_num(std::string_view abstract_id, bool restart,
                        std::optional<std::pair<std::uint8_t, std::uint32_t>> start = std::nullopt);
    // Has that level of a num count from `start` each time it begins again
    // (after an item of a level above it), as the level's w:start says it:
    // the num's own lvlOverride where it has one for the level, else its
    // abstract's level, copied first when other nums share that abstract.
    // False where the num or the abstract's level is not there.
    bool set_level_start(std::string_view num_id, std::uint8_t level, std::uint32_t start);
    // The lvlText of that level of a num, absent where none is given.
    std::optional<std::string> level_text(std::string_view num_id, std::uint8_t level) const;
    // The mark that level of a num draws as a bullet (bullet_mark).
    std::optional<std::string> level_mark(std::string_view num_id, std::uint8_t level) const;
    // A new num like `num_id` but for that level drawing `mark`: over a copy
    // of its abstract (the num itself when the abstract has no such level).
    std::string add_bullet_num(std::string_view num_id, std::uint8_t level, std::string_view mark);
    // The abstract a num uses ("" for an unknown num).
    std::string abstract_of(std::string_view num_id) const;
    void insert(xml::Element element, std::initializer_list<std::string_view> before);
    // Where an abstract is among the root's children (the end when absent).
    std::vector<xml::Node>::iterator abstract_node(std::string_view abstract_id);
    // Inserts a copy of an abstract with one level changed, returning its id;
    // absent where the abstract or that level is not there.
    std::optional<std::string> copy_abstract(std::string_view abstract_id, std::uint8_t level,
                                             const std::function<void(xml::Element&)>& change);
    static std::uint64_t next_id(std::span<const std::string_view> ids);

    // The first num whose level 0 has that kind.
    const NumDef* first_of_kind(ListKind kind) const;

    // Filled by index(): where in `nums` each id's first num is, and the first
    // num of each kind, so that no lookup walks every num (a part can hold
    // tens of thousands).
    std::map<std::string, std::size_t, std::less<>> num_positions;
    std::array<std::optional<std::size_t>, 2> first_positions;
};

struct ListPlan {
    struct Use {
        std::string num_id;
    };
    struct Restart {};
    struct Missing {};
    std::variant<Use, Restart, Missing> value;
};

struct ListFlow {
    std::optional<std::string> current;
    std::array<std::optional<std::string>, 2> per_kind;  // Bullet, Numbered
    std::set<std::string> used;

    ListPlan plan(ListKind kind, std::uint8_t level, const Numbering& numbering) const;
    void commit(ListKind kind, const std::string& num_id);
    void reset();
};

}  // namespace kavrin_core::document::docx
