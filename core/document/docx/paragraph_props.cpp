// Paragraph properties: role from the style sheet or the outline level, list
// membership, alignment, spacing and indents; what the format now holds is
// taken out of the working copy kept for the writer.
#include <algorithm>
#include <cmath>

#include "core/document/docx/order.h"
#include "core/document/docx/reader.h"
#include "core/document/symbol_fonts.h"

namespace kavrin_core::document::docx {


Align read_align(std::string_view jc) {
    if (jc == "center") return Align::Center;
    if (jc == "right" || jc == "end") return Align::Right;
    if (jc == "both" || jc == "justify" || jc == "distribute") return Align::Justify;
    return Align::Left;
}

std::optional<Role> outline_heading(const Element& ppr) {
    const Element* outline = ppr.child("outlineLvl");
    if (!outline) return std::nullopt;
    auto level = parse_u8(attr_or(*outline, "val"));
    if (!level || *level > 8) return std::nullopt;
    return Role::heading(static_cast<std::uint8_t>(std::min<int>(*level, 2) + 1));
}

Indents indent_of(const Element& ind) {
    auto either = [&](std::string_view a, std::string_view b) {
        if (auto v = twips(ind, a)) return *v;
        return twips(ind, b).value_or(0.0f);
    };
    Indents out;
    out.left = either("left", "start");
    out.right = either("right", "end");
    if (auto hanging = twips(ind, "hanging")) {
        out.first_line = -*hanging;
    } else {
        out.first_line = twips(ind, "firstLine").value_or(0.0f);
    }
    return out;
}

const std::string& Reader::canonical_role(const Role& role) {
    for (const auto& [r, id] : canonical_roles_) {
        if (r == role) return id;
    }
    canonical_roles_.emplace_back(role, Styles::canonical(parts->styles.defs, Preset::role(role)));
    return canonical_roles_.back().second;
}

ResolvedFormat Reader::resolved_under(const Element* ppr, const std::optional<std::string>& style_id,
                                      TabStops* tabs) const {
    const Styles& styles = parts->styles;
    StyleProps props = styles.props(style_id ? std::optional<std::string_view>(*style_id) : std::nullopt, false,
                                    table_paragraph_ ? &*table_paragraph_ : nullptr);
    ResolvedFormat out = resolved_of(props, styles.theme);
    out.larger_space = parts->settings;
    out.tab_interval = parts->default_tab;
    // The style's stops under the paragraph's own (its clearing ones kept for the writer).
    if (tabs) {
        *tabs = std::move(props.tabs);
        if (const Element* own = ppr ? ppr->child("tabs") : nullptr) overlay_tabs(*tabs, read_tabs(*own), true);
    }
    // A style the sheet defines gives its paragraphs only the weight and slant
    // it says (a heading style without w:b is regular); an unknown one keeps its role's.
    const bool defined = !style_id || std::any_of(styles.defs.begin(), styles.defs.end(),
                                                  [&](const StyleDef& d) { return d.id == *style_id; });
    if (defined) {
        if (!out.bold) out.bold = false;
        if (!out.italic) out.italic = false;
    }
    // Complex-script letters take w:bCs and w:iCs, never w:b and w:i.
    if (!out.complex.bold) out.complex.bold = false;
    if (!out.complex.italic) out.complex.italic = false;
    // What the format means where no style says: single lines, no space around.
    if (!out.line_spacing && !out.line_measure) out.line_spacing = 1.0f;
    if (!out.space_before) out.space_before = 0.0f;
    if (!out.space_after) out.space_after = 0.0f;
    // The style contextual spacing compares: a paragraph naming none has the default one.
    if (style_id) {
        out.style = Symbol(*style_id);
    } else {
        for (const StyleDef& d : styles.defs) {
            if (d.is_default && !d.character) {
                out.style = Symbol(d.id);
                break;
            }
        }
    }
    if (!ppr) return out;
    if (const Element* c = ppr->child("contextualSpacing")) out.contextual_spacing = is_on(*c);
    if (const Element* k = ppr->child("keepNext")) out.keep_next = is_on(*k);
    if (const Element* k = ppr->child("keepLines")) out.keep_lines = is_on(*k);
    if (const Element* w = ppr->child("widowControl")) out.orphans = out.widows = is_on(*w) ? 2 : 0;
    if (const Element* b = ppr->child("bidi")) out.right_to_left = is_on(*b);
    // The paragraph's own borders over its style's; its kept markup writes them back.
    if (const Element* pbdr = ppr->child("pBdr")) {
        ParagraphBorders borders = out.borders.value_or(ParagraphBorders{});
        read_borders(*pbdr, borders);
        out.borders = borders.any() ? Boxed<ParagraphBorders>(borders) : Boxed<ParagraphBorders>();
    }
    // The paragraph's own values: an exact or at-least height, which its kept
    // markup writes back, and the indents it sets, zero included.
    if (ppr->child("spacing")) {
        StyleProps own;
        own.read_paragraph(*ppr);
        if (own.line) {
            const ResolvedFormat direct = resolved_of(own, styles.theme);
            out.line_measure = direct.line_measure;
            if (direct.line_measure) out.line_spacing.reset();
        }
    }
    if (const Element* ind = ppr->child("ind")) {
        if (ind->attr("left") || ind->attr("start")) out.indent_left.reset();
        if (ind->attr("right") || ind->attr("end")) out.indent_right.reset();
        if (ind->attr("hanging") || ind->attr("firstLine")) out.first_line.reset();
    }
    // The paragraph's own alignment, left included, is its format's.
    if (ppr->child("jc")) out.align.reset();
    return out;
}

ParagraphProps Reader::paragraph_style(const Element& paragraph) {
    ParagraphProps out;
    const Element* source = paragraph.child("pPr");
    out.ppr = source ? *source : Element("w:pPr");
    Element& ppr = out.ppr;
    const auto& defs = parts->styles.defs;

    std::optional<std::string> style_id;
    if (const Element* ps = ppr.child("pStyle")) {
        if (auto v = ps->attr("val")) style_id = std::string(*v);
    }
    bool in_sheet = style_id && std::any_of(defs.begin(), defs.end(), [&](const StyleDef& d) { return d.id == *style_id; });
    std::optional<Role> role = style_id ? Styles::role(defs, *style_id) : std::nullopt;
    if (role) {
        // A direct outline level is read against the style it sits beside: the
        // writer would take it for the role without the style.
        if (*style_id == canonical_role(*role) && !ppr.child("outlineLvl")) remove_named(ppr, "pStyle");
    } else if (!in_sheet) {
        role = outline_heading(ppr);
    }
    out.format.role = role.value_or(Role::Normal{});
    TabStops tabs;
    ResolvedFormat resolved = resolved_under(source, style_id, &tabs);
    if (!tabs.empty()) out.format.tabs = std::move(tabs);

    // List membership: the paragraph's own numPr over the style's.
    auto [num_id, level] = read_num_pr(ppr);
    std::optional<std::pair<std::string, std::uint8_t>> style_list;
    if (style_id) style_list = Styles::list(defs, *style_id);
    if (!num_id && style_list) num_id = style_list->first;
    if (!level) level = style_list ? style_list->second : 0;
    // A level without a marker (numFmt "none") shows no list; its numPr stays in the markup.
    if (num_id && !parts->numbering.unmarked(*num_id, *level)) {
        if (auto kind = parts->numbering.kind(*num_id, *level)) {
            const bool numbered = *kind == ListKind::Numbered;
            const LevelLook look = parts->numbering.look(*num_id, *level);
            std::optional<ListLabel> label = numbered ? parts->numbering.label(*num_id, *level) : std::nullopt;
            // A bullet level's own mark ("●", "o").
            LabelLook mark = look.run;
            if (!numbered) {
                if (auto shown = bullet_mark(look)) label = ListLabel{std::move(*shown)};
                // The symbol font's mark is drawn in a face that has it where Unicode has it.
                if (mark.font && is_symbol_font(mark.font->view())) mark.font = Symbol("OpenSymbol");
            }
            if (label && parts->styles.language) label->language = Symbol(*parts->styles.language);
            // The level's indents stand over its style's; the paragraph's own over both.
            if (look.indent_left || look.first_line) {
                ResolvedFormat& r = resolved;
                const Element* own = source ? source->child("ind") : nullptr;
                const auto sets = [&](std::string_view a, std::string_view b) {
                    return own && (own->attr(a) || own->attr(b));
                };
                if (look.indent_left && !sets("left", "start")) r.indent_left = look.indent_left;
                if (look.first_line && !sets("hanging", "firstLine")) r.first_line = look.first_line;
                r.list_indents = true;
                r.label = mark;
                r.label_suffix = look.suffix;
                r.label_align = look.align;
                r.tab_interval = parts->default_tab;
            }
            // The level's stops stand over the style's and over the paragraph's clears, as
            // LibreOffice lays them out; the paragraph's own stops stay, to be written back.
            if (!look.tabs.empty()) {
                TabStops merged = out.format.tabs ? *out.format.tabs : TabStops{};
                for (const TabStop& stop : look.tabs) {
                    const auto same = [&](const TabStop& t) { return std::abs(t.pos - stop.pos) < 0.03f; };
                    if (std::ranges::any_of(merged, [&](const TabStop& t) {
                            return same(t) && t.own && t.kind != TabKind::Clear;
                        }))
                        continue;
                    std::erase_if(merged, [&](const TabStop& t) { return same(t) && !t.own; });
                    merged.insert(std::ranges::find_if(merged, [&](const TabStop& t) { return t.pos > stop.pos; }), stop);
                }
                out.format.tabs = std::move(merged);
            }
            std::optional<std::uint32_t> start = numbered ? parts->numbering.start(*num_id, *level) : std::nullopt;
            // A num met for the first time right after another list's item begins
            // its level again, even at the number the list before began at.
            const bool restart = numbered && lists.current && *lists.current != *num_id &&
                                 !lists.used.contains(*num_id) &&
                                 parts->numbering.counts_again(*lists.current, *num_id, *level);
            if (restart) start = start.value_or(1);
            out.format.list = ListItem{*kind, *level, start, restart, std::move(label)};
            out.num_id = num_id;
        }
    }
    out.format.resolved = formats_.share(resolved);

    if (const Element* jc = ppr.child("jc")) {
        std::string_view value = attr_or(*jc, "val");
        out.format.align = read_align(value);
        // Only the value the writer puts back is taken out: "distribute" (and
        // "end", which follows the writing direction) would come back as
        // "both" and "right".
        bool regenerated = value == "center" || value == "right" || value == "both";
        if (regenerated && jc->children.empty() && jc->attrs.size() == 1) remove_named(ppr, "jc");
    }

    if (Element* spacing = ppr.child_mut("spacing")) {
        if (auto v = twips(*spacing, "before")) {
            out.format.space_before = v;
            remove_attrs(*spacing, {"before"});
        }
        if (auto v = twips(*spacing, "after")) {
            out.format.space_after = v;
            remove_attrs(*spacing, {"after"});
        }
        // Automatic spacing stands over the length beside it (which it keeps in the markup).
        if (spacing_on(*spacing, "beforeAutospacing")) out.format.space_before = kAutoSpacing;
        if (spacing_on(*spacing, "afterAutospacing")) out.format.space_after = kAutoSpacing;
        auto rule = spacing->attr("lineRule");
        if (!rule || *rule == "auto") {
            if (auto line = spacing->attr("line")) {
                if (auto v = parse_length(*line)) {
                    out.format.line_spacing = *v / 240.0f;
                    remove_attrs(*spacing, {"line", "lineRule"});
                }
            }
        }
        prune(ppr, "spacing");
    }

    if (Element* ind = ppr.child_mut("ind")) {
        Indents in = indent_of(*ind);
        out.format.indent_left = in.left;
        out.format.indent_right = in.right;
        out.format.first_line = in.first_line;
        if (in.left != 0) remove_attrs(*ind, {"left", "start"});
        if (in.right != 0) remove_attrs(*ind, {"right", "end"});
        if (in.first_line != 0) remove_attrs(*ind, {"firstLine", "hanging"});
        prune(ppr, "ind");
    }

    sort_by_schema(ppr.children, PPR_ORDER);
    return out;
}

void Reader::settle_list(const ParagraphProps& props, Element& ppr) {
    if (!props.format.list || !props.num_id) {
        lists.reset();
        return;
    }
    const ListItem& item = *props.format.list;
    const std::string& id = *props.num_id;
    const Numbering& numbering = parts->numbering;
    ListPlan plan = lists.plan(item.kind, item.level, numbering);
    bool predicted = false;
    if (auto* use = std::get_if<ListPlan::Use>(&plan.value)) {
        predicted = use->num_id == id;
    } else if (std::holds_alternative<ListPlan::Restart>(plan.value)) {
        predicted = numbering.restart_candidate(item.kind, lists.used) == id;
    }
    bool style_list = false;
    if (const Element* ps = ppr.child("pStyle")) {
        if (auto v = ps->attr("val")) style_list = Styles::list(parts->styles.defs, *v).has_value();
    }
    if (predicted && !style_list) remove_named(ppr, "numPr");
    lists.commit(item.kind, id);
}

}  // namespace kavrin_core::document::docx
