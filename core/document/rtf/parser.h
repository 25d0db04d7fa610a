// The state of one RTF parse: the group stack with its destinations, the
// tables of the header, the stories being built and the pending text bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/document/document.h"
#include "core/document/list_numbering.h"
#include "core/document/rtf/lexer.h"
#include "core/document/format_table.h"
#include "core/document/style_table.h"
#include "core/document/text/text_format.h"
#include "core/error.h"

namespace kavrin_core::document::rtf {

// Spans may take a table row to this many columns at most.
inline constexpr std::size_t kMaxRowColumns = 1024;
// The largest picture or attachment read: the package layer's part cap.
inline constexpr std::size_t kMaxPictureBytes = 512ull << 20;

enum class Destination : std::uint8_t {
    Body,
    Field,
    Story,
    Skip,
    FontTable,
    ColorTable,
    StyleSheet,
    Collect,
    Picture,
    ListText,
    Numbering,
    Object,
    Attachment,
    ListTable,     // \listtable and a \list met outside it: list definitions
    ListOverrides, // \listoverridetable: which list each \ls number uses
    LevelText,     // \leveltext of a list level
};

// Story kinds and collect kinds.
enum StoryKind : std::uint8_t {
    kHeader,
    kFooter,
    kFirstHeader,
    kFirstFooter,
    kFootnote,
    kAnnotation,
    kEvenHeader,  // the left (even) pages' of a document with facing pages
    kEvenFooter,
};
enum CollectKind : std::uint8_t {
    kFieldInstruction, kRevisionTable, kAnnotationAuthor, kAnnotationDate, kAnnotationId, kBookmarkStart, kBookmarkEnd
};

struct Group {
    std::optional<std::size_t> color, highlight, insert_author, delete_author;
    std::optional<std::int32_t> size, font;
    std::optional<Symbol> link;
    bool bold = false, italic = false, underline = false, strike = false;
    bool caps = false, small_caps = false;
    std::int32_t width_percent = 100;  // \charscalex
    bool inserted = false, deleted = false;
    std::uint8_t vertical = 0;
    // \rtlch and \dbch make \af and \afs name the complex or East Asian
    // script's font; otherwise they are the text's own.
    bool rtl_chars = false, double_byte = false;
    // \af and \afs after \rtlch, \ab and \ai: the complex script's own.
    std::optional<std::int32_t> complex_size, complex_font;
    bool complex_bold = false, complex_italic = false;
    std::size_t start = 0;
    std::uint32_t unicode_skip = 1;
    Destination destination = Destination::Body;
    std::uint8_t kind = 0;
    bool entered = false;

    bool operator==(const Group&) const = default;
};

// The paragraph properties of a story; \pard resets all but the marker.
struct ParagraphProps {
    std::optional<std::int32_t> style, outline, space_before, space_after, line;
    std::int32_t indent_left = 0, indent_right = 0, first_line = 0;
    std::optional<std::uint8_t> list_level;
    std::optional<std::int32_t> list_override;  // \ls
    std::optional<std::uint32_t> list_start;    // \pnstart
    bool listed = false, line_multiple = false, rule_below = false, in_table = false;
    std::uint8_t list_kind = 2;  // 0 bullet, 1 numbered, 2 not given
    Align align = Align::Left;
    // The stops \tx and \tb set, in order; the kind and leader words before
    // one are held for it.
    TabStops tabs;
    TabKind tab_kind = TabKind::Left;
    TabLeader tab_leader = TabLeader::None;
    // \brdrt \brdrb \brdrl \brdrr \brdrbtw (\box: all four) and the \brdr... words
    // after one, for that side (0 top, 1 bottom, 2 left, 3 right, 4 between; -1 none).
    ParagraphBorders borders;
    std::int8_t border_side = -1;

