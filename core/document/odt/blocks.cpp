// Block level: body children, lists, paragraphs and the containers of
// headers, footers, notes and cells.

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <utility>

#include "core/document/numbers.h"
#include "core/document/odt/reader.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

// Tables inside cells read as tables this deep; deeper ones stay kept objects
// showing their words, so a hostile file cannot nest the reader off its stack.
constexpr std::size_t kMaxNestedTables = 16;

// Body children that leave no block.
constexpr std::array<std::string_view, 9> kSkipped = {
    "forms",
    "page-sequence",
    "sequence-decls",
    "variable-decls",
    "user-field-decls",
    "dde-connection-decls",
    "soft-page-break",
    "tracked-changes",
    "alphabetical-index-auto-mark-file",
};

bool is_section(const Element& element) { return element.is("section") || element.is("index-body"); }

Native native_of(const Element& element) { return Native{element.to_xml(), visible_text(element), DocFormat::Odt}; }

// Where the list's first item or header sits among its children.
std::size_t first_item_index(const Element& list) {
    for (std::size_t i = 0; i < list.children.size(); ++i) {
        const Element* child = list.children[i].element();
        if (child && (child->is("list-item") || child->is("list-header"))) return i;
    }
    return list.children.size();
}

// A numbered level's label from its list style: prefix, the numbers of the
// levels it shows joined by dots, suffix.
std::optional<ListLabel> list_label(const std::array<std::optional<LevelLabel>, 10>& labels, std::size_t level) {
    const std::optional<LevelLabel>& own = labels[level];
    if (!own || level > 8) return std::nullopt;
    ListLabel out;
    out.text = own->prefix;
    if (own->format) {
        const std::size_t first = level + 1 > own->shown ? level + 1 - own->shown : 0;
        for (std::size_t l = first; l <= level; ++l) {
            const std::optional<NumberFormat> format = labels[l] ? labels[l]->format : std::optional(NumberFormat::Decimal);
            if (!format) continue;
            if (out.text.size() > own->prefix.size()) out.text += '.';
            out.text += static_cast<char>(l + 1);
            out.formats[l] = *format;
        }
    }
    out.text += own->suffix;
    return out;
}


// A list level that places its label itself: its indents stand over the paragraph
// style's (the paragraph's own over both, as its markup gives them), its label in
// its own look, followed as it says. A level of the older mode places its label's
// room inside the paragraph's whole indent `indent`; true then.
bool place_label(ResolvedFormat& r, const StyleSheet& sheet, std::string_view style, std::size_t level, float indent) {
    const auto places = sheet.list_places.find(std::string(style));
    if (places == sheet.list_places.end()) return false;
    const std::optional<LevelPlace>& place = places->second[std::min<std::size_t>(level, 9)];
    if (!place) return false;
    if (place->room) {
        // The label at the space before, the text past the room's width on every line.
        r.indent_left = indent + place->room->before + place->room->width;
        r.first_line = -place->room->width;
        r.label_gap = place->room->gap;
    }
    if (place->indent_left) r.indent_left = place->indent_left;
    if (place->first_line) r.first_line = place->first_line;
    r.list_indents = true;
    r.label = place->look;
    // The character style the level names, under the level's own properties.
    if (place->text_style) {
        for (const StyleEntry* e : sheet.chain("text", *place->text_style, true)) {
            const TextProps& t = e->props.text;
            if (!r.label.font) r.label.font = t.font;
            if (!r.label.size) r.label.size = t.size;
            if (!r.label.bold) r.label.bold = t.bold;
            if (!r.label.italic) r.label.italic = t.italic;
        }
    }
    r.label_suffix = place->suffix;
    r.label_align = place->align;
    // LibreOffice counts an ODT's tab stops from the indent, 2 cm apart where the file names no distance.
    r.tabs_from_indent = true;
    r.tab_interval = sheet.tab_distance.value_or(2.0f / 2.54f * 72.0f);
    return place->room.has_value();
}

}  // namespace

Result<std::vector<Block>> Reader::blocks(const Element& container, const ListContext* list_context) {
    std::vector<Block> out;
    const bool body = in_body && !body_blocks;
    if (body) body_blocks = &out;
    for (const Element& child : container.elements()) KV_CHECK(block(child, list_context, out));
    if (body) body_blocks = nullptr;
    return out;
}

