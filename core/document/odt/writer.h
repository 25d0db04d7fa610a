// The state of one ODT write: the naming services every step draws from, the
// automatic styles of each part, tracked-change regions, and the small pieces
// the paragraph writer builds on.
#pragma once

#include <array>
#include <chrono>
#include <initializer_list>
#include <span>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/document.h"
#include "core/document/odt/markup.h"
#include "core/document/odt/styles.h"
#include "core/document/package/media.h"
#include "core/document/xml/tree.h"
#include "core/error.h"

namespace kavrin_core::document::odt {

// One part's automatic styles and font faces while the writer works on it.
struct PartStyles {
    std::vector<xml::Element> styles;
    std::vector<xml::Element> fonts;
    std::unordered_map<std::string, std::string> keys;        // style key -> style name
    std::unordered_map<std::string, std::string> font_names;  // font family -> face name

    // Seeded from the existing automatic styles and font faces among a root's children.
    static PartStyles of(std::span<const xml::Node> root_children);
};

// A view of one block handed to the body walk.
struct Item {
    std::variant<const Paragraph*, const Table*, PageBreak, Rule, const Native*> value;
};

// What a paragraph's preserved ODT markup gives the writer.
struct NativeParagraph {
    package::Markers markers;
    std::optional<std::string> style_name;
    // A heading's text:restart-numbering and text:start-value, as the source had them.
    std::vector<std::pair<std::string, std::string>> numbering;
    // The text:section shells the paragraph was read inside, outermost first.
    std::vector<xml::Element> sections;
    std::optional<xml::Element> list;
    std::optional<Role> role;
};

// The text:section shells of a kept chain (each holding the next), outermost first.
std::vector<xml::Element> section_shells(const xml::Element& chain);
// A kept block's section chain: its text:section child holding nothing but the
// shells, taken out of it; empty when it has none.
std::vector<xml::Element> take_sections(xml::Element& kept);

// What our own list style draws at each level: a numbered level's label and a
// bulleted level's mark, from the file (none: the program's own).
using Labels = std::array<std::optional<ListLabel>, 10>;
using Marks = std::array<std::optional<std::string>, 10>;

// One written list paragraph waiting for its list.
struct ListEntry {
    xml::Element paragraph;
    std::optional<xml::Element> list;  // the source list shell kept with it
    std::optional<std::string> level_style;  // the source's list style at the item's own nesting level
    ListKind kind = ListKind::Bullet;
    std::uint8_t level = 0;
    std::optional<std::uint32_t> start;  // the number the item's level counts from, when not 1
    std::optional<ListLabel> label;      // the label the item's file draws, when known
    std::optional<std::string> mark;     // a bullet level's own mark, from its file
    bool restart = false;                // the item begins its level's count again
};

// A picture part to store in the package.
struct PicturePart {
    std::string path;
    Bytes bytes;
    std::string media_type;
};

// Page breaks carried by neighbouring paragraphs.
struct BreakFlags {
    std::vector<bool> before;      // write this paragraph with a page break before it
    std::vector<bool> after;       // ... after it
    std::vector<bool> standalone;  // this page break becomes an empty paragraph of its own
};

class Writer {
public:
    Writer(const Document& document, StyleSheet sheet, std::unordered_set<std::string> used_names)
        : document(&document), sheet(std::move(sheet)), used_names(std::move(used_names)) {}

