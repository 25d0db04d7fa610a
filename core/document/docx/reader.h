// The state of one DOCX read and the readers of body, paragraphs, runs,
// tables, sections, headers, footers, notes and comments. What the model
// cannot hold is kept as DOCX markup in Native values for the writer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/docx/numbering.h"
#include "core/document/docx/parts.h"
#include "core/document/docx/styles.h"
#include "core/document/document.h"
#include "core/document/format_table.h"
#include "core/document/package/media.h"
#include "core/document/package/package.h"
#include "core/document/xml/tree.h"
#include "core/error.h"

namespace kavrin_core::document::docx {

// Nesting the reader follows before it refuses a document, the same bound the
// XML reader holds parts to.
inline constexpr std::size_t kMaxDepth = 1000;

// The inline context carried down through wrapper elements.
struct Scope {
    std::vector<xml::Element> wrappers;  // heads, outermost first
    std::optional<Symbol> link;
};

// A paragraph's inline content: its runs in order, and which of them are page breaks.
class Pieces {
public:
    std::vector<Run> runs;
    std::vector<std::size_t> breaks;  // positions in `runs`, ascending

    void push(Run run) { runs.push_back(std::move(run)); }
    void push_break(Run run) {
        breaks.push_back(runs.size());
        runs.push_back(std::move(run));
    }
    bool starts_with_break() const { return !breaks.empty() && breaks.front() == 0; }
    bool ends_with_break() const { return !breaks.empty() && breaks.back() + 1 == runs.size(); }
    // The characters of the runs so far, counted on from the last call: a mark after each of
    // millions of runs costs no recount.
    std::size_t chars();

private:
    std::size_t counted_ = 0, chars_ = 0;
};

// The runs of the body's own paragraphs that hold nothing but their properties and one text,
// taken out of the tree as they close: each keeps the number of its properties (every distinct
// properties element held once) and a span of one text, a few bytes where its subtree took
// hundreds. In its paragraph an element named `kTakenRuns` stands for them, their positions
// [from, to) in `spans`; runs of the same properties side by side are one span, as the reader
// would join them.
struct TakenRuns {
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};  // a run without properties
    struct Span {
        std::uint32_t offset;  // the text is bounded by its part's size
        std::uint32_t length;
        std::uint32_t props;  // in `props`, or kNone
    };
    std::vector<xml::Element> props;
    std::string text;
    std::vector<Span> spans;
};
// No name the XML parser reads holds a space.
inline constexpr std::string_view kTakenRuns = " taken runs";

// The two kinds of note a package holds, each in a part of its own.
struct NoteKind {
    std::string_view element;    // "footnote" / "endnote" in the notes part
    std::string_view mark;       // the number run's element inside the note
    std::string_view reference;  // the body's reference element
    std::string_view rel;
    std::string_view file;  // the part's name when a write adds it
    std::string_view content_type;
    bool endnote;
};
inline constexpr NoteKind kFootnotes{"footnote", "footnoteRef", "footnoteReference", rel::footnotes, "footnotes.xml",
                                     "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml",
                                     false};
inline constexpr NoteKind kEndnotes{"endnote", "endnoteRef", "endnoteReference", rel::endnotes, "endnotes.xml",
                                    "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml",
                                    true};
inline constexpr const NoteKind* kNoteKinds[] = {&kFootnotes, &kEndnotes};
inline const NoteKind& note_kind(bool endnote) { return endnote ? kEndnotes : kFootnotes; }

// What the section properties and the note and comment parts hold.
struct Extras {
    HeaderFooter header_footer;
    std::optional<HeaderFooter> first_page;
    std::optional<HeaderFooter> even_page;
    PageSetup page;
    std::optional<NumberFormat> endnote_format;
    std::optional<NumberFormat> footnote_format;
    std::size_t footnote_start = 1;
    std::size_t endnote_start = 1;
    bool footnotes_by_page = false;
    std::vector<Note> notes;
    std::vector<Comment> comments;
};

// The section properties of a body's earlier sections (in its paragraphs), in order.
std::vector<const xml::Element*> earlier_sections(const xml::Element& body);