Result<void> Reader::block(const Element& element, const ListContext* list_context, std::vector<Block>& out) {
    if (element.is("p") || element.is("h")) {
        auto made = KV_TRY(paragraph(element, list_context));
        // The break a section opens with is the one this paragraph brings, or the one before it.
        if (auto opens = std::exchange(opening, std::nullopt); opens && &out == body_blocks) {
            opens->block = !out.empty() && std::holds_alternative<PageBreak>(out.back()) ? out.size() - 1 : out.size();
            openings.push_back(std::move(*opens));
        }
        for (Block& b : made) {
            // A break after one paragraph and before the next start one page, not two.
            if (std::holds_alternative<PageBreak>(b) && !out.empty() && std::holds_alternative<PageBreak>(out.back()))
                continue;
            out.push_back(std::move(b));
        }
    } else if (element.is("list")) {
        KV_CHECK(list(element, list_context, out));
    } else if (element.is("table")) {
        out.emplace_back(KV_TRY(table(element)));
    } else if (is_section(element)) {
        // Sections nest as deep as the XML parser allows: walked with a stack of our
        // own, so any depth fits a worker thread's stack.
        std::vector<std::pair<const Element*, std::size_t>> open{{&element, 0}};
        auto enter = [&](const Element& section) {
            if (in_body && section.is("section")) sections.push_back(section.shallow());
        };
        enter(element);
        while (!open.empty()) {
            auto& [section, next] = open.back();
            if (next >= section->children.size()) {
                if (in_body && section->is("section") && !sections.empty()) sections.pop_back();
                open.pop_back();
                continue;
            }
            const Element* child = section->children[next++].element();
            if (!child) continue;
            if (is_section(*child)) {
                open.emplace_back(child, 0);
                enter(*child);
            } else {
                KV_CHECK(block(*child, list_context, out));
            }
        }
    } else if (std::ranges::find(kSkipped, element.local()) == kSkipped.end()) {
        Native kept = native_of(element);
        // Read inside a section, it keeps the section shells as its last child, as a
        // paragraph and a table do, so a save puts it back inside them.
        if (std::optional<Element> chain = in_body ? section_chain() : std::nullopt) {
            Element with = element;
            with.push(std::move(*chain));
            kept.markup = with.to_xml();
        }
        out.emplace_back(std::move(kept));
    }
    return {};
}

Result<void> Reader::list(const Element& element, const ListContext* context, std::vector<Block>& out) {
    // Lists nest as deep as the XML parser allows: each level is a frame of our own
    // rather than a recursive call, so any depth fits a worker thread's stack.
    struct Level {
        const Element* list;
        ListContext context;
        std::size_t next_item = 0;
        const Element* item = nullptr;
        std::size_t next = 0;  // of the item's children
    };
    std::deque<Level> levels;
    auto open = [&](const Element& list, const ListContext* outer) {
        ListContext inner;
        if (auto style = list.attr("style-name")) inner.style = std::string(*style);
        else if (outer) inner.style = outer->style;
        // Saturates: the model's level is one byte, and deeper nesting stays deepest.
        inner.level = outer ? static_cast<std::uint8_t>(std::min(outer->level + 1, 255)) : 0;
        inner.root = outer ? outer->root : &list;
        if (outer) inner.counted = outer->counted;
        levels.push_back(Level{&list, std::move(inner)});
    };
    open(element, context);
    // An outermost list counts afresh unless it goes on with another: the one it names,
    // or the list read just before when it is of the same style and marked so.
    if (!context) {
        ListContext& own = levels.back().context;
        std::optional<std::size_t> continued;
        if (auto name = element.attr("continue-list")) {
            if (auto it = list_names.find(*name); it != list_names.end()) continued = it->second;
        } else if (element.attr("continue-numbering") == "true" && own.style == last_list_style) {
            continued = last_list;
        }
        if (!continued) {
            continued = list_counts.size();
            list_counts.emplace_back();
        }
        own.counted = *continued;
        if (auto id = element.qattr("xml:id")) list_names.insert_or_assign(std::string(*id), *continued);
        last_list_style = own.style;
        last_list = continued;
    }
    while (!levels.empty()) {
        Level& level = levels.back();
        if (!level.item || level.next >= level.item->children.size()) {
            level.item = nullptr;
            level.next = 0;
            while (level.next_item < level.list->children.size() && !level.item) {
                const Element* child = level.list->children[level.next_item++].element();
                if (child && (child->is("list-item") || child->is("list-header"))) level.item = child;
            }
            if (!level.item) {
                levels.pop_back();
                continue;
            }
            level.context.header = level.item->is("list-header");
            // The first item's start value is where the list counts from; a later item's,
            // where it counts again from (1 too), for that item and the ones after it.
            if (auto v = level.item->attr("start-value")) {
                const bool first = level.next_item == first_item_index(*level.list) + 1;
                auto n = parse_unsigned(*v, std::numeric_limits<std::int32_t>::max());
                if (n && (*n != 1 || !first)) level.context.start = static_cast<std::uint32_t>(*n);
            }
            continue;
        }
        const Element* child = level.item->children[level.next++].element();
        if (!child) continue;
        if (child->is("list")) {
            open(*child, &level.context);
            continue;
        }
        const std::size_t before = out.size();
        KV_CHECK(block(*child, &level.context, out));
        for (std::size_t at = before; at < out.size(); ++at) {
            const Paragraph* p = std::get_if<Paragraph>(&out[at]);
            if (p && p->format.list) count_on(out, at, level.context.counted);
        }
    }
    return {};
}