    bool operator==(const ParagraphProps&) const = default;
};

// What a group's end restores: the enclosing group and the paragraph
// properties in effect where the group began. Producers leave groups unclosed
// by the thousand ("{\lang1033 " after "{\lang1033 "); a level that saves what
// the one below it saved is counted, not copied, so the stack costs memory for
// what the file sets, never for its depth alone.
struct SavedGroup {
    Group group;
    ParagraphProps props;
    std::size_t repeats = 0;  // levels more that saved the same
};

// An \object met inside a group that holds other content: it runs from the
// word to the first token at that depth that belongs to no object.
struct LooseObject {
    std::size_t start = 0;  // of the "\object"
    std::size_t depth = 0;  // the group depth it sits at
};

// A cell's own room inside its edges, twips, by side.
struct CellPads {
    std::optional<std::int32_t> top, left, bottom, right;
};

struct CellDef {
    std::int32_t edge = 0;
    bool merged = false;
    std::string borders;  // the cell's border words, colours as "#rrggbb"
    CellAlign align = CellAlign::top;
    CellPads pads;
    float rule_top = 0.0f, rule_bottom = 0.0f;  // points its top and bottom lines take in its row
};

class TableBuilder {
public:
    void clear_definitions() {
        definitions_.clear();
        merge_pending_ = false;
        borders_.clear();
        in_border_ = false;
        side_ = {};
        rule_top_ = rule_bottom_ = 0.0f;
        align_ = CellAlign::top;
        pads_ = CellPads{};
        height_.reset();
        left_ = 0;
    }
    void merge_next() { merge_pending_ = true; }
    // \clvertalt, \clvertalc, \clvertalb: of the cell being defined.
    void align_next(CellAlign align) { align_ = align; }
    // \trrh: twips, at least when positive, exactly when negative (taken as at least).
    void set_row_height(std::int32_t twips);
    // \trgaph and \trpaddl, \trpaddr, \trpaddt, \trpaddb (of the first row): the
    // room inside the cells' edges, in twips; \clpadl, \clpadt, \clpadb, \clpadr:
    // the room of the cell being defined (\clpadt its left and \clpadl its top, as
    // word processors write them); false for any other word.
    bool padding_word(std::string_view name, std::int32_t twips);
    // \trleft: where the row's first cell begins, in twips from the text's left edge.
    void set_row_left(std::int32_t twips) { left_ = std::clamp(twips, -31680, 31680); }
    // A word of a cell's border (\clbrdrt and the \brdr... words after it); false
    // for any other word. `color`: the colour a \brdrcf names.
    bool border_word(std::string_view name, std::optional<std::int32_t> param, std::optional<Rgb> color);
    void define_cell(std::int32_t edge);
    void add_paragraph(Paragraph p) { cell_.paragraphs.push_back(std::move(p)); }
    // A table inside a cell of this one: its cells are kept as paragraphs of
    // that cell, and the table says it lost them.
    void mark_nested() { nested_ = true; }
    void end_cell();
    void end_row();
    // Closes the table being built.
    std::optional<Table> take();
    // Rows closed and nothing of a next one begun.
    bool only_rows() const { return !rows_.empty() && row_.empty() && cell_.paragraphs.empty(); }

private:
    std::vector<Row> rows_;
    std::vector<std::vector<std::optional<std::int32_t>>> row_edges_;
    std::vector<Cell> row_;
    std::vector<std::optional<std::int32_t>> edges_;
    Cell cell_{{}, 1};
    std::vector<CellDef> definitions_;
    std::size_t next_cell_ = 0;
    bool merge_pending_ = false;
    CellAlign align_ = CellAlign::top;
    CellPads pads_;  // of the cell being defined
    std::optional<float> height_;  // points, of the rows defined
    std::optional<std::int32_t> gap_, pad_left_, pad_right_, pad_top_, pad_bottom_;  // twips
    std::int32_t left_ = 0;                 // twips: the row being defined's \trleft
    std::vector<std::int32_t> row_lefts_;   // per row
    std::string borders_;          // border words of the cell being defined
    bool in_border_ = false;       // after a \clbrdr word, before its \cellx
    // The side being read (the \clbrdr word's last letter), its line's style
    // word and \brdrw; what it ends as, the cell's top and bottom, in points.
    struct Side {
        char which = 0;
        std::string style;
        std::optional<std::int32_t> width;
    } side_;
    float rule_top_ = 0.0f, rule_bottom_ = 0.0f;
    float row_rule_top_ = 0.0f, row_rule_bottom_ = 0.0f;  // the widest of the row's cells
    std::vector<std::pair<float, float>> row_rules_;        // per row: top, bottom
    void close_side();
    // The rows' lines into the table's look and rows, as the rows were read.
    void take_rules(Table& table);
    std::string row_borders_;      // per cell of the row being read, "|" between
    std::vector<std::string> table_borders_;  // per row
    bool any_border_ = false;
    bool nested_ = false;
};

struct Story {
    std::vector<Block> blocks;
    Paragraph paragraph;
    TableBuilder table;
    ParagraphProps props;
    std::uint8_t marker = 2;  // 0 no letter or digit, 1 letter or digit, 2 no marker
    std::string marks;        // bookmarks of the paragraph being read, as kRtfMarks lines
    bool endnote = false;     // a footnote story marked \ftnalt

