// The in-memory rich-text document every reader, writer and editor shares.
// Every type is a plain value: copies are deep, nothing is shared but symbols.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/document/doc_format.h"
#include "core/document/loss.h"
#include "core/document/page.h"
#include "core/document/paragraph.h"
#include "core/document/run.h"
#include "core/document/table.h"
#include "core/document/text/text_format.h"

namespace kavrin_core::document {

using Bytes = std::vector<std::uint8_t>;
using page::PageSetup;

// An empty list means no header (footer).
struct HeaderFooter {
    std::vector<Paragraph> header;
    std::vector<Paragraph> footer;

    bool operator==(const HeaderFooter&) const = default;
};

// The headers and footers of one section's pages.
struct SectionBands {
    HeaderFooter header_footer;              // every page (but the first when first_page is set)
    std::optional<HeaderFooter> first_page;  // the section's first page's own bands
    std::optional<HeaderFooter> even_page;   // even pages' own, where the file switches them on

    bool operator==(const SectionBands&) const = default;
};

struct PageBreak {
    // The page setup of the section this break closes, where the file gives each section
    // its own: the pages back to the previous such break are set in it. The section after
    // the last one takes the document's.
    std::optional<PageSetup> closes;
    // That section's headers and footers, where the file gives them; absent, its pages
    // take the document's.
    Boxed<SectionBands> bands;

    bool operator==(const PageBreak&) const = default;
};
struct Rule {
    Boxed<Native> native;  // the rule's markup in its source format, for writing it back in place

    bool operator==(const Rule&) const = default;
};

// One body item: Paragraph, Table, PageBreak, Rule or a Native source block.
using Block = std::variant<Paragraph, Table, PageBreak, Rule, Native>;

// Where an ODT picture set as a character stands on its line, as the file's
// frame style places it: its foot on the baseline, its middle there, hanging
// from it (`drop` pt lower), or at the line's top, middle or foot. A line
// holding only such pictures is their own height.
struct InlineSeat {
    enum class Kind : std::uint8_t { Baseline, Middle, Hanging, LineTop, LineMiddle, LineBottom };
    Kind kind = Kind::Baseline;
    float drop = 0.0f;

    bool operator==(const InlineSeat&) const = default;
};

struct Image {
    Bytes data;          // the encoded picture
    std::string format;  // as the producer named it ("png", "jpeg"); may be empty
    std::optional<Native> native;
    float width = 0.0f;   // display size in points; 0 = take it from the picture
    float height = 0.0f;
    std::optional<InlineSeat> seat;  // none: on the baseline, the line at least its text's height

    // Keeps data and format as given and measures the picture from its header
    // (pixels at 96 per inch); 0 x 0 when the bytes are no known picture.
    static Image from_data(Bytes data, std::string format);

    bool operator==(const Image&) const = default;
};

struct Note {
    std::vector<Paragraph> paragraphs;
    std::optional<Native> native;
    bool endnote = false;  // placed at the end of the document rather than the page
    // Its number beside its text is set in the text's own look, not raised (an ODT's,
    // as LibreOffice sets it); on a hanging first line the text starts at the indent.
    bool plain_number = false;

    bool operator==(const Note&) const = default;
};

struct Comment {
    std::string id;      // the comment's identifier in its source
    std::string author;  // empty when the source gives none
    std::optional<std::string> date;  // as the source writes it
    std::string text;

    bool operator==(const Comment&) const = default;
};

struct Section {
    HeaderFooter header_footer;               // every page (but the first when first_page is set)
    std::optional<HeaderFooter> first_page;   // the first page's own bands
    std::optional<HeaderFooter> even_page;    // even pages' own, where the file switches them on
    PageSetup page;
    std::optional<NumberFormat> endnote_format;  // as the file says; none: lower roman
    std::optional<NumberFormat> footnote_format;  // as the file says; none: decimal
    std::size_t footnote_start = 1;  // the first note's number
    std::size_t endnote_start = 1;
    bool footnotes_by_page = false;  // footnotes numbered from footnote_start again on every page

    bool operator==(const Section&) const = default;
};

// The paragraphs of one block: a paragraph itself, the cells' paragraphs of a
// table row by row, nothing for the other blocks.
class BlockParagraphs {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Paragraph;
        using difference_type = std::ptrdiff_t;
        using pointer = const Paragraph*;
        using reference = const Paragraph&;

        iterator() = default;
        reference operator*() const { return *current_; }
        pointer operator->() const { return current_; }
        iterator& operator++();
        iterator operator++(int) { iterator old = *this; ++*this; return old; }
        bool operator==(const iterator& other) const { return current_ == other.current_; }

    private:
        friend class BlockParagraphs;
        void settle();  // moves to the first paragraph at or after the indices
        const Paragraph* current_ = nullptr;
        const Table* table_ = nullptr;
        std::size_t row_ = 0, cell_ = 0, para_ = 0;
    };

    explicit BlockParagraphs(const Block& block) : block_(&block) {}
    explicit BlockParagraphs(const Block&&) = delete;  // would dangle
    iterator begin() const;
    iterator end() const { return {}; }

private:
    const Block* block_;
};

struct Document {
    std::vector<Block> blocks;
    std::vector<Image> images;
    Section section;
    std::vector<Note> notes;
    std::vector<Comment> comments;
    std::optional<Bytes> source;               // the DOCX/ODT file read, for write-back
    std::optional<text::TextFormat> text;      // plain-text or Markdown source encoding
    std::optional<DocFormat> format;           // the format it was read as
    // An HTML source page's title, meta and style elements as written there, kept for writing
    // back; empty for a page read without them, absent for every other source.
    std::optional<std::string> html_head;
    // An RTF source's style sheet, its fonts and colours by name rather than by number, kept
    // for writing back (core/document/rtf/kept_style.h has its form); absent for other sources.
    std::optional<std::string> rtf_stylesheet;
    // Parts of the source package that did not read back (pictures, styles,
    // numbering): opened without them, and a save in the same format leaves them out.
    std::vector<std::string> damaged_parts;

    // Each paragraph as a Paragraph block; default page, nothing else.
    static Document from_paragraphs(std::vector<Paragraph> paragraphs);

    // One line per block joined by "\n", inline source objects by their own
    // text, U+FFFC removed.
    std::string plain_text() const;
    // One block's part of plain_text(), without the line feed joining it.
    static std::string plain_text_of(const Block& block);
    // Saving in `target` would drop content.
    bool is_lossy_as(DocFormat target) const;
    // What saving in `target` would drop or flatten, each kind once, in the order of Loss.
    std::vector<Loss> losses_as(DocFormat target) const;
    // Some body block carries preserved markup of a format other than `target`.
    bool has_foreign_parts(DocFormat target) const;
    static BlockParagraphs block_paragraphs(const Block& block) { return BlockParagraphs(block); }
    static BlockParagraphs block_paragraphs(const Block&&) = delete;

    bool operator==(const Document&) const = default;
};

// A plain page break at `b` that opens no page: nothing follows it, or, in a document
// read from DOCX, only an empty paragraph stands between it and a break closing a
// section (office programs drop such a section's empty last paragraph, and the section's
// new page is the one the break asks for; an RTF's keeps its page). The paragraph stays.
bool break_opens_no_page(std::span<const Block> blocks, std::size_t b, std::optional<DocFormat> format);

}  // namespace kavrin_core::document
