// The typesetter of the PDF export: one paragraph into finished lines, every
// run given its look, text cut into words and spaces, lines filled greedily,
// aligned and measured through the export's face set. Points, y downwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/document/document.h"
#include "core/document/metrics/metrics.h"
#include "core/document/pdf_export/faces.h"
#include "core/document/svm.h"

namespace kavrin_core::document::pdf_export {

// The resolved appearance of a stretch of text.
struct Look {
    std::optional<Symbol> link;
    std::size_t face = 0;
    // The run's own face where another face draws these letters: its metrics
    // set the line, as they do for the run's other letters.
    std::optional<std::size_t> line_face;
    std::optional<Rgb> highlight;
    float size = 11.0f;     // glyph size, already reduced for super- and subscript
    float nominal = 11.0f;  // basis of line height and baseline shift
    float shift = 0.0f;     // negative = raised
    float scale = 1.0f;     // width of glyphs and spaces: 1.5 draws them half as wide again
    bool bold = false;
    bool underline = false;
    bool strike = false;
    std::optional<Field> field;  // page-number text typeset without known page numbers
    Rgb color;

    bool operator==(const Look&) const = default;
};

using Part = std::pair<std::string, Look>;

// An embedded object's drawing, each label's look resolved, drawn in the
// picture's box.
struct Sketch {
    std::shared_ptr<const svm::Drawing> drawing;
    std::vector<Look> looks;  // by label
};

namespace token {
struct Word {
    std::optional<std::size_t> note;  // the word is a footnote reference
    std::vector<Part> parts;
    bool soft_hyphen = false;  // it ends at a soft hyphen, drawn only where the line breaks
};
struct Space {
    std::string text;
    Look look;
};
struct Break {};
struct Tab {
    Look look;
};
struct Image {
    std::size_t index;
    float width, height;
    std::shared_ptr<const Sketch> sketch;  // drawn in place of the picture
    std::optional<InlineSeat> seat;
};
}  // namespace token
using Token = std::variant<token::Word, token::Space, token::Break, token::Image, token::Tab>;

struct Piece {
    std::string text;
    Look look;
    float x = 0.0f;
    float width = 0.0f;
    bool space = false;
    bool mirrored = false;  // a right-to-left cut in display order, its brackets mirrored
    bool tab = false;       // a tab's room (or its leader): no word joins it
};

// An inline image standing on the baseline.
struct Picture {
    std::size_t image = 0;
    float x = 0.0f, width = 0.0f, height = 0.0f;
    std::shared_ptr<const Sketch> sketch;
    std::optional<InlineSeat> seat;
    float top = 0.0f;  // its top from the line's baseline, set with the line's metrics
};

// A rule drawn with a line, from its box's top-left corner.
struct Edge {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

struct Placed;

struct Line {
    std::vector<Piece> pieces;  // list markers last
    std::vector<Picture> pictures;
    // A band of a table inside a cell: the lines of its cells that start in
    // the band and the cells' rules, placed from the line's box.
    std::vector<Placed> inner;
    std::vector<Edge> edges;
    std::vector<std::size_t> notes;  // footnotes referenced on the line
    float indent = 0.0f;
    float width = 0.0f;
    float used = 0.0f;
    float baseline = 0.0f;
    float height = 0.0f;
    Role role;
};

struct Placed {
    float x = 0.0f, y = 0.0f;
    Line line;
};

struct PageFields {
    std::uint32_t page = 1;
    std::uint32_t count = 1;
    NumberFormat format = NumberFormat::Decimal;  // the page's (and count's), as its section writes it

    std::string text(Field field) const;
};

struct Context {
    std::optional<PageFields> fields;
    std::optional<float> size;  // for runs without their own size
    float max_height = 36.0f;   // the tallest an inline image may be
};

// The line-filling state of one paragraph.
class LineBuilder {
public:
    LineBuilder(FaceSet& faces, Look base, ParagraphFormat format, float width, float first_indent,
                float indent, float max_height);

    void append(std::string_view text, const Look& look, float width);
    // `last`: the paragraph's last line.
    void finish_line(bool justify, bool last = false);
    // The width of the current line at the moment.
    float avail() const;
    // A tab at the current line's end: to its stop, or (right, centred,
    // decimal) held open until what follows it is known.
    void tab(const Look& look);
    // The open tab's room, now that its text is placed.
    void settle_tab();
    // A tab left standing at the margin goes to the next line with what follows it.
    void carry_edge_tab();

