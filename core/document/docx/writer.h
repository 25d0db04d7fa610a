// The state of one DOCX write and the writers of body, tables, paragraphs,
// paragraph properties, runs, drawings, footnotes and the final section.
// Written back into its own package, the document reuses the markup the reader
// kept; otherwise everything is built from the model.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/docx/numbering.h"
#include "core/document/docx/parts.h"
#include "core/document/package/media.h"
#include "core/document/docx/reader.h"
#include "core/document/document.h"
#include "core/document/package/package.h"
#include "core/document/xml/tree.h"
#include "core/error.h"

namespace kavrin_core::document::docx {

// The complete package bytes: into the document's own DOCX source when it has
// one, else a new package. Source parts that no longer read back are left out
// (their names in `left_out`, when given) rather than failing the write.
Result<Bytes> write(const Document& document, std::vector<std::string>* left_out = nullptr);

// Drops the package's unreadable parts and the content types and relationships
// that name them; their names.
Result<std::vector<std::string>> leave_out_damaged(package::Package& package);

// What the paragraph writer did to a run's hyperlink wrapper.
enum class LinkChange { None, Added, Dropped };

// Relationship ids and namespace declarations of the source package, used to
// make kept markup valid in whichever part it is written into.
struct SourceContext {
    // The relationships of every part the reader may have taken markup from,
    // the main part's first.
    std::vector<Relationships> rels;
    // xmlns declarations of those parts' roots, first one of each prefix.
    std::vector<std::pair<std::string, std::string>> namespaces;
};

// The body as written: the elements a later step changes or looks into (section
// properties, relationships, drawings, other namespaces) kept as elements, the others
// already written out as markup between them, so a long body holds no tree of its lines.
struct WrittenBody {
    std::vector<xml::Element> held;
    // The markup before each held element, and after the last, deflated as it comes
    // (package::append joins the pieces); none when compressing failed.
    std::vector<std::optional<package::Deflated>> markup;

    WrittenBody();
    void hold(xml::Element element);
    void write(const xml::Element& element);
    // Ends the markup after the last held element.
    void finish();

private:
    std::unique_ptr<package::Deflating> open_;
    std::string piece_;
};

struct Writer {
    std::vector<std::string> note_ids;
    ListFlow lists;
    std::optional<Relationships> rels;  // the nested part's; none for the main part
    const Document* document = nullptr;
    Parts* parts = nullptr;
    package::Package* package = nullptr;
    std::map<std::size_t, std::string> image_rels;
    std::map<std::size_t, std::string> saved_image_rels;
    std::uint64_t next_change_id = 1;
    std::uint32_t drawing_id = 5000;
    bool in_source = false;
    // The body's own w:sectPr in the source, read for how the last section starts.
    const xml::Element* body_section = nullptr;
    // The package has no comments part: the document's comments are written as new ones.
    bool new_comments = false;
    std::vector<std::size_t> comments_written;  // comment indexes, in the order referenced

    // Drawing ids already taken: those of parts this write leaves alone and
    // those given out so far.
    std::set<std::uint32_t> drawing_ids;
    SourceContext source;

    // Part switching.
    Result<void> enter(std::string_view part);
    void leave();
    Result<void> write_part(std::string_view part, xml::Element root, const std::vector<Paragraph>& paragraphs);
    Relationships& current_rels() { return rels ? *rels : parts->rels; }

    // Body.
    Result<WrittenBody> blocks();
    // Nothing after the body's writing changes the element or looks into it: its names are
    // the main namespace's alone, it holds no section properties and no other markup.
    bool settled(const xml::Element& element) const;
    Result<xml::Element> table(const Table& table);

    // Paragraphs.
    Result<xml::Element> paragraph(const Paragraph& paragraph);
    Result<std::vector<xml::Element>> paragraph_elements(const std::vector<Paragraph>& paragraphs);
    void apply_revision(std::vector<xml::Element>& chain, const Run& run);
    xml::Element paragraph_properties(std::optional<xml::Element> source, const ParagraphFormat& format);
    void apply_role(xml::Element& ppr, const Role& role);
    std::optional<std::pair<std::string, std::uint8_t>> inherited_list(const xml::Element& ppr) const;

    // Runs and drawings.
    std::vector<xml::Element> run(const Run& run, std::optional<xml::Element> properties, bool deleted,
                                  LinkChange link, ObjectSpacing& spacing);
    std::optional<xml::Element> picture(std::size_t index, std::optional<xml::Element> properties);

    // Notes and section.
    Result<void> notes(const NoteKind& kind, const std::optional<std::pair<std::string, xml::Element>>& existing,
                       const Previous* previous);
    Result<xml::Element> note(const Note& note, std::size_t index);
    Result<xml::Element> section(xml::Element sect_pr, const Previous* previous);
    // The earlier sections' headers and footers, and the last's where it takes them from one: each
    // section whose bands differ from those its w:sectPr gives (or keeps from the section before)
    // gets parts of its own. `body` ends with the last section's properties.
    Result<void> section_bands(std::vector<xml::Element>& body, const Previous* previous);
    // A comment anchor written as a new reference; none when the run is no such anchor.
    std::optional<xml::Element> comment_reference(const Run& run, std::optional<xml::Element> properties);
    // The comments part for the references written.
    void comments();

    // Kept markup made valid in the current part: relationship ids it uses
    // are added to this part's relationships when missing, drawing ids made
    // unique. Runs over every element written into a part.
    void settle_kept(std::span<xml::Element> elements);
    // Declares on `root` every prefix used below it, or in `also` (to be written into it), that it lacks.
    void declare_prefixes(xml::Element& root, std::span<const xml::Element> also = {}) const;
    // The next drawing id above the counter that no part uses; settle_kept
    // records it as taken when it meets the drawing.
    std::uint32_t take_drawing_id();
};

// Run building blocks.
void apply_toggle(xml::Element& rpr, std::initializer_list<std::string_view> names, bool on, xml::Element element);
void apply_run_style(xml::Element& rpr, const RunStyle& style);
xml::Element text_run(std::string_view text, std::optional<xml::Element> properties, std::string_view text_name);
xml::Element run_with(std::optional<xml::Element> properties, std::vector<xml::Element> elements);

// The drawing extents brought to the size in points, unless within 0.01 pt.
void resize_drawing(float width, float height, xml::Element* element);

// The header and footer parts named by the section that this write rewrites
// (the others stay as they are in the source).
std::set<std::string> rewritten_bands(const Document& document, const Parts& parts, const xml::Element* sect,
                                      const Previous* previous);
// The document's notes are those read from the source.
bool notes_unchanged(const Document& document, const Previous& previous);

// Ids for the document's notes of one kind; empty for the notes of the other.
std::vector<std::string> plan_note_ids(const std::vector<Note>& notes, const xml::Element* existing, bool in_source,
                                       const NoteKind& kind = kFootnotes);
bool is_regular_note(const xml::Element& note, const NoteKind& kind);

// The largest "w:id" in the tree, 0 when none reads as a number.
std::uint64_t max_annotation_id(const xml::Element& root);

using package::safe_extension;
using package::to_png;

// Adds the w, r and wp declarations unless present.
// The w, r and wp declarations a written part needs; in a Strict package, as Strict names them.
void ensure_part_namespaces(xml::Element& root, bool strict);

// Values that must not wrap: the counter goes up by one and stays at the top.
template <class T>
inline T saturating_next(T value) {
    return value == static_cast<T>(-1) ? value : static_cast<T>(value + 1);
}

}  // namespace kavrin_core::document::docx
