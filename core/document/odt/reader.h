// The reading state of one OpenDocument text and its readers of blocks,
// paragraphs, lists, tables and inline content. What the model cannot hold is
// kept as ODT markup in Native values for the writer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/document/document.h"
#include "core/document/odt/markup.h"
#include "core/document/odt/styles.h"
#include "core/document/format_table.h"
#include "core/document/list_numbering.h"
#include "core/document/style_table.h"
#include "core/document/svm.h"
#include "core/document/package/media.h"
#include "core/document/package/package.h"
#include "core/document/xml/tree.h"
#include "core/error.h"

namespace kavrin_core::document::odt {

// Where a paragraph stands inside lists.
struct ListContext {
    std::optional<std::string> style;     // the list style in effect
    const xml::Element* root = nullptr;   // the outermost text:list
    std::uint8_t level = 0;               // 0 for items of the outermost list
    bool header = false;                  // inside a list header, not an item
    std::optional<std::uint32_t> start;   // the text:start-value of the item the count last started at
    std::size_t counted = 0;              // the list whose count its items go on with (Reader::list_counts)
};

// The formatting context while inline elements nest.
struct Inline {
    std::vector<xml::Element> wrappers;  // shallow copies, outermost first
    std::optional<std::string> span_style;
    TextProps style;
    StyledRun styled;                   // what named text styles give the text
    std::optional<float> paragraph_size;  // the paragraph styles' size, base of relative ones
    TextProps paragraph_text;             // what the paragraph's whole style chain gives its text
    ComplexScript complex;                // what the spans give complex-script letters
    std::optional<float> paragraph_complex_size;  // the paragraph styles' one, base of relative ones
    bool paragraph_complex_bold = false, paragraph_complex_italic = false;
    std::optional<Symbol> link;

    // The wrappers plus a text:span for the span style in effect.
    std::vector<xml::Element> enclosing() const;
};

// What the inline reading of one paragraph gathers.
struct Collector {
    std::vector<Run> runs;
    package::Markers markers;
    std::optional<Revision> change;  // given to new runs
    bool after_space = true;         // the last character taken was collapsible white space
    StyleTable* styles = nullptr;    // the read's formats, which its runs share

    // Gives the run its style and property markup from `context` and appends it.
    void attach(Run run, const Inline& context, const StyleSheet& sheet);
};

// The data is a StarView metafile ("VCLMTF"), the replacement pictures of embedded objects.
bool is_star_view_metafile(std::span<const std::uint8_t> data);
// A metafile's texts as lines of tab-separated words, top to bottom and left to
// right: the text of an object whose own content does not read.
std::string drawing_text(const svm::Drawing& drawing);

class Reader {
public:
    Reader(const StyleSheet& sheet, Regions regions, package::Package* package)
        : sheet(&sheet), regions(std::move(regions)), package(package) {}

    std::vector<Image> images;
    std::vector<Note> notes;
    std::vector<Comment> comments;
    std::vector<std::pair<std::string, Revision>> open_changes;  // innermost last
    const StyleSheet* sheet;
    Regions regions;
    package::Package* package;  // none for a flat file
    bool in_body = true;
    bool in_note = false;   // reading a note's body
    StyleTable run_styles;  // the formats its runs share
    FormatTable formats;    // and its paragraphs
    // The body's open text:section elements, outermost first, as shells without content:
    // each block read inside keeps them, so a save puts the sections back around it.
    std::vector<xml::Element> sections;
    // The open sections nested into one shell (outermost holding the next), when any.
    std::optional<xml::Element> section_chain() const;
    // Where a body paragraph's style opens a section: the page break before it, the
    // master page it names (none: the one before goes on) and the number its first page
    // takes (none: on from the page before).
    struct Opening {
        std::size_t block = 0;
        std::optional<std::string> master;
        std::optional<std::size_t> number;
    };
    std::vector<Opening> openings;
    const std::vector<Block>* body_blocks = nullptr;  // the body's own list, while it is read
    std::optional<std::string> last_list_style;       // of the outermost list read last
    // The file's lists as LibreOffice counts them: a list going on with another (by
    // text:continue-list, or text:continue-numbering after one of its style) shares
    // its counter, past whatever stands between them.
    std::vector<ListCounter> list_counts;
    std::map<std::string, std::size_t, std::less<>> list_names;  // xml:id to its list_counts entry
    std::optional<std::size_t> last_list;                        // the list_counts entry of the outermost list read last
    // How the model counts the blocks of `out` up to `counted`: a run of list
    // paragraphs counts on, anything else but a table, rule or break starts it again.
    struct ModelCount {
        const std::vector<Block>* out = nullptr;
        std::size_t counted = 0;
        ListCounter counter;
    };
    ModelCount model_count;
    std::vector<ModelCount> outer_counts;  // of the containers a note or cell is read inside
    std::optional<Opening> opening;                   // the paragraph just read opens a section
    std::size_t table_depth = 0;                      // tables open around the one being read