// The source package's extras re-read at save time; image indices inside
// `extras` point into `images`.
struct Previous {
    Extras extras;
    std::vector<Image> images;
    std::map<std::string, std::vector<Paragraph>, std::less<>> band_parts;  // each header and footer part read
};

// The paragraph format read from a paragraph's properties, with the working
// copy of those properties holding only what the format does not represent.
struct ParagraphProps {
    ParagraphFormat format;
    xml::Element ppr;
    std::optional<std::string> num_id;  // the effective numId of a list paragraph
};

class Reader {
public:
    Reader(package::Package& package, Parts& parts) : package(&package), parts(&parts) {}

    std::vector<Image> images;
    std::optional<Relationships> rels;
    ListFlow lists;
    package::Package* package;
    Parts* parts;
    std::map<std::string, std::size_t, std::less<>> notes;     // footnote id -> note
    std::map<std::string, std::size_t, std::less<>> endnotes;  // endnote id -> note
    std::map<std::string, std::size_t, std::less<>> comments;
    // The body's runs taken out of its tree while it was parsed; a run whose text is all of
    // theirs takes it whole.
    TakenRuns* taken = nullptr;
    // Points between the last section's margins; a floating text box nearly
    // as wide leaves no room beside it.
    float text_width = 0.0f;
    // Reading a header or footer: a content control of paragraphs there gives its
    // paragraphs, as in the body (the part's writer puts the control back around them).
    bool in_band = false;

    // Body and paragraph lists.
    Result<std::optional<xml::Element>> enter(std::string_view part);
    Result<std::vector<Block>> blocks(const xml::Element& container, bool paragraph_list);
    Result<std::vector<Paragraph>> paragraphs(const xml::Element& container);
    void raw(std::vector<Block>& out, const xml::Element& element, bool reset_lists);
    // A content control around body paragraphs and tables: they are read as the body's
    // own, each keeping the control in its skeleton; false where it holds anything else.
    Result<bool> block_control(const xml::Element& sdt, std::vector<Block>& out, bool paragraph_list);
    void settle_markers(std::vector<Block>& out, std::vector<xml::Element>& pending, bool paragraph_list);
    std::optional<Native> chain_native(const Scope& scope, std::optional<xml::Element>& properties, bool note_ref);
    bool claim(std::optional<xml::Element>& properties, const Preset& preset);

    // Paragraph properties.
    ParagraphProps paragraph_style(const xml::Element& paragraph);
    // What the style sheet gives a paragraph of that style, with the exact or
    // at-least line height and the indents of its own properties.
    // With `tabs`, the paragraph's stops over its style's go there.
    ResolvedFormat resolved_under(const xml::Element* ppr, const std::optional<std::string>& style_id,
                                  TabStops* tabs = nullptr) const;
    void settle_list(const ParagraphProps& props, xml::Element& ppr);
    // An empty paragraph's one line is as tall as its mark: the size and face of
    // the mark's own properties (w:pPr/w:rPr) stand for the runs it has none of.
    void mark_line(const xml::Element& paragraph, ResolvedFormat& resolved) const;

    // Runs.
    Result<void> inline_content(const xml::Element& container, const Scope& scope, Pieces& pieces,
                                package::Markers& markers);
    Result<void> run(const xml::Element& run, const Scope& scope, Pieces& pieces);
    // The runs a `kTakenRuns` element stands for, read as `run` reads them in a paragraph.
    void taken_runs(const xml::Element& mark, Pieces& pieces);
    static std::size_t taken_count(const xml::Element& mark);
    Run field_run(Field kind, const xml::Element& field, const xml::Element* run, const Scope& scope);
    RunStyle run_style(std::optional<xml::Element>& properties, std::optional<Symbol> link) const;
    // What the run's character style and its own theme font reference give it.
    StyledRun styled_of(const xml::Element& rpr) const;

    // Tables.
    Result<Table> table(const xml::Element& tbl);