void Reader::count_on(std::vector<Block>& out, std::size_t at, std::size_t counted) {
    ModelCount& model = model_count;
    if (model.out != &out || model.counted > at) model = ModelCount{&out, 0, {}};
    for (; model.counted < at; ++model.counted) {
        if (const auto* p = std::get_if<Paragraph>(&out[model.counted])) model.counter.next(p->format.list);
        else if (std::holds_alternative<Native>(out[model.counted])) model.counter.next(std::nullopt);
    }
    ListItem& item = *std::get<Paragraph>(out[at]).format.list;
    const std::optional<std::size_t> shown = list_counts[counted].next(item);
    if (shown && *shown <= std::numeric_limits<std::uint32_t>::max()) {
        auto counts = [&] {
            ListCounter trial = model.counter;
            return trial.next(item) == shown;
        };
        if (!counts() && *shown != item.start.value_or(1)) item.start = static_cast<std::uint32_t>(*shown);
        if (!counts()) item.restart = true;
    }
    model.counter.next(item);
    model.counted = at + 1;
}

Result<std::vector<Block>> Reader::paragraph(const Element& element, const ListContext* list_context) {
    auto style_name = element.attr("style-name");
    const StyleProps props = sheet->resolve_with(style_name, false);
    const ParagraphProps& para = props.paragraph;
    // A note's paragraph with no style the file defines is set in the built-in note
    // style: 10 pt, its lines hanging 0.6 cm past the number. A layout default: a save
    // writes neither.
    const bool built_in_note =
        in_note && (!style_name || ((*style_name == "Footnote" || *style_name == "Endnote") &&
                                    !sheet->get("paragraph", *style_name)));
    constexpr float kNoteSize = 10.0f, kNoteHang = 0.6f / 2.54f * 72.0f;

    Role role;
    if (element.is("h")) role = Role::heading(outline_level(element.attrs));
    else if (auto found = sheet->role_of(style_name)) role = *found;

    std::optional<ListItem> list_item;
    if (list_context && !list_context->header) {
        ListKind kind = ListKind::Bullet;
        std::optional<std::uint32_t> start;
        std::optional<ListLabel> label;
        if (list_context->style) {
            const std::size_t level = std::min<std::size_t>(list_context->level, 9);
            if (auto it = sheet->lists.find(*list_context->style); it != sheet->lists.end()) kind = it->second[level];
            if (auto it = sheet->list_starts.find(*list_context->style); it != sheet->list_starts.end())
                start = it->second[level];
            if (auto it = sheet->list_labels.find(*list_context->style); it != sheet->list_labels.end() && kind == ListKind::Numbered)
                label = list_label(it->second, level);
        }
        if (list_context->start && kind == ListKind::Numbered) start = list_context->start;
        list_item = ListItem{kind, list_context->level, start, false, label};
    }

    Collector collector;
    collector.styles = &run_styles;
    if (!open_changes.empty()) collector.change = open_changes.back().second;
    ResolvedFormat resolved = sheet->resolved(style_name);
    if (built_in_note) {
        resolved.size = kNoteSize;
        if (!resolved.indent_left && !resolved.first_line) {
            resolved.indent_left = kNoteHang;
            resolved.first_line = -kNoteHang;
        }
    }
    Inline context;
    context.style = props.text;
    context.paragraph_size = resolved.size;
    context.paragraph_complex_size = resolved.complex.size;
    context.paragraph_complex_bold = resolved.complex.bold.value_or(false);
    context.paragraph_complex_italic = resolved.complex.italic.value_or(false);
    context.paragraph_text = sheet->resolve_with(style_name, true).text;
    KV_CHECK(inline_content(element, context, collector));

    return paragraph_blocks(element, list_context, role, para, list_item, resolved, collector);
}

