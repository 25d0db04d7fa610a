// Paragraph properties: the kept "pPr" reconciled with the model's format:
// role style, list numbering, alignment, spacing, indents, then schema order.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/list_numbering.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;


std::int64_t nearest(double v) {
    if (std::isnan(v)) return 0;
    v = std::round(v);
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Whether the properties put the paragraph in a list, read as the reader reads
// them: the direct numId over the style's, of a kind the numbering defines, at
// a level that draws a mark (one without is the paragraph's indent, kept as it was).
bool reads_as_list(const Writer& writer, const Element& ppr) {
    auto [num_id, level] = read_num_pr(ppr);
    auto inherited = writer.inherited_list(ppr);
    if (!num_id && inherited) num_id = inherited->first;
    if (!level) level = inherited ? inherited->second : 0;
    const Numbering& numbering = writer.parts->numbering;
    return num_id && numbering.kind(*num_id, *level).has_value() && !numbering.unmarked(*num_id, *level);
}

void apply_list(Writer& writer, Element& ppr, const Boxed<ListItem>& item) {
    Numbering& numbering = writer.parts->numbering;
    const Element* numpr = ppr.child("numPr");
    if (!item) {
        writer.lists.reset();
        if (numpr) {
            if (const Element* id = numpr->child("numId"); id && id->attr("val") == "0") return;
        }
        // Numbering that names no list definition (a numId the numbering part
        // lacks) reads as no list already: it stays as it was.
        if (!reads_as_list(writer, ppr)) return;
        remove_named(ppr, "numPr");
        if (writer.inherited_list(ppr)) ppr.push(num_pr("0", 0));
        return;
    }
    ListKind kind = item->kind;
    std::uint8_t level = item->level;
    auto [source_id, source_level] = read_num_pr(ppr);
    auto inherited = writer.inherited_list(ppr);
    std::optional<std::string> candidate = source_id ? source_id : (inherited ? std::optional(inherited->first) : std::nullopt);
    std::uint8_t candidate_level = source_level ? *source_level : (inherited ? inherited->second : 0);
    if (candidate && candidate_level == level && numbering.kind(*candidate, level) == kind) {
        writer.lists.commit(kind, *candidate);
        return;
    }
    std::string id;
    if (source_id && numbering.kind(*source_id, level) == kind) {
        id = *source_id;
    } else {
        ListPlan plan = writer.lists.plan(kind, level, numbering);
        if (const auto* use = std::get_if<ListPlan::Use>(&plan.value)) {
            id = use->num_id;
        } else if (std::holds_alternative<ListPlan::Missing>(plan.value)) {
            id = numbering.ensure(kind);
        } else if (auto again = numbering.restart_candidate(kind, writer.lists.used)) {
            id = *again;
        } else {
            std::string e = numbering.ensure(kind);
            std::string abstract_id;
            for (const NumDef& def : numbering.nums) {
                if (def.id == e) {
                    abstract_id = def.abstract_id;
                    break;
                }
            }
            id = numbering.add_num(abstract_id, true);
        }
        // A list that counts from another number than its definition starts
        // (one read from another format) begins with a num that says so.
        const std::uint32_t first = item->start.value_or(1);
        const bool differs = numbering.start(id, level).value_or(1) != first;
        if (kind == ListKind::Numbered && (differs || item->restart)) {
            if (!writer.lists.used.contains(id)) {
                // A num not used yet counts from its own start already.
                if (differs) id = numbering.add_num(numbering.abstract_of(id), false, std::pair{level, first});
            } else if (level > 0 && numbering.added.contains(id)) {
                // A level below the first begins in a list already under way:
                // the list's own num says where that level counts from.
                if (differs) numbering.set_level_start(id, level, first);
            } else if (level == 0 && item->start) {
                // The count starts again inside a list under way (1. 2. then 5. 6.):
                // from here the list goes on in a num of its own that says where.
                id = numbering.add_num(numbering.abstract_of(id), false, std::pair{level, first});
            }
        }
    }
    // A bullet level that draws its file's mark gets a num whose level says so;
    // one without, in a num this write made, the program's own mark.
    if (kind == ListKind::Bullet) {
        std::optional<std::string_view> mark;
        if (item->label && !item->label->text.empty()) mark = item->label->text;
        else if (numbering.added.contains(id)) mark = default_bullet(level);
        if (mark && numbering.level_mark(id, level) != *mark) id = numbering.add_bullet_num(id, level, *mark);
    }
    remove_named(ppr, "numPr");
    ppr.push(num_pr(id, level));
    writer.lists.commit(kind, id);
}

void apply_align(Element& ppr, Align align) {
    if (align == Align::Left) return;
    if (const Element* jc = ppr.child("jc")) {
        if (auto v = jc->attr("val"); v && read_align(*v) == align) return;
    }
    remove_named(ppr, "jc");
    std::string_view value = align == Align::Center ? "center" : align == Align::Right ? "right" : "both";
    ppr.push(wel("jc").with_attr("w:val", value));
}

void apply_spacing(Element& ppr, const ParagraphFormat& f) {
    if (!f.line_spacing && !f.space_before && !f.space_after && !ppr.child("spacing")) return;
    Element& s = child_entry(ppr, "spacing");
    if (f.space_before) {
        set_twips(s, "before", *f.space_before);
    } else {
        remove_attrs(s, {"before"});
    }
    if (f.space_after) {
        set_twips(s, "after", *f.space_after);
    } else {
        remove_attrs(s, {"after"});
    }
    if (f.line_spacing) {
        float m = *f.line_spacing;
        bool keep = false;
        if (auto v = s.attr("line")) {
            if (auto x = parse_length(*v); x && std::fabs(std::fabs(*x) / 240.0f - m) < 0.01f) keep = true;
        }
        if (!keep) s.set_attr("w:line", fmt::format("{}", nearest(static_cast<double>(m) * 240.0)));
        remove_attrs(s, {"lineRule"});
        s.set_attr("w:lineRule", "auto");
    } else {
        auto rule = s.attr("lineRule");
        if ((!rule || *rule == "auto") && s.attr("line")) remove_attrs(s, {"line", "lineRule"});
    }
    prune(ppr, "spacing");
}

void apply_indent(Element& ppr, const ParagraphFormat& f) {
    Indents source;
    if (const Element* ind = ppr.child("ind")) source = indent_of(*ind);
    bool left = !(std::fabs(source.left - f.indent_left) < 0.01f);
    bool right = !(std::fabs(source.right - f.indent_right) < 0.01f);
    bool first = !(std::fabs(source.first_line - f.first_line) < 0.01f);
    if (!left && !right && !first) return;
    Element& ind = child_entry(ppr, "ind");
    auto side = [&](std::string_view a, std::string_view b, float value) {
        std::string_view name = ind.attr(a) ? a : ind.attr(b) ? b : a;
        std::string keep(name);
        remove_attrs(ind, {a, b});
        if (value != 0) set_twips(ind, keep, value);
    };
    if (left) side("left", "start", f.indent_left);
    if (right) side("right", "end", f.indent_right);
    if (first) {
        remove_attrs(ind, {"firstLine", "hanging"});
        if (f.first_line > 0) set_twips(ind, "firstLine", f.first_line);
        if (f.first_line < 0) set_twips(ind, "hanging", -f.first_line);
    }
    prune(ppr, "ind");
}

// The paragraph's own stops: the kept w:tabs when it says them, else written anew.
void apply_tabs(Element& ppr, const ParagraphFormat& f) {
    TabStops own;
    if (f.tabs)
        for (const TabStop& t : *f.tabs)
            if (t.own) own.push_back(t);
    const Element* kept = ppr.child("tabs");
    if (kept ? read_tabs(*kept) == own : own.empty()) return;
    remove_named(ppr, "tabs");
    if (own.empty()) return;
    Element tabs = wel("tabs");
    for (const TabStop& t : own) {
        static constexpr std::string_view kinds[] = {"left", "center", "right", "decimal", "bar", "clear"};
        static constexpr std::string_view leaders[] = {"none", "dot", "hyphen", "underscore", "middleDot"};
        Element tab = wel("tab").with_attr("w:val", kinds[static_cast<std::size_t>(t.kind)]);
        if (t.leader != TabLeader::None) tab.set_attr("w:leader", leaders[static_cast<std::size_t>(t.leader)]);
        set_twips(tab, "pos", t.pos);
        tabs.push(std::move(tab));
    }
    ppr.push(std::move(tabs));
}

// A side's room beside the text: its line (a double's two lines and their gap) and its space.
float room(const std::optional<BorderLine>& line) {
    if (!line) return 0.0f;
    return border_width(*line) + line->space;
}

// The borders as a DOCX can say them: no side that keeps only room, and
// boxes always join; its side lines stand in the margin.
std::optional<ParagraphBorders> docx_box(ParagraphBorders b) {
    for (auto* side : {&b.top, &b.bottom, &b.left, &b.right, &b.between})
        if (*side && (*side)->style == BorderStyle::None) side->reset();
    b.inside = false;
    b.joins = true;
    if (!b.any()) return std::nullopt;
    return b;
}

// The model's borders over what the style chain gives: a w:pBdr saying every
// side that differs, "nil" where the style has a line the paragraph has not.
void apply_borders(const Writer& writer, Element& ppr, const ParagraphFormat& f) {
    const std::optional<ParagraphBorders> want =
        f.resolved->borders ? docx_box(*f.resolved->borders) : std::nullopt;
    std::optional<std::string_view> style;
    if (const Element* s = ppr.child("pStyle")) style = s->attr("val");
    const ParagraphBorders under = writer.parts->styles.props(style, false).borders;
    ParagraphBorders have = under;
    if (const Element* own = ppr.child("pBdr")) read_borders(*own, have);
    if (docx_box(have) == want) return;
    remove_named(ppr, "pBdr");
    const ParagraphBorders none;
    const ParagraphBorders& w = want ? *want : none;
    Element pbdr = wel("pBdr");
    const std::pair<const std::optional<BorderLine>*, const std::optional<BorderLine>*> sides[] = {
        {&w.top, &under.top}, {&w.left, &under.left}, {&w.bottom, &under.bottom}, {&w.right, &under.right},
        {&w.between, &under.between}};
    constexpr std::string_view kNames[] = {"top", "left", "bottom", "right", "between"};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& [line, base] = sides[i];
        if (!*line) {
            if (*base) pbdr.push(wel(kNames[i]).with_attr("w:val", "nil"));
            continue;
        }
        const BorderLine& l = **line;
        const std::string_view val = l.style == BorderStyle::Double         ? "double"
                                     : l.style == BorderStyle::Dotted       ? "dotted"
                                     : l.style == BorderStyle::Dashed       ? "dashed"
                                     : l.style == BorderStyle::DashSmallGap ? "dashSmallGap"
                                     : l.style == BorderStyle::DashDot      ? "dotDash"
                                     : l.style == BorderStyle::DashDotDot   ? "dotDotDash"
                                     : l.style == BorderStyle::Thick        ? "thick"
                                                                            : "single";
        pbdr.push(wel(kNames[i])
                      .with_attr("w:val", val)
                      .with_attr("w:sz", fmt::format("{}", std::clamp<std::int64_t>(nearest(l.width * 8.0), 2, 96)))
                      .with_attr("w:space", fmt::format("{}", std::clamp<std::int64_t>(nearest(l.space), 0, 31)))
                      .with_attr("w:color", fmt::format("{:06X}", l.colour & 0xFFFFFFu)));
    }
    if (!pbdr.children.empty()) ppr.push(std::move(pbdr));
}

}  // namespace

