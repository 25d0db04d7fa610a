#include "core/document/pdf_export/typeset.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <unicode/ubrk.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include "core/document/metrics/metrics.h"
#include "core/document/pdf_export/bidi_line.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::pdf_export {
namespace {

// Where each user-perceived character of the text ends (a letter with its marks), in order.
std::vector<std::size_t> character_ends(std::string_view text) {
    std::vector<std::size_t> ends;
    UErrorCode err = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
    UBreakIterator* it = U_SUCCESS(err) ? ubrk_open(UBRK_CHARACTER, nullptr, nullptr, 0, &err) : nullptr;
    if (it && U_SUCCESS(err)) ubrk_setUText(it, ut, &err);
    if (it && U_SUCCESS(err))
        for (int32_t at = ubrk_next(it); at != UBRK_DONE; at = ubrk_next(it)) ends.push_back(static_cast<std::size_t>(at));
    if (it) ubrk_close(it);
    if (ut) utext_close(ut);
    if (ends.empty() || ends.back() != text.size())  // cannot be read: one code point each
        for (std::size_t pos = ends.empty() ? 0 : ends.back(); pos < text.size();) {
            utf8::next(text, pos);
            ends.push_back(pos);
        }
    return ends;
}

constexpr float kMarkerOffset = -18.0f;
constexpr Rgb kLinkColor{26, 95, 214};
constexpr Rgb kTitleColor{31, 35, 40};
constexpr Rgb kInsertionColor{27, 127, 59};  // the editor's colours for tracked changes
constexpr Rgb kDeletionColor{198, 40, 40};

bool has_content(const Line& line) { return !line.pieces.empty() || !line.pictures.empty(); }

// Each picture's top from the baseline, as LibreOffice seats a picture set as a
// character: standing on the baseline (the line's ascent already holds it),
// centred on it or hanging from it (the line grows by what passes its words:
// their descent below the baseline, the rest of their line above it),
// or at the line's top, middle or foot (the line at least the picture's
// height, its text moved with the first such picture). An exact line height
// holds them as they come.
void seat_pictures(Line& line, float descent, bool grow) {
    using Seat = InlineSeat::Kind;
    const auto along_line = [](Seat k) { return k == Seat::LineTop || k == Seat::LineMiddle || k == Seat::LineBottom; };
    float above = 0.0f, below = 0.0f, tallest = 0.0f;
    std::optional<Seat> first_along;
    for (Picture& pic : line.pictures) {
        const Seat kind = pic.seat ? pic.seat->kind : Seat::Baseline;
        if (along_line(kind)) {
            tallest = std::max(tallest, pic.height);
            if (!first_along) first_along = kind;
            continue;
        }
        if (kind == Seat::Baseline) pic.top = -pic.height;
        else if (kind == Seat::Middle) pic.top = -pic.height * 0.5f;
        above = std::max(above, -pic.top - (line.height - descent));
        below = std::max(below, pic.top + pic.height - descent);
    }
    if (grow) {
        line.height += above + below;
        line.baseline += above;
    }
    if (grow && tallest > line.height) {
        const float more = tallest - line.height;
        line.baseline += *first_along == Seat::LineBottom ? more : *first_along == Seat::LineMiddle ? more * 0.5f : 0.0f;
        line.height = tallest;
    }
    for (Picture& pic : line.pictures) {
        const Seat kind = pic.seat ? pic.seat->kind : Seat::Baseline;
        if (!along_line(kind)) continue;
        const float from_top = kind == Seat::LineTop      ? 0.0f
                               : kind == Seat::LineMiddle ? (line.height - pic.height) * 0.5f
                                                          : line.height - pic.height;
        pic.top = from_top - line.baseline;
    }
}

// Whether `next`, opening a run, goes on the word `last` ended the run before with:
// no line breaks between them unless the first ends where a line may break.
bool joins(const token::Word& last, const token::Word& next) {
    if (last.note || next.note || last.soft_hyphen || last.parts.empty() || next.parts.empty()) return false;
    const std::string& tail = last.parts.back().first;
    return !tail.empty() && tail.back() != '-';
}

}  // namespace

std::string PageFields::text(Field field) const {
    // The count too is written as the page's number is, as LibreOffice writes it.
    return metrics::format_number(field == Field::Page ? page : count, format);
}

LineBuilder::LineBuilder(FaceSet& faces, Look base, ParagraphFormat format, float width, float first_indent,
                         float indent, float max_height)
    : base(std::move(base)),
      format(std::move(format)),
      width(width),
      first_indent(first_indent),
      indent(indent),
      max_height(max_height),
      faces_(&faces) {}