    PartStyles content_part;
    PartStyles styles_part;
    std::vector<PicturePart> pictures;
    std::vector<xml::Element> regions;  // new text:changed-region elements
    const Document* document;
    StyleSheet sheet;
    std::unordered_set<std::string> used_names;
    std::unordered_map<std::size_t, std::string> picture_paths;  // image index -> part path
    std::unordered_set<std::string> list_ids;
    // Per list id, the start number each level of the list last began counting at
    // (an inner nullopt: its items carried none), unset for a level not counted.
    using LevelStarts = std::array<std::optional<std::optional<std::uint32_t>>, 10>;
    std::unordered_map<std::string, LevelStarts> list_starts;
    std::unordered_set<std::string> note_ids;
    Regions changes;  // the source's regions by id
    std::map<std::string, Role> roles;
    std::uint64_t note_count = 0;
    bool write_back = false;
    bool flat = false;
    bool in_styles = false;
    bool in_kept_insertion = false;
    // A section after a break, opened by the body item at its index: the master page its
    // paragraph names and the number its pages restart at.
    struct Opening {
        std::string master;
        std::optional<std::size_t> number;
    };
    std::map<std::size_t, Opening> openings;
    // The later sections' own master pages to write: name and section.
    std::vector<std::pair<std::string, Section>> section_masters;
    // The clock for change dates; replaceable so tests can fix it.
    std::chrono::system_clock::time_point (*now)() = &std::chrono::system_clock::now;

    // styles_part while headers and footers are written into a package, else content_part.
    PartStyles& current_part() { return in_styles && !flat ? styles_part : content_part; }

    // The prefix, the smallest number from 1 and the suffix making a name not
    // yet taken; taken from then on.
    std::string unique(std::string_view prefix, std::string_view suffix = {});
    // The name of an automatic style with the element's content in the current
    // part, registering the element under a new name when there is none.
    std::string register_style(xml::Element element, std::string_view prefix);
    // The preserved block object (a table, section, index ...) a paragraph stands for.
    std::optional<xml::Element> block_object(const std::vector<Run>& runs) const;
    NativeParagraph paragraph_native(const Paragraph& paragraph) const;
    // A new changed region of the kind, by the author, holding the deleted text; its id.
    std::string new_region(bool deletion, std::optional<Symbol> author, std::optional<std::string_view> text);
    // Which paragraphs carry the page breaks among the items.
    BreakFlags break_flags(const std::vector<Item>& items) const;

    // The body-level elements for the items, in order.
    Result<std::vector<xml::Element>> sequence(const std::vector<Item>& items);
    // Paragraph items, one per paragraph.
    Result<std::vector<xml::Element>> paragraphs(const std::vector<Paragraph>& paragraphs);
    Result<xml::Element> paragraph(const Paragraph& paragraph, bool break_before, bool break_after);
    void set_beside(const ParagraphFormat* before, const ParagraphFormat* after) { beside_ = {before, after}; }
    std::vector<xml::Element> lists(std::vector<ListEntry> entries);
    // One text:list of the group. `goes_on`: the list id whose count its first numbered
    // item goes on with (none: that item counts afresh); `began` gets where its levels
    // began counting.
    xml::Element list_group(std::vector<ListEntry> group, const std::array<std::optional<ListKind>, 10>& slots,
                            const std::optional<std::string>& goes_on, LevelStarts& began);
    // The name of our own list style for the kinds and the levels' labels (none: the
    // built-in one) in the current part, added when new.
    std::string own_list_style(const ListKinds& kinds, const Labels& labels, const Marks& marks);
    Result<xml::Element> table(const Table& table);
    std::vector<xml::Element> width_columns(const std::vector<std::pair<std::string, std::uint64_t>>& columns) const;

    // The atomic run rules.
    std::optional<xml::Element> image(std::size_t index);
    Result<std::optional<xml::Element>> footnote(std::size_t index);
    std::optional<xml::Element> annotation(const Run& run, std::size_t index);
    xml::Element field(const Run& run, Field field) const;