    std::vector<Paragraph> paragraphs() &&;
};

struct StyleDef {
    std::string name;
    std::optional<std::int32_t> outline;
    std::optional<std::int32_t> font, based_on;  // \f and \sbasedon
    TabStops tabs;                               // its \tx and \tb
    ParagraphBorders borders;                    // its \brdrt ... \box
    bool border_words = false, boxed = false;    // it names a border; by \box
};

// The role a style of the sheet stands for, by its name or outline level.
std::optional<Role> style_role(const StyleDef& style);

struct Picture {
    std::string hex;
    Bytes binary;
    std::optional<std::int32_t> goal_width, goal_height, scale_x, scale_y;
    enum class Kind { None, Png, Jpeg, Unsupported } kind = Kind::None;
};

// What a list level draws before its paragraphs, and whether a tab follows the
// label (\levelfollow0, the default) rather than a space or nothing.
enum class LevelLabel : std::uint8_t { Number, Bullet, None };
struct LevelDef {
    LevelLabel label = LevelLabel::Number;
    bool tab = true;                     // \levelfollow0: a tab after the label
    std::optional<std::uint32_t> start;  // \levelstartat
    std::optional<NumberFormat> format;  // \levelnfc, where labels draw it
    std::optional<std::string> text;     // \leveltext without its length and ";"
    std::optional<std::int32_t> font;    // \f: the face its label is drawn in
};

struct PendingComment {
    std::string author, id;
    std::optional<std::string> date;
};

class Parser {
public:
    Parser(std::span<const std::uint8_t> input, std::optional<std::filesystem::path> folder);
    Result<Document> run();

private:
    // Tokens (parser.cpp).
    Result<void> token(const RtfToken& token);
    void group_start(std::size_t offset);
    // The group that ends; false when none was open.
    std::optional<Group> group_end();
    bool ends_loose_object(const RtfToken& token) const;
    void finish_loose_object();
    void symbol(char c, bool group_head);
    bool continues_unicode(const RtfToken& t) const;
    void flush();
    void route(std::string_view text);
    void text_word(std::string_view name, std::optional<std::int32_t> param);
    void unicode(std::int32_t n);
    void finish_destination(const Group& closed);
    Document finish();
    bool text_destination() const;
    bool accepts_text() const;

    // Words (words.cpp).
    void word(std::string_view name, std::optional<std::int32_t> param);
    bool destination_word(std::string_view name);
    bool character_word(std::string_view name, std::optional<std::int32_t> param);
    bool paragraph_word(std::string_view name, std::optional<std::int32_t> param);
    // A word of the paragraph's borders; false for any other.
    bool paragraph_border_word(ParagraphProps& props, std::string_view name, std::optional<std::int32_t> param);
    bool document_word(std::string_view name, std::optional<std::int32_t> param);
    void other_destination_word(std::string_view name, std::optional<std::int32_t> param);
    void enter(Destination destination, std::uint8_t kind = 0);
    void push_font();
    void push_color();
    void push_style();
    void finish_collect(std::uint8_t kind);

    // Paragraphs (paragraph.cpp).
    RunStyle run_style() const;
    std::optional<std::int32_t> style_font(std::optional<std::int32_t> style) const;
    std::optional<Revision> revision() const;
    void end_paragraph();
    Paragraph finish_paragraph();
    void push_block(Block block);
    void push_atomic(Run run);

    // Pictures, attachments, objects and stories (stories.cpp).
    // `start`: where the picture's group begins; the current token ends it.
    void finish_picture(std::size_t start);
    void finish_attachment();
    void push_image(Image image);
    void enter_story(std::uint8_t kind);
    void finish_story(std::uint8_t kind);

    // The style sheet (stylesheet.cpp): `start`, where its group begins; the current token ends it.
    void keep_stylesheet(std::size_t start);

    std::span<const std::uint8_t> input_;
    std::optional<std::filesystem::path> folder_;

    Group group_;
    std::vector<SavedGroup> stack_;
    std::size_t depth_ = 0;        // open groups, the repeated ones counted
    std::size_t token_start_ = 0;  // input offset where the current token begins
    bool word_at_group_head_ = false;
    std::optional<LooseObject> loose_object_;
    std::string pending_;
    std::uint32_t skip_ = 0;
    bool star_ = false;
    bool group_head_ = false;  // the last token opened a group
    bool done_ = false;