float LineBuilder::avail() const { return std::max(width - (lines.empty() ? first_indent : 0.0f), base.size); }

namespace {

// A tab's room of `gap` from its piece's place, drawn with as many leader
// characters of width `w` as it holds, stretched to fill it as LibreOffice draws them.
void fill_tab(Piece& room, float gap, char32_t leader, float w) {
    room.width = gap;
    if (!leader || w <= 0.0f) return;
    const auto count = static_cast<std::size_t>(std::max(std::floor(gap / w), 0.0f));
    if (count == 0) return;
    room.text.clear();
    for (std::size_t i = 0; i < count; ++i) utf8::append(room.text, leader);
    room.look.scale *= gap / (static_cast<float>(count) * w);
}

}  // namespace

void LineBuilder::carry_edge_tab() {
    if (!edge_tab) return;
    edge_tab = false;
    const Look look = current.pieces.back().look;
    current.used -= current.pieces.back().width;
    current.pieces.pop_back();
    std::optional<Part> spaces = std::move(pending);
    finish_line(true);
    tab(look);
    pending = std::move(spaces);
}

void LineBuilder::tab(const Look& look) {
    carry_edge_tab();
    settle_tab();
    const float start = lines.empty() ? first_indent : 0.0f;
    metrics::TabTarget stop = metrics::next_tab(format, indent + start + current.used);
    float target = stop.pos - indent - start;
    // A left tab reaching the line's end starts the next line, as LibreOffice sets it;
    // one landing on the text's right margin in an unindented paragraph stays there
    // while nothing but tabs and spaces follow it.
    constexpr float kEdge = 0.01f;
    bool at_margin = false;
    const float margin = indent + width + metrics::indent_right(format);
    if (stop.kind == TabKind::Left && target >= avail() - kEdge && has_content(current) &&
        !metrics::own_stop_past(format, stop.pos, margin)) {
        at_margin = std::abs(indent) < kEdge && std::abs(start) < kEdge && std::abs(stop.pos - margin) < kEdge;
        if (!at_margin) {
            finish_line(true);
            stop = metrics::next_tab(format, indent);
            target = stop.pos - indent;
        }
    }
    Piece room{" ", look, current.used, 0.0f, false};
    room.tab = true;
    const char32_t leader = metrics::leader_char(stop.leader);
    std::string one;
    if (leader) utf8::append(one, leader);
    const float leader_width = leader ? faces_->width(look.face, one, look.size) * look.scale : 0.0f;
    if (stop.kind == TabKind::Left) {
        // A stop past the line's end takes the tab to the end.
        const float gap = std::max(std::min(target, avail()) - current.used, 0.0f);
        fill_tab(room, gap, leader, leader_width);
        current.pieces.push_back(std::move(room));
        current.used += gap;
        edge_tab = at_margin;
        return;
    }
    open_tab = OpenTab{current.pieces.size(), stop.kind, target, leader, leader_width};
    current.pieces.push_back(std::move(room));
}

void LineBuilder::settle_tab() {
    if (!open_tab) return;
    const OpenTab open = *open_tab;
    open_tab.reset();
    if (open.piece >= current.pieces.size()) return;
    const float start = current.pieces[open.piece].x;
    const float text = current.used - start;
    // A decimal stop takes the text's first point, else its end.
    float before = text;
    if (open.kind == TabKind::Decimal) {
        for (std::size_t k = open.piece + 1; k < current.pieces.size(); ++k) {
            const Piece& p = current.pieces[k];
            const std::size_t dot = p.text.find('.');
            if (dot == std::string::npos) continue;
            before = p.x - start + faces_->width(p.look.face, std::string_view(p.text).substr(0, dot), p.look.size) * p.look.scale;
            break;
        }
    }
    const float at = open.kind == TabKind::Right    ? open.target - text
                     : open.kind == TabKind::Center ? open.target - text * 0.5f
                                                    : open.target - before;
    const float gap = std::clamp(at - start, 0.0f, std::max(avail() - current.used, 0.0f));
    for (std::size_t k = open.piece + 1; k < current.pieces.size(); ++k) current.pieces[k].x += gap;
    for (Picture& pic : current.pictures)
        if (pic.x >= start) pic.x += gap;
    Piece& room = current.pieces[open.piece];
    fill_tab(room, gap, open.leader, open.leader_width);
    current.used += gap;
}