// Kept out of `paragraph`, whose frame is on the stack once for every note nested
// in a note: only what recursion needs stays there.
std::vector<Block> Reader::paragraph_blocks(const Element& element, const ListContext* list_context, const Role& role,
                                            const ParagraphProps& para, const std::optional<ListItem>& list_item,
                                            const ResolvedFormat& resolved, Collector& collector) {
    const auto style_name = element.attr("style-name");
    // A break may come from any style of the chain, named ones included.
    const ParagraphProps whole = sheet->resolve_with(style_name, true).paragraph;
    std::vector<Block> out;
    if (whole.break_before.value_or(false)) out.emplace_back(PageBreak{});
    // A style naming a master page starts a page in it; a page number restarts the count
    // on the page a break starts.
    if (in_body) {
        std::optional<std::string> master = sheet->master_page(&element);
        const bool numbered = whole.page_number && *whole.page_number > 0;
        if (master || (numbered && !out.empty())) {
            if (out.empty()) out.emplace_back(PageBreak{});
            opening = Opening{0, std::move(master), numbered ? whole.page_number : std::nullopt};
        }
    }
    const bool no_markers = collector.markers.before.empty() && collector.markers.after.empty();
    if (!list_item && in_body && collector.runs.empty() && no_markers &&
        sheet->resolve_with(style_name, true).paragraph.border_bottom.value_or(false)) {
        Rule rule;
        if (auto chain = section_chain()) rule.native = Native{Element("text:p").with_child(std::move(*chain)).to_xml(), {}, DocFormat::Odt};
        out.emplace_back(std::move(rule));
    } else {
        Paragraph p;
        p.native = paragraph_native(element, list_context, role, collector.markers);
        p.runs = package::merge_runs(std::move(collector.runs));
        p.format.line_spacing = para.line_spacing;
        p.format.space_before = para.space_before;
        p.format.space_after = para.space_after;
        p.format.indent_left = para.indent_left.value_or(0.0f);
        p.format.indent_right = para.indent_right.value_or(0.0f);
        p.format.first_line = para.first_line.value_or(0.0f);
        p.format.list = list_item;
        p.format.role = role;
        p.format.align = para.align.value_or(Align::Left);
        if (list_item && list_context->style) {
            ResolvedFormat placed = resolved;
            if (place_label(placed, *sheet, *list_context->style, list_item->level, whole.indent_left.value_or(0.0f))) {
                // The level's room holds the paragraph's own indents.
                p.format.indent_left = 0.0f;
                p.format.first_line = 0.0f;
            }
            p.format.resolved = formats.share(placed);
        } else {
            p.format.resolved = formats.share(resolved);
        }
        // Stops count from the paragraph's indent here, from the margin in the model.
        if (whole.tabs && !whole.tabs->empty()) {
            TabStops tabs = *whole.tabs;
            const float indent = whole.indent_left.value_or(0.0f);
            for (TabStop& t : tabs) t.pos += indent;
            p.format.tabs = std::move(tabs);
        }
        out.emplace_back(std::move(p));
    }
    if (whole.break_after.value_or(false)) out.emplace_back(PageBreak{});
    return out;
}

