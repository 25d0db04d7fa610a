/*
 * Turns a whole document into one RTF byte string. It works in two passes: the first walks the
 * blocks, bands and notes to gather fonts, colours and change authors, and the second appends the
 * text, naming those by their place in the gathered lists. The gathering has to finish before the
 * header tables are written, because the body looks values up without adding any. The list tables
 * are the exception, since the body itself finds them out, so they are inserted at a remembered
 * spot at the end. Markup kept from an RTF source is written back where the role, text length or
 * table shape it belongs to still holds.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/document/docx/writer.h"
#include "core/document/list_numbering.h"
#include "core/document/numbers.h"
#include "core/document/rtf/kept_style.h"
#include "core/document/rtf/list_table.h"
#include "core/document/metrics/metrics.h"
#include "core/document/rtf/rtf.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::rtf {

namespace {

// A length times `factor` to the nearest whole number, halves away from zero,
// saturating at the 32-bit limits; NaN gives 0.
std::int64_t whole(float value, double factor) {
    double v = static_cast<double>(value) * factor;
    if (std::isnan(v)) return 0;
    v = std::round(v);
    if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(v);
}
// RTF measures lengths in twentieths of a point: 5.4 points become 108, and 0.5 points become 10.
std::int64_t twips(float points) { return whole(points, 20.0); }

// Nested footnotes deeper than this are written empty.
constexpr std::size_t kMaxNoteDepth = 16;

// Compares by role code, so the result is a place in kOwnCodes and serves as the index into
// own_numbers_ and own_needed_ too. A role whose code is not in that list gives nullopt and is
// written without a style number of the writer's own.
std::optional<std::size_t> own_style(const Role& role) {
    const std::string code = role_code(role);
    for (std::size_t i = 0; i < kOwnStyles; ++i)
        if (kOwnCodes[i] == code) return i;
    return std::nullopt;
}

// A paragraph's style as the file had it, and whether its role is still the one read.
struct Look {
    KeptStyle kept;
    bool same = false;
};

// A paragraph that did not come from RTF keeps the default look. `same` needs a kept role equal to
// the present one, so a paragraph whose role was changed after reading falls back to the writer's
// own styling.
Look look_of(const Paragraph& p) {
    Look look;
    if (p.native && p.native->format == DocFormat::Rtf) look.kept = kept_style(p.native->markup);
    look.same = look.kept.role && *look.kept.role == role_code(p.format.role);
    return look;
}

// Good for one document and one call of write(), which moves the output away at the end. Methods
// append to out_ in the order the file needs, and share the state of the paragraph being written
// through members, which paragraph() saves and restores when notes and comments nest.
class Writer {
public:
    explicit Writer(const Document& d) : doc_(d) {}
    std::string write();

private:
    void collect(const Paragraph& p);
    void paragraph(const Paragraph& p, bool in_table, std::string_view terminator);
    // The paragraph's kept bookmarks that go `where`: 'b' before its text, 'a' after.
    void marks(const Paragraph& p, char where);
    // The bookmarks inside the paragraph's text, when it has the length it was read with.
    void place_marks(const Paragraph& p);
    // Writes the bookmarks inside the text that stand at or before character `at`.
    void marks_until(std::size_t at);
    void bookmark(bool start, std::string_view name);
    // Text that may have bookmarks inside it.
    void marked_text(std::string_view t);
    void runs(const Paragraph& p, std::size_t from, std::size_t to, ObjectSpacing& spacing);
    void run(const Paragraph& p, const Run& r, ObjectSpacing& spacing);
    std::string style_words(const RunStyle& s, const std::optional<Revision>& change) const;
    void text(std::string_view t);
    void inline_story(const std::vector<Paragraph>& paragraphs);
    void table(const Table& t);
    void borders(std::string_view words);
    void borders_of(const ParagraphBorders& b);
    void picture(const Image& image);
    void annotation(const Comment& c);
    void band(std::string_view word, const std::vector<Paragraph>& paragraphs);
    // A section's opening words and its bands; `own_page` writes its page beside the
    // document's, `before` the bands of the section before (absent for the first), which
    // a band left unsaid keeps.
    void section_start(const PageSetup& page, const SectionBands& bands, bool own_page, const SectionBands* before);
    // The kept style sheet's entries in this file's font and colour numbers.
    std::string sheet_entries(std::string_view entries);
    void style_sheet(const std::string& kept_entries);
    std::int32_t own_number(std::size_t style) const { return own_numbers_[style]; }

    // Held by reference, so the document must outlive the writer. The names in `inside_` are views
    // into its paragraphs' kept markup as well.
    const Document& doc_;
    // Entry i is written as colour i + 1, because the colour table opens with an empty entry
    // numbered 0.
    std::vector<Rgb> colors_;
    // Entry i is written as font i + 3: numbers 0 to 2 are fixed in the font table as the default
    // face, Symbol and Courier New.
    std::vector<Symbol> fonts_;
    // Entry i is written as author i + 1, because the revision table starts with "Unknown" as
    // number 0.
    std::vector<Symbol> authors_;
    ListCounter counters_;               // of the run of list items being written; empty between runs
    std::vector<ListRun> list_runs_;     // the lists of each run of list items begun
    std::vector<std::size_t> open_notes_;  // notes being written, outermost first
    std::optional<KeptSheet> sheet_;
    // The numbers used when no style sheet was kept; sheet_entries() replaces them to fit a kept
    // one.
    std::int32_t own_numbers_[kOwnStyles] = {1, 2, 3, 4, 5, 6};
    // Set for a role that some paragraph has but was not read with. It matters with a kept sheet,
    // where a missing style is added just for such roles.
    bool own_needed_[kOwnStyles] = {};
    Look look_;  // of the paragraph being written
    // Its bookmarks inside the text (characters before, start, name), the next to
    // write, and the characters written.
    struct Mark {
        std::size_t at;
        bool start;
        std::string_view name;
    };
    std::vector<Mark> inside_;
    std::size_t next_mark_ = 0, written_ = 0;
    std::string out_;
};

// Adds a missing value at the end, so places already handed out stay valid. It belongs to the
// gathering before the header tables are written: an entry added later would have a number but no
// table row.
template <class T>
std::size_t index_of(std::vector<T>& list, const T& value) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) return i;
    }
    list.push_back(value);
    return list.size() - 1;
}

// The lookup for the body, which must not add entries. Callers leave the control word out when the
// value is absent, so the output does not refer to a row that was not written.
template <class T>
std::optional<std::size_t> find(const std::vector<T>& list, const T& value) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) return i;
    }
    return std::nullopt;
}

// Courier New has the fixed number 2, so it is kept out of fonts_ and compared against before
// every lookup there.
const Symbol& courier() {
    static const Symbol s = Symbol::intern("Courier New");
    return s;
}

// The table an object of a band or note stands for.
const Table* story_table(const Paragraph& p) {
    // The paragraph must consist of exactly one RTF object whose markup is the kStoryTable marker.
    // The result can still be null when that object carries no table, and callers then treat the
    // paragraph as an ordinary one.
    if (p.runs.size() != 1 || !p.runs[0].native || p.runs[0].native->format != DocFormat::Rtf ||
        p.runs[0].native->markup != kStoryTable)
        return nullptr;
    return p.runs[0].native->table.get();
}

// Gathers what a paragraph will need from the header tables. It follows a stand-for-table
// paragraph into its cells, which may hold such paragraphs in turn. What is missed here is later
// left out of the output without an error, so a new style property that uses a font or colour must
// be gathered here as well.
void Writer::collect(const Paragraph& p) {
    if (const Table* t = story_table(p)) {
        for (const Row& row : t->rows)
            for (const Cell& cell : row.cells)
                for (const Paragraph& inner : cell.paragraphs) collect(inner);
        return;
    }
    if (auto own = own_style(p.format.role); own && !look_of(p).same) own_needed_[*own] = true;
    // Border colours are packed as 0xRRGGBB: 0x1F4E79 unpacks to 31, 78, 121. Zero is not
    // gathered, so such a line gets no colour word unless something else put black in the table.
    if (const auto& b = p.format.resolved->borders)
        for (const auto* side : {&b->top, &b->bottom, &b->left, &b->right, &b->between})
            if (*side && (*side)->colour != 0)
                index_of(colors_, Rgb{static_cast<std::uint8_t>((*side)->colour >> 16),
                                      static_cast<std::uint8_t>((*side)->colour >> 8),
                                      static_cast<std::uint8_t>((*side)->colour)});
    for (const Run& r : p.runs) {
        if (r.style->color) index_of(colors_, *r.style->color);
        if (r.style->highlight) index_of(colors_, *r.style->highlight);
        if (r.style->font && *r.style->font != courier()) index_of(fonts_, *r.style->font);
        if (r.style->complex.font && *r.style->complex.font != courier()) index_of(fonts_, *r.style->complex.font);
        if (r.change && r.change->author) index_of(authors_, *r.change->author);
    }
}

void Writer::text(std::string_view t) {
    std::size_t pos = 0;
    while (pos < t.size()) {
        char32_t c = utf8::next(t, pos);
        if (c == U'\\' || c == U'{' || c == U'}') {
            out_ += '\\';
            out_ += static_cast<char>(c);
        } else if (c == U'\t') {
            // The space ends the control word and is not text; without it a following letter would
            // be read as part of the word.
            out_ += "\\tab ";
        } else if (c == U'\n' || c == 0x2028) {
            out_ += "\\line ";
        } else if (c < 32 || c == 127) {
        } else if (c < 128) {
            out_ += static_cast<char>(c);
        } else if (c < 0x10000) {
            out_ += fmt::format("\\u{}?", static_cast<std::int16_t>(static_cast<std::uint16_t>(c)));
        } else {
            // Characters past U+FFFF go out as a UTF-16 surrogate pair. For U+1F600, v is 0xF600,
            // the halves are 0xD83D and 0xDE00, and the signed numbers written are -10179 and
            // -8704.
            char32_t v = c - 0x10000;
            auto high = static_cast<std::uint16_t>(0xD800 + (v >> 10));
            auto low = static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF));
            out_ += fmt::format("\\u{}?\\u{}?", static_cast<std::int16_t>(high), static_cast<std::int16_t>(low));
        }
    }
}

// Gives the control words for a run, or an empty string when nothing differs from the defaults, in
// which case run() opens no group. The caller adds the space that ends the last word.
std::string Writer::style_words(const RunStyle& s, const std::optional<Revision>& change) const {
    std::string w;
    // Complex-script letters: the run's own weight and slant, else the Latin ones.
    std::string complex;
    if (s.complex.bold.value_or(s.bold)) complex += "\\ab";
    if (s.complex.italic.value_or(s.italic)) complex += "\\ai";
    if (s.complex.font) {
        if (*s.complex.font == courier()) complex += "\\af2";
        else if (auto i = find(fonts_, *s.complex.font)) complex += fmt::format("\\af{}", *i + 3);
    }
    if (s.complex.size) complex += fmt::format("\\afs{}", whole(*s.complex.size, 2.0));
    // The complex-script words stand between the two switches, and \ltrch\fcs0 returns to the
    // Latin side so that the words added after it apply to Latin text.
    if (!complex.empty()) w += "\\rtlch\\fcs1" + complex + "\\ltrch\\fcs0";
    if (s.bold) w += "\\b";
    if (s.italic) w += "\\i";
    if (s.underline) w += "\\ul";
    if (s.strike) w += "\\strike";
    if (s.caps) w += "\\caps";
    if (s.small_caps) w += "\\scaps";
    // The scale is written in whole percent and only from 1 to 600; a factor of 0.8 gives 80. A
    // value that rounds to 100 is the normal width and needs no word.
    if (const long percent = std::lround(s.width_scale * 100.0f); percent != 100 && percent >= 1 && percent <= 600)
        w += fmt::format("\\charscalex{}", percent);
    if (s.vertical == VerticalAlign::Superscript) w += "\\super";
    else if (s.vertical == VerticalAlign::Subscript) w += "\\sub";
    // Font sizes are in half points, so 12 points are written as 24 and 10.5 as 21.
    if (s.size) w += fmt::format("\\fs{}", whole(*s.size, 2.0));
    if (s.font) {
        if (*s.font == courier()) w += "\\f2";
        else if (auto i = find(fonts_, *s.font)) w += fmt::format("\\f{}", *i + 3);
    }
    if (s.color) {
        if (auto i = find(colors_, *s.color)) w += fmt::format("\\cf{}", *i + 1);
    }
    if (s.highlight) {
        if (auto i = find(colors_, *s.highlight)) w += fmt::format("\\cb{0}\\highlight{0}", *i + 1);
    }
    if (change) {
        bool ins = change->kind == RevisionKind::Insertion;
        w += ins ? "\\revised" : "\\deleted";
        if (change->author) {
            if (auto i = find(authors_, *change->author)) w += fmt::format("{}{}", ins ? "\\revauth" : "\\revauthdel", *i + 1);
        }
    }
    return w;
}

// PNG and JPEG data is embedded as it is, whatever the letter case of the format name. Other
// formats are converted to PNG first, and a picture that cannot be converted leaves nothing in the
// output, since no group has been opened yet.
void Writer::picture(const Image& image) {
    std::string format;
    for (char c : image.format) format += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view blip;
    std::optional<Bytes> converted;
    const Bytes* data = &image.data;
    if (format == "png") {
        blip = "pngblip";
    } else if (format == "jpeg" || format == "jpg") {
        blip = "jpegblip";
    } else {
        converted = docx::to_png(image.data);
        if (!converted) return;
        blip = "pngblip";
        data = &*converted;
    }
    // The size is given twice: in pixels at 96 to the inch and in twips. A width of 72 points
    // gives 96 and 1440.
    out_ += fmt::format("{{\\pict\\{}\\picw{}\\pich{}\\picwgoal{}\\pichgoal{}\n", blip, whole(image.width, 1 / 0.75),
                        whole(image.height, 1 / 0.75), twips(image.width), twips(image.height));
    static constexpr char kHex[] = "0123456789abcdef";
    // Two hex digits a byte, high half first, with a line break after every 64 bytes and after the
    // last one.
    for (std::size_t i = 0; i < data->size(); ++i) {
        out_ += kHex[(*data)[i] >> 4];
        out_ += kHex[(*data)[i] & 15];
        if (i % 64 == 63 || i + 1 == data->size()) out_ += '\n';
    }
    out_ += '}';
}

// Writes the paragraphs of a note or comment inside the paragraph that refers to it. The list
// counters are set aside, so a list in the story starts afresh and the count outside goes on
// afterwards. The last paragraph gets no \par, because the closing brace of the caller's group
// ends it; an empty story still gets its \pard.
void Writer::inline_story(const std::vector<Paragraph>& paragraphs) {
    ListCounter saved = std::exchange(counters_, ListCounter{});
    if (paragraphs.empty()) out_ += "\\pard ";
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        paragraph(paragraphs[i], false, i + 1 == paragraphs.size() ? "" : "\\par");
    counters_ = std::move(saved);
}

// The RTF date-time number of a date, or nullopt when it has no usable shape.
std::optional<std::int64_t> dttm(std::string_view date) {
    // A date that is a plain whole number, with or without a sign, is taken as an RTF date-time
    // number already and passed on unchanged. One too large for 64 bits gives nullopt.
    std::string_view t = unicode::trim_white_space(date);
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        std::int64_t v = 0;
        // from_chars does not accept a leading plus, so it is cut off here; a minus is left for it
        // to read.
        std::string_view number = t.starts_with('+') ? t.substr(1) : t;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        if (ec == std::errc() && end == number.data() + number.size()) return v;
        return std::nullopt;
    }
    // Reads a number at a fixed place and requires the whole width to be used up. The characters
    // between the parts are not looked at, and anything after the minutes is ignored.
    auto part = [&](std::size_t at, std::size_t len) -> std::optional<std::int64_t> {
        if (date.size() < at + len) return std::nullopt;
        std::int64_t v = 0;
        auto [end, ec] = std::from_chars(date.data() + at, date.data() + at + len, v);
        if (ec != std::errc() || end != date.data() + at + len) return std::nullopt;
        return v;
    };
    auto year = part(0, 4), month = part(5, 2), day = part(8, 2), hour = part(11, 2), minute = part(14, 2);
    if (!year || !month || !day || !hour || !minute) return std::nullopt;
    // Packs the parts into bits: minute from bit 0, hour from 6, day from 11, month from 16, years
    // since 1900 from 20. For 2024-03-05T14:30 that is 30 + 896 + 10240 + 196608 + 130023424 =
    // 130231198.
    return (*minute & 63) + ((*hour & 31) << 6) + ((*day & 31) << 11) + ((*month & 15) << 16) +
           (((*year - 1900) & 511) << 20);
}

// The initials are the first character of each word of the author's name, so "review team" gives
// "rt". Characters are copied as whole UTF-8 sequences, which keeps accented initials intact.
void Writer::annotation(const Comment& c) {
    std::string initials;
    std::string_view author = c.author;
    bool word_start = true;
    std::size_t pos = 0;
    while (pos < author.size()) {
        std::size_t start = pos;
        char32_t ch = utf8::next(author, pos);
        if (unicode::is_white_space(ch)) {
            word_start = true;
        } else if (word_start) {
            initials.append(author.substr(start, pos - start));
            word_start = false;
        }
    }
    // This is a plain string and not a format pattern, so both braces are written. The first opens
    // a group around the entire comment, and the two closing braces at the end finish the
    // annotation and then that group.
    out_ += "{{\\*\\atnid ";
    text(initials);
    out_ += "}{\\*\\atnauthor ";
    text(c.author);
    out_ += "}\\chatn{\\*\\annotation{\\*\\atnref ";
    text(c.id);
    out_ += '}';
    if (c.date) {
        if (auto v = dttm(*c.date)) out_ += fmt::format("{{\\*\\atndate {}}}", *v);
    }
    out_ += "\\plain";
    // Every line of the comment's text becomes a paragraph of its own. Empty text still gives one
    // empty paragraph, and a trailing newline gives an empty last one.
    std::vector<Paragraph> story;
    std::size_t at = 0;
    while (true) {
        std::size_t nl = c.text.find('\n', at);
        story.push_back(Paragraph::plain(c.text.substr(at, nl == std::string::npos ? std::string::npos : nl - at)));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    inline_story(story);
    out_ += "}}";
}

// Writes one run, with its kind tested in a fixed order. Images and kept objects return before any
// styling; fields, notes, comments and text are wrapped in a group with the run's style words, so
// the style ends with the run.
void Writer::run(const Paragraph& p, const Run& r, ObjectSpacing& spacing) {
    // These runs do not pass through marked_text(), which counts characters as it goes. Bookmarks
    // due here are written first, and the run's text length is added by hand; otherwise later
    // bookmarks in the paragraph would land too late.
    if (r.image || r.native || r.field || r.note || r.comment) {
        marks_until(written_);
        written_ += utf8::count(r.text);
    }
    if (r.image) {
        // An index past the document's images writes nothing.
        if (*r.image < doc_.images.size()) {
            // A picture read from a shape goes back as that shape, where it floats.
            const Image& image = doc_.images[*r.image];
            if (image.native && image.native->format == DocFormat::Rtf) out_ += image.native->markup;
            else picture(image);
        }
        return;
    }
    // An object from RTF goes back as its own markup. One from another format has no markup RTF
    // can use, so its text is written instead, after a space where `spacing` asks for one.
    if (r.native) {
        if (r.native->format == DocFormat::Rtf) {
            out_ += r.native->markup;
        } else {
            if (spacing.space_before(r.native->text, !r.is_inline_text())) out_ += ' ';
            text(r.native->text);
        }
        return;
    }
    // Worked on as a separate style so that the role's look can be added without touching the
    // document.
    RunStyle s = r.style;
    const Role& role = p.format.role;
    if (look_.same) {
        // What of the role's look the file's runs had, and no more.
        const KeptStyle& k = look_.kept;
        s.bold = s.bold || k.bold;
        // The kept flag says the file's runs carried a size that the role implies, so it is put
        // back on runs that have none of their own: 28 points for a title, then 24, 18 and 14 for
        // levels one, two and deeper.
        if (k.size && !s.size) {
            if (role.is<Role::Title>()) s.size = 28.0f;
            else if (auto level = role.heading_level()) s.size = *level <= 1 ? 24.0f : *level == 2 ? 18.0f : 14.0f;
        }
        s.italic = s.italic || k.italic;
        if (k.face && !s.font) s.font = courier();
    } else if (role.is<Role::Title>()) {
        // A role the paragraph was not read with gets its look spelled out on the runs as well as
        // through the style number. Weight and slant are forced here, while a size or face the run
        // sets itself wins.
        s.bold = true;
        if (!s.size) s.size = 28.0f;
    } else if (auto level = role.heading_level()) {
        s.bold = true;
        if (!s.size) s.size = *level <= 1 ? 24.0f : *level == 2 ? 18.0f : 14.0f;
    } else if (role.is<Role::Quote>()) {
        s.italic = true;
    } else if (role.is<Role::Code>()) {
        if (!s.font) s.font = courier();
    }
    std::string words = style_words(s, r.change);
    if (!words.empty()) out_ += "{" + words + " ";
    if (r.field) {
        // The doubled braces are format escapes and come out single. The result text is always
        // "1"; a reader that updates fields replaces it with the real page number or count.
        out_ += fmt::format("{{\\field{{\\*\\fldinst {}}}{{\\fldrslt {}}}}}", *r.field == Field::Page ? "PAGE" : "NUMPAGES", "1");
    } else if (r.note) {
        // The mark's superscript group closes before the note, so the reference
        // keeps the run's own style when read back.
        std::size_t n = *r.note;
        bool end = n < doc_.notes.size() && doc_.notes[n].endnote;
        // An endnote is written with the footnote destination plus \ftnalt. An index past the
        // document's notes counts as a footnote.
        out_ += end ? "{\\super\\chftn}{\\footnote\\ftnalt\\plain{\\super\\chftn}"
                    : "{\\super\\chftn}{\\footnote\\plain{\\super\\chftn}";
        bool open = false;
        // The search goes through the notes being written at the moment, not those already
        // finished, so a note referred to from two separate places is written out both times.
        for (std::size_t o : open_notes_) open = open || o == n;
        // A note that refers to itself, directly or through others, is written once.
        if (n < doc_.notes.size() && !open && open_notes_.size() < kMaxNoteDepth) {
            open_notes_.push_back(n);
            inline_story(doc_.notes[n].paragraphs);
            open_notes_.pop_back();
        } else {
            // The mark has already been written, so the note keeps its group with an empty body
            // rather than leaving the mark without one.
            inline_story({});
        }
        out_ += "}";
    } else if (r.comment) {
        if (*r.comment < doc_.comments.size()) annotation(doc_.comments[*r.comment]);
    } else {
        if (spacing.space_before(r.text, false)) out_ += ' ';
        marked_text(r.text);
    }
    if (!words.empty()) out_ += "}";
}

// Writes the runs from `from` up to but not including `to`, so that a stretch sharing one link can
// be placed inside a single field.
void Writer::runs(const Paragraph& p, std::size_t from, std::size_t to, ObjectSpacing& spacing) {
    for (std::size_t i = from; i < to; ++i) run(p, p.runs[i], spacing);
}

// Sides that are absent or have the None style are skipped. Width and space are given in points
// and written in twips. The colour comes last, and only when collect() put it in the table.
void Writer::borders_of(const ParagraphBorders& b) {
    const std::pair<const std::optional<BorderLine>*, std::string_view> sides[] = {
        {&b.top, "t"}, {&b.bottom, "b"}, {&b.left, "l"}, {&b.right, "r"}, {&b.between, "btw"}};
    for (const auto& [side, word] : sides) {
        if (!*side || (*side)->style == BorderStyle::None) continue;
        const BorderLine& l = **side;
        const std::string_view style = l.style == BorderStyle::Double         ? "db"
                                       : l.style == BorderStyle::Dotted       ? "dot"
                                       : l.style == BorderStyle::Dashed       ? "dash"
                                       : l.style == BorderStyle::DashSmallGap ? "dashsm"
                                       : l.style == BorderStyle::DashDot      ? "dashd"
                                       : l.style == BorderStyle::DashDotDot   ? "dashdd"
                                                                              : "s";
        out_ += fmt::format("\\brdr{}\\brdr{}\\brdrw{}\\brsp{}", word, style, twips(l.width), twips(l.space));
        const Rgb colour{static_cast<std::uint8_t>(l.colour >> 16), static_cast<std::uint8_t>(l.colour >> 8),
                         static_cast<std::uint8_t>(l.colour)};
        if (auto i = find(colors_, colour)) out_ += fmt::format("\\brdrcf{}", *i + 1);
    }
}

// Writes a complete paragraph, from \pard to the given terminator: \par in the body, \cell for the
// last one in a cell, nothing at the end of a note. Outside a table, a paragraph that stands for a
// table is written as that table and its terminator is not used.
void Writer::paragraph(const Paragraph& p, bool in_table, std::string_view terminator) {
    if (const Table* t = story_table(p); t && !in_table) {
        table(*t);
        return;
    }
    // RTF's side lines stand inside the indents: lines another format stands in
    // the margin take their room from the indents, and a side that keeps only
    // room (which RTF cannot say) adds it to them, so the text stays in place.
    ParagraphFormat placed = p.format;
    if (const auto& b = p.format.resolved->borders) {
        const auto room = [](const std::optional<BorderLine>& l) {
            return l ? border_width(*l) + l->space : 0.0f;
        };
        // Three cases: no line changes nothing; lines standing in the margin take their room off
        // the indent; a side inside the indents that is room alone adds it. With a line width of
        // 0.5 and a space of 4 in the margin, an indent of 0 becomes -4.5 points, or -90 twips.
        const auto kept = [&](const std::optional<BorderLine>& l) {
            return !l ? 0.0f : !b->inside ? -room(l) : l->style == BorderStyle::None ? room(l) : 0.0f;
        };
        placed.indent_left += kept(b->left);
        placed.indent_right += kept(b->right);
    }
    const ParagraphFormat& f = placed;
    // A note or comment in the runs calls this method again before the outer paragraph is
    // finished. The look and the bookmark state are therefore saved here and put back at the end;
    // without that, the rest of the outer paragraph would use the inner one's style and lose its
    // place among the bookmarks.
    const Look saved = std::move(look_);
    look_ = look_of(p);
    std::vector<Mark> saved_inside = std::move(inside_);
    const std::size_t saved_next = next_mark_, saved_written = written_;
    // Must come before any marks() call, which uses the result to decide where bookmarks inside
    // the text belong.
    place_marks(p);
    // Clears the paragraph settings carried over from the one before, so every property that
    // differs from the RTF default has to be written below.
    out_ += "\\pard";
    if (in_table) out_ += "\\intbl";
    if (look_.same) {
        // The kept number means something only in the kept style sheet, so it is left out when the
        // document has none.
        if (sheet_ && look_.kept.style) out_ += fmt::format("\\s{}", *look_.kept.style);
        if (look_.kept.outline) out_ += fmt::format("\\outlinelevel{}", *look_.kept.outline);
    } else if (auto own = own_style(f.role)) {
        out_ += fmt::format("\\s{}", own_number(*own));
        // Outline levels count from 0 in RTF, so a first-level heading is written as 0.
        if (auto level = f.role.heading_level()) out_ += fmt::format("\\outlinelevel{}", *level - 1);
    }
    if (f.align == Align::Center) out_ += "\\qc";
    else if (f.align == Align::Right) out_ += "\\qr";
    else if (f.align == Align::Justify) out_ += "\\qj";
    if (const auto& b = f.resolved->borders) borders_of(*b);
    if (!f.list) {
        // A paragraph outside any list ends the run of items, and the next item starts a new list
        // with fresh numbering.
        counters_ = ListCounter{};
        if (f.indent_left != 0) out_ += fmt::format("\\li{}", twips(f.indent_left));
        if (f.indent_right != 0) out_ += fmt::format("\\ri{}", twips(f.indent_right));
        if (f.first_line != 0) out_ += fmt::format("\\fi{}", twips(f.first_line));
    } else {
        // RTF lists have nine levels, 0 to 8; deeper items are written at the last one.
        std::size_t n = std::min<std::size_t>(f.list->level, 8);
        // Has to stand before counters_.next(), because empty counters are the sign that a new run
        // of items is starting.
        if (counters_.levels().empty()) list_runs_.emplace_back();
        const std::optional<std::size_t> number = counters_.next(f.list);
        // The label as text for readers without lists, and the run's list of the
        // item's kind (LibreOffice numbers the levels below the first of an old-style
        // \pn list whatever label they name).
        const bool numbered = f.list->kind == ListKind::Numbered;
        if (number) {
            out_ += fmt::format("{{\\pntext\\f0 {}.\\tab}}", *number);
        } else if (f.list->label && !f.list->label->text.empty() && !numbered) {
            out_ += "{\\pntext\\f0 ";
            text(f.list->label->text);
            out_ += "\\tab}";
        } else {
            // Byte b7 in font 1, which is Symbol, is the round bullet; it serves items that have
            // neither a number nor a label text to show.
            out_ += "{\\pntext\\f1\\'b7\\tab}";
        }
        // Each level moves the text 720 twips to the right and hangs the label 360 to its left. An
        // item at level 1 with an extra indent of 10 points gets 1440 + 200 = 1640 and a first
        // line of -360.
        std::int64_t left = 720 * static_cast<std::int64_t>(n + 1) + twips(f.indent_left);
        std::int64_t first = twips(f.first_line) - 360;
        // An item at the level and indents it was read with keeps the file's indent.
        if (const auto& kept = look_.kept.list_indent;
            kept && (*kept)[0] == static_cast<std::int32_t>(n) && twips(f.indent_left) == 0 && first == (*kept)[2]) {
            left = (*kept)[1];
        }
        ListRun& list_run = list_runs_.back();
        // The first item met at a level, separately for bulleted and numbered ones, fixes that
        // level's indents, label and start number in the list table. Later items at the level do
        // not change it and carry their own indents in the paragraph.
        std::optional<std::array<std::int64_t, 2>>& level = list_run.indents[numbered ? 1 : 0][n];
        if (!level) {
            level = {left, first};
            if (numbered) list_run.numbered[n] = {f.list->start.value_or(1), f.list->label};
            else if (f.list->label) list_run.bullets[n] = f.list->label->text;
        }
        // As LibreOffice writes an item: the level and list, the indents cleared,
        // then the item's own. Without the clearing LibreOffice drops an item's
        // indent that matches its level's in part and sets the item at the margin.
        const std::int64_t right = twips(f.indent_right);
        out_ += fmt::format("\\ilvl{}\\ls{} \\li0\\ri0\\lin0\\rin0\\fi{}\\li{}\\ri{}\\lin{}\\rin{}\\fi{}", n,
                            list_override(list_runs_.size() - 1, numbered), first, left, right, left, right, first);
    }
    // RTF leaves no room between paragraphs and sets single lines unless told:
    // the paragraph's spacing as it is laid out (its own, its file's styles', or
    // the program's defaults) is written, to look the same wherever it is opened.
    if (const float before = metrics::space_before(f); f.space_before || before > 0.0f)
        out_ += fmt::format("\\sb{}", twips(before));
    // A value the paragraph sets itself is written even when it comes to zero, while a laid-out
    // zero it does not set is left out.
    if (const float after = metrics::space_after(f); f.space_after || after > 0.0f)
        out_ += fmt::format("\\sa{}", twips(after));
    // With \slmult0 the sign carries the rule: a positive height is a minimum, a negative one is
    // exact. A minimum of 15 points gives 300 and an exact one gives -300. With \slmult1 the
    // number counts in 240ths of a single line, so 1.15 lines give 276.
    if (const metrics::LineRule rule = metrics::line_rule(f); rule.measure)
        out_ += fmt::format("\\sl{}\\slmult0", rule.measure->at_least ? twips(rule.measure->points)
                                                                          : -twips(rule.measure->points));
    else if (f.line_spacing || rule.multiple != 1.0f)
        out_ += fmt::format("\\sl{}\\slmult1", whole(rule.multiple, 240.0));
    // The stops the paragraph lays out, its style's too (the sheet written has none).
    if (f.tabs)
        for (const TabStop& t : *f.tabs) {
            // A cleared stop has nothing to undo here, as \pard leaves the paragraph without
            // stops.
            if (t.kind == TabKind::Clear) continue;
            // Both tables are indexed by the enum values, so their order must follow TabKind and
            // TabLeader exactly, and a new kind or leader needs an entry. The words apply to the
            // next stop, which is why they come before its position.
            static constexpr std::string_view kinds[] = {"", "\\tqc", "\\tqr", "\\tqdec", "", ""};
            static constexpr std::string_view leaders[] = {"", "\\tldot", "\\tlhyph", "\\tlul", "\\tlmdot"};
            out_ += kinds[static_cast<std::size_t>(t.kind)];
            out_ += leaders[static_cast<std::size_t>(t.leader)];
            out_ += fmt::format("{}{}", t.kind == TabKind::Bar ? "\\tb" : "\\tx", twips(t.pos));
        }
    out_ += ' ';
    marks(p, 'b');
    ObjectSpacing spacing;
    std::size_t i = 0;
    // Neighbouring runs with the same link, or with none, are taken together, so a link whose text
    // changes style halfway stays one hyperlink field. Since j starts at i + 1, each round moves
    // on by at least one run.
    while (i < p.runs.size()) {
        std::optional<Symbol> link = p.runs[i].style->link;
        std::size_t j = i + 1;
        while (j < p.runs.size() && p.runs[j].style->link == link) ++j;
        if (link) {
            out_ += "{\\field{\\*\\fldinst{HYPERLINK \"";
            // The address passes through text(), so a backslash or brace in it does not break the
            // field's group.
            text(link->view());
            out_ += "\"}}{\\fldrslt{";
            runs(p, i, j, spacing);
            out_ += "}}}";
        } else {
            runs(p, i, j, spacing);
        }
        i = j;
    }
    // Writes the bookmarks that stand after the last character, which marked_text() leaves
    // waiting. They come before those that belong after the whole paragraph.
    marks_until(std::numeric_limits<std::size_t>::max());
    marks(p, 'a');
    out_ += terminator;
    out_ += '\n';
    look_ = saved;
    inside_ = std::move(saved_inside);
    next_mark_ = saved_next;
    written_ = saved_written;
}

// The bookmark lines of a paragraph's kept markup.
std::vector<std::string_view> mark_lines(const Paragraph& p) {
    std::vector<std::string_view> lines;
    if (!p.native || p.native->format != DocFormat::Rtf) return lines;
    const std::string_view markup = p.native->markup;
    std::size_t at = markup.starts_with(kRtfMarks) ? 0 : markup.find(fmt::format("\n{}", kRtfMarks));
    if (at == std::string_view::npos) return lines;
    if (at > 0) ++at;
    std::string_view rest = markup.substr(at + kRtfMarks.size());
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
    return lines;
}

// An 'l' line holds the text length the paragraph was read with, and an 'm' line a bookmark inside
// the text: "ms5 intro" starts the bookmark "intro" after five characters, and any letter but s in
// the second place ends one. When the length is missing or differs, `inside_` stays empty, which
// marks() takes as the sign to place these around the text.
void Writer::place_marks(const Paragraph& p) {
    inside_.clear();
    next_mark_ = 0;
    written_ = 0;
    const std::vector<std::string_view> lines = mark_lines(p);
    std::optional<std::uint64_t> length;
    for (std::string_view line : lines)
        if (line.starts_with('l')) length = parse_unsigned(line.substr(1), std::numeric_limits<std::uint32_t>::max());
    // An edit moved the text: such a bookmark covers the whole paragraph instead.
    if (!length || *length != p.char_len()) return;
    for (std::string_view line : lines) {
        const std::size_t space = line.find(' ');
        if (!line.starts_with('m') || line.size() < 2 || space == std::string_view::npos) continue;
        if (auto at = parse_unsigned(line.substr(2, space - 2), *length))
            inside_.push_back({static_cast<std::size_t>(*at), line[1] == 's', line.substr(space + 1)});
    }
    // The sort is stable so that bookmarks at the same character stay in the order the file had
    // them.
    std::stable_sort(inside_.begin(), inside_.end(), [](const Mark& a, const Mark& b) { return a.at < b.at; });
}

void Writer::bookmark(bool start, std::string_view name) {
    out_ += start ? "{\\*\\bkmkstart " : "{\\*\\bkmkend ";
    text(name);
    out_ += '}';
}

// Moves next_mark_ forward and does not go back, so each bookmark is written once. It relies on
// `inside_` being sorted by position.
void Writer::marks_until(std::size_t at) {
    while (next_mark_ < inside_.size() && inside_[next_mark_].at <= at) {
        bookmark(inside_[next_mark_].start, inside_[next_mark_].name);
        ++next_mark_;
    }
}

// Before each character, the text so far is written out if a bookmark is due. With "abcd" and a
// bookmark at 2, this gives "ab", the bookmark, then "cd". One due right after the run's last
// character waits for the next run or the end of the paragraph.
void Writer::marked_text(std::string_view t) {
    std::size_t from = 0, pos = 0;
    while (pos < t.size()) {
        if (next_mark_ < inside_.size() && inside_[next_mark_].at <= written_) {
            text(t.substr(from, pos - from));
            from = pos;
            marks_until(written_);
        }
        utf8::next(t, pos);
        ++written_;
    }
    text(t.substr(from));
}

void Writer::marks(const Paragraph& p, char where) {
    const bool placed = !inside_.empty();
    for (std::string_view line : mark_lines(p)) {
        // A side, a start or end letter and at least one character of name are needed; anything
        // shorter is passed over.
        if (line.size() < 3) continue;
        // One inside text that changed since goes before (a start) or after (an end) it.
        char side = line[0];
        std::string_view name = line.substr(2);
        if (side == 'm') {
            // The bookmarks were placed by position, so writing them here as well would double
            // them.
            if (placed) continue;
            side = line[1] == 's' ? 'b' : 'a';
            // What follows the two letters of an 'm' line is the position, a space and the name;
            // the position is cut off. The line is used whole when there is no space.
            name = name.substr(std::min(name.find(' ') + 1, name.size()));
        }
        if (side == where) bookmark(line[1] == 's', name);
    }
}

// The border words kept for each cell of each row, when the table still has the
// rows and cells it was read with; else nothing.
std::vector<std::vector<std::string_view>> kept_borders(const Table& t) {
    if (!t.native || t.native->format != DocFormat::Rtf) return {};
    std::vector<std::vector<std::string_view>> rows;
    std::string_view rest = t.native->markup;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        std::vector<std::string_view>& cells = rows.emplace_back();
        while (true) {
            const std::size_t bar = line.find('|');
            cells.push_back(line.substr(0, bar));
            if (bar == std::string_view::npos) break;
            line.remove_prefix(bar + 1);
        }
    }
    if (rows.size() != t.rows.size()) return {};
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].size() != t.rows[r].cells.size()) rows[r].clear();
    return rows;
}

// Kept border words name a colour by this marker and six hex digits rather than by number, because
// the numbers depend on the colour table of the file being written. write() gathers these colours
// and borders() turns them into numbers.
constexpr std::string_view kBorderColor = "\\brdrcf#";

// Reads the first six characters and ignores what follows, so callers can pass the rest of a
// longer string. "1F4E79" gives 31, 78, 121; a pair that is not two hex digits gives nullopt.
std::optional<Rgb> hex_color(std::string_view hex) {
    if (hex.size() < 6) return std::nullopt;
    std::uint8_t v[3];
    for (int i = 0; i < 3; ++i) {
        auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v[i], 16);
        if (ec != std::errc() || end != hex.data() + 2 * i + 2) return std::nullopt;
    }
    return Rgb{v[0], v[1], v[2]};
}

void Writer::borders(std::string_view words) {
    while (!words.empty()) {
        const std::size_t at = words.find(kBorderColor);
        out_ += words.substr(0, at);
        if (at == std::string_view::npos) break;
        words.remove_prefix(at + kBorderColor.size());
        if (auto c = hex_color(words)) {
            if (auto i = find(colors_, *c)) out_ += fmt::format("\\brdrcf{}", *i + 1);
        }
        // The six characters go even when they are not a colour, since the marker before them has
        // been removed already. The minimum guards against words that end early.
        words.remove_prefix(std::min<std::size_t>(6, words.size()));
    }
}

// Writes each row as its definition, with one \cellx for every cell, then the cells' contents,
// then \row. The counters are cleared first, so a list before the table does not run on into its
// cells.
void Writer::table(const Table& t) {
    counters_ = ListCounter{};
    const std::vector<std::vector<std::string_view>> kept = kept_borders(t);
    std::size_t columns = std::max<std::size_t>(t.columns(), 1);
    // Stored widths count only when there is one for each column; otherwise widths are worked out
    // for a table of 468 points.
    std::vector<float> widths = t.widths.size() == columns ? t.widths : t.column_widths(468.0f);
    // right[k]: the right edge of column k-1, summed once for every row and cell.
    // Edges at the cells' text, as the row's room (\trpaddl, else \trgaph's)
    // is read: the table's place from the text's left edge plus that room.
    const float room = t.look.inset_left.value_or(5.4f);
    // Summed as doubles so that rounding happens once per edge. With no indent, the default room
    // of 5.4 and two columns of 100 points, the edges are 5.4, 105.4 and 205.4, written as 108,
    // 2108 and 4108.
    std::vector<double> right(widths.size() + 1, static_cast<double>(t.look.indent.value_or(0.0f) + room));
    for (std::size_t k = 0; k < widths.size(); ++k) right[k + 1] = right[k] + widths[k];
    const bool merges = has_merges(t);
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const Row& row = t.rows[r];
        out_ += "\\trowd\\trgaph108";
        // The room the file gave the cells (3: in twips).
        const TableLook& look = t.look;
        for (const auto& [word, inset] : {std::pair{"l", look.inset_left}, {"r", look.inset_right},
                                          {"t", look.inset_top}, {"b", look.inset_bottom}})
            if (inset) out_ += fmt::format("\\trpadd{0}{1}\\trpaddf{0}3", word, twips(*inset));
        if (row.height) out_ += fmt::format("\\trrh{}", twips(*row.height));
        // Skipped grid columns: the row starts where its first cell's column does.
        std::size_t end = std::min(row.skip_before, widths.size());
        if (twips(static_cast<float>(right[end])) != 0) out_ += fmt::format("\\trleft{}", twips(static_cast<float>(right[end])));
        for (std::size_t k = 0; k < row.cells.size(); ++k) {
            const Cell& cell = row.cells[k];
            const bool kept_here = r < kept.size() && k < kept[r].size();
            if (kept_here) borders(kept[r][k]);
            // A merge down the file gave stays among the kept words.
            if (!kept_here || kept[r][k].find("\\clvm") == std::string_view::npos) {
                // A cell under a merge is marked as continuing it. The cell at the top is marked
                // as starting one only if it covers more than one row, and the table's rows are
                // searched for that only when it has merges.
                if (cell.merged_above) out_ += "\\clvmrg";
                else if (merges && rows_covered(t, r, k) > 1) out_ += "\\clvmgf";
            }
            if (cell.align == CellAlign::center) out_ += "\\clvertalc";
            if (cell.align == CellAlign::bottom) out_ += "\\clvertalb";
            // The cell's own room, its left as \clpadt and its top as \clpadl, as they are read.
            for (const auto& [word, inset] : {std::pair{"t", cell.inset_left}, {"l", cell.inset_top},
                                              {"b", cell.inset_bottom}, {"r", cell.inset_right}})
                if (inset) out_ += fmt::format("\\clpad{0}{1}\\clpadf{0}3", word, twips(*inset));
            // A span reaching past the grid stops at the last edge. With the edges 108, 2108 and
            // 4108, a first cell spanning two columns is written as 4108.
            end = std::min(end + cell.effective_span(), widths.size());
            out_ += fmt::format("\\cellx{}", twips(static_cast<float>(right[end])));
        }
        out_ += '\n';
        for (const Cell& cell : row.cells) {
            if (cell.paragraphs.empty()) {
                // The row has promised a cell with its \cellx, so even an empty one needs \cell,
                // or the contents after it would move one cell to the left.
                out_ += "\\pard\\intbl \\cell\n";
                continue;
            }
            for (std::size_t k = 0; k < cell.paragraphs.size(); ++k)
                paragraph(cell.paragraphs[k], true, k + 1 == cell.paragraphs.size() ? "\\cell" : "\\par");
        }
        out_ += "\\row\n";
    }
}

void Writer::section_start(const PageSetup& page, const SectionBands& bands, bool own_page,
                           const SectionBands* before) {
    out_ += "\n\\sectd";
    if (own_page) {
        out_ += fmt::format("\\pgwsxn{}\\pghsxn{}\\marglsxn{}\\margrsxn{}\\margtsxn{}\\margbsxn{}", twips(page.width),
                            twips(page.height), twips(page.margins.left), twips(page.margins.right),
                            twips(page.margins.top), twips(page.margins.bottom));
        if (page.width > page.height) out_ += "\\lndscpsxn";
    }
    out_ += fmt::format("\\headery{}\\footery{}", twips(page.margins.header), twips(page.margins.footer));
    if (page.start == PageSetup::Start::OddPage) out_ += "\\sbkodd";
    else if (page.start == PageSetup::Start::EvenPage) out_ += "\\sbkeven";
    if (bands.first_page) out_ += "\\titlepg";
    if (page.number_start) out_ += fmt::format("\\pgnrestart\\pgnstarts{}", *page.number_start);
    if (page.number_format) {
        switch (*page.number_format) {
            case NumberFormat::UpperRoman: out_ += "\\pgnucrm"; break;
            case NumberFormat::LowerRoman: out_ += "\\pgnlcrm"; break;
            case NumberFormat::UpperLetter: out_ += "\\pgnucltr"; break;
            case NumberFormat::LowerLetter: out_ += "\\pgnlcltr"; break;
            default: out_ += "\\pgndec"; break;
        }
    }
    out_ += '\n';
    // A band the section leaves unsaid keeps the one before: one that differs from it
    // is written, empty or not.
    const auto write = [&](std::string_view word, const std::vector<Paragraph>& paragraphs,
                           const std::vector<Paragraph>* earlier) {
        // Without an earlier section there is nothing to inherit, and an empty band needs no
        // words. After one, an unchanged band is skipped, while a band that has become empty is
        // written as an empty group to stop the earlier one from carrying on.
        if (!earlier) band(word, paragraphs);
        else if (paragraphs != *earlier) paragraphs.empty() ? void(out_ += fmt::format("{{\\{}\\plain }}\n", word))
                                                            : band(word, paragraphs);
    };
    // Static because `of` hands out references to it when a section has no such bands.
    static const std::vector<Paragraph> none;
    const auto of = [](const std::optional<HeaderFooter>& kind, bool header) -> const std::vector<Paragraph>& {
        return kind ? (header ? kind->header : kind->footer) : none;
    };
    write("header", bands.header_footer.header, before ? &before->header_footer.header : nullptr);
    write("footer", bands.header_footer.footer, before ? &before->header_footer.footer : nullptr);
    if (bands.first_page) {
        write("headerf", bands.first_page->header, before ? &of(before->first_page, true) : nullptr);
        write("footerf", bands.first_page->footer, before ? &of(before->first_page, false) : nullptr);
    }
    if (bands.even_page) {
        write("headerl", bands.even_page->header, before ? &of(before->even_page, true) : nullptr);
        write("footerl", bands.even_page->footer, before ? &of(before->even_page, false) : nullptr);
    }
}

// The counters are cleared so that a list in a header or footer neither continues the body's
// numbering nor that of the band before.
void Writer::band(std::string_view word, const std::vector<Paragraph>& paragraphs) {
    if (paragraphs.empty()) return;
    counters_ = ListCounter{};
    out_ += fmt::format("{{\\{}\\plain ", word);
    for (const Paragraph& p : paragraphs) paragraph(p, false, "\\par");
    out_ += "}\n";
}

// Copies the kept entries, turning font names and hex colours into this file's numbers, and then
// settles the numbers of the writer's own styles. It can add to fonts_ and colors_, so it has to
// run before either table is written, and it needs sheet_ to be set.
std::string Writer::sheet_entries(std::string_view entries) {
    std::string out;
    std::int32_t last = 0;  // the highest style number the sheet uses
    std::set<std::int32_t> used;  // every style number the sheet gives
    std::size_t i = 0;
    while (i < entries.size()) {
        const char c = entries[i];
        if (c != '\\' || i + 1 >= entries.size() || !std::isalpha(static_cast<unsigned char>(entries[i + 1]))) {
            // A backslash and the character after it are copied together, so the second half of an
            // escaped backslash is not taken for the start of a control word.
            const std::size_t n = c == '\\' ? std::min<std::size_t>(2, entries.size() - i) : 1;
            out += entries.substr(i, n);
            i += n;
            continue;
        }
        std::size_t end = i + 1;
        while (end < entries.size() && std::isalpha(static_cast<unsigned char>(entries[end]))) ++end;
        const std::string_view name = entries.substr(i + 1, end - i - 1);
        if (end < entries.size() && entries[end] == '#') {
            if (is_font_word(name)) {
                // A font is kept by name up to a semicolon, which is dropped with the name;
                // without one, the name runs to the end of the entries.
                const std::size_t semi = std::min(entries.find(';', end), entries.size());
                const Symbol face = Symbol::intern(entries.substr(end + 1, semi - end - 1));
                const std::size_t number = face == courier() ? 2 : index_of(fonts_, face) + 3;
                out += fmt::format("\\{}{}", name, number);
                i = std::min(semi + 1, entries.size());
            } else {
                // If the digits are not a colour, the control word is left out altogether. Either
                // way the scan goes on after the '#' and six characters.
                if (auto color = hex_color(entries.substr(end + 1)))
                    out += fmt::format("\\{}{}", name, index_of(colors_, *color) + 1);
                i = std::min(end + 7, entries.size());
            }
            continue;
        }
        std::size_t digits = end;
        if (digits < entries.size() && entries[digits] == '-') ++digits;
        while (digits < entries.size() && std::isdigit(static_cast<unsigned char>(entries[digits]))) ++digits;
        // Paragraph, character, table and section styles share one range of numbers here, so each
        // of them is counted when looking for free ones.
        if (name == "s" || name == "cs" || name == "ts" || name == "ds") {
            std::int32_t v = 0;
            std::from_chars(entries.data() + end, entries.data() + digits, v);
            last = std::max(last, v);
            used.insert(v);
        }
        out += entries.substr(i, digits - i);
        i = digits;
    }
    for (std::size_t k = 0; k < kOwnStyles; ++k) {
        auto kept = sheet_->roles.find(std::string(kOwnCodes[k]));
        if (kept != sheet_->roles.end()) {
            own_numbers_[k] = kept->second;
            continue;
        }
        // After the sheet's last number; past the largest a number can be, the first one free.
        const std::int64_t after = std::int64_t{last} + 1 + static_cast<std::int64_t>(k);
        // Each role without a kept style gets the last number plus one plus its own place: after
        // 20, the role at index 2 gets 23. The sum is made in 64 bits because the last number may
        // already be the 32-bit maximum, and then the search for a free number starts at 1.
        std::int32_t number = 1;
        if (after <= std::numeric_limits<std::int32_t>::max() && !used.contains(static_cast<std::int32_t>(after))) {
            number = static_cast<std::int32_t>(after);
        } else {
            while (used.contains(number)) ++number;
        }
        used.insert(number);
        own_numbers_[k] = number;
    }
    return out;
}

// Without a kept sheet the standard one is written whole, which matches the starting values of
// own_numbers_.
void Writer::style_sheet(const std::string& kept_entries) {
    if (!sheet_) {
        out_ += own_style_sheet() + "\n";
        return;
    }
    // The file's own styles, and a style of the writer's only for a role the
    // sheet has none for and some paragraph took since.
    out_ += "{\\stylesheet" + kept_entries;
    for (std::size_t k = 0; k < kOwnStyles; ++k) {
        if (own_needed_[k] && !sheet_->roles.contains(std::string(kOwnCodes[k])))
            out_ += own_style_entry(k, own_numbers_[k]);
    }
    out_ += "}\n";
}

std::string Writer::write() {
    for (const Block& b : doc_.blocks) {
        for (const Paragraph& p : Document::block_paragraphs(b)) collect(p);
        const auto* t = std::get_if<Table>(&b);
        if (!t || !t->native || t->native->format != DocFormat::Rtf) continue;
        std::string_view kept = t->native->markup;
        // Colours inside kept border words are not part of any run, so they are gathered here from
        // the markup itself.
        for (auto at = kept.find(kBorderColor); at != std::string_view::npos; at = kept.find(kBorderColor, at + 1)) {
            if (auto c = hex_color(kept.substr(at + kBorderColor.size()))) index_of(colors_, *c);
        }
    }
    const Section& section = doc_.section;
    // Each section's page and bands, in order: a break that closes one gives its own
    // (its bands, or the document's where it has none), the last one the document's.
    const SectionBands document_bands{section.header_footer, section.first_page, section.even_page};
    // The pointers lead into the document and to document_bands above, which both last until this
    // method returns.
    std::vector<std::pair<const PageSetup*, const SectionBands*>> sections;
    for (const Block& b : doc_.blocks)
        if (const auto* br = std::get_if<PageBreak>(&b); br && br->closes)
            sections.emplace_back(&*br->closes, br->bands ? &*br->bands : &document_bands);
    // The last section has no break to close it, so it is added here, and the list is never empty.
    sections.emplace_back(&section.page, &document_bands);
    bool facing = false;
    for (const auto& [page, bands] : sections) {
        for (const Paragraph& p : bands->header_footer.header) collect(p);
        for (const Paragraph& p : bands->header_footer.footer) collect(p);
        for (const auto* own : {&bands->first_page, &bands->even_page}) {
            if (!*own) continue;
            for (const Paragraph& p : (*own)->header) collect(p);
            for (const Paragraph& p : (*own)->footer) collect(p);
        }
        // Facing pages are a setting of the whole document, so one section with bands for even
        // pages turns it on.
        facing = facing || bands->even_page;
    }
    for (const Note& n : doc_.notes) {
        for (const Paragraph& p : n.paragraphs) collect(p);
    }

    std::string kept_entries;
    if (doc_.rtf_stylesheet) {
        // The sheet is resolved before the font and colour tables below are written, as its
        // entries can add rows to both.
        sheet_ = kept_sheet(*doc_.rtf_stylesheet);
        kept_entries = sheet_entries(sheet_->entries);
    }

    out_ = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n";
    out_ += fmt::format("{{\\fonttbl{{\\f0\\fnil\\fcharset0 {};}}{{\\f1\\fnil\\fcharset2 Symbol;}}{{\\f2\\fmodern\\fcharset0 Courier New;}}",
                        kDefaultFace);
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
        out_ += fmt::format("{{\\f{}\\fnil\\fcharset0 ", i + 3);
        text(fonts_[i].view());
        out_ += ";}";
    }
    out_ += "}\n{\\colortbl;";
    for (const Rgb& c : colors_) out_ += fmt::format("\\red{}\\green{}\\blue{};", c.red, c.green, c.blue);
    out_ += "}\n";
    style_sheet(kept_entries);
    // The list tables belong in the header before the body, but list_runs_ fills up only while the
    // body is written. The place is remembered and the tables are inserted there at the end;
    // nothing before it may change length in between.
    const std::size_t lists_at = out_.size();
    if (!authors_.empty()) {
        out_ += "{\\*\\revtbl{Unknown;}";
        for (const Symbol& a : authors_) {
            out_ += '{';
            text(a.view());
            out_ += ";}";
        }
        out_ += "}\n";
    }
    const PageSetup& page = section.page;
    // The document's page words use the last section's page; when there are several sections, each
    // also states its own.
    out_ += fmt::format("\\paperw{}\\paperh{}\\margl{}\\margr{}\\margt{}\\margb{}", twips(page.width), twips(page.height),
                        twips(page.margins.left), twips(page.margins.right), twips(page.margins.top),
                        twips(page.margins.bottom));
    if (page.width > page.height) out_ += "\\landscape";
    if (facing) out_ += "\\facingp";
    // The default stops' interval, as the first paragraph that lays tabs out was read with.
    for (const Block& b : doc_.blocks)
        if (const auto* p = std::get_if<Paragraph>(&b); p && p->format.resolved->tab_interval) {
            out_ += fmt::format("\\deftab{}", twips(*p->format.resolved->tab_interval));
            break;
        }
    const bool several = sections.size() > 1;
    section_start(*sections.front().first, *sections.front().second, several, nullptr);
    std::size_t opened = 0;  // the section being written
    for (const Block& b : doc_.blocks) {
        if (auto* p = std::get_if<Paragraph>(&b)) {
            paragraph(*p, false, "\\par");
        } else if (auto* t = std::get_if<Table>(&b)) {
            table(*t);
        } else if (const auto* br = std::get_if<PageBreak>(&b); br && br->closes && opened + 1 < sections.size()) {
            // The break closes the current section and opens the next, whose properties follow at
            // once. `opened` keeps step with the order in which `sections` was filled, and the
            // section just closed is passed along so that unchanged bands can be left out.
            out_ += "\\sect\n";
            ++opened;
            section_start(*sections[opened].first, *sections[opened].second, true, sections[opened - 1].second);
        } else if (std::holds_alternative<PageBreak>(b)) {
            out_ += "\\page\n";
        } else if (std::holds_alternative<Rule>(b)) {
            out_ += "{\\pard\\brdrb\\brdrs\\brdrw10\\brsp20 \\par}\n";
        } else if (auto* n = std::get_if<Native>(&b)) {
            if (n->format == DocFormat::Rtf) {
                out_ += n->markup;
                out_ += '\n';
            } else if (!shows_nothing_outside_html(*n)) {
                // An object from another format is shown by its text, each line as a paragraph
                // with default settings. A carriage return before the newline is cut off with it.
                std::size_t at = 0;
                while (true) {
                    std::size_t nl = n->text.find('\n', at);
                    std::string_view line = std::string_view(n->text).substr(at, nl == std::string::npos ? std::string::npos : nl - at);
                    if (nl != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
                    out_ += "\\pard ";
                    text(line);
                    out_ += "\\par\n";
                    if (nl == std::string::npos) break;
                    at = nl + 1;
                }
            }
        }
    }
    out_ += '}';
    // Written once the body has said how many runs of list items it has.
    out_.insert(lists_at, list_tables(list_runs_));
    return std::move(out_);
}

}  // namespace

// The finished text is pure ASCII apart from markup kept from a source file, which is copied byte
// for byte.
Bytes write(const Document& document) {
    std::string rtf = Writer(document).write();
    return Bytes(rtf.begin(), rtf.end());
}

}  // namespace kavrin_core::document::rtf
