#include <algorithm>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "core/document/html/html.h"
#include "core/document/numbers.h"
#include "core/document/rtf/kept_style.h"
#include "core/document/list_numbering.h"
#include "core/document/rtf/parser.h"
#include "core/document/rtf/rtf.h"
#include "core/document/unicode.h"

namespace kavrin_core::document::rtf {

namespace {

std::optional<Role> outline_role(std::optional<std::int32_t> outline) {
    if (outline && *outline >= 0 && *outline <= 8) return Role::heading(static_cast<std::uint8_t>(std::min(*outline + 1, 3)));
    return std::nullopt;
}

// The bookmark lines of a paragraph of `length` characters: one inside the text
// at its end is one after it; the length closes them when any is inside.
std::string placed_marks(std::string_view marks, std::size_t length) {
    std::string out;
    bool inside = false;
    while (!marks.empty()) {
        const std::size_t nl = marks.find('\n');
        std::string_view line = marks.substr(0, nl);
        marks = nl == std::string_view::npos ? std::string_view{} : marks.substr(nl + 1);
        if (line.starts_with('m')) {
            const std::size_t space = line.find(' ');
            const std::string_view digits = line.substr(2, space == std::string_view::npos ? 0 : space - 2);
            if (auto at = parse_unsigned(digits, length); at && *at == length) {
                out += fmt::format("a{}{}\n", line[1], line.substr(space + 1));
                continue;
            }
            inside = true;
        }
        out += fmt::format("{}\n", line);
    }
    if (inside) out += fmt::format("l{}\n", length);
    return out;
}

}  // namespace

std::optional<Role> style_role(const StyleDef& style) {
    std::string name = unicode::fold_case(unicode::trim_white_space(style.name));
    std::string_view n = name;
    if (n.size() >= 8 && n.starts_with("heading ")) {
        if (auto level = parse_unsigned(unicode::trim_white_space(n.substr(8)), 255))
            return Role::heading(*level == 0 ? 1 : static_cast<std::uint8_t>(std::min<std::uint64_t>(*level, 3)));
    }
    if (n == "title") return Role::Title{};
    if (n == "quote" || n == "intense quote" || n == "block text") return Role::Quote{};
    if (n == "code" || n == "source code" || n == "html preformatted") return Role::Code{};
    return outline_role(style.outline);
}

RunStyle Parser::run_style() const {
    RunStyle s;
    if (group_.size) s.size = static_cast<float>(*group_.size) / 2.0f;
    // Text in no font of its own, or in the default one (\deff), is in its paragraph
    // style's font, else in the default, which a writer with another default must
    // name; the writer's own default stays unnamed.
    const bool own = group_.font && group_.font != default_font_;
    const std::optional<std::int32_t> styled = own ? std::nullopt : style_font(story_.props.style);
    if (const std::optional<std::int32_t> font = own ? group_.font : styled ? styled : default_font_) {
        if (auto it = fonts_.find(*font); it != fonts_.end() && (group_.font || styled || it->second.view() != kDefaultFace))
            s.font = it->second;
    }
    s.link = group_.link;
    if (group_.color && *group_.color < colors_.size()) s.color = colors_[*group_.color];
    if (group_.highlight && *group_.highlight < colors_.size()) s.highlight = colors_[*group_.highlight];
    s.bold = group_.bold;
    s.italic = group_.italic;
    // Complex-script letters take their own weight and slant (\ab, \ai), never
    // \b and \i; where both agree the model leaves them to the Latin ones.
    if (group_.complex_bold != group_.bold) s.complex.bold = group_.complex_bold;
    if (group_.complex_italic != group_.italic) s.complex.italic = group_.complex_italic;
    if (group_.complex_size) s.complex.size = static_cast<float>(*group_.complex_size) / 2.0f;
    if (group_.complex_font) {
        if (auto it = fonts_.find(*group_.complex_font); it != fonts_.end()) s.complex.font = it->second;
    }
    s.underline = group_.underline;
    s.strike = group_.strike;
    s.caps = group_.caps;
    s.small_caps = group_.small_caps;
    s.width_scale = static_cast<float>(group_.width_percent) / 100.0f;
    s.vertical = group_.vertical == 1 ? VerticalAlign::Superscript
                 : group_.vertical == 2 ? VerticalAlign::Subscript
                                        : VerticalAlign::Baseline;
    return s;
}

// A style's font, taken from the style it is based on where it names none or the
// default one (as LibreOffice reads them); the chain is followed a few steps at most.
std::optional<std::int32_t> Parser::style_font(std::optional<std::int32_t> style) const {
    for (int step = 0; style && step < 16; ++step) {
        auto it = styles_.find(*style);
        if (it == styles_.end()) return std::nullopt;
        if (it->second.font && it->second.font != default_font_) return it->second.font;
        if (it->second.based_on == style) return std::nullopt;
        style = it->second.based_on;
    }
    return std::nullopt;
}

std::optional<Revision> Parser::revision() const {
    auto author = [&](std::optional<std::size_t> index) -> std::optional<Symbol> {
        if (index && *index < authors_.size()) return authors_[*index];
        return std::nullopt;
    };
    if (group_.deleted) {
        return Revision{author(group_.delete_author ? group_.delete_author : group_.insert_author),
                        RevisionKind::Deletion};
    }
    if (group_.inserted) return Revision{author(group_.insert_author), RevisionKind::Insertion};
    return std::nullopt;
}

void Parser::push_block(Block block) {
    if (auto table = story_.table.take()) story_.blocks.emplace_back(std::move(*table));
    story_.blocks.push_back(std::move(block));
}

void Parser::push_atomic(Run run) {
    run.style = run_styles_.share(run_style());
    story_.paragraph.runs.push_back(std::move(run));
}

void Parser::end_paragraph() {
    split_by_page_ = false;
    bool in_table = story_.props.in_table;
    bool rule = story_.props.rule_below;
    const std::optional<std::int32_t> list = story_.props.list_override;
    Paragraph p = finish_paragraph();
    if (in_table) {
        story_.table.add_paragraph(std::move(p));
    } else if (rule && p.runs.empty()) {
        last_list_.reset();
        push_block(Rule{});
    } else {
        count_on(p, list);
        push_block(std::move(p));
    }
}

void Parser::count_on(Paragraph& p, std::optional<std::int32_t> list) {
    if (!list || !p.format.list || p.format.list->kind != ListKind::Numbered) {
        last_list_.reset();
        return;
    }
    ListItem& item = *p.format.list;
    ListRunState& state = list_runs_[*list];
    const std::size_t level = std::min<std::size_t>(item.level, state.seen.size() - 1);
    const std::size_t number = state.counter.next(item).value_or(1);
    if (last_list_ != list) {
        state.resumed.fill(std::nullopt);
        state.seen.fill(false);
    }
    last_list_ = list;
    // A level above forgets the ones below it, in the model as in the counter.
    for (std::size_t deeper = level + 1; deeper < state.seen.size(); ++deeper) {
        state.seen[deeper] = false;
        state.resumed[deeper].reset();
    }
    if (!state.seen[level]) {
        state.seen[level] = true;
        if (number != item.start.value_or(1) && number <= std::numeric_limits<std::uint32_t>::max())
            state.resumed[level] = static_cast<std::uint32_t>(number);
    }
    if (state.resumed[level]) item.start = state.resumed[level];
}

Paragraph Parser::finish_paragraph() {
    const ParagraphProps& props = story_.props;
    ParagraphFormat f;
    KeptStyle kept;
    std::optional<std::int32_t> text_start;  // a first-line indent the list level sets
    bool list_item = props.listed || story_.marker != 2;
    std::uint8_t level = 0;
    if (list_item) {
        if (props.list_level) {
            level = *props.list_level;
        } else if (props.indent_left > 185039) {
            level = 8;
        } else {
            level = static_cast<std::uint8_t>(std::min(std::max(props.indent_left / 720, 1) - 1, 8));
        }
        // The list table says what a level draws; the label text written
        // beside it ("o" for Word's second bullet level) only guesses.
        std::optional<LevelDef> label;
        std::optional<std::uint32_t> start = props.list_start;
        std::optional<ListLabel> drawn;
        if (props.list_override) {
            if (auto o = list_overrides_.find(*props.list_override); o != list_overrides_.end()) {
                if (auto l = list_levels_.find(o->second); l != list_levels_.end() && level < l->second.size()) {
                    label = l->second[level];
                    start = l->second[level].start;
                    drawn = level_label(l->second, level);
                    // What the level draws anyway needs no label of its own.
                    const ListKind drawn_kind =
                        label->label == LevelLabel::Bullet ? ListKind::Bullet : ListKind::Numbered;
                    if (drawn && is_default_label(*drawn, level, drawn_kind)) drawn.reset();
                }
            }
        }
        // A level that draws no label (LibreOffice's headings under its unnumbered
        // outline list) makes no list item; the tab after its empty label still
        // sets the text at the next default tab stop.
        if (label && label->label == LevelLabel::None) {
            list_item = false;
            const std::int32_t start = props.indent_left + props.first_line;
            if (label->tab && start >= 0) {
                const std::int32_t stop = (start / default_tab_ + 1) * default_tab_;
                text_start = stop - props.indent_left;
            }
        }
        ListKind kind = label                  ? (label->label == LevelLabel::Bullet ? ListKind::Bullet : ListKind::Numbered)
                        : props.list_kind == 0 ? ListKind::Bullet
                        : props.list_kind == 1 ? ListKind::Numbered
                        : story_.marker == 1   ? ListKind::Numbered
                                               : ListKind::Bullet;
        const bool numbered = kind == ListKind::Numbered;
        if (list_item)
            f.list = ListItem{kind, level, numbered ? start : std::nullopt, false, std::move(drawn)};
    }
    std::optional<Role> role;
    if (props.style) {
        if (auto it = styles_.find(*props.style); it != styles_.end()) role = style_role(it->second);
    }
    if (!role) role = outline_role(props.outline);
    f.role = role.value_or(Role{});
    if (props.line && props.line_multiple && *props.line > 0) f.line_spacing = static_cast<float>(*props.line) / 240.0f;
    // Lines are single and paragraphs take no room around them unless the file
    // says otherwise (the program's defaults are for its own documents); \sl without \slmult1 is a height in
    // twips, at least when positive and exact when negative.
    ResolvedFormat resolved;
    resolved.line_spacing = 1.0f;
    resolved.space_before = 0.0f;
    resolved.space_after = 0.0f;
    if (props.line && !props.line_multiple && *props.line != 0 && *props.line > -31680 && *props.line < 31680)
        resolved.line_measure =
            LineMeasure{static_cast<float>(std::abs(*props.line)) / 20.0f, *props.line > 0};
    // The file's default stops, for the paragraphs they place anything in.
    if (std::any_of(story_.paragraph.runs.begin(), story_.paragraph.runs.end(),
                    [](const Run& r) { return r.text.find('\t') != std::string::npos; }))
        resolved.tab_interval = static_cast<float>(default_tab_) / 20.0f;
    // The paragraph's own sides over its style's: the nearest style of the chain
    // that names borders gives them, as LibreOffice reads them, only by \box or
    // under a paragraph naming a border of its own.
    ParagraphBorders borders = props.borders;
    std::optional<std::int32_t> style = props.style;
    for (int depth = 0; style && depth < 16; ++depth) {
        auto it = styles_.find(*style);
        if (it == styles_.end()) break;
        const StyleDef& def = it->second;
        if (def.border_words) {
            if (def.boxed || props.border_side >= 0) {
                const ParagraphBorders& theirs = def.borders;
                for (auto [mine, under] :
                     {std::pair{&borders.top, &theirs.top}, std::pair{&borders.bottom, &theirs.bottom},
                      std::pair{&borders.left, &theirs.left}, std::pair{&borders.right, &theirs.right},
                      std::pair{&borders.between, &theirs.between}})
                    if (!*mine) *mine = *under;
            }
            break;
        }
        style = def.based_on;
    }
    if (borders.any()) {
        resolved.borders = borders;
        resolved.borders->inside = true;
    }
    f.resolved = formats_.share(resolved);
    if (props.space_before) f.space_before = static_cast<float>(*props.space_before) / 20.0f;
    if (props.space_after) f.space_after = static_cast<float>(*props.space_after) / 20.0f;
    f.indent_right = static_cast<float>(props.indent_right) / 20.0f;
    if (list_item) {
        // The list's own indent holds the label; a smaller \li (LibreOffice writes
        // \li360\fi-360) adds nothing rather than taking the label's room.
        f.indent_left = static_cast<float>(std::max(props.indent_left - 720 * (level + 1), 0)) / 20.0f;
        f.first_line = static_cast<float>(props.first_line + 360) / 20.0f;
        // The writer gives a level that room again; an item the file set nearer
        // the margin (every level of a list at 1.25 cm) keeps the file's indent.
        if (props.indent_left < 720 * (level + 1)) kept.list_indent = {level, props.indent_left, props.first_line};
    } else {
        f.indent_left = static_cast<float>(props.indent_left) / 20.0f;
        f.first_line = static_cast<float>(text_start.value_or(props.first_line)) / 20.0f;
    }
    f.align = props.align;
    // A paragraph's own stops replace its style's, and a style's its base's, as
    // LibreOffice reads them.
    if (!props.tabs.empty()) {
        f.tabs = props.tabs;
    } else {
        std::optional<std::int32_t> style = props.style;
        for (int depth = 0; style && depth < 16; ++depth) {
            auto it = styles_.find(*style);
            if (it == styles_.end()) break;
            if (!it->second.tabs.empty()) {
                f.tabs = it->second.tabs;
                break;
            }
            style = it->second.based_on;
        }
    }

    std::vector<Run> runs = std::move(story_.paragraph.runs);
    story_.paragraph = Paragraph{};
    story_.marker = 2;
    drop_placeholder_ = false;

    // Formatting the role implies is not kept on the runs.
    static const Symbol kCourier = Symbol::intern("Courier New");
    std::optional<float> implied_size;
    if (f.role.is<Role::Title>()) implied_size = 28.0f;
    if (auto l = f.role.heading_level()) implied_size = *l == 1 ? 24.0f : *l == 2 ? 18.0f : 14.0f;
    Paragraph out;
    out.format = f;
    // The style the file gives the paragraph goes back with it, and so does what
    // of the role's look the runs had: a save writes neither more nor less.
    // role_look: the runs look as the writer makes a paragraph of the role look.
    bool role_look = true;
    for (const Run& r : runs) {
        if (r.image || r.note || r.comment || r.field || r.native) continue;
        if (f.role.is<Role::Title>() || f.role.is<Role::Heading>()) role_look = role_look && r.style->bold && r.style->size;
        else if (f.role.is<Role::Quote>()) role_look = role_look && r.style->italic;
        else if (f.role.is<Role::Code>()) role_look = role_look && r.style->font;
    }
    for (Run& r : runs) {
        if (f.role.is<Role::Title>() || f.role.is<Role::Heading>()) {
            kept.bold = kept.bold || r.style->bold;
            kept.size = kept.size || (r.style->size && r.style->size == implied_size);
            r.style.edit().bold = false;
            if (r.style->size == implied_size) r.style.edit().size.reset();
        } else if (f.role.is<Role::Quote>()) {
            kept.italic = kept.italic || r.style->italic;
            r.style.edit().italic = false;
        } else if (f.role.is<Role::Code>()) {
            kept.face = kept.face || r.style->font == kCourier;
            if (r.style->font == kCourier) r.style.edit().font.reset();
        }
        // Complex-script letters the run keeps regular (\b without \ab) stay so:
        // the role's weight, which stands for the dropped \b, is not theirs.
        if (r.image || r.note || r.comment || r.field || r.native) {
            out.runs.push_back(std::move(r));
        } else {
            html::push_revised(out.runs, r.text, r.style, r.change, run_styles_);
        }
    }
    // A paragraph styled as the writer styles its role needs nothing kept.
    const std::string code = role_code(f.role);
    std::optional<std::int32_t> role_style;
    if (role_styles_) {
        if (auto it = role_styles_->find(code); it != role_styles_->end()) role_style = it->second;
    }
    const std::optional<std::uint8_t> heading = f.role.heading_level();
    const bool as_written = f.role.is<Role::Normal>()
                                ? (!props.style || *props.style == 0) && !props.outline
                                : role_look && role_style && props.style == role_style &&
                                      props.outline == (heading ? std::optional<std::int32_t>(*heading - 1) : std::nullopt);
    std::string markup;
    if (!as_written || kept.list_indent) {
        kept.style = props.style;
        kept.outline = props.outline;
        kept.role = code;
        markup = kept_style_lines(kept);
    }
    if (!story_.marks.empty()) markup += std::string(kRtfMarks) + placed_marks(story_.marks, out.char_len());
    story_.marks.clear();
    if (!markup.empty()) out.native = Native{std::move(markup), {}, DocFormat::Rtf};
    return out;
}

}  // namespace kavrin_core::document::rtf