std::optional<std::pair<std::string, std::uint8_t>> Writer::inherited_list(const Element& ppr) const {
    const Element* style = ppr.child("pStyle");
    if (!style) return std::nullopt;
    auto id = style->attr("val");
    if (!id) return std::nullopt;
    return Styles::list(parts->styles.defs, *id);
}

void Writer::apply_role(Element& ppr, const Role& role) {
    std::optional<Role> source;
    bool from_style = false;
    // As the reader does: a style of the sheet that stands for no role makes
    // the paragraph Normal whatever its outline level, so that level is kept.
    bool styled_normal = false;
    if (const Element* style = ppr.child("pStyle")) {
        if (auto id = style->attr("val")) {
            source = Styles::role(parts->styles.defs, *id);
            from_style = source.has_value();
            const auto& defs = parts->styles.defs;
            styled_normal = !source && std::any_of(defs.begin(), defs.end(),
                                                   [&](const StyleDef& d) { return d.id == *id; });
        }
    }
    if (!source && !styled_normal) source = outline_heading(ppr);
    bool normal = role.is<Role::Normal>();
    bool change = source ? !(*source == role) : !normal;
    if (!change) return;
    remove_named(ppr, "outlineLvl");
    if (!normal || from_style) remove_named(ppr, "pStyle");
    if (!normal) ppr.push(wel("pStyle").with_attr("w:val", parts->styles.ensure(Preset::role(role))));
}

Element Writer::paragraph_properties(std::optional<Element> source, const ParagraphFormat& format) {
    Element ppr = source ? std::move(*source) : wel("pPr");
    apply_role(ppr, format.role);
    apply_list(*this, ppr, format.list);
    apply_align(ppr, format.align);
    apply_spacing(ppr, format);
    apply_borders(*this, ppr, format);
    // Side lines another format stands inside the indents stand in a DOCX's
    // margin: the indents grow by their room so the text stays where it was.
    if (const auto& b = format.resolved->borders; b && b->inside && (b->left || b->right)) {
        ParagraphFormat shifted = format;
        shifted.indent_left += room(b->left);
        shifted.indent_right += room(b->right);
        apply_indent(ppr, shifted);
    } else {
        apply_indent(ppr, format);
    }
    apply_tabs(ppr, format);
    sort_by_schema(ppr.children, PPR_ORDER);
    return ppr;
}

}  // namespace kavrin_core::document::docx
