// The style sheet of a package: which role a paragraph style stands for, the
// list a style carries, and the built-in styles the writer references.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/docx/resolved.h"
#include "core/document/paragraph.h"
#include "core/document/xml/tree.h"

namespace kavrin_core::document::docx {

// Whitespace removed and full lower-case mapping: "Heading 1" -> "heading1".
std::string style_key(std::string_view display_name);

// A built-in style: a paragraph role other than Normal, or a character preset.
struct Preset {
    struct Hyperlink { bool operator==(const Hyperlink&) const = default; };
    struct FootnoteReference { bool operator==(const FootnoteReference&) const = default; };
    std::variant<Role, Hyperlink, FootnoteReference> value;

    static Preset role(Role r) { return Preset{std::move(r)}; }
    static Preset hyperlink() { return Preset{Hyperlink{}}; }
    static Preset footnote_reference() { return Preset{FootnoteReference{}}; }

    bool is_paragraph() const { return std::holds_alternative<Role>(value); }
    // The display name written for it ("heading 2", "HTML Preformatted" ...).
    std::string name() const;
    // The style id tried first ("Heading2", "HTMLPreformatted" ...).
    std::string candidate_id() const;
    static std::optional<Preset> of_key(std::string_view key);

    bool operator==(const Preset&) const = default;
};

struct StyleDef {
    std::string id;
    std::string key;
    std::optional<std::string> based_on;
    std::optional<std::string> num_id;
    std::uint8_t num_level = 0;
    std::optional<std::uint8_t> outline;
    std::optional<bool> page_break_before;
    bool character = false;
    bool is_default = false;  // w:default="1"
    StyleProps props;         // its own pPr and rPr, not its ancestors'

    static std::optional<StyleDef> parse(const xml::Element& style);
};

// Paragraph properties (their own or their style's) that start a new page.
bool starts_page(const xml::Element& ppr, std::span<const StyleDef> defs);
// A section's w:type says how the section that w:sectPr closes starts: the
// break after a paragraph's own w:sectPr is the type of the next w:sectPr (the
// next paragraph's or the body's). Whether `next` starts on a new page: next,
// odd or even page, a next column with one column, or no type given (as when
// there is no w:sectPr after the break at all).
bool section_starts_page(const xml::Element* next);
// The w:sectPr a body child closes its section with: a paragraph's own, or the body's.
const xml::Element* closing_section(const xml::Element& child);

struct Styles {
    xml::Element root;
    std::vector<StyleDef> defs;
    std::optional<std::string> part;
    bool changed = false;
    StyleProps defaults;  // w:docDefaults
    std::optional<std::string> language;  // the run defaults' w:lang, for numbers written as words
    ThemeFonts theme;

    // The sheet of a styles part; without a root, a fresh sheet holding Normal.
    static Styles make(std::optional<std::string> part, std::optional<xml::Element> root);
    // The program's own face and size as the document defaults, for a package it makes.
    void use_program_defaults(std::string_view family, float size);

    // The style and its based-on ancestors, at most 16 entries.
    static std::vector<const StyleDef*> chain(std::span<const StyleDef> defs, std::string_view id);
    // The role a paragraph style stands for; never Normal.
    static std::optional<Role> role(std::span<const StyleDef> defs, std::string_view id);
    // The numbering (numId, level) the style's chain carries.
    static std::optional<std::pair<std::string, std::uint8_t>> list(std::span<const StyleDef> defs,
                                                                   std::string_view id);
    // The style's chain starts its paragraphs on a new page.
    static bool page_break_before(std::span<const StyleDef> defs, std::string_view id);
    // The document defaults under the style's chain, ancestors first; with no
    // id, or one the sheet lacks, a paragraph gets the default paragraph style's.
    // `under`: a table style's properties between the document defaults and the
    // style, for the paragraphs in its cells (its size, weight and slant over
    // the default paragraph style's).
    StyleProps props(std::optional<std::string_view> id, bool character, const StyleProps* under = nullptr) const;
    // What the format means by a size or face no default names.
    void fill_unsaid_defaults();
    // The style id a reference to the preset should use.
    static std::string canonical(std::span<const StyleDef> defs, const Preset& preset);
    // canonical(), defining the style when the sheet lacks it.
    std::string ensure(const Preset& preset);
};

}  // namespace kavrin_core::document::docx
