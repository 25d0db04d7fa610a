/*
 * Carries out RTF control words according to the destination of the current group. In body text,
 * fields and stories a word is offered to the destination, character, paragraph and document
 * handlers in turn, and what none of them claims goes on as text. In other destinations words fill
 * scratch fields, which the push functions turn into font, color and style entries, while
 * finish_collect interprets text gathered from a finished group. Character properties live in the
 * current group, paragraph properties in the open story, and page properties in the open section
 * with a document-wide copy beside it.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/document/rtf/encodings.h"
#include "core/document/rtf/parser.h"
#include "core/document/rtf/rtf.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::rtf {

namespace {

using Param = std::optional<std::int32_t>;

// nonesttables: the flat copy of nested tables for readers that cannot nest them.
constexpr std::array<std::string_view, 20> kSkipWords = {
    "info",      "nonshppict", "rsidtbl",
    "generator", "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "filetbl",
    "pgdsctbl",  "xe",         "tc",        "txe",               "template",
    "userprops", "docvar",   "pntxta",   "pntxtb",     "nonesttables"};

// Matches whole names. The array's size is written out, so it has to change with the list: too
// small does not compile, and too large leaves empty entries that would match an empty name.
bool is_skip_word(std::string_view name) {
    return std::find(kSkipWords.begin(), kSkipWords.end(), name) != kSkipWords.end();
}

// On unless the parameter is 0.
bool on(Param p) { return !p || *p != 0; }

// A missing parameter or one below min gives no index. Whether the index lies within its table is
// not checked here.
std::optional<std::size_t> index_from(Param p, std::int32_t min) {
    if (p && *p >= min) return static_cast<std::size_t>(*p);
    return std::nullopt;
}

// An indent in twips within what a page can hold (22 inches either way), so
// that the sums made of it never overflow.
std::int32_t indent(Param p) {
    constexpr std::int32_t kMostTwips = 31680;
    // A missing parameter counts as 0, and \li40000 becomes 31680.
    return std::clamp(p.value_or(0), -kMostTwips, kMostTwips);
}

// Values out of range are refused rather than clamped, so \red300 counts as no red at all.
std::optional<std::uint8_t> byte_of(Param p) {
    if (p && *p >= 0 && *p <= 255) return static_cast<std::uint8_t>(*p);
    return std::nullopt;
}

// The number format of a \levelnfc that labels draw.
std::optional<NumberFormat> number_format(std::int32_t nfc) {
    // Codes outside this list give no format; the caller still labels such a level as a number
    // unless the code is 23 or 255.
    switch (nfc) {
        case 0: return NumberFormat::Decimal;
        case 1: return NumberFormat::UpperRoman;
        case 2: return NumberFormat::LowerRoman;
        case 3: return NumberFormat::UpperLetter;
        case 4: return NumberFormat::LowerLetter;
        case 22: return NumberFormat::DecimalZero;
        default: return std::nullopt;
    }
}

// A list's first number; 1 (the default) is none.
std::optional<std::uint32_t> start_of(Param p) {
    // A start of 0 is kept, while a missing or negative one gives none, just as 1 does.
    if (p && *p >= 0 && *p != 1) return static_cast<std::uint32_t>(*p);
    return std::nullopt;
}

// The stop words, in a paragraph or a style: a stop's kind and leader come
// before its \tx or \tb. False for any other word.
bool tab_word(std::string_view name, Param p, TabStops& tabs, TabKind& kind, TabLeader& leader) {
    // Kind and leader are the caller's, because they have to last from this word until the stop
    // that uses them.
    if (name == "tqr" || name == "tqc" || name == "tqdec") {
        kind = name == "tqr" ? TabKind::Right : name == "tqc" ? TabKind::Center : TabKind::Decimal;
    } else if (name == "tldot" || name == "tlmdot" || name == "tlhyph" || name == "tlul" || name == "tlth" ||
               name == "tleq") {
        // The thick and equals-sign leaders have no kind of their own here and become underscores
        // along with \tlul.
        leader = name == "tldot"    ? TabLeader::Dot
                 : name == "tlmdot" ? TabLeader::MiddleDot
                 : name == "tlhyph" ? TabLeader::Hyphen
                                    : TabLeader::Underscore;
    } else if (name == "tx" || name == "tb") {
        // A file's thousands of stops are kept to a paragraph's worth.
        constexpr std::size_t kMostStops = 64;
        // A position at or beyond 22 inches either way is ignored, and so is a new stop once the
        // list is full.
        if (p && *p > -31680 && *p < 31680 && tabs.size() < kMostStops) {
            TabStop stop{static_cast<float>(*p) / 20.0f, name == "tb" ? TabKind::Bar : kind, leader};
            // A later stop at the same place replaces the earlier one, and inserting before the
            // first greater position keeps the list sorted. \tx720 lands at 36 points.
            std::erase_if(tabs, [&](const TabStop& t) { return t.pos == stop.pos; });
            const auto at = std::find_if(tabs.begin(), tabs.end(), [&](const TabStop& t) { return t.pos > stop.pos; });
            tabs.insert(at, stop);
        }
        // Reset even when the stop was refused, so that its kind and leader don't pass to the next
        // one.
        kind = TabKind::Left;
        leader = TabLeader::None;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Switches the current group and marks it as switched; destination_word reads that mark to keep a
// second field or story word from opening another in the same group.
void Parser::enter(Destination destination, std::uint8_t kind) {
    group_.destination = destination;
    group_.kind = kind;
    group_.entered = true;
}

// The handlers are tried in order and the first to return true ends the search, so a name known to
// two of them belongs to the earlier one.
void Parser::word(std::string_view name, Param param) {
    switch (group_.destination) {
        case Destination::Body:
        case Destination::Field:
        case Destination::Story:
            if (destination_word(name) || character_word(name, param) || paragraph_word(name, param) ||
                document_word(name, param))
                return;
            text_word(name, param);
            return;
        default: other_destination_word(name, param); return;
    }
}

// True means the word is used up, even where it did nothing because the group had already switched
// destination.
bool Parser::destination_word(std::string_view name) {
    // A group that already switched destination keeps it: the field and story
    // stacks then grow only with the group depth.
    bool fresh = !group_.entered;
    if (name == "fonttbl") enter(Destination::FontTable);
    else if (name == "colortbl") enter(Destination::ColorTable);
    else if (name == "stylesheet") enter(Destination::StyleSheet);
    else if (name == "field") {
        if (fresh) {
            // 2 says the field's kind is not known yet. finish_collect replaces it with 0 for
            // PAGE, 1 for NUMPAGES or 3 for INCLUDEPICTURE.
            fields_.push_back(2);
            enter(Destination::Field);
        }
    } else if (name == "fldinst") {
        // The instruction is gathered as plain text and read by finish_collect; the buffer is
        // shared by the gathering destinations, so it starts empty.
        enter(Destination::Collect, kFieldInstruction);
        collect_.clear();
    } else if (name == "fldrslt") {
        // A field whose instruction was recognized as one of these kinds doesn't show its stored
        // result. This relies on the instruction coming before the result.
        if (!fields_.empty() && fields_.back() != 2) enter(Destination::Skip);
    } else if (name == "header" || name == "headerr") {
        // The right-hand page's header doubles as the general one; left-hand pages have their own
        // kind below.
        if (fresh) enter_story(kHeader);
    } else if (name == "footer" || name == "footerr") {
        if (fresh) enter_story(kFooter);
    } else if (name == "headerf") {
        if (fresh) enter_story(kFirstHeader);
    } else if (name == "footerf") {
        if (fresh) enter_story(kFirstFooter);
    } else if (name == "headerl") {
        if (fresh) enter_story(kEvenHeader);
    } else if (name == "footerl") {
        if (fresh) enter_story(kEvenFooter);
    } else if (name == "footnote") {
        if (fresh) enter_story(kFootnote);
    } else if (name == "ftnalt") {
        // Changes the story already open instead of entering one, so it takes effect after
        // \footnote has opened it.
        story_.endnote = true;
    } else if (name == "annotation") {
        if (fresh) enter_story(kAnnotation);
    } else if (name == "atnauthor" || name == "atndate" || name == "atnref") {
        // One buffer serves the three, and the kind stored with the group tells finish_collect
        // which comment field the text belongs to.
        enter(Destination::Collect, name == "atnauthor" ? kAnnotationAuthor : name == "atndate" ? kAnnotationDate
                                                                                                : kAnnotationId);
        collect_.clear();
    } else if (name == "bkmkstart" || name == "bkmkend") {
        enter(Destination::Collect, name == "bkmkstart" ? kBookmarkStart : kBookmarkEnd);
        collect_.clear();
    } else if (name == "revtbl") {
        enter(Destination::Collect, kRevisionTable);
        collect_.clear();
    } else if (name == "pict") {
        enter(Destination::Picture);
        // Kind, size and scale words that follow fill this record, so nothing of an earlier
        // picture may remain.
        picture_ = Picture{};
    } else if (name == "shp" || name == "shpgrp") {
        // A drawing shape: kept whole, shown by its text box's words or its picture.
        if (word_at_group_head_) enter(Destination::Object);
    } else if (name == "object") {
        // Its own group is the object; after other content it reaches only as
        // far as its own words and groups.
        if (word_at_group_head_) enter(Destination::Object);
        else if (!loose_object_) loose_object_ = LooseObject{token_start_, depth_};
    } else if (name == "NeXTGraphic") {
        enter(Destination::Attachment);
        // Name and size are cleared together, since an attachment may give no size and would
        // otherwise take the last one's.
        attachment_name_.clear();
        attachment_width_.reset();
        attachment_height_.reset();
    } else if (name == "listtext" || name == "pntext") {
        enter(Destination::ListText);
        marker_text_.clear();
    } else if (name == "pn") {
        enter(Destination::Numbering);
    } else if (name == "listtable" || name == "list") {
        // A list definition outside its table (some producers write one loose)
        // is one all the same, never text.
        enter(Destination::ListTable);
        // A \list inside an open table is handled by other_destination_word; this clears the
        // levels when the word itself opens the destination.
        if (name == "list") defining_levels_.clear();
    } else if (name == "listoverridetable" || name == "listoverride") {
        enter(Destination::ListOverrides);
    } else if (is_skip_word(name)) {
        enter(Destination::Skip);
    } else {
        return false;
    }
    return true;
}

// Sets properties on the current group, or sends characters named by a word on as text. Returns
// false for words it doesn't know.
bool Parser::character_word(std::string_view name, Param p) {
    Group& g = group_;
    // Back to the default character look, including revision marks and the direction state that
    // \af and \afs depend on. The group's destination and link stay.
    if (name == "plain") {
        g.color = g.highlight = g.insert_author = g.delete_author = std::nullopt;
        g.size = g.font = std::nullopt;
        g.bold = g.italic = g.underline = g.strike = g.inserted = g.deleted = false;
        g.caps = g.small_caps = false;
        g.width_percent = 100;
        g.vertical = 0;
        g.rtl_chars = g.double_byte = false;
        g.complex_size = g.complex_font = std::nullopt;
        g.complex_bold = g.complex_italic = false;
    } else if (name == "rtlch" || name == "ltrch") {
        // Later \af and \afs words go to the complex-script font and size while this is set, and
        // to the ordinary ones otherwise.
        g.rtl_chars = name == "rtlch";
    } else if (name == "dbch" || name == "loch" || name == "hich") {
        g.double_byte = name == "dbch";
    } else if (name == "af" || name == "afs") {
        // A size of 0 or less, like a missing one, means no size rather than an invisible one.
        const std::optional<std::int32_t> size = p && *p >= 1 ? p : std::nullopt;
        // After \rtlch, \af5 sets the complex font. After \ltrch it sets the ordinary font, unless
        // \dbch is in force, when the word is used up without effect.
        if (g.rtl_chars) {
            if (name == "af") g.complex_font = p;
            else g.complex_size = size;
        } else if (!g.double_byte) {
            if (name == "af") g.font = p;
            else g.size = size;
        }
    } else if (name == "ab") {
        // Goes to the complex-script flag whatever the direction, unlike \af and \afs.
        g.complex_bold = on(p);
    } else if (name == "ai") {
        g.complex_italic = on(p);
    } else if (name == "b") {
        g.bold = on(p);
    } else if (name == "i") {
        g.italic = on(p);
    } else if (name == "strike" || name == "striked") {
        g.strike = on(p);
    } else if (name == "caps") {
        g.caps = on(p);
    } else if (name == "scaps") {
        g.small_caps = on(p);
    } else if (name == "charscalex") {
        // Outside 1 to 600 percent the width goes back to normal instead of to the nearest limit.
        g.width_percent = p && *p >= 1 && *p <= 600 ? *p : 100;
    } else if (name == "ulnone") {
        g.underline = false;
    } else if (name == "ulc") {
    } else if (name.starts_with("ul")) {
        g.underline = on(p);
    } else if (name == "super") {
        // Vertical position is 0 for the baseline, 1 for superscript and 2 for subscript; one
        // value, so the last word wins.
        g.vertical = 1;
    } else if (name == "sub") {
        g.vertical = 2;
    } else if (name == "nosupersub") {
        g.vertical = 0;
    } else if (name == "fs") {
        g.size = p && *p >= 1 ? p : std::nullopt;
    } else if (name == "cf") {
        // Index 0 is accepted for text color, while for a highlight below it means none, so
        // \highlight0 switches the highlight off.
        g.color = index_from(p, 0);
    } else if (name == "cb" || name == "highlight") {
        g.highlight = index_from(p, 1);
    } else if (name == "revised") {
        g.inserted = on(p);
    } else if (name == "deleted") {
        g.deleted = on(p);
    } else if (name == "revauth") {
        g.insert_author = index_from(p, 0);
    } else if (name == "revauthdel") {
        g.delete_author = index_from(p, 0);
    } else if (name == "line") {
        // A line break inside a paragraph travels in the text as U+2028, so the paragraph isn't
        // ended.
        route("\xE2\x80\xA8");
    } else if (name == "tab") {
        route("\t");
    } else if (name == "emdash") {
        route("\xE2\x80\x94");
    } else if (name == "endash") {
        route("\xE2\x80\x93");
    } else if (name == "bullet") {
        route("\xE2\x80\xA2");
    } else if (name == "lquote") {
        route("\xE2\x80\x98");
    } else if (name == "rquote") {
        route("\xE2\x80\x99");
    } else if (name == "ldblquote") {
        route("\xE2\x80\x9C");
    } else if (name == "rdblquote") {
        route("\xE2\x80\x9D");
    } else if (name == "emspace" || name == "enspace" || name == "qmspace") {
        // The wide and narrow spaces become an ordinary space; their widths are not kept.
        route(" ");
    } else if (name == "chpgn") {
        // The current page number is a field in the text, not fixed characters.
        push_atomic(Run::field_run(Field::Page));
    } else {
        return false;
    }
    return true;
}

// Reads borders for a paragraph or a style, whichever owns props. A side word chooses what later
// width, color and line words change.
bool Parser::paragraph_border_word(ParagraphProps& props, std::string_view name, Param p) {
    // The order has to match kSides below, because border_side is an index into both; the value 5
    // stands for the four outer sides together.
    std::optional<BorderLine>* sides[] = {&props.borders.top, &props.borders.bottom, &props.borders.left,
                                          &props.borders.right, &props.borders.between};
    constexpr std::string_view kSides[] = {"brdrt", "brdrb", "brdrl", "brdrr", "brdrbtw"};
    for (std::int8_t i = 0; i < 5; ++i) {
        if (name != kSides[i]) continue;
        // Noted apart from the line itself, so it stays set even if \brdrnone then removes the
        // bottom line.
        if (i == 1) props.rule_below = true;
        props.border_side = i;
        *sides[i] = BorderLine{.width = 0.75f};
        return true;
    }
    if (name == "box") {
        // The box covers top, bottom, left and right; the line between paragraphs at index 4 is
        // left as it was.
        for (int i = 0; i < 4; ++i) *sides[i] = BorderLine{.width = 0.75f};
        props.border_side = 5;
        return true;
    }
    if (!name.starts_with("brdr") && name != "brsp") return false;
    // With no side chosen there is nothing to change: brdr words are used up here, and \brsp is
    // left for another handler.
    if (props.border_side < 0) return name != "brsp" && name.starts_with("brdr");
    // Applies a change to the chosen side, or to four for a box, passing over sides without a
    // line. After \brdrnone, a width word therefore brings no line back.
    const auto each = [&](auto&& change) {
        for (int i = 0; i < 5; ++i)
            if ((props.border_side == 5 && i < 4) || props.border_side == i)
                if (*sides[i]) change(**sides[i]);
    };
    const float pt = static_cast<float>(p.value_or(0)) / 20.0f;
    if (name == "brdrnone") {
        for (int i = 0; i < 5; ++i)
            if ((props.border_side == 5 && i < 4) || props.border_side == i) sides[i]->reset();
    } else if (name == "brdrw") {
        // \brdrw15 gives 0.75 points. A width of 0 or none given is raised to 0.05, so the line
        // doesn't vanish; removing it is left to \brdrnone.
        each([&](BorderLine& l) { l.width = std::clamp(pt, 0.05f, 12.0f); });
    } else if (name == "brsp") {
        each([&](BorderLine& l) { l.space = std::clamp(pt, 0.0f, 31.0f); });
    } else if (name == "brdrcf") {
        // A number beyond the color table, or an entry with no color, leaves the line's color
        // unchanged.
        if (p && *p >= 0 && static_cast<std::size_t>(*p) < colors_.size() && colors_[*p]) {
            const Rgb c = *colors_[*p];
            each([&](BorderLine& l) {
                // Packed as 0xRRGGBB: red 255, green 128 and blue 0 give 0xFF8000.
                l.colour = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
            });
        }
    } else if (name == "brdrdb") {
        each([](BorderLine& l) { l.style = BorderStyle::Double; });
    } else if (name == "brdrdot") {
        each([](BorderLine& l) { l.style = BorderStyle::Dotted; });
    } else if (name == "brdrdashsm") {
        each([](BorderLine& l) { l.style = BorderStyle::DashSmallGap; });
    } else if (name == "brdrdashd") {
        each([](BorderLine& l) { l.style = BorderStyle::DashDot; });
    } else if (name == "brdrdashdd") {
        each([](BorderLine& l) { l.style = BorderStyle::DashDotDot; });
    } else if (name.starts_with("brdrdash")) {
        // The prefix catches the remaining dash styles, so the more exact dash names have to be
        // tested first.
        each([](BorderLine& l) { l.style = BorderStyle::Dashed; });
    }
    // Border words without a case here are used up with no change, which leaves the line as it
    // stands.
    return true;
}

// Sets the open story's paragraph properties, ends paragraphs and drives its table builder. The
// builder sees each word first, because the same brdr words describe a cell's line after a \clbrdr
// word and a paragraph's line otherwise.
bool Parser::paragraph_word(std::string_view name, Param p) {
    ParagraphProps& props = story_.props;
    TableBuilder& table = story_.table;
    if (table.border_word(name, p, p && *p >= 0 && static_cast<std::size_t>(*p) < colors_.size() ? colors_[*p] : std::nullopt)) {
    } else if (name == "par") {
        end_paragraph();
    } else if (name == "sect") {
        // After a break inside a paragraph its empty rest stands on the new page, as
        // LibreOffice keeps it: the section then starts one page further.
        if (!story_.paragraph.runs.empty() || split_by_page_) end_paragraph();
        // Runs after the last paragraph has been ended, so that its text belongs to the section
        // being closed.
        close_section();
    } else if (name == "page") {
        // Read before end_paragraph, which takes the runs away. The text so far is pushed before
        // the break, and the flag then remembers that the paragraph was cut in two.
        const bool inside = !story_.paragraph.runs.empty();
        if (inside) end_paragraph();
        push_block(PageBreak{});
        split_by_page_ = inside;
    } else if (name == "pard") {
        // Clears the indents, tabs, borders, list and table membership at once, including a tab
        // kind or border side waiting for its next word.
        props = ParagraphProps{};
    } else if (name == "s") {
        props.style = p;
    } else if (name == "outlinelevel") {
        props.outline = p;
    } else if (name == "ql") {
        props.align = Align::Left;
    } else if (name == "qc") {
        props.align = Align::Center;
    } else if (name == "qr") {
        props.align = Align::Right;
    } else if (name == "qj") {
        props.align = Align::Justify;
    } else if (tab_word(name, p, props.tabs, props.tab_kind, props.tab_leader)) {
    } else if (name == "li") {
        props.indent_left = indent(p);
    } else if (name == "ri") {
        props.indent_right = indent(p);
    } else if (name == "fi") {
        props.first_line = indent(p);
    } else if (name == "sb") {
        // Spacing is kept as given and optional, so a \sb0 that overrides a style stays different
        // from no word at all.
        props.space_before = p;
    } else if (name == "sa") {
        props.space_after = p;
    } else if (name == "sl") {
        props.line = p;
    } else if (name == "slmult") {
        props.line_multiple = on(p);
    } else if (name == "ls") {
        // Listed even when the number is missing; which list it is gets looked up by the override
        // number.
        props.listed = true;
        props.list_override = p;
    } else if (name == "ilvl") {
        // RTF lists have nine levels, 0 to 8: \ilvl12 becomes 8, but \ilvl300 doesn't fit a byte
        // and gives no level.
        auto level = byte_of(p);
        props.list_level = level ? std::optional<std::uint8_t>(std::min<std::uint8_t>(*level, 8)) : std::nullopt;
    } else if (paragraph_border_word(props, name, p)) {
        // A line of the paragraph's box.
    } else if (name == "intbl") {
        props.in_table = true;
    } else if (name == "trowd") {
        table.clear_definitions();
    } else if (name == "clmrg") {
        // Like the alignment, border and padding words, this waits in the builder for the \cellx
        // that closes the cell's definition.
        table.merge_next();
    } else if (table.padding_word(name, p.value_or(0))) {
        // The table's room inside its cells.
    } else if (name == "trleft") {
        table.set_row_left(p.value_or(0));
    } else if (name == "trrh") {
        table.set_row_height(p.value_or(0));
    } else if (name == "clvertalt" || name == "clvertalc" || name == "clvertalb") {
        table.align_next(name == "clvertalc" ? CellAlign::center
                         : name == "clvertalb" ? CellAlign::bottom
                                               : CellAlign::top);
    } else if (name == "cellx") {
        // Closes one cell definition with its right edge, so words describing the cell have to
        // come before it. A missing edge counts as 0.
        table.define_cell(p.value_or(0));
    } else if (name == "nestcell") {
        // A nested cell's text becomes a paragraph of the outer cell, which stays open. The mark
        // makes the builder note on the finished table that it held nested ones.
        table.mark_nested();
        table.add_paragraph(finish_paragraph());
    } else if (name == "cell") {
        // The paragraph has to be added first, since end_cell moves the open cell into the row and
        // starts an empty one.
        table.add_paragraph(finish_paragraph());
        table.end_cell();
    } else if (name == "row") {
        table.end_row();
    } else {
        return false;
    }
    return true;
}

// Sets document defaults and the open section's page, numbering and start. False leaves the word
// to be treated as text.
bool Parser::document_word(std::string_view name, Param p) {
    PageSetup& page = document_.section.page;
    // The document's page words set the page \sectd goes back to; a section's words do
    // too before the first \sect, and only their own section after it.
    const bool document_level = name == "paperw" || name == "paperh" || name == "margl" || name == "margr" ||
                                name == "margt" || name == "margb" || name == "landscape";
    // Before the first section ends, \marglsxn1440 sets 72 points in the section and the document;
    // afterwards it changes the section alone, while \margl still changes both.
    const bool both = document_level || !section_seen_;
    // The length `of` picks, in twips, in the open section's page and where `both` in the document's.
    auto twips = [&](auto of) {
        // A missing or negative length is ignored, so the value already there stands.
        if (!p || *p < 0) return;
        of(page) = static_cast<float>(*p) / 20.0f;
        if (both) of(document_page_) = of(page);
    };
    if (name == "ansicpg") {
        ansicpg_ = p;
        if (p) {
            // An unknown code page keeps the earlier default encoding, though its number is still
            // recorded.
            if (auto e = codepage_encoding(*p)) default_encoding_ = *e;
        }
    } else if (name == "deftab") {
        // Zero and negative distances are ignored, because default stops need a positive step.
        if (p && *p > 0) default_tab_ = std::min(*p, 31680);
    } else if (name == "mac") {
        // Also remembered for the font table, where charset 0 then leaves a font on the default
        // encoding.
        mac_ = true;
        if (auto e = codepage_encoding(10000)) default_encoding_ = *e;
    } else if (name == "deff") {
        default_font_ = p;
    } else if (name == "paperw" || name == "pgwsxn") {
        twips([](PageSetup& s) -> float& { return s.width; });
        paper_given_ = true;
    } else if (name == "paperh" || name == "pghsxn") {
        twips([](PageSetup& s) -> float& { return s.height; });
        paper_given_ = true;
    } else if (name == "margl" || name == "marglsxn") {
        twips([](PageSetup& s) -> float& { return s.margins.left; });
    } else if (name == "margr" || name == "margrsxn") {
        twips([](PageSetup& s) -> float& { return s.margins.right; });
    } else if (name == "margt" || name == "margtsxn") {
        twips([](PageSetup& s) -> float& { return s.margins.top; });
    } else if (name == "margb" || name == "margbsxn") {
        twips([](PageSetup& s) -> float& { return s.margins.bottom; });
    } else if (name == "headery") {
        twips([](PageSetup& s) -> float& { return s.margins.header; });
    } else if (name == "footery") {
        twips([](PageSetup& s) -> float& { return s.margins.footer; });
    } else if (name == "landscape" || name == "lndscpsxn") {
        landscape_ = true;
        if (both) document_landscape_ = true;
    } else if (name == "facingp") {
        facing_ = true;
    } else if (name == "titlepg") {
        title_page_ = true;
    } else if (name == "sectd") {
        // Back to the document's page; the first section keeps what came before it.
        if (section_seen_) {
            // Page size, margins, orientation, numbering and start go back together, so nothing
            // set for the previous section carries over.
            page = document_page_;
            landscape_ = document_landscape_;
            title_page_ = false;
            starts_page_ = true;
            number_restart_ = false;
            number_start_.reset();
            number_format_.reset();
            section_start_ = PageSetup::Start::NextPage;
        }
    } else if (name == "sbknone") {
        // The start kind has no value for a section that goes on along the same page; starts_page_
        // is what tells the two apart.
        starts_page_ = false;
        section_start_ = PageSetup::Start::NextPage;
    } else if (name == "sbkpage" || name == "sbkodd" || name == "sbkeven" || name == "sbkcol") {
        // Single-column pages: a column break starts a page too.
        starts_page_ = true;
        section_start_ = name == "sbkodd"    ? PageSetup::Start::OddPage
                         : name == "sbkeven" ? PageSetup::Start::EvenPage
                                             : PageSetup::Start::NextPage;
    } else if (name == "pgnrestart") {
        // Restarting and the start number are kept apart, so \pgnstarts can come before or after
        // this word.
        number_restart_ = true;
    } else if (name == "pgncont") {
        number_restart_ = false;
    } else if (name == "pgnstarts") {
        if (p && *p >= 0) number_start_ = std::min(*p, 32767);
    } else if (name == "pgndec" || name == "pgnucrm" || name == "pgnlcrm" || name == "pgnucltr" || name == "pgnlcltr") {
        number_format_ = name == "pgnucrm"    ? NumberFormat::UpperRoman
                         : name == "pgnlcrm"  ? NumberFormat::LowerRoman
                         : name == "pgnucltr" ? NumberFormat::UpperLetter
                         : name == "pgnlcltr" ? NumberFormat::LowerLetter
                                              : NumberFormat::Decimal;
    } else {
        return false;
    }
    return true;
}

// Handles words in destinations that aren't running text. Most cases only fill scratch fields, so
// words without a meaning there are dropped instead of showing up as text.
void Parser::other_destination_word(std::string_view name, Param p) {
    switch (group_.destination) {
        case Destination::FontTable:
            if (name == "f") {
                if (p) {
                    // Opens a font entry: the charset, code page and name that follow belong to
                    // this number until the next \f or push_font.
                    font_number_ = *p;
                    font_name_.clear();
                }
            } else if (name == "fcharset") {
                // ANSI under a Mac code page is that code page's own text.
                if (p && !(*p == 0 && mac_)) {
                    // The charset leads to a code page and that to an encoding; if either is
                    // unknown, the font gets no entry and text falls back to another encoding.
                    if (auto cp = charset_codepage(*p)) {
                        if (auto e = codepage_encoding(*cp)) encodings_[font_number_] = *e;
                    }
                }
            } else if (name == "cpg") {
                if (p) {
                    // Writes the same slot as \fcharset, so whichever of the two comes last
                    // decides.
                    if (auto e = codepage_encoding(*p)) encodings_[font_number_] = *e;
                }
            } else if (name == "u" || name == "uc") {
                // Font names may hold Unicode characters, so these two words are passed on as
                // text; other words in the table are ignored.
                text_word(name, p);
            }
            return;
        case Destination::ColorTable:
            // A component outside 0 to 255 counts as not given. push_color gathers the three and
            // clears them.
            if (name == "red") red_ = byte_of(p);
            else if (name == "green") green_ = byte_of(p);
            else if (name == "blue") blue_ = byte_of(p);
            return;
        case Destination::StyleSheet:
            // Style number 0 is the default style, whose entry often has no \s. Tabs and borders
            // use the same readers as paragraphs, and what is left goes to text_word.
            if (name == "s") style_number_ = p.value_or(0);
            else if (name == "outlinelevel") style_outline_ = p;
            else if (name == "f") style_font_ = p;
            else if (name == "sbasedon") style_based_on_ = p;
            else if (tab_word(name, p, style_tabs_, style_tab_kind_, style_tab_leader_)) {}
            else if (paragraph_border_word(style_props_, name, p)) style_boxed_ = style_boxed_ || name == "box";
            else text_word(name, p);
            return;
        case Destination::Numbering: {
            // These older numbering words describe the paragraph being read, so they go straight
            // into its properties and not into a list table.
            ParagraphProps& props = story_.props;
            if (name == "pnlvlblt") {
                props.listed = true;
                props.list_kind = 0;
            } else if (name == "pnlvlbody") {
                props.listed = true;
                props.list_kind = 1;
            } else if (name == "pnlvl") {
                props.listed = true;
                // 0 is a bullet and 1 a number; 2 means not yet decided, and a level word settles
                // it as a number without changing a bullet.
                if (props.list_kind == 2) props.list_kind = 1;
                if (!props.list_level) {
                    // Levels count from 1 here and from 0 in the model, so \pnlvl1 gives 0 and
                    // \pnlvl9 gives 8, the deepest. A level already set by \ilvl is kept.
                    if (p && *p - 1 >= 0 && *p - 1 <= 255)
                        props.list_level = static_cast<std::uint8_t>(std::min(*p - 1, 8));
                }
            } else if (name == "pnstart") {
                props.list_start = start_of(p);
            } else if (name == "pndec" || name == "pnucrm" || name == "pnlcrm" || name == "pnucltr" ||
                       name == "pnlcltr") {
                // A format word makes the list numbered, but not once \pnlvlblt has made it
                // bulleted.
                if (props.list_kind != 0) props.list_kind = 1;
            } else if (is_skip_word(name)) {
                enter(Destination::Skip);
            }
            return;
        }
        case Destination::ListTable:
            if (name == "list") {
                // Levels gather here until \listid stores them, so a new list has to start with
                // none.
                defining_levels_.clear();
            } else if (name == "listlevel") {
                // Opens a level; the words below change the last one, and are ignored while there
                // is none.
                defining_levels_.emplace_back();
            } else if ((name == "levelnfc" || name == "levelnfcn") && !defining_levels_.empty() && p) {
                // 23: a bullet; 255: nothing.
                defining_levels_.back().label = *p == 23 ? LevelLabel::Bullet : *p == 255 ? LevelLabel::None : LevelLabel::Number;
                // Empty for bullets, for levels without a label and for number styles that
                // number_format doesn't know.
                defining_levels_.back().format = number_format(*p);
            } else if (name == "levelfollow" && !defining_levels_.empty()) {
                // 0, also the default, puts a tab after the label; other values don't.
                defining_levels_.back().tab = p.value_or(0) == 0;
            } else if (name == "leveltext" && !defining_levels_.empty()) {
                // The level's text has its own destination, because its characters are the label's
                // pattern and are gathered apart.
                enter(Destination::LevelText);
                level_text_.clear();
            } else if (name == "f" && !defining_levels_.empty() && p) {
                defining_levels_.back().font = *p;
            } else if (name == "levelstartat" && !defining_levels_.empty()) {
                defining_levels_.back().start = start_of(p);
            } else if (name == "listid" && p) {
                // Copies the levels read so far under the list's number, so \listid has to come
                // after them, as it does in RTF. A repeated number replaces the earlier list.
                list_levels_[*p] = defining_levels_;
            }
            return;
        case Destination::ListOverrides:
            if (name == "listoverride") {
                // Forgotten between overrides, so an \ls without its own \listid isn't tied to the
                // previous override's list.
                override_list_.reset();
            } else if (name == "listid") {
                override_list_ = p;
            } else if (name == "ls" && p && override_list_) {
                // Maps the number paragraphs use in \ls to the list it stands for; the \listid has
                // to come first.
                list_overrides_[*p] = *override_list_;
            }
            return;
        case Destination::Collect:
        case Destination::LevelText:
        case Destination::ListText: text_word(name, p); return;
        case Destination::Attachment:
            // The size words would otherwise be passed on with the text that gathers the name.
            if (name == "width") attachment_width_ = p;
            else if (name == "height") attachment_height_ = p;
            else text_word(name, p);
            return;
        case Destination::Picture: {
            // Goal sizes and scales are stored as read, unchecked, and a later format word
            // overrides an earlier one.
            if (name == "pngblip") picture_.kind = Picture::Kind::Png;
            else if (name == "jpegblip") picture_.kind = Picture::Kind::Jpeg;
            else if (name == "emfblip" || name == "wmetafile" || name == "macpict" || name == "pmmetafile" ||
                     name == "dibitmap" || name == "wbitmap")
                picture_.kind = Picture::Kind::Unsupported;
            else if (name == "picwgoal") picture_.goal_width = p;
            else if (name == "pichgoal") picture_.goal_height = p;
            else if (name == "picscalex") picture_.scale_x = p;
            else if (name == "picscaley") picture_.scale_y = p;
            return;
        }
        default: return;
    }
}

// Stores the gathered name under the current font number, replacing an earlier one; a blank name
// adds nothing. The trimmed name points into font_name_, so that is cleared last.
void Parser::push_font() {
    std::string_view name = unicode::trim_white_space(font_name_);
    if (!name.empty()) fonts_.insert_or_assign(font_number_, Symbol::intern(name));
    font_name_.clear();
}

void Parser::push_color() {
    // An entry with no component is still added, to keep later indices right: ";\red255;" gives no
    // color at 0 and pure red at 1. Components left out of a partly given color count as 0.
    if (red_ || green_ || blue_) colors_.push_back(Rgb{red_.value_or(0), green_.value_or(0), blue_.value_or(0)});
    else colors_.push_back(std::nullopt);
    red_ = green_ = blue_ = std::nullopt;
}

void Parser::push_style() {
    // A later style with the same number replaces the earlier one. The tabs are moved out, while
    // the other fields are copied and reset below.
    styles_[style_number_] =
        StyleDef{style_name_,          style_outline_, style_font_, style_based_on_, std::move(style_tabs_),
                 style_props_.borders, style_props_.border_side >= 0, style_boxed_};
    style_tabs_.clear();
    // Also clears the chosen border side, so the next style's line words don't act before it names
    // a side of its own.
    style_props_ = ParagraphProps{};
    style_boxed_ = false;
    style_tab_kind_ = TabKind::Left;
    style_tab_leader_ = TabLeader::None;
    style_name_.clear();
    style_outline_.reset();
    style_font_.reset();
    style_based_on_.reset();
    // The next entry counts as style 0 unless it gives an \s.
    style_number_ = 0;
}

// Interprets the text of a finished gathering group by its kind.
void Parser::finish_collect(std::uint8_t kind) {
    // Taken out and cleared first, so the early returns below leave nothing behind for the next
    // group.
    std::string text = std::move(collect_);
    collect_.clear();
    switch (kind) {
        case kFieldInstruction: {
            std::string_view instruction = unicode::trim_white_space(text);
            std::size_t end = 0;
            // The first word names the field's type and may end at a line break as well as at a
            // blank.
            while (end < instruction.size() && !(instruction[end] == ' ' || instruction[end] == '\t' ||
                                                 instruction[end] == '\n' || instruction[end] == '\r'))
                ++end;
            std::string first(instruction.substr(0, end));
            // Field names match in any case. The cast to unsigned char is needed because
            // std::toupper is undefined for negative values other than EOF.
            for (char& c : first) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (first == "HYPERLINK") {
                std::string_view rest = unicode::trim_leading_white_space(instruction.substr(end));
                bool local = false;
                // A leading \l marks a place within the document: \l "top" becomes the link #top.
                if (rest.starts_with("\\l")) {
                    local = true;
                    rest = unicode::trim_leading_white_space(rest.substr(2));
                }
                std::string_view target;
                if (rest.starts_with('"')) {
                    while (rest.starts_with('"')) rest.remove_prefix(1);
                    target = rest.substr(0, rest.find('"'));
                } else {
                    std::size_t stop = 0;
                    while (stop < rest.size()) {
                        // An unquoted target ends at the first white space. The position is tried
                        // on a copy, so stop stays before the space and never inside a UTF-8
                        // character.
                        std::size_t q = stop;
                        if (unicode::is_white_space(utf8::next(rest, q))) break;
                        stop = q;
                    }
                    target = rest.substr(0, stop);
                }
                if (target.empty()) return;
                // The link is set on the field's own group, so it covers the text shown for the
                // field and ends with it. Outside a field it is dropped.
                if (group_.destination == Destination::Field) {
                    std::string link = local ? "#" : "";
                    link.append(target);
                    group_.link = Symbol::intern(link);
                }
            } else if (first == "PAGE") {
                // Replaces the undecided 2, which also makes \fldrslt skip the stored page number.
                if (!fields_.empty()) fields_.back() = 0;
            } else if (first == "NUMPAGES") {
                if (!fields_.empty()) fields_.back() = 1;
            } else if (first == "INCLUDEPICTURE") {
                // Kept whole: the picture it links to may be stored nowhere else.
                if (!fields_.empty()) fields_.back() = 3;
            }
            return;
        }
        case kRevisionTable: {
            // A revision word refers to an author by position, so an entry without a name still
            // takes a place: "Unknown;Ann;" puts nobody at 0 and Ann at 1.
            std::vector<std::optional<Symbol>> authors;
            std::size_t at = 0;
            bool first = true;
            while (true) {
                std::size_t semi = text.find(';', at);
                std::string_view piece = unicode::trim_white_space(
                    std::string_view(text).substr(at, semi == std::string::npos ? std::string::npos : semi - at));
                // A blank first piece adds no entry, while a blank one later on does.
                if (first && piece.empty()) {
                } else if (first && piece == "Unknown") {
                    authors.emplace_back(std::nullopt);
                } else {
                    authors.emplace_back(Symbol::intern(piece));
                }
                first = false;
                if (semi == std::string::npos) break;
                at = semi + 1;
            }
            // Replaces the whole table, so names from an earlier one don't mix with these indices.
            authors_ = std::move(authors);
            return;
        }
        case kAnnotationAuthor: comment_.author = std::string(unicode::trim_white_space(text)); return;
        case kAnnotationDate: comment_.date = decode_dttm(text); return;
        case kAnnotationId: comment_.id = std::string(unicode::trim_white_space(text)); return;
        case kBookmarkStart:
        case kBookmarkEnd: {
            std::string_view name = unicode::trim_white_space(text);
            // Marks are stored one to a line, so a name with a line break can't be kept; nor can
            // one standing outside text.
            if (name.empty() || name.find('\n') != std::string_view::npos || !text_destination()) return;
            // Where in the text it stands goes with it; the paragraph's end is told
            // apart once the paragraph is done.
            const std::size_t at = story_.paragraph.char_len();
            // At the paragraph's start, a bookmark A opening gives the line "bsA"; after 12
            // characters it gives "ms12 A". The second letter is e where a bookmark ends.
            if (at == 0) story_.marks += 'b';
            else story_.marks += 'm';
            story_.marks += kind == kBookmarkStart ? 's' : 'e';
            // The offset is left out at the start, where the b already says it; the space after it
            // separates it from a name that may begin with a digit.
            if (at > 0) story_.marks += fmt::format("{} ", at);
            story_.marks.append(name);
            story_.marks += '\n';
            return;
        }
        default: return;
    }
}

}  // namespace kavrin_core::document::rtf