void LineBuilder::append(std::string_view text, const Look& look, float w) {
    if (!current.pieces.empty() && !current.pieces.back().space && !current.pieces.back().tab &&
        current.pieces.back().look == look) {
        current.pieces.back().text += text;
        current.pieces.back().width += w;
    } else {
        current.pieces.push_back(Piece{std::string(text), look, current.used, w, false});
    }
    current.used += w;
}

void LineBuilder::finish_line(bool justify, bool last) {
    settle_tab();
    pending.reset();
    edge_tab = false;
    wrapped = justify;
    Line line = std::move(current);
    current = Line{};
    const float indent0 = lines.empty() ? first_indent : 0.0f;
    const float slack = std::max(std::max(width - indent0, base.size) - line.used, 0.0f);

    // A right-to-left line starts at the right.
    const std::optional<bool> direction = format.resolved->right_to_left;
    const bool right_to_left = order_pieces(line.pieces, direction, [&](std::string_view text, const Look& look) {
        return faces_->width(look.face, text, look.size) * look.scale;
    });
    const Align own = metrics::align(format);
    const Align align = direction ? metrics::placed_align(format)
                                  : right_to_left && own == Align::Left ? Align::Right : own;
    float move = 0.0f;
    switch (align) {
        case Align::Left: break;
        case Align::Center: move = slack * 0.5f; break;
        case Align::Right: move = slack; break;
        case Align::Justify: {
            // Only the spaces after the line's last tab stretch: what the tabs placed stays.
            const auto last_tab = std::find_if(line.pieces.rbegin(), line.pieces.rend(), [](const Piece& p) { return p.tab; });
            const float fixed = last_tab == line.pieces.rend() ? -1.0f : last_tab->x;
            // A no-break space keeps its width, as LibreOffice sets it.
            const auto stretches = [&](const Piece& p) {
                return p.space && p.x > fixed && p.text != "\u00A0" && p.text != "\u202F" && p.text != "\u2007";
            };
            const auto spaces = std::count_if(line.pieces.begin(), line.pieces.end(), stretches);
            if (!justify || spaces == 0) break;
            const float extra = slack / static_cast<float>(spaces);
            for (Picture& pic : line.pictures) {
                const auto before = std::count_if(line.pieces.begin(), line.pieces.end(),
                                                  [&](const Piece& p) { return stretches(p) && p.x < pic.x; });
                pic.x += extra * static_cast<float>(before);
            }
            // Left to right as drawn (a right-to-left line's pieces are not in storage order).
            std::vector<Piece*> drawn;
            for (Piece& p : line.pieces) drawn.push_back(&p);
            std::stable_sort(drawn.begin(), drawn.end(), [](const Piece* a, const Piece* b) { return a->x < b->x; });
            float sum = 0.0f;
            for (Piece* p : drawn) {
                const bool stretched = stretches(*p);
                p->x += sum;
                if (stretched) sum += extra;
            }
            break;
        }
    }
    for (Piece& p : line.pieces) p.x += move + indent0;
    for (Picture& pic : line.pictures) pic.x += move + indent0;

    // The face's own line height at the run's nominal size sets the line; a
    // raised or lowered run and a picture only make it taller.
    float ascent = 0.0f, descent = 0.0f, high = 0.0f, deep = 0.0f, gap = 0.0f;
    auto measure = [&](const Look& look) {
        const auto& loaded = faces_->loaded();
        const std::size_t f = look.line_face.value_or(look.face);
        const float a = f < loaded.size() ? loaded[f].ascent : 0.0f;
        const float d = f < loaded.size() ? loaded[f].descent : 0.0f;
        const float g = f < loaded.size() ? loaded[f].gap : 0.0f;
        ascent = std::max(ascent, a * look.size - look.shift);
        descent = std::max(descent, d * look.size + look.shift);
        high = std::max(high, a * look.nominal);
        deep = std::max(deep, d * look.nominal);
        gap = std::max(gap, g * look.nominal);
    };
    // Spaces and tabs leave the line's height to its other text, as LibreOffice sets
    // them; a paragraph's last line of nothing else stands in the paragraph's own face.
    const auto blank = [](const Piece& p) { return p.tab || (p.space && p.text.find_first_not_of(' ') == std::string::npos); };
    const bool bare = std::all_of(line.pieces.begin(), line.pieces.end(), blank);
    if (line.pieces.empty()) measure(base);
    else if (!bare) {
        for (const Piece& p : line.pieces)
            if (!blank(p)) measure(p.look);
    } else if (last && line.pictures.empty()) {
        measure(own_look);
    } else {
        for (const Piece& p : line.pieces) measure(p.look);
    }
    // A line of pictures alone has no text below its baseline; one of pictures
    // an ODT places is no taller than they are.
    const bool only_pictures = line.pieces.empty() && !line.pictures.empty();
    if (only_pictures) ascent = descent = 0.0f;
    const bool own_height =
        only_pictures && std::ranges::all_of(line.pictures, [](const Picture& p) { return p.seat.has_value(); });
    for (const Picture& pic : line.pictures)
        if (!pic.seat || pic.seat->kind == InlineSeat::Kind::Baseline) ascent = std::max(ascent, pic.height);

    const metrics::LineRule rule = metrics::line_rule(format);
    const float set = metrics::line_height(rule, high + deep, gap);
    if (rule.measure && !rule.measure->at_least) {
        // An exact height holds whatever the line holds; the text sits on its foot.
        line.height = set;
        line.baseline = std::max(set - descent, 0.0f);
    } else {
        line.height = std::max(set, ascent + descent);
        // A multiple above single adds its height below the text: the text
        // stands where a single line puts it.
        const float single = rule.measure || rule.multiple <= 1.0f
                                 ? line.height
                                 : std::max(metrics::line_height({1.0f, std::nullopt}, high + deep, gap), ascent + descent);
        line.baseline = (std::min(single, line.height) - ascent - descent) * 0.5f + ascent;
    }
    const bool exact = rule.measure && !rule.measure->at_least;
    if (own_height && !exact) line.height = line.baseline = 0.0f;
    seat_pictures(line, own_height ? 0.0f : descent, !exact);
    line.indent = indent;
    line.width = width;
    line.role = format.role;
    lines.push_back(std::move(line));
}

