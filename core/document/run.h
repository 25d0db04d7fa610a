// Runs: pieces of a paragraph in one character style, or atomic objects
// (pictures, note references, comment anchors, fields, inline source objects).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/document/boxed.h"
#include "core/document/doc_format.h"
#include "core/document/symbol.h"
#include "core/shared_value.h"

namespace kavrin_core::document {

using symbol::Symbol;

struct Table;

// U+FFFC OBJECT REPLACEMENT CHARACTER: the text of every atomic run.
inline constexpr std::string_view kObjectReplacement = "\xEF\xBF\xBC";

// The face of code set in running text (a Markdown code span): a run in it is
// written back as code where the format has a mark for it.
inline constexpr std::string_view kCodeFace = "Courier New";

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};

enum class VerticalAlign : std::uint8_t { Baseline, Superscript, Subscript };

// What a run's character style in the file gives it below its own formatting;
// never written back.
struct StyledRun {
    std::optional<float> size;  // points
    std::optional<Symbol> font;
    // Capitals the style gives, or false where the run's own formatting turns them off.
    std::optional<bool> caps;
    std::optional<bool> small_caps;
    // False where the run's own formatting turns off the weight or slant its paragraph
    // (a bold heading style) gives; absent: the paragraph's.
    std::optional<bool> bold;
    std::optional<bool> italic;

    bool operator==(const StyledRun&) const = default;
};

// The face, size, weight and slant the file gives complex-script letters
// (Arabic, Hebrew, the Indic scripts) apart from the others; absent where it
// says nothing, and the run's other formatting holds for them too.
struct ComplexScript {
    std::optional<float> size;  // points
    std::optional<Symbol> font;
    std::optional<bool> bold;
    std::optional<bool> italic;

    bool operator==(const ComplexScript&) const = default;
};

// Character formatting. An absent member takes its character style's value,
// then the paragraph's resolved one, then the default of the paragraph's role.
struct RunStyle {
    std::optional<float> size;  // points
    std::optional<Symbol> font;
    std::optional<Symbol> link;  // hyperlink target
    std::optional<Rgb> color;
    std::optional<Rgb> highlight;  // background colour
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool caps = false;        // drawn in capitals; the text keeps its letters
    bool small_caps = false;  // lower-case letters drawn as smaller capitals
    float width_scale = 1.0f;  // glyphs and spaces drawn this much wider (1.5 for 150 %)
    // The language the file marks the run with ("tr-TR"), for the rules of its
    // capitals; read for drawing only: the kept markup writes it back.
    std::optional<Symbol> language;
    VerticalAlign vertical = VerticalAlign::Baseline;
    StyledRun styled;
    // Its own complex-script formatting over its character style's; read for
    // drawing only: the kept markup writes it back.
    ComplexScript complex;

    bool operator==(const RunStyle&) const = default;
};

// A run's formatting, held once and shared by every run copied from it: a
// document of millions of runs holds as many formats as it has distinct ones,
// not a record per run. Reads as a const RunStyle; edit() gives a copy of its
// own to a run that changes it. Null stands for the default formatting.
using SharedStyle = kavrin_core::SharedValue<RunStyle>;

// A position in one of the document's lists (images, notes, comments), or none:
// four bytes where std::optional<size_t> takes sixteen, in every run. Reads and
// writes like that optional.
class OptIndex {
public:
    constexpr OptIndex() = default;
    constexpr OptIndex(std::nullopt_t) {}
    constexpr OptIndex(std::size_t index) : v_(static_cast<std::uint32_t>(index)) {}
    constexpr OptIndex(const std::optional<std::size_t>& index)
        : v_(index ? static_cast<std::uint32_t>(*index) : kNone) {}

    constexpr bool has_value() const { return v_ != kNone; }
    constexpr explicit operator bool() const { return has_value(); }
    constexpr std::size_t operator*() const { return v_; }
    constexpr std::size_t value_or(std::size_t fallback) const { return has_value() ? v_ : fallback; }
    constexpr void reset() { v_ = kNone; }
    constexpr operator std::optional<std::size_t>() const {
        return has_value() ? std::optional<std::size_t>(v_) : std::nullopt;
    }

