// The parts of one DOCX package: the main part, its relationships, styles,
// numbering and content types. Reading locates them; writing back changes them
// in place and `save` puts only what changed, so every other part of the
// source package is copied untouched.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/docx/numbering.h"
#include "core/document/docx/styles.h"
#include "core/document/document.h"
#include "core/document/package/package.h"
#include "core/document/xml/tree.h"
#include "core/error.h"

namespace kavrin_core::document::docx {

namespace ns {
inline constexpr std::string_view main = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view wp = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr std::string_view package_relationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view content_types = "http://schemas.openxmlformats.org/package/2006/content-types";
}  // namespace ns

// Relationship types.
namespace rel {
inline constexpr std::string_view office_document =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view styles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view numbering =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr std::string_view footnotes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes";
inline constexpr std::string_view endnotes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes";
inline constexpr std::string_view comments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr std::string_view hyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view header = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr std::string_view footer = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
inline constexpr std::string_view image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view theme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view settings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
}  // namespace rel

// ISO Strict packages name the same relationships and vocabularies under
// purl.oclc.org; readers look everything up in its transitional form.
namespace strict {
inline constexpr std::string_view relationship_types = "http://purl.oclc.org/ooxml/officeDocument/relationships/";
inline constexpr std::string_view relationships = "http://purl.oclc.org/ooxml/officeDocument/relationships";
inline constexpr std::string_view main = "http://purl.oclc.org/ooxml/wordprocessingml/main";
inline constexpr std::string_view wp = "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing";
inline constexpr std::string_view drawing_main = "http://purl.oclc.org/ooxml/drawingml/main";
inline constexpr std::string_view picture = "http://purl.oclc.org/ooxml/drawingml/picture";
}  // namespace strict

// A relationship type or namespace in its transitional form (others as they are).
std::string transitional(std::string_view uri);
// A transitional relationship type in its Strict form (others as they are).
std::string strict_type(std::string_view type);
// The relationships namespace, either form.
bool is_relationships_ns(std::string_view uri);
// Turns the root's transitional namespace declarations into their Strict
// forms: a part made new for a Strict package.
void to_strict(xml::Element& root);

// "not a word document: missing {}".
CoreError missing_part(std::string_view name);

// A relative or absolute target against a base folder, "." and ".." folded.
std::string resolve_target(std::string_view base, std::string_view target);

// "w:<local>" with the w, r and wp namespace declarations: the root of a new part.
xml::Element part_root(std::string_view local);
// "w:<local>", empty.
xml::Element wel(std::string_view local);
// "w:<local>" with w:val set.
xml::Element w_val(std::string_view local, std::string_view val);
// The bytes of serialized part text.
Bytes to_bytes(const std::string& s);
// A part's bytes parsed as XML.
Result<xml::Element> parse_bytes(const Bytes& bytes);

struct Relationships {
    std::string part;  // the .rels part's name
    std::string base;  // folder of the source part
    xml::Element root;
    bool changed = false;
    // The part names its relationships with Strict types: new ones follow suit.
    bool strict = false;

    // The relationships of `source` ("" for the package's own).
    static Result<Relationships> load(package::Package& package, std::string_view source);

    // `type` transitional; a Strict relationship of that type matches too.
    std::optional<std::string> by_type(std::string_view type) const;
    std::optional<std::string> target(std::string_view id) const;
    // The "Target" of the relationship with that id whose TargetMode is External.
    std::optional<std::string_view> external(std::string_view id) const;
    std::string insert(std::string_view type, std::string_view target, bool external);
    std::string link(std::string_view url);

    // Lookups by id go through these, built on first use and again once `root`
    // has another number of children: the position in root.children of the
    // first internal and the first external relationship of each id (a body
    // can point at tens of thousands of relationships).
    mutable std::map<std::string, std::size_t, std::less<>> internal_ids;
    mutable std::map<std::string, std::size_t, std::less<>> external_ids;
    // And the first external hyperlink relationship of each target.
    mutable std::map<std::string, std::size_t, std::less<>> hyperlink_targets;
    mutable std::optional<std::size_t> indexed_children;
    void index_ids() const;
    // No "rIdKv<n>" below this is free: ids are only ever added.
    unsigned next_kv = 1;
};

struct Parts {
    std::string main;
    Relationships rels;
    Styles styles;
    Numbering numbering;
    xml::Element content_types;
    bool content_types_changed = false;
    // The main part has document settings: LibreOffice then lays the larger of
    // two paragraphs' facing spaces between them, not their sum.
    bool settings = false;
    // The settings' distance between default tab stops, points.
    std::optional<float> default_tab;
    // Even pages show their own headers and footers (w:evenAndOddHeaders).
    bool even_and_odd = false;

    static Result<Parts> locate(package::Package& package);
    // The part parsed; none without a name or when the part does not exist (or,
    // `if_sound`, when its data does not read back).
    static Result<std::optional<xml::Element>> optional(package::Package& package,
                                                        const std::optional<std::string>& name, bool if_sound = false);
    // Adds a part next to the main part: its name and relationship id.
    std::pair<std::string, std::string> attach(std::string_view target, std::string_view type,
                                               std::string_view content_type);
    // Puts the styles, numbering, relationships and content types that changed.
    static void save(Parts parts, package::Package& package);
};

// Two paragraph lists hold the same content; pictures compare by content, not index.
bool same_paragraphs(const std::vector<Paragraph>& a, const std::vector<Image>& a_images,
                     const std::vector<Paragraph>& b, const std::vector<Image>& b_images);

}  // namespace kavrin_core::document::docx