Look Typesetter::look(const Role& role, const RunStyle& style) {
    ParagraphFormat format;
    format.role = role;
    return look(format, style);
}

Look Typesetter::look(const ParagraphFormat& format, const RunStyle& style) {
    const Role& role = format.role;
    Look look;
    look.bold = metrics::run_bold(format, style);
    const bool italic = metrics::run_italic(format, style);
    // Code takes the built-in mono face only where no face is named: a named one
    // (Courier New) goes through the same lookup and metric twins as any other.
    const std::optional<Symbol> family = metrics::run_font(format, style);
    const auto generic =
        role.is<Role::Code>() && !family ? std::optional<fonts::Generic>(fonts::Generic::Mono) : std::nullopt;
    look.face = faces_.resolve(family, generic, look.bold, italic);
    look.nominal = metrics::run_size(format, style);
    look.size = look.nominal;
    if (style.vertical == VerticalAlign::Superscript) {
        look.size = metrics::script_scale * look.nominal;
        look.shift = -metrics::superscript_rise * look.nominal;
    } else if (style.vertical == VerticalAlign::Subscript) {
        look.size = metrics::script_scale * look.nominal;
        look.shift = metrics::subscript_drop * look.nominal;
    }
    look.color = style.color ? *style.color : style.link ? kLinkColor : role.is<Role::Title>() ? kTitleColor : Rgb{};
    look.link = style.link;
    look.highlight = style.highlight;
    look.underline = style.underline || style.link.has_value();
    look.strike = style.strike;
    look.scale = metrics::width_scale(style);
    return look;
}

std::shared_ptr<const Sketch> Typesetter::sketch(std::shared_ptr<const svm::Drawing> drawing) {
    auto out = std::make_shared<Sketch>();
    for (const svm::Label& label : drawing->labels) {
        RunStyle drawn;
        if (!label.face.empty()) drawn.font = Symbol(label.face);
        drawn.size = label.size;
        drawn.bold = label.bold;
        drawn.italic = label.italic;
        drawn.color = label.color;
        Look shown = look(ParagraphFormat{}, drawn);
        shown.scale = label.stretch;
        out->looks.push_back(shown);
    }
    out->drawing = std::move(drawing);
    return out;
}

Look Typesetter::complex_look(const ParagraphFormat& format, const RunStyle& style) {
    return look(format, metrics::complex_style(format, style));
}