    // The face name for a font family in the current part, declared when new.
    std::string font_face(Symbol font);

private:
    // The paragraph's style with the opening's master page and number.
    std::string opening_style(const std::string& style, const Opening& opening);
    std::optional<Opening> opening_;  // of the body paragraph written now
    // The paragraphs beside the body paragraph written now, for the box it shares with them.
    std::pair<const ParagraphFormat*, const ParagraphFormat*> beside_;
    // The box the default style gives a paragraph of no style, once looked up.
    std::optional<std::optional<ParagraphBorders>> plain_box_;
    std::string paragraph_style(const Paragraph& paragraph, const NativeParagraph& kept, bool break_before,
                                bool break_after, std::uint8_t level,
                                std::pair<const ParagraphFormat*, const ParagraphFormat*> beside);
    std::optional<std::string> span_style(const RunStyle& style, const std::optional<std::string>& kept_span,
                                          const TextProps& inherited);
    // Notes being written, outermost first: a note met again inside itself is written empty.
    std::vector<std::size_t> open_notes_;
    // The next number to try per prefix and suffix: names are never freed, so
    // every number below it is taken.
    std::unordered_map<std::string, std::uint64_t> cursors_;
};

// The deduplication key of a style: the element without its style:name, serialized.
std::string style_key(const xml::Element& element);
// The text with runs of spaces as text:s, tabs as text:tab and line breaks as
// text:line-break; U+FFFC dropped. `after_space` carries across runs.
std::vector<xml::Node> text_nodes(std::string_view text, bool& after_space);
// A text:p holding the text.
xml::Element text_paragraph(std::string_view text);
// text:change-start, text:change-end or text:change naming the region.
xml::Element change_mark(std::string_view kind, std::string_view id);
// A change date as "2026-03-05T09:07:02" in UTC; a time before 1970 gives 1970-01-01T00:00:00.
std::string change_date(std::chrono::system_clock::time_point time);
// A length in points: "12pt", "0.5pt".
std::string points(float value);
// Sets the attribute to the length unless its value already reads within 0.01 pt of it.
void set_length(xml::Element& element, std::string_view qualified_name, float value);
// Sets, replaces or removes the text child of that name (see the annotation rule).
void set_text_child(xml::Element& element, std::string_view qualified_name, std::optional<std::string_view> text,
                    std::optional<std::string_view> follower);
// The first child of that local name, created before the first child named in `before` when missing.
xml::Element& ensure_child(xml::Element& parent, std::string_view qualified_name,
                           std::initializer_list<std::string_view> before);
// A paragraph placed in a list: its nesting level, the list style of its own nesting
// level, when that is not the outermost list's, and the number its item starts the count at.
struct Nested {
    std::uint8_t level = 0;
    xml::Element paragraph;
    std::optional<std::string> level_style;
    std::optional<std::uint32_t> start;
};
// A "text:list" nesting the items from `depth` down; an inner list takes the level style of
// its first item at its depth, and each item its start number.
xml::Element build_list(std::span<const Nested> items, std::uint8_t depth);

// The band's spacing toward the body: its height plus the margin attribute make the extent.
void write_band_extent(xml::Element& layout, std::string_view band_style, std::string_view margin_attribute,
                       float extent, std::initializer_list<std::string_view> before);
// The master page, page layout and bands of the document into the styles root.
Result<void> write_page(Writer& writer, xml::Element& styles_root, const std::vector<xml::Element>& body);
// Each body section after a break whose page or bands differ from those before: a master
// page of its own, named by the paragraph that opens it (sources of other formats only).
void plan_sections(Writer& writer, const std::vector<Item>& items);
// An ODT source's later sections: their pages and bands back into the masters their first
// paragraphs name.
void plan_kept_sections(Writer& writer, const xml::Element& styles_root, const std::vector<Item>& items,
                        const std::vector<xml::Element>& body);
Result<void> write_section_masters(Writer& writer, xml::Element& styles_root);

// Fresh package templates.
xml::Element root(std::string_view qualified_name);
xml::Element styles_template();
xml::Element manifest_template();
xml::Element manifest_entry(std::string_view path, std::string_view media_type);
xml::Element role_definition(std::string_view name, const Role& role);
// The nine namespaces every written part declares, in order.
extern const std::array<std::pair<std::string_view, std::string_view>, 9> kNamespaces;

}  // namespace kavrin_core::document::odt