    friend constexpr bool operator==(OptIndex a, OptIndex b) { return a.v_ == b.v_; }
    friend constexpr bool operator==(OptIndex a, std::nullopt_t) { return !a.has_value(); }
    friend constexpr bool operator==(OptIndex a, std::size_t b) { return a.has_value() && a.v_ == b; }

private:
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t v_ = kNone;
};

enum class RevisionKind { Insertion, Deletion };

// A tracked-change mark.
struct Revision {
    std::optional<Symbol> author;
    RevisionKind kind = RevisionKind::Insertion;

    bool operator==(const Revision&) const = default;
};

// A computed field shown by an atomic run.
enum class Field : std::uint8_t { Page, NumPages };

namespace svm {
struct Drawing;
}

// Markup of the source format that the model does not represent, kept whole so
// that the writer of `format` can emit it again; everyone else uses `text`.
struct Native {
    std::string markup;
    std::string text;  // plain fallback, may be empty
    DocFormat format = DocFormat::Docx;
    // A table the markup holds inside a cell, read as a table so that layouts
    // set it as one; read from the markup, it takes no part in comparing.
    std::shared_ptr<const Table> table;
    // What an embedded object's replacement picture shows, at the object's size:
    // layouts draw it in place of `text`. Read from the package, it takes no part in comparing.
    std::shared_ptr<const svm::Drawing> drawing;

    bool operator==(const Native& o) const { return markup == o.markup && text == o.text && format == o.format; }
};

// Markup kept from an HTML page that shows nothing (a script, a form's tags, a
// hidden field): another format gets nothing for it, not an empty paragraph.
inline bool shows_nothing_outside_html(const Native& n) { return n.format == DocFormat::Html && n.text.empty(); }

struct Run {
    OptIndex image;                      // position in Document::images
    OptIndex note;                       // position in Document::notes
    OptIndex comment;                    // position in Document::comments
    std::optional<Field> field;
    std::string text;                    // U+FFFC for an atomic run
    Boxed<Native> native;                // an inline source object (the run is atomic)
    Boxed<Native> properties;            // the run's formatting markup in its source format
    SharedStyle style;
    Boxed<Revision> change;

    // A plain text run of that text and style.
    static Run text_run(std::string text, RunStyle style = {});
    // Atomic runs: text U+FFFC, default style, the one reference set.
    static Run image_run(std::size_t index);
    static Run note_run(std::size_t index);
    static Run field_run(Field field);

    // image, note, comment, field or native present: counts as one character.
    bool is_atomic() const;
    // None of image, note, comment, native, properties, change, field: the only
    // kind of run that Paragraph::push_text extends.
    bool is_plain_text() const;
    // Characters (Unicode scalar values) of the text.
    std::size_t char_len() const;
    // The text a reader sees: an inline source object's own text (a text box's
    // words, a reference field's result) when it keeps some, else the text.
    const std::string& shown_text() const;
    // An inline source object that keeps text of its own.
    bool has_native_text() const;
    // An object whose text belongs to the sentence around it (a ruby's base):
    // no space keeps it apart.
    bool is_inline_text() const;
    // Appends shown_text() to a paragraph's text so far; a space keeps an
    // object's own text (text boxes side by side, a box beside a sentence)
    // from running into a word beside it. `after_object` carries that state
    // from run to run: false at the paragraph's start.
    void append_shown(std::string& out, bool& after_object) const;

    bool operator==(const Run&) const = default;
};

// The same rule for a writer that puts an object's own text out as text: fed
// the texts it writes in order, it says where a space goes before the next one.
class ObjectSpacing {
public:
    // `object`: the text is an object's own text rather than the flow's.
    bool space_before(std::string_view text, bool object);

private:
    char last_ = 0;
    bool after_object_ = false;
};

}  // namespace kavrin_core::document