    std::optional<std::int32_t> default_font_;
    text::Encoding default_encoding_;
    std::optional<std::int32_t> ansicpg_;  // the file's \ansicpg, for the text inside shapes
    std::map<std::int32_t, text::Encoding> encodings_;
    std::map<std::int32_t, Symbol> fonts_;
    std::int32_t font_number_ = 0;
    std::string font_name_;
    std::vector<std::optional<Rgb>> colors_;
    std::optional<std::uint8_t> red_, green_, blue_;
    std::map<std::int32_t, StyleDef> styles_;
    // The first style of the sheet for each role (by role code), once the sheet is read.
    std::optional<std::map<std::string, std::int32_t>> role_styles_;
    std::int32_t style_number_ = 0;
    std::string style_name_;
    std::optional<std::int32_t> style_outline_, style_font_, style_based_on_;
    TabStops style_tabs_;
    TabKind style_tab_kind_ = TabKind::Left;
    TabLeader style_tab_leader_ = TabLeader::None;
    ParagraphProps style_props_;  // the border words of the style being defined
    bool style_boxed_ = false;
    std::vector<std::optional<Symbol>> authors_;
    std::string collect_;
    std::vector<std::uint8_t> fields_;  // 0 page number, 1 page count, 2 other, 3 a linked picture
    PendingComment comment_;
    HeaderFooter first_page_;
    HeaderFooter even_page_;
    bool facing_ = false;  // even pages show their own bands (\facingp)
    bool title_page_ = false, landscape_ = false, paper_given_ = false;

    // Sections (\sect): the page \sectd goes back to, the open section's own words, and
    // each closed section with the body block it ends before.
    struct ClosedSection {
        std::size_t at = 0;
        Section section;  // its page and bands alone
        bool next_starts_page = true;
        bool bands = true;  // false past the bound: its pages show the document's
    };
    PageSetup document_page_;
    bool document_landscape_ = false;
    bool section_seen_ = false;  // a \sect was met
    bool split_by_page_ = false;  // a \page ended the paragraph before it, and no paragraph since
    bool starts_page_ = true;    // the open section starts a page (\sbknone: it goes on on the page)
    bool number_restart_ = false;
    std::optional<std::int32_t> number_start_;
    std::optional<NumberFormat> number_format_;
    PageSetup::Start section_start_ = PageSetup::Start::NextPage;  // \sbkodd, \sbkeven
    std::vector<ClosedSection> closed_;
    std::size_t closed_weight_ = 0;  // the closed sections' bands: characters, and 64 a paragraph
    // The open section as it closes now: its page settled, its bands.
    Section open_section() const;
    void close_section();
    // The closed sections as page breaks that carry them; `last` becomes the document's.
    void place_sections(Section last);
    bool mac_ = false;  // \mac: the document's code page is a Mac one

    // List definitions: what each level of a list (by \listid) draws, and the
    // list each \ls number stands for.
    std::string level_text_;
    // The label a list's level draws, where its text and the formats it shows are known.
    std::optional<ListLabel> level_label(const std::vector<LevelDef>& levels, std::size_t level) const;
    // A bullet level's mark, in Unicode where its face is a symbol font.
    std::optional<ListLabel> bullet_label(const LevelDef& def) const;
    std::map<std::int32_t, std::vector<LevelDef>> list_levels_;
    std::vector<LevelDef> defining_levels_;
    std::int32_t default_tab_ = 720;  // \deftab
    std::map<std::int32_t, std::int32_t> list_overrides_;
    // Numbered items count on across the paragraphs between them, per \ls, as other
    // readers count them; the model counts a run of items from its start, so the first
    // item of each level in a run gets the number it continues from (count_on).
    struct ListRunState {
        ListCounter counter;                                  // every item of the \ls so far
        std::array<std::optional<std::uint32_t>, 9> resumed;  // the start each level of this run takes
        std::array<bool, 9> seen{};                           // the level counted in this run
    };
    std::map<std::int32_t, ListRunState> list_runs_;
    std::optional<std::int32_t> last_list_;  // the \ls of the body paragraph before, when it was one
    void count_on(Paragraph& p, std::optional<std::int32_t> list);
    std::optional<std::int32_t> override_list_;

    Story story_;
    std::vector<Story> stories_;
    Picture picture_;
    std::string marker_text_;
    std::string attachment_name_;
    std::optional<std::int32_t> attachment_width_, attachment_height_;
    bool drop_placeholder_ = false;
    std::optional<std::uint16_t> high_surrogate_;

    Document document_;
    StyleTable run_styles_;  // the formats its runs share
    FormatTable formats_;    // and its paragraphs
};

}  // namespace kavrin_core::document::rtf