std::vector<Part> Typesetter::parts(std::string_view logical, const Look& look, metrics::Capitals capitals,
                                    std::string_view language, const Look* complex) {
    // Arabic letters joined, in the order they are read: the line puts them in display order.
    const std::string joined = joined_logical(logical);
    struct Char {
        char32_t c;
        bool complex;
        float scale;  // of its look's size: small capitals are smaller
    };
    std::vector<Char> chars;
    for (std::size_t pos = 0; pos < joined.size();) {
        const char32_t c = utf8::next(joined, pos);
        const bool cs = complex && metrics::complex_script(c);
        if (capitals == metrics::Capitals::None) {
            chars.push_back({c, cs, 1.0f});
            continue;
        }
        const std::u32string upper = unicode::to_upper(c, language);
        const bool lowered = upper.size() != 1 || upper[0] != c;
        const float scale = capitals == metrics::Capitals::Small && lowered ? metrics::small_caps_scale : 1.0f;
        for (char32_t u : upper) chars.push_back({u, cs, scale});
    }
    std::vector<std::size_t> faces(chars.size());
    std::vector<bool> common(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        UErrorCode err = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(static_cast<UChar32>(chars[i].c), &err);
        common[i] = U_SUCCESS(err) && (script == USCRIPT_COMMON || script == USCRIPT_INHERITED);
    }
    // Marks of no script between complex-script letters are set as those letters.
    if (complex) {
        for (std::size_t i = 0; i < chars.size(); ++i) {
            if (!common[i]) continue;
            std::optional<bool> beside;
            for (std::size_t k = i; k-- > 0 && !beside;)
                if (!common[k]) beside = chars[k].complex;
            for (std::size_t k = i + 1; k < chars.size() && !beside; ++k)
                if (!common[k]) beside = chars[k].complex;
            chars[i].complex = beside.value_or(false);
        }
    }
    auto look_of = [&](std::size_t i) -> const Look& { return chars[i].complex ? *complex : look; };
    for (std::size_t i = 0; i < chars.size(); ++i) faces[i] = faces_.covering(look_of(i).face, chars[i].c);
    // Punctuation and other marks of no script the run's face lacks take the face of
    // the letters beside them (the one before, else the one after) where that face
    // has them; a mark the run's face has stays in it, as beside fallback letters.
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!common[i] || faces[i] == look_of(i).face) continue;
        std::optional<std::size_t> beside;
        for (std::size_t k = i; k-- > 0 && !beside;)
            if (!common[k]) beside = faces[k];
        for (std::size_t k = i + 1; k < chars.size() && !beside; ++k)
            if (!common[k]) beside = faces[k];
        if (beside && *beside != faces[i] && faces_.glyph(*beside, chars[i].c).present) faces[i] = *beside;
    }
    std::vector<Part> out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const Look& own = look_of(i);
        const float size = own.size * chars[i].scale;
        if (out.empty() || out.back().second.face != faces[i] || out.back().second.size != size ||
            out.back().second.nominal != own.nominal) {
            out.emplace_back(std::string(), own);
            out.back().second.face = faces[i];
            if (faces[i] != own.face) out.back().second.line_face = own.face;
            out.back().second.size = size;
        }
        utf8::append(out.back().first, chars[i].c);
    }
    return out;
}