    Result<std::vector<Block>> blocks(const xml::Element& container, const ListContext* list);
    Result<std::vector<Block>> paragraph(const xml::Element& element, const ListContext* list);
    [[gnu::noinline]] std::vector<Block> paragraph_blocks(const xml::Element& element, const ListContext* list,
                                                          const Role& role, const ParagraphProps& para,
                                                          const std::optional<ListItem>& list_item,
                                                          const ResolvedFormat& resolved, Collector& collector);
    Result<Table> table(const xml::Element& element);
    Result<std::vector<Paragraph>> collect_paragraphs(const xml::Element& container);
    Result<void> inline_content(const xml::Element& element, const Inline& context, Collector& collector);

    // Reads with `in_body` cleared, putting the old value back afterwards.
    template <class F>
    auto outside_body(F&& read) {
        const bool saved = in_body;
        in_body = false;
        auto result = read();
        in_body = saved;
        return result;
    }

private:
    Result<void> block(const xml::Element& element, const ListContext* list, std::vector<Block>& out);
    Result<void> list(const xml::Element& element, const ListContext* context, std::vector<Block>& out);
    // Gives the list paragraph out[at] the start (or restart) that makes the model count
    // it as its list counts it.
    void count_on(std::vector<Block>& out, std::size_t at, std::size_t counted);
    Result<void> footnote(const xml::Element& element, const Inline& context, Collector& collector);
    void annotation(const xml::Element& element, const Inline& context, Collector& collector);
    void change(const xml::Element& element, const Inline& context, Collector& collector);
    // False when the frame holds no picture the reader can take.
    Result<bool> frame(const xml::Element& element, const Inline& context, Collector& collector);
    // The text of an embedded object's own content; absent when it has none to read.
    Result<std::optional<std::string>> object_text(const xml::Element& object);
    void text(std::string_view text, const Inline& context, Collector& collector);
    [[gnu::noinline]] Inline link_context(const xml::Element& link, const Inline& context) const;
    [[gnu::noinline]] Inline span_context(const xml::Element& span, const Inline& context) const;
    // A space, tab, line break, field or object: one run.
    [[gnu::noinline]] void leaf(const xml::Element& child, std::string_view name, const Inline& context,
                                Collector& collector);
    std::optional<Native> paragraph_native(const xml::Element& element, const ListContext* list, const Role& role,
                                           const package::Markers& markers) const;
};

// Every row of the table with whether it is a header row.
std::vector<std::pair<const xml::Element*, bool>> table_rows(const xml::Element& element, bool header);
// text:outline-level as a heading level, 1 to 3.
std::uint8_t outline_level(std::span<const std::pair<std::string, std::string>> attrs);
// The start of the xml:id our writer gives a list that another goes on with.
inline constexpr std::string_view kOwnListId = "KvList";
// "KvL" and one letter per level kind (B bullet, N numbered).
std::string generated_list_name(std::span<const ListKind> kinds);
// Local name "p", "h" or "list".
bool is_text_block(std::string_view qualified_name);
// An atomic run keeping the element as its markup, its visible text as fallback.
Run object_run(const xml::Element& element);

}  // namespace kavrin_core::document::odt