    std::vector<Line> lines;
    Line current;
    std::optional<Part> pending;  // at most one space waiting between words
    bool broke = false;           // nothing but spaces placed since a line break
    // A right, centred or decimal tab waiting for its text: its piece, its stop
    // (from the line's start) and its leader's character and width.
    struct OpenTab {
        std::size_t piece = 0;
        TabKind kind = TabKind::Right;
        float target = 0.0f;
        char32_t leader = 0;
        float leader_width = 0.0f;
    };
    std::optional<OpenTab> open_tab;
    bool edge_tab = false;  // the line ends in a tab at the text's right margin
    bool wrapped = false;   // the current line began where the last one was full
    std::optional<Look> soft_hyphen;  // the line so far ends at a soft hyphen, in this look
    Look base;
    Look own_look;  // the paragraph's own face and size, without its runs'
    ParagraphFormat format;
    float width;
    float first_indent;
    float indent;
    float max_height;

private:
    FaceSet* faces_;
};

class Typesetter {
public:
    Typesetter(FaceSet faces, const Document& document) : faces_(std::move(faces)), document_(&document) {}

    // The look of a run in a paragraph of that role (a heading's level rides on its role).
    Look look(const Role& role, const RunStyle& style);
    // The same with the paragraph's resolved font and size under the run's own.
    Look look(const ParagraphFormat& format, const RunStyle& style);
    // An object's drawing with its texts' faces found.
    std::shared_ptr<const Sketch> sketch(std::shared_ptr<const svm::Drawing> drawing);
    // The look of the run's complex-script letters (Arabic, Hebrew ...): the
    // file's complex-script face, size, weight and slant.
    Look complex_look(const ParagraphFormat& format, const RunStyle& style);
    // The text cut where its face changes; in capitals or small capitals, drawn so
    // (a small capital at its reduced size in a part of its own).
    // `language` gives the capitals' rules (Turkish dotted i).
    // With `complex`, complex-script letters, and the marks of no script beside
    // them, take that look.
    std::vector<Part> parts(std::string_view text, const Look& look,
                            metrics::Capitals capitals = metrics::Capitals::None, std::string_view language = {},
                            const Look* complex = nullptr);
    // `number` is a numbered item's, `levels` the counters of its level and those above.
    std::vector<Line> paragraph_lines(const Paragraph& paragraph, float width, std::optional<std::size_t> number,
                                      const Context& context, std::span<const std::optional<std::size_t>> levels = {});
    std::vector<Line> note_lines(std::size_t note, float width, const Context& context);
    // A note's number, in the text and beside the note: footnotes 1, 2, 3 among
    // footnotes, endnotes i, ii, iii (or as the file says) among endnotes.
    const std::string& note_label(std::size_t note);
    // The page of each note's reference (by note), for footnotes numbered by page.
    void set_note_pages(std::vector<std::size_t> pages) {
        note_pages_ = std::move(pages);
        note_labels_.clear();
    }
    // Labels numbered by the caller (the editor's own, for a table it sets apart) in
    // place of the document's; a note past them takes its number counted from 1.
    void set_note_labels(std::vector<std::string> labels) {
        note_labels_ = std::move(labels);
        labels_given_ = true;
    }

    FaceSet& faces() { return faces_; }
    const Document& document() const { return *document_; }
    FaceSet release() && { return std::move(faces_); }

private:
    std::vector<Token> tokens(const Run& run, const ParagraphFormat& format, const Context& context,
                              ObjectSpacing& spacing);
    float measure(std::string_view text, const Look& look) {
        return faces_.width(look.face, text, look.size) * look.scale;
    }
    void place(LineBuilder& builder, Token token);
    // Finishes the line first when it has content and `width` more does not fit; then
    // places the pending space.
    void make_room(LineBuilder& builder, float width, float avail);

    FaceSet faces_;
    std::vector<std::string> note_labels_;  // by note, made on first use
    bool labels_given_ = false;
    std::string numbered_;  // a given label's stand-in past the given ones
    std::vector<std::size_t> note_pages_;
    const Document* document_;
};

}  // namespace kavrin_core::document::pdf_export