std::vector<Token> Typesetter::tokens(const Run& run, const ParagraphFormat& format, const Context& context,
                                      ObjectSpacing& spacing) {
    std::vector<Token> out;
    if (run.comment) return out;
    RunStyle style = run.style;
    // Tracked changes show as the editor and other office programs show them: a
    // deletion struck through, an insertion underlined, each in its own colour.
    if (run.change) {
        const bool deletion = run.change->kind == RevisionKind::Deletion;
        (deletion ? style.strike : style.underline) = true;
        style.color = deletion ? kDeletionColor : kInsertionColor;
    }
    if (context.size && !metrics::given_size(format, style)) style.size = context.size;

    if (run.image) {
        const auto& images = document_->images;
        if (*run.image < images.size() && images[*run.image].width > 0 && images[*run.image].height > 0)
            out.push_back(token::Image{*run.image, images[*run.image].width, images[*run.image].height, nullptr,
                                       images[*run.image].seat});
        return out;
    }
    if (run.native && run.native->drawing && run.native->drawing->width > 0 && run.native->drawing->height > 0) {
        const float w = run.native->drawing->width, h = run.native->drawing->height;
        out.push_back(token::Image{0, w, h, sketch(run.native->drawing)});
        return out;
    }
    if (run.field) {
        Look base = look(format, style);
        std::string text = "00";
        if (context.fields) text = context.fields->text(*run.field);
        else base.field = run.field;
        out.push_back(token::Word{std::nullopt, parts(text, base)});
        return out;
    }
    if (run.note) {
        style.vertical = VerticalAlign::Superscript;
        out.push_back(token::Word{run.note, parts(note_label(*run.note), look(format, style))});
        return out;
    }

    const Look base = look(format, style);
    const Look complex = complex_look(format, style);
    const metrics::Capitals capitals = metrics::capitals(format, style);
    const std::string_view language = style.language ? style.language->view() : std::string_view();
    const std::string_view text = run.native ? std::string_view(run.native->text) : std::string_view(run.text);
    if (spacing.space_before(text, run.native && !run.is_inline_text())) out.push_back(token::Space{" ", base});
    std::string word;
    // A space after complex-script letters is set as they are.
    bool after_complex = false;
    auto flush = [&] {
        if (word.empty()) return;
        // A line may break after a hyphen inside the word, as office programs break "10-08-|001",
        // or at a soft hyphen, which is drawn (as a hyphen) only there.
        constexpr std::string_view kSoftHyphen = "\u00AD";
        for (std::size_t from = 0;;) {
            const std::size_t hyphen = word.find('-', from + 1);
            const std::size_t soft = word.find(kSoftHyphen, from);
            if (soft != std::string::npos && soft < hyphen) {
                if (soft > from)
                    out.push_back(token::Word{std::nullopt,
                                              parts(word.substr(from, soft - from), base, capitals, language, &complex),
                                              true});
                from = soft + kSoftHyphen.size();
                continue;
            }
            if (hyphen == std::string::npos || hyphen + 1 >= word.size()) {
                if (from < word.size())
                    out.push_back(
                        token::Word{std::nullopt, parts(word.substr(from), base, capitals, language, &complex)});
                break;
            }
            out.push_back(token::Word{std::nullopt,
                                      parts(word.substr(from, hyphen + 1 - from), base, capitals, language, &complex)});
            from = hyphen + 1;
        }
        for (std::size_t pos = 0; pos < word.size();) {
            const char32_t c = utf8::next(word, pos);
            UErrorCode err = U_ZERO_ERROR;
            const UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &err);
            if (U_SUCCESS(err) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED)
                after_complex = metrics::complex_script(c);
        }
        word.clear();
    };
    auto space_look = [&]() -> const Look& { return after_complex ? complex : base; };
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = utf8::next(text, pos);
        if (c == 0xFFFC) continue;
        if (c == U'\t') {
            flush();
            out.push_back(token::Tab{space_look()});
        } else if (c == U'\n' || c == 0x0B || c == 0x2028) {
            flush();
            out.push_back(token::Break{});
        } else if (unicode::is_white_space(c) && c != 0x00A0 && c != 0x202F && c != 0x2007) {
            // No-break spaces hold their words together: they stay inside the word.
            flush();
            out.push_back(token::Space{std::string(text.substr(start, pos - start)), space_look()});
        } else {
            word.append(text.substr(start, pos - start));
        }
    }
    flush();
    return out;
}

void Typesetter::make_room(LineBuilder& builder, float width, float avail) {
    float space = builder.pending ? measure(builder.pending->first, builder.pending->second) : 0.0f;
    if (has_content(builder.current) && builder.current.used + space + width > avail) {
        if (builder.soft_hyphen) {
            const float w = measure("-", *builder.soft_hyphen);
            builder.append("-", *builder.soft_hyphen, w);
        }
        builder.soft_hyphen.reset();
        builder.finish_line(true);
        space = 0.0f;
    }
    if (builder.pending) {
        builder.current.pieces.push_back(
            Piece{std::move(builder.pending->first), builder.pending->second, builder.current.used, space, true});
        builder.current.used += space;
        builder.pending.reset();
    }
}