std::optional<Native> Reader::paragraph_native(const Element& element, const ListContext* list_context,
                                               const Role& role, const package::Markers& markers) const {
    auto style_name = element.attr("style-name");
    bool modeled = !style_name;
    if (style_name) {
        const StyleEntry* entry = sheet->get("paragraph", *style_name);
        if (entry && entry->automatic && entry->parent && *entry->parent == sheet->role_style(role)) {
            const Element rest = strip_modeled(entry->element);
            modeled = rest.attrs.empty() && rest.children.empty();
        }
    }

    std::optional<Element> shell;
    if (list_context && !list_context->header) {
        const Element& root = *list_context->root;
        // The links our writer makes between the lists a list is cut into follow from the
        // numbers, which the model holds: a save makes them again.
        Element own = root.shallow();
        std::erase_if(own.attrs, [](const auto& a) {
            return (a.first == "xml:id" || a.first == "text:continue-list") && a.second.starts_with(kOwnListId);
        });
        bool generated = false;
        if (own.attrs.size() == 1 && own.attrs[0].first == "text:style-name") {
            auto it = sheet->lists.find(own.attrs[0].second);
            generated = it != sheet->lists.end() && generated_list_name(it->second) == own.attrs[0].second;
        }
        if (!generated) shell = std::move(own);
        // An inner list with a list style of its own keeps it, as a child of the shell.
        const std::optional<std::string_view> root_style = root.attr("style-name");
        if (shell && list_context->level > 0 && list_context->style && root_style != list_context->style)
            shell->push(Element("text:list").with_attr("text:style-name", *list_context->style));
    }

    const bool no_markers = markers.before.empty() && markers.after.empty();
    // A heading that restarts the outline numbering (or starts it at a number) keeps that.
    auto numbering = [](std::string_view name) { return name == "text:restart-numbering" || name == "text:start-value"; };
    const bool restarts = element.is("h") && std::ranges::any_of(element.attrs, [&](const auto& a) { return numbering(a.first); });
    std::optional<Element> chain = in_body ? section_chain() : std::nullopt;
    if (modeled && no_markers && !shell && !restarts && !chain) return std::nullopt;

    Element kept(element.name);
    for (const auto& [name, value] : element.attrs) {
        if ((name == "text:style-name" && !modeled) || name == "text:outline-level" || (element.is("h") && numbering(name)))
            kept.attrs.emplace_back(name, value);
    }
    std::ranges::stable_sort(kept.attrs, {}, [](const auto& a) { return a.first == "text:style-name" ? 0 : 1; });
    if (shell) kept.push(std::move(*shell));
    if (chain) kept.push(std::move(*chain));
    markers.write_into(kept, "text:span");
    return Native{kept.to_xml(), {}, DocFormat::Odt};
}

std::optional<Element> Reader::section_chain() const {
    if (sections.empty()) return std::nullopt;
    Element chain = sections.back();
    for (std::size_t i = sections.size() - 1; i-- > 0;) {
        Element outer = sections[i];
        outer.push(std::move(chain));
        chain = std::move(outer);
    }
    return chain;
}

Result<std::vector<Paragraph>> Reader::collect_paragraphs(const Element& container) {
    std::vector<Block> found;
    // The container counts its lists apart from the flow it stands in.
    outer_counts.push_back(std::exchange(model_count, {}));
    for (const Element& child : container.elements()) {
        if (is_text_block(child.name)) {
            KV_CHECK(block(child, nullptr, found));
        } else if (child.is("table") && table_depth < kMaxNestedTables) {
            // A table inside a cell stays one kept object for the writer; its
            // table is read besides, for the layouts to set it as a table.
            Native kept = native_of(child);
            ++table_depth;
            auto nested = table(child);
            --table_depth;
            if (nested) kept.table = std::make_shared<const Table>(std::move(*nested));
            found.emplace_back(std::move(kept));
        } else {
            found.emplace_back(native_of(child));
        }
    }
    model_count = std::move(outer_counts.back());
    outer_counts.pop_back();
    std::vector<Paragraph> out;
    for (Block& b : found) {
        if (auto* p = std::get_if<Paragraph>(&b)) {
            out.push_back(std::move(*p));
        } else if (auto* native = std::get_if<Native>(&b)) {
            Run run = Run::text_run(std::string(kObjectReplacement));
            run.native = std::move(*native);
            Paragraph holder;
            holder.runs.push_back(std::move(run));
            out.push_back(std::move(holder));
        }
    }
    return out;
}