    // Section, headers, footers, notes and comments. `section` is the last
    // section's properties, `earlier` those of the sections before it in order:
    // they give the headers and footers the last one does not name.
    Result<Extras> extras(const xml::Element* section, std::span<const xml::Element* const> earlier = {});
    // One section's headers and footers, those it does not name taken from `earlier`.
    Result<SectionBands> bands(const xml::Element& section, std::span<const xml::Element* const> earlier);
    // Each earlier section's bands, by its w:sectPr, as extras read them.
    std::map<const xml::Element*, SectionBands> earlier_bands;
    std::map<std::string, std::vector<Paragraph>, std::less<>> band_parts;  // header and footer parts read

private:
    Result<void> read_notes(const NoteKind& kind, std::vector<Note>& out);
    // The note a footnote or endnote reference points to.
    std::optional<std::size_t> note_of(const xml::Element& reference) const;
    Result<void> paragraph(const xml::Element& p, std::vector<Block>& out, std::vector<xml::Element>& pending,
                           bool paragraph_list);
    const Relationships& current_rels() const { return rels ? *rels : parts->rels; }
    Result<std::optional<Run>> picture(const xml::Element& drawing);
    // A floating text box the text goes above and below, as one cell of its
    // size holding its paragraphs; null for anything else.
    std::shared_ptr<const Table> text_box(const xml::Element& object);
    // The canonical style ids met on every run and paragraph, computed once:
    // reading never changes the style sheet.
    const std::string& canonical_role(const Role& role);
    std::string canonical_link_, canonical_note_;
    std::vector<std::pair<Role, std::string>> canonical_roles_;
    // What each of the taken runs' properties gives a run, made when first met.
    struct TakenStyle {
        SharedStyle style;  // shared by every run of these properties
        std::optional<Native> properties;
    };
    std::vector<std::optional<TakenStyle>> taken_styles_;
    std::optional<TakenStyle> bare_style_;
    // Wrappers followed so far around the current run.
    std::size_t depth_ = 0;
    // The paragraph properties of the table style of the cells being read.
    std::optional<StyleProps> table_paragraph_;
    FormatTable formats_;  // what the styles give, shared by the paragraphs of each
};

// A copy of the element's name and attributes with deep copies of the listed children.
xml::Element properties_only(const xml::Element& element, std::initializer_list<std::string_view> keep);
// Text of "t" elements, tabs, and a line feed before each paragraph after the first.
void append_visible(const xml::Element& element, std::string& out);
std::optional<Native> run_native(const std::vector<xml::Element>& wrappers, std::optional<xml::Element> properties);
bool is_rule(const Paragraph& paragraph);

std::optional<Field> field_kind(std::string_view instruction);
xml::Element wrapper_head(const xml::Element& element);

Align read_align(std::string_view jc);
std::optional<Role> outline_heading(const xml::Element& ppr);
struct Indents {
    float left = 0, right = 0, first_line = 0;
};
Indents indent_of(const xml::Element& ind);

// A toggle property such as <w:b/> is on unless its val turns it off.
bool is_on(const xml::Element& toggle);
std::optional<Rgb> read_highlight(const xml::Element& rpr);
std::optional<std::string_view> highlight_name(Rgb color);
std::optional<Rgb> parse_hex(std::string_view text);
bool only_val(const xml::Element& element, std::string_view value);
bool is_shading(const xml::Element& element, Rgb color);
std::string hex_upper(Rgb color);

PageSetup read_page(const xml::Element& section);
// A w:numFmt value as a number format (none for "none" and "bullet").
std::optional<NumberFormat> read_number_format(std::string_view value);
std::string_view reference_kind(const xml::Element& reference);

// The elements named `name` ("tr" or "tc") among the children, looking through
// content controls and custom XML.
Result<std::vector<const xml::Element*>> content_children(const xml::Element& element, std::string_view name);

// A story part (the body, a header, the notes) parsed as the reader reads it: a run holding
// only text, right after a run of the same properties, is folded into it as it closes. With
// `taken`, the body's paragraphs give their plain runs to it. `then` is asked about each
// element the folding leaves, as a fold is (true: taken in, not kept in the tree).
Result<xml::Element> parse_story(const Bytes& bytes, TakenRuns* taken = nullptr, const xml::Fold& then = {});

// "malformed xml: elements nested deeper than 1000 levels".
CoreError too_deep();

}  // namespace kavrin_core::document::docx