void Typesetter::place(LineBuilder& builder, Token token) {
    builder.broke = std::holds_alternative<token::Break>(token) || (builder.broke && std::holds_alternative<token::Space>(token));
    if (std::holds_alternative<token::Word>(token) || std::holds_alternative<token::Image>(token)) builder.carry_edge_tab();
    if (!std::holds_alternative<token::Word>(token)) builder.soft_hyphen.reset();
    if (auto* word = std::get_if<token::Word>(&token)) {
        std::vector<float> widths;
        float total = 0.0f;
        for (const auto& [text, look] : word->parts) total += widths.emplace_back(measure(text, look));
        const float avail = builder.avail();
        // A piece ending at a soft hyphen stays on the line only with the hyphen's room.
        const float hyphen = word->soft_hyphen && !word->parts.empty() ? measure("-", word->parts.back().second) : 0.0f;
        if (total + hyphen <= avail) {
            make_room(builder, total + hyphen, avail);
            for (std::size_t i = 0; i < word->parts.size(); ++i)
                builder.append(word->parts[i].first, word->parts[i].second, widths[i]);
        } else {
            // Wider than any line: it starts a line of its own, then breaks between any two
            // characters (a letter keeps its marks, which shaped alone would be drawn on a dotted circle).
            make_room(builder, total, avail);
            for (const auto& [text, look] : word->parts) {
                std::size_t start = 0;
                for (const std::size_t pos : character_ends(text)) {
                    const std::string_view ch = std::string_view(text).substr(start, pos - start);
                    start = pos;
                    const float w = measure(ch, look);
                    make_room(builder, w, builder.avail());
                    builder.append(ch, look, w);
                }
            }
        }
        if (word->note) builder.current.notes.push_back(*word->note);
        builder.soft_hyphen.reset();
        if (word->soft_hyphen && !word->parts.empty()) builder.soft_hyphen = word->parts.back().second;
    } else if (auto* space = std::get_if<token::Space>(&token)) {
        if (!has_content(builder.current)) {
            // Spaces opening the paragraph or a line after a break take their room, as
            // LibreOffice sets them (contents lines indented with spaces); a wrapped
            // line's leave theirs on the line before.
            if (builder.wrapped) return;
            const float w = measure(space->text, space->look);
            builder.current.pieces.push_back(Piece{std::move(space->text), space->look, builder.current.used, w, true});
            builder.current.used += w;
            return;
        }
        if (builder.pending) builder.pending->first += space->text;
        else builder.pending = Part{std::move(space->text), std::move(space->look)};
    } else if (std::holds_alternative<token::Break>(token)) {
        builder.finish_line(false);
    } else if (auto* tab = std::get_if<token::Tab>(&token)) {
        // A space before the tab takes its room first.
        make_room(builder, 0.0f, builder.avail());
        builder.tab(tab->look);
    } else {
        const auto& image = std::get<token::Image>(token);
        const float avail = builder.avail();
        const float scale = std::min({avail / image.width, builder.max_height / image.height, 1.0f});
        const float w = image.width * scale;
        const float h = image.height * scale;
        make_room(builder, w, avail);
        builder.current.pictures.push_back(Picture{image.index, builder.current.used, w, h, image.sketch, image.seat,
                                                   image.seat ? image.seat->drop * scale : -h});
        builder.current.used += w;
    }
}

std::vector<Line> Typesetter::paragraph_lines(const Paragraph& paragraph, float width,
                                              std::optional<std::size_t> number, const Context& context,
                                              std::span<const std::optional<std::size_t>> levels) {
    const ParagraphFormat& format = paragraph.format;
    RunStyle base_style = paragraph.runs.empty() ? RunStyle{} : paragraph.runs.front().style.get();
    if (!metrics::given_size(format, base_style)) base_style.size = context.size;
    const Look base = look(format, base_style);
    const float indent = metrics::left_indent(format);
    const float box = std::max(width - indent - metrics::indent_right(format), base.size);
    float first = format.list ? 0.0f : metrics::first_line(format);

    // The label, measured first: past the room its level gives, it moves the first line's text.
    std::vector<Piece> label;
    if (format.list) {
        const bool own = format.resolved->list_indents;
        // A level with its own indents has its label at the first line's indent, in its own look.
        const Look label_look = own ? look(format, metrics::label_style(format, base_style)) : base;
        const std::string marker = metrics::list_marker(*format.list, number, levels);
        float label_width = 0.0f;
        for (auto& [text, part_look] : parts(marker, label_look)) {
            const float w = measure(text, part_look);
            label.push_back(Piece{std::move(text), std::move(part_look), label_width, w, false});
            label_width += w;
        }
        const float space = own ? measure(" ", label_look) : 0.0f;
        const float x = own ? metrics::label_start(format, label_width, space) : kMarkerOffset;
        for (Piece& p : label) p.x += x;
        if (own) first = metrics::list_text_start(format, x + label_width, space);
    }

    LineBuilder builder(faces_, base, format, box, first, indent, context.max_height);
    RunStyle own_style;
    if (!metrics::given_size(format, own_style)) own_style.size = context.size;
    builder.own_look = look(format, own_style);
    ObjectSpacing spacing;
    // A run's last word waits for the next run: a word whose look changes inside it
    // ("**rivoj**lanish") is one word, broken only where its text allows.
    std::optional<token::Word> held;
    const auto place_held = [&] {
        if (held) place(builder, std::move(*held));
        held.reset();
    };
    for (const Run& run : paragraph.runs) {
        const bool object = run.native && !run.is_inline_text();
        if (object) place_held();
        std::vector<Token> run_tokens = tokens(run, format, context, spacing);
        for (std::size_t i = 0; i < run_tokens.size(); ++i) {
            auto* word = std::get_if<token::Word>(&run_tokens[i]);
            if (i == 0 && word && held && joins(*held, *word)) {
                held->parts.insert(held->parts.end(), std::make_move_iterator(word->parts.begin()),
                                   std::make_move_iterator(word->parts.end()));
                held->soft_hyphen = word->soft_hyphen;
                if (i + 1 == run_tokens.size()) break;
                place_held();
                continue;
            }
            place_held();
            if (word && i + 1 == run_tokens.size() && !object) held = std::move(*word);
            else place(builder, std::move(run_tokens[i]));
        }
        // An object's own lines (a text box's words) end in it, not in the paragraph.
        if (object) builder.broke = false;
    }
    place_held();
    // A line break ending the paragraph leaves its empty line, as in LibreOffice.
    if (has_content(builder.current) || builder.lines.empty() || builder.broke) builder.finish_line(false, true);

    if (!label.empty() && !builder.lines.empty()) {
        Line& line = builder.lines.front();
        // A label taller than the text makes its line taller, as LibreOffice sets it:
        // each face's line gap above its ascent, the line on the highest and the deepest.
        // The text's own line stands half its gap above, half below.
        const metrics::LineRule rule = metrics::line_rule(format);
        if (!rule.measure || rule.measure->at_least) {
            const auto& loaded = faces_.loaded();
            const auto gap_of = [&](const Look& look) {
                const std::size_t f = look.line_face.value_or(look.face);
                return f < loaded.size() ? loaded[f].gap * look.nominal : 0.0f;
            };
            float gap = line.pieces.empty() ? gap_of(base) : 0.0f;
            for (const Piece& p : line.pieces) gap = std::max(gap, gap_of(p.look));
            const float above = line.baseline + gap * 0.5f, below = line.height - line.baseline - gap * 0.5f;
            float lower = 0.0f, deeper = 0.0f;
            for (const Piece& p : label) {
                const std::size_t f = p.look.line_face.value_or(p.look.face);
                if (f >= loaded.size()) continue;
                lower = std::max(lower, (loaded[f].ascent + loaded[f].gap) * p.look.size - p.look.shift - above);
                deeper = std::max(deeper, loaded[f].descent * p.look.size + p.look.shift - below);
            }
            line.height += lower + deeper;
            line.baseline += lower;
        }
        std::move(label.begin(), label.end(), std::back_inserter(line.pieces));
    }
    return std::move(builder.lines);
}