std::uint8_t outline_level(std::span<const std::pair<std::string, std::string>> attrs) {
    for (const auto& [name, value] : attrs) {
        if (xml::local(name) != "outline-level") continue;
        auto n = parse_unsigned(value, 255);
        if (!n || *n == 0) return 1;
        return static_cast<std::uint8_t>(std::min<std::uint64_t>(*n, 3));
    }
    return 1;
}

std::string generated_list_name(std::span<const ListKind> kinds) {
    std::string name = "KvL";
    for (ListKind kind : kinds) name += kind == ListKind::Numbered ? 'N' : 'B';
    return name;
}

bool is_text_block(std::string_view qualified_name) {
    const std::string_view name = xml::local(qualified_name);
    return name == "p" || name == "h" || name == "list";
}

std::vector<Element> Inline::enclosing() const {
    std::vector<Element> out = wrappers;
    if (span_style) out.push_back(Element("text:span").with_attr("text:style-name", *span_style));
    return out;
}

void Collector::attach(Run run, const Inline& context, const StyleSheet& sheet) {
    const TextProps& t = context.style;
    run.style.edit().size = t.size;
    run.style.edit().font = t.font;
    run.style.edit().color = t.color;
    run.style.edit().highlight = t.highlight ? *t.highlight : std::nullopt;
    run.style.edit().bold = t.bold.value_or(false);
    run.style.edit().italic = t.italic.value_or(false);
    run.style.edit().underline = t.underline.value_or(false);
    run.style.edit().strike = t.strike.value_or(false);
    run.style.edit().caps = t.caps.value_or(false);
    run.style.edit().small_caps = t.small_caps.value_or(false);
    run.style.edit().width_scale = t.width_scale.value_or(1.0f);
    run.style.edit().language = t.language;
    run.style.edit().vertical = static_cast<VerticalAlign>(std::min<std::uint8_t>(t.vertical.value_or(0), 2));
    run.style.edit().link = context.link;
    run.style.edit().styled = context.styled;
    run.style.edit().complex = context.complex;
    // The file's complex-script weight and slant stand apart from the Latin ones.
    if (!run.style->complex.bold) run.style.edit().complex.bold = context.paragraph_complex_bold;
    if (!run.style->complex.italic) run.style.edit().complex.italic = context.paragraph_complex_italic;
    // The run's own "none" stands over its named styles' capitals.
    if (t.caps == false) run.style.edit().styled.caps = false;
    if (t.small_caps == false) run.style.edit().styled.small_caps = false;
    // Its own "normal", or its paragraph style's (a light heading), stands over the role's weight and slant.
    if (t.bold.value_or(context.paragraph_text.bold.value_or(true)) == false) run.style.edit().styled.bold = false;
    if (t.italic.value_or(context.paragraph_text.italic.value_or(true)) == false) run.style.edit().styled.italic = false;

    std::vector<Element> chain = context.wrappers;
    if (context.span_style) {
        bool own_span = true;
        if (chain.empty() || !chain.back().is("span")) {
            // A plain automatic text style the model holds completely needs no span of its own.
            const StyleEntry* entry = sheet.get("text", *context.span_style);
            if (entry && entry->automatic && !entry->parent) {
                const Element rest = strip_modeled(entry->element);
                // Turning off what the paragraph's style gives (a light span in a bold
                // heading) is more than the model's flags hold: the span stays.
                const TextProps& under = context.paragraph_text;
                const bool turns_off = (t.bold == false && under.bold.value_or(false)) ||
                                       (t.italic == false && under.italic.value_or(false)) ||
                                       (t.underline == false && under.underline.value_or(false)) ||
                                       (t.strike == false && under.strike.value_or(false));
                own_span = turns_off || !(rest.attrs.empty() && rest.children.empty());
            }
        }
        if (own_span) chain.push_back(Element("text:span").with_attr("text:style-name", *context.span_style));
    }
    run.properties.reset();
    if (!chain.empty()) {
        Element nested = std::move(chain.back());
        for (std::size_t i = chain.size() - 1; i-- > 0;) {
            Element outer = std::move(chain[i]);
            outer.push(std::move(nested));
            nested = std::move(outer);
        }
        run.properties = Native{nested.to_xml(), {}, DocFormat::Odt};
    }
    if (styles) run.style = styles->share(run.style);
    runs.push_back(std::move(run));
}

}  // namespace kavrin_core::document::odt
