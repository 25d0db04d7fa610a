/*
 * Folds a paragraph's runs, native content and format into 64 bits through a keyed SipHash.
 * paragraph_print drives one Printer, whose small writers turn numbers, texts and optionals into
 * bytes and whose larger ones call them member by member. Parts that may be absent or vary in
 * length are preceded by a flag or a count, so the bytes of neighbouring members cannot be read as
 * one another. The order of the calls is part of the print. Different paragraphs could in
 * principle share a print, as with any hash of this length.
 */
#include "app/editor/paragraph_print.h"

#include <bit>
#include <optional>

#include "core/siphash.h"

namespace kavrin_desktop::editor::layout {

namespace {

namespace doc = kavrin_core::document;

// Every member that == compares goes in: a member left out would let a pass keep a
// paragraph's old layout after that member changed. A struct that grows a member
// stops the build here until the member is printed too.
static_assert(sizeof(doc::Paragraph) == 104, "print the new member of Paragraph");
// The sizes count padding and library types as well, so a change of platform or standard library
// can also stop the build without a new member.
static_assert(sizeof(doc::ParagraphFormat) == 72, "print the new member of ParagraphFormat");
static_assert(sizeof(doc::ResolvedFormat) == 176, "print the new member of ResolvedFormat");
static_assert(sizeof(doc::TabStop) == 8, "print the new member of TabStop");
static_assert(sizeof(doc::BorderLine) == 16, "print the new member of BorderLine");
static_assert(sizeof(doc::ParagraphBorders) == 104, "print the new member of ParagraphBorders");
static_assert(sizeof(doc::LabelLook) == 20, "print the new member of LabelLook");
static_assert(sizeof(doc::ListItem) == 80, "print the new member of ListItem");
static_assert(sizeof(doc::ListLabel) == 56, "print the new member of ListLabel");
static_assert(sizeof(doc::Run) == 80, "print the new member of Run");
static_assert(sizeof(doc::RunStyle) == 100, "print the new member of RunStyle");
static_assert(sizeof(doc::StyledRun) == 24, "print the new member of StyledRun");
static_assert(sizeof(doc::ComplexScript) == 20, "print the new member of ComplexScript");
static_assert(sizeof(doc::Revision) == 12, "print the new member of Revision");
static_assert(sizeof(doc::Native) == 104, "print the new member of Native");

// Gathers one print: every call adds to the same hasher, so each paragraph needs a fresh Printer,
// and moving a call changes the result even for equal values.
class Printer {
public:
    void byte(std::uint8_t b) { h_.write_u8(b); }
    // Goes in low byte first by shifting, which makes the result independent of the machine's byte
    // order: 0x0102 is written as 02, 01 and six zeros. Narrower values widened to 64 bits take
    // eight bytes too.
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) h_.write_u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void flag(bool b) { byte(b ? 1 : 0); }
    // The bits: 0.0 and -0.0 print apart, which only lays such a paragraph out again.
    void real(float f) { u64(std::bit_cast<std::uint32_t>(f)); }
    // The length goes first. Without it the texts "ab" and "c" in a row would print like "a" and
    // "bc".
    void text(std::string_view s) {
        u64(s.size());
        h_.write(s);
    }
    // The id stands for the symbol, not its spelling, so prints are comparable only while the same
    // ids are in force.
    void symbol(doc::Symbol s) { u64(s.id()); }
    template <class T, class F>
    void optional(const std::optional<T>& v, F&& each) {
        // Tells an absent value from a zero one: an empty optional float is the single byte 0, one
        // holding 0.0 is a 1 and eight zero bytes.
        flag(v.has_value());
        if (v) each(*v);
    }
    template <class T, class F>
    void optional(const doc::Boxed<T>& v, F&& each) {
        flag(v.has_value());
        if (v) each(*v);
    }
    void opt_real(const std::optional<float>& v) { optional(v, [&](float f) { real(f); }); }
    void opt_flag(const std::optional<bool>& v) { optional(v, [&](bool b) { flag(b); }); }
    void opt_symbol(const std::optional<doc::Symbol>& v) { optional(v, [&](doc::Symbol s) { symbol(s); }); }
    void opt_index(doc::OptIndex v) {
        // Index 0 is a real index, so it needs the flag to differ from none.
        flag(v.has_value());
        if (v) u64(*v);
    }
    void rgb(const std::optional<doc::Rgb>& v) {
        optional(v, [&](const doc::Rgb& c) {
            byte(c.red);
            byte(c.green);
            byte(c.blue);
        });
    }
    // A table the markup holds and an object's drawing take no part, as in Native's ==.
    void native(const doc::Boxed<doc::Native>& n) {
        flag(n.has_value());
        if (!n) return;
        text(n->markup);
        text(n->text);
        u64(static_cast<std::uint64_t>(n->format));
    }
    void complex(const doc::ComplexScript& c) {
        opt_real(c.size);
        opt_symbol(c.font);
        opt_flag(c.bold);
        opt_flag(c.italic);
    }
    void style(const doc::RunStyle& s) {
        opt_real(s.size);
        opt_symbol(s.font);
        opt_symbol(s.link);
        rgb(s.color);
        rgb(s.highlight);
        // The list's order is fixed: bold alone and italic alone differ only in which of the six
        // bytes is 1.
        for (bool b : {s.bold, s.italic, s.underline, s.strike, s.caps, s.small_caps}) flag(b);
        real(s.width_scale);
        opt_symbol(s.language);
        byte(static_cast<std::uint8_t>(s.vertical));
        // The `styled` values are printed beside the direct ones above, since either set can
        // change while the other stays the same.
        opt_real(s.styled.size);
        opt_symbol(s.styled.font);
        opt_flag(s.styled.caps);
        opt_flag(s.styled.small_caps);
        opt_flag(s.styled.bold);
        opt_flag(s.styled.italic);
        complex(s.complex);
    }
    void run(const doc::Run& r) {
        opt_index(r.image);
        opt_index(r.note);
        opt_index(r.comment);
        text(r.text);
        native(r.native);
        native(r.properties);
        style(r.style);
        flag(r.change.has_value());
        if (r.change) {
            opt_symbol(r.change->author);
            byte(static_cast<std::uint8_t>(r.change->kind));
        }
        optional(r.field, [&](doc::Field f) { byte(static_cast<std::uint8_t>(f)); });
    }
    void resolved(const doc::ResolvedFormat& f) {
        opt_real(f.line_spacing);
        optional(f.line_measure, [&](const doc::LineMeasure& m) {
            real(m.points);
            flag(m.at_least);
        });
        for (const auto* v : {&f.space_before, &f.space_after, &f.indent_left, &f.indent_right, &f.first_line})
            opt_real(*v);
        optional(f.align, [&](doc::Align a) { byte(static_cast<std::uint8_t>(a)); });
        opt_real(f.size);
        opt_symbol(f.font);
        flag(f.caps);
        flag(f.small_caps);
        opt_flag(f.bold);
        opt_flag(f.italic);
        complex(f.complex);
        opt_symbol(f.style);
        flag(f.contextual_spacing);
        flag(f.larger_space);
        flag(f.keep_next);
        flag(f.keep_lines);
        byte(f.orphans);
        byte(f.widows);
        opt_flag(f.right_to_left);
        flag(f.list_indents);
        opt_symbol(f.label.font);
        opt_real(f.label.size);
        opt_flag(f.label.bold);
        opt_flag(f.label.italic);
        byte(static_cast<std::uint8_t>(f.label_suffix));
        byte(static_cast<std::uint8_t>(f.label_align));
        flag(f.tabs_from_indent);
        opt_real(f.tab_interval);
        opt_real(f.label_gap);
        optional(f.borders, [&](const doc::ParagraphBorders& b) {
            // Each side writes its own flag, so the same line moved from top to bottom changes the
            // print: 1, line, 0, 0, 0, 0 becomes 0, 1, line, 0, 0, 0.
            for (const auto* side : {&b.top, &b.bottom, &b.left, &b.right, &b.between}) {
                optional(*side, [&](const doc::BorderLine& line) {
                    byte(static_cast<std::uint8_t>(line.style));
                    real(line.width);
                    real(line.space);
                    u64(line.colour);
                });
            }
            flag(b.inside);
            flag(b.joins);
        });
    }
    // Covers the values set on the paragraph itself, then the resolved ones. Both are needed, as a
    // resolved value can change while the paragraph's own members do not.
    void format(const doc::ParagraphFormat& f) {
        opt_real(f.line_spacing);
        opt_real(f.space_before);
        opt_real(f.space_after);
        real(f.indent_left);
        real(f.indent_right);
        real(f.first_line);
        optional(f.list, [&](const doc::ListItem& l) {
            byte(static_cast<std::uint8_t>(l.kind));
            byte(l.level);
            optional(l.start, [&](std::uint32_t s) { u64(s); });
            byte(l.restart ? 1 : 0);
            optional(l.label, [&](const doc::ListLabel& label) {
                text(label.text);
                for (doc::NumberFormat n : label.formats) byte(static_cast<std::uint8_t>(n));
                opt_symbol(label.language);
            });
        });
        // The variant's index names the kind and comes before the level, so a reader of the bytes
        // knows whether a level follows. Only a heading adds one.
        byte(static_cast<std::uint8_t>(f.role.kind.index()));
        if (const auto* h = std::get_if<doc::Role::Heading>(&f.role.kind)) byte(h->level);
        byte(static_cast<std::uint8_t>(f.align));
        // No tab list and an empty one stay apart: the first is a flag of 0, the second a flag of
        // 1 and a count of 0.
        flag(f.tabs.has_value());
        if (f.tabs) {
            u64(f.tabs->size());
            for (const doc::TabStop& t : *f.tabs) {
                real(t.pos);
                byte(static_cast<std::uint8_t>(t.kind));
                byte(static_cast<std::uint8_t>(t.leader));
                flag(t.own);
            }
        }
        // Goes in by content and not by address, so two paragraphs with separate copies of equal
        // resolved values print the same.
        resolved(*f.resolved);
    }
    std::uint64_t finish() const { return h_.finish(); }

private:
    // The key is fixed, so two Printers given the same values agree. A key chosen per Printer
    // would make every comparison fail.
    kavrin_core::SipHasher13 h_{0x6b617672696e2d70ull, 0x617261677261706full};
};

}  // namespace

std::uint64_t paragraph_print(const doc::Paragraph& paragraph) {
    Printer p;
    // The run count marks where the runs end and the paragraph's own native content begins. A
    // paragraph without runs still prints a 0 here, then its native part and format.
    p.u64(paragraph.runs.size());
    for (const doc::Run& run : paragraph.runs) p.run(run);
    p.native(paragraph.native);
    p.format(paragraph.format);
    return p.finish();
}

}  // namespace kavrin_desktop::editor::layout