std::vector<Line> Typesetter::note_lines(std::size_t note, float width, const Context& context) {
    if (note >= document_->notes.size()) return {};
    const Note& n = document_->notes[note];
    std::vector<Paragraph> paragraphs = n.paragraphs;
    RunStyle look;
    if (!n.plain_number) look.vertical = VerticalAlign::Superscript;
    Run number = Run::text_run(note_label(note), look);
    if (paragraphs.empty()) {
        paragraphs.emplace_back().runs.push_back(std::move(number));
    } else {
        auto& runs = paragraphs.front().runs;
        // A plain number stands in the hang of its first line, the text at the indent.
        if (n.plain_number && metrics::first_line(paragraphs.front().format) < 0.0f)
            runs.insert(runs.begin(), Run::text_run("\t", look));
        runs.insert(runs.begin(), std::move(number));
    }
    std::vector<Line> out;
    for (const Paragraph& p : paragraphs) {
        auto lines = paragraph_lines(p, width, std::nullopt, context);
        std::move(lines.begin(), lines.end(), std::back_inserter(out));
    }
    return out;
}

const std::string& Typesetter::note_label(std::size_t note) {
    if (labels_given_) {
        if (note < note_labels_.size()) return note_labels_[note];
        numbered_ = std::to_string(note + 1);
        return numbered_;
    }
    const auto& notes = document_->notes;
    if (note_labels_.size() != notes.size()) {
        note_labels_.clear();
        std::size_t footnotes = 0, endnotes = 0;
        const bool by_page = document_->section.footnotes_by_page && note_pages_.size() == notes.size();
        std::size_t page = 0;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const Note& n = notes[i];
            // Footnotes numbered by page count from the start again on each page.
            if (by_page && !n.endnote && note_pages_[i] != page) {
                page = note_pages_[i];
                footnotes = 0;
            }
            note_labels_.push_back(metrics::note_number(document_->section, n.endnote, n.endnote ? endnotes++ : footnotes++));
        }
    }
    static const std::string none;
    return note < note_labels_.size() ? note_labels_[note] : none;
}

}  // namespace kavrin_core::document::pdf_export
