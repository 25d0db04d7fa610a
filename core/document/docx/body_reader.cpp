// The container walk: body children, paragraphs with their page-break split,
// range markers, preserved raw blocks, and the run-property skeletons.
#include <algorithm>
#include <charconv>
#include <memory>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/resolved.h"
#include "core/document/docx/reader.h"
#include "core/document/docx/wrappers.h"
#include "core/utf8.h"

namespace kavrin_core::document::docx {

namespace {

constexpr std::string_view kMarkers[] = {"bookmarkStart",      "bookmarkEnd",      "commentRangeStart",
                                         "commentRangeEnd",    "permStart",        "permEnd",
                                         "moveFromRangeStart", "moveFromRangeEnd", "moveToRangeStart",
                                         "moveToRangeEnd",     "customXmlInsRangeStart", "customXmlInsRangeEnd",
                                         "customXmlDelRangeStart", "customXmlDelRangeEnd", "customXmlMoveFromRangeStart",
                                         "customXmlMoveFromRangeEnd", "customXmlMoveToRangeStart", "customXmlMoveToRangeEnd"};

bool is_marker(std::string_view local) { return std::find(std::begin(kMarkers), std::end(kMarkers), local) != std::end(kMarkers); }

Native docx_native(std::string markup, std::string text = {}) {
    return Native{std::move(markup), std::move(text), DocFormat::Docx};
}

bool unformatted(const ParagraphFormat& f) {
    return !f.list && f.align == Align::Left && f.role.is<Role::Normal>() && !f.line_spacing && !f.space_before &&
           !f.space_after && f.indent_left == 0 && f.indent_right == 0 && f.first_line == 0;
}

// The element has exactly one child node, an element of that local name.
const Element* single_child(const Element& e, std::string_view local) {
    if (e.children.size() != 1) return nullptr;
    const Element* c = e.children[0].element();
    return c && c->is(local) ? c : nullptr;
}

// The character a w:sym stands for, given as hexadecimal in w:char.
void append_symbol(const Element& sym, std::string& out) {
    const std::string_view text = attr_or(sym, "char");
    std::uint32_t code = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code, 16);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return;
    const auto c = static_cast<char32_t>(code);
    if (c < 0x20 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return;
    out += utf8::encode(c);
}

// A content control whose content is paragraphs, tables and range markers only, or
// controls of the same kind.
bool holds_blocks_only(const Element& sdt) {
    const Element* content = sdt.child("sdtContent");
    if (!content) return false;
    bool any = false;
    for (const Element& c : content->elements()) {
        if (c.is("p") || c.is("tbl")) any = true;
        else if (c.is("sdt") && holds_blocks_only(c)) any = true;
        else if (!is_marker(c.local())) return false;
    }
    return any;
}

// Puts the control's shell (its element with its properties, no content) into the
// properties of a paragraph or table skeleton, before the shells of controls inside it.
void add_shell(Element& skeleton, std::string_view props, const Element& shell) {
    Element* pr = nullptr;
    for (Element& c : skeleton.elements_mut())
        if (c.is(props)) pr = &c;
    if (!pr) {
        const std::size_t colon = skeleton.name.find(':');
        Element fresh(colon == std::string::npos ? std::string(props) : skeleton.name.substr(0, colon + 1) + std::string(props));
        skeleton.children.insert(skeleton.children.begin(), xml::Node(std::move(fresh)));
        pr = skeleton.children.front().element();
    }
    auto at = std::find_if(pr->children.begin(), pr->children.end(), [](const xml::Node& n) {
        const Element* e = n.element();
        return e && e->is("sdt");
    });
    pr->children.insert(at, xml::Node(shell));
}

// Puts range marks at the start of a paragraph's skeleton, after its properties.
void open_with_marks(Paragraph& p, std::vector<Element> marks) {
    Element skeleton = package::parse_native(p.native, DocFormat::Docx, true).value_or(Element("w:p"));
    auto at = skeleton.children.begin();
    while (at != skeleton.children.end() && (!at->element() || at->element()->is("pPr"))) ++at;
    std::vector<xml::Node> nodes;
    for (Element& m : marks) nodes.emplace_back(std::move(m));
    skeleton.children.insert(at, std::make_move_iterator(nodes.begin()), std::make_move_iterator(nodes.end()));
    p.native = docx_native(skeleton.to_xml());
}

}  // namespace

Result<bool> Reader::block_control(const Element& sdt, std::vector<Block>& out, bool paragraph_list) {
    const Element* content = sdt.child("sdtContent");
    auto inner = KV_TRY(blocks(*content, paragraph_list));
    // A marker left standing alone has no skeleton to keep the control in.
    if (std::ranges::any_of(inner, [](const Block& b) { return std::holds_alternative<Native>(b); })) return false;
    Element shell = sdt.shallow();
    for (const Element& c : sdt.elements())
        if (c.is("sdtPr") || c.is("sdtEndPr")) shell.push(c);
    // A page break closing the control (a cover page) is a block of its own; the
    // block before it says so, so a save puts the break back inside the control.
    const bool closes_on_break = inner.size() >= 2 && std::holds_alternative<PageBreak>(inner.back());
    for (std::size_t k = 0; k < inner.size(); ++k) {
        Block& b = inner[k];
        const bool marked = closes_on_break && k + 2 == inner.size();
        Element own = marked ? Element(shell).with_attr(kClosingBreakMark, "1") : Element();
        const Element& given = marked ? own : shell;
        if (auto* p = std::get_if<Paragraph>(&b)) {
            Element skeleton = package::parse_native(p->native, DocFormat::Docx, true).value_or(Element("w:p"));
            add_shell(skeleton, "pPr", given);
            p->native = docx_native(skeleton.to_xml());
        } else if (auto* t = std::get_if<Table>(&b)) {
            auto skeleton = package::parse_native(t->native, DocFormat::Docx, true);
            if (!skeleton) return false;
            add_shell(*skeleton, "tblPr", given);
            t->native = docx_native(skeleton->to_xml());
        }
    }
    for (Block& b : inner) out.push_back(std::move(b));
    return true;
}

CoreError too_deep() {
    return CoreError::conversion(fmt::format("malformed xml: elements nested deeper than {} levels", kMaxDepth));
}

Result<std::optional<Element>> Reader::enter(std::string_view part) {
    auto bytes = KV_TRY(package->read(part));
    if (!bytes) return std::optional<Element>{};
    auto root = KV_TRY(parse_story(*bytes));
    rels = KV_TRY(Relationships::load(*package, part));
    lists.reset();
    return std::optional<Element>(std::move(root));
}

Result<std::vector<Block>> Reader::blocks(const Element& container, bool paragraph_list) {
    std::vector<Block> out;
    std::vector<Element> pending;
    // A section closed inside the body starts the next one as the next
    // w:sectPr says; the body's own last section has nothing after it to start.
    std::size_t last_content = 0, at = 0;
    std::vector<const Element*> next_section;  // for each child, the first w:sectPr after it
    for (const Element& child : container.elements()) {
        ++at;
        if (!child.is("sectPr")) last_content = at;
    }
    next_section.resize(at, nullptr);
    if (!paragraph_list) {
        const Element* following = nullptr;
        std::size_t i = at;
        std::vector<const Element*> children;
        children.reserve(at);
        for (const Element& child : container.elements()) children.push_back(&child);
        while (i-- > 0) {
            next_section[i] = following;
            if (const Element* closing = closing_section(*children[i])) following = closing;
        }
    }
    at = 0;
    for (const Element& child : container.elements()) {
        std::string_view name = child.local();
        ++at;
        if (name == "p") {
            KV_CHECK(paragraph(child, out, pending, paragraph_list));
            const Element* ppr = child.child("pPr");
            if (!paragraph_list && ppr && ppr->child("sectPr") && section_starts_page(next_section[at - 1]) &&
                at < last_content) {
                // The break carries the page setup of the section it closes.
                const Element& sect = *ppr->child("sectPr");
                if (out.empty() || !std::holds_alternative<PageBreak>(out.back())) out.emplace_back(PageBreak{});
                PageBreak& closing = std::get<PageBreak>(out.back());
                closing.closes = read_page(sect);
                // And its headers and footers.
                if (auto known = earlier_bands.find(&sect); known != earlier_bands.end()) closing.bands = known->second;
            }
        } else if (name == "tbl" && !paragraph_list) {
            settle_markers(out, pending, paragraph_list);
            out.emplace_back(KV_TRY(table(child)));
        } else if (name == "tbl") {
            // A table inside a cell stays one kept object; its table is read
            // besides, for the layouts to set it as a table.
            settle_markers(out, pending, paragraph_list);
            raw(out, child, paragraph_list);
            if (auto nested = table(child)) {
                // Set inside a cell, its grid gives the columns whenever it has one width a column.
                const Element* grid = child.child("tblGrid");
                if (nested->widths.empty() && grid) nested->widths = grid_widths(*grid);
                if (nested->widths.size() != nested->columns()) nested->widths.clear();
                // Inside a cell the table's edge, not its first cell's text, stands at the cell's text.
                if (nested->look.indent && nested->look.inset_left) *nested->look.indent += *nested->look.inset_left;
                std::get<Native>(out.back()).table = std::make_shared<const Table>(std::move(*nested));
            }
        } else if (name == "tcPr" || name == "sectPr") {
            continue;
        } else if (is_marker(name)) {
            pending.push_back(child);
        } else if (name == "sdt" && (!paragraph_list || in_band) && holds_blocks_only(child)) {
            // Marks with no paragraph before them open the control's first paragraph.
            std::vector<Element> leading;
            if (out.empty() || !std::holds_alternative<Paragraph>(out.back())) leading = std::move(pending);
            settle_markers(out, pending, paragraph_list);
            const std::size_t from = out.size();
            if (!KV_TRY(block_control(child, out, paragraph_list))) {
                for (const Element& m : leading) raw(out, m, paragraph_list);
                raw(out, child, paragraph_list);
            } else if (!leading.empty()) {
                if (auto* first = std::get_if<Paragraph>(&out[from])) {
                    open_with_marks(*first, std::move(leading));
                } else {
                    std::vector<Block> marks;
                    for (const Element& m : leading) raw(marks, m, paragraph_list);
                    out.insert(out.begin() + static_cast<std::ptrdiff_t>(from), std::make_move_iterator(marks.begin()),
                               std::make_move_iterator(marks.end()));
                }
            }
        } else {
            settle_markers(out, pending, paragraph_list);
            raw(out, child, paragraph_list);
            // A kept content control ending on a page break (a cover page) ends its page.
            if (!paragraph_list && page_closing_paragraph(child)) out.emplace_back(PageBreak{});
        }
    }
    settle_markers(out, pending, paragraph_list);
    return out;
}

Result<std::vector<Paragraph>> Reader::paragraphs(const Element& container) {
    auto list = KV_TRY(blocks(container, true));
    std::vector<Paragraph> out;
    out.reserve(list.size());
    for (Block& b : list) {
        if (auto* p = std::get_if<Paragraph>(&b)) {
            out.push_back(std::move(*p));
        } else if (auto* n = std::get_if<Native>(&b)) {
            Paragraph para;
            Run atom;
            atom.text = std::string(kObjectReplacement);
            atom.native = std::move(*n);
            para.runs.push_back(std::move(atom));
            out.push_back(std::move(para));
        }
    }
    return out;
}

void Reader::raw(std::vector<Block>& out, const Element& element, bool reset_lists) {
    if (reset_lists) lists.reset();
    std::string text;
    append_visible(element, text);
    out.emplace_back(docx_native(element.to_xml(), std::move(text)));
}

void Reader::settle_markers(std::vector<Block>& out, std::vector<Element>& pending, bool paragraph_list) {
    if (pending.empty()) return;
    Paragraph* last = out.empty() ? nullptr : std::get_if<Paragraph>(&out.back());
    if (last) {
        Element skeleton = package::parse_native(last->native, DocFormat::Docx, true).value_or(Element("w:p"));
        // The marks go after the empty run standing for the rest of the text.
        if (std::ranges::none_of(skeleton.elements(),
                                 [](const Element& c) { return c.is("r") && c.children.empty() && c.attrs.empty(); }))
            skeleton.push(Element("w:r"));
        for (Element& m : pending) skeleton.push(std::move(m));
        last->native = docx_native(skeleton.to_xml());
    } else {
        for (const Element& m : pending) raw(out, m, paragraph_list);
    }
    pending.clear();
}

Result<void> Reader::paragraph(const Element& p, std::vector<Block>& out, std::vector<Element>& pending,
                               bool paragraph_list) {
    // A break before the paragraph (its own or its style's) is a page break of the
    // body; the writer folds it back into the paragraph's properties.
    if (!paragraph_list && !out.empty() && !std::holds_alternative<PageBreak>(out.back())) {
        if (const Element* ppr = p.child("pPr"); ppr && starts_page(*ppr, parts->styles.defs)) out.emplace_back(PageBreak{});
    }
    ParagraphProps props = paragraph_style(p);
    package::Markers markers;
    markers.before = std::move(pending);
    pending.clear();
    Pieces pieces;
    // Room for its runs at once: a paragraph of millions of runs never holds them twice as they grow.
    std::size_t room = 0;
    for (const Element& c : p.elements()) {
        if (c.is("r")) ++room;
        else if (c.name == kTakenRuns) room += taken_count(c);
    }
    pieces.runs.reserve(room);
    KV_CHECK(inline_content(p, Scope{}, pieces, markers));

    bool split = unformatted(props.format) && markers.before.empty() && markers.inside.empty() && markers.after.empty() &&
                 std::all_of(props.ppr.elements().begin(), props.ppr.elements().end(), [](const Element& e) {
                     return e.is("rPr") && e.attrs.empty() && e.children.empty();
                 });
    // A formatted paragraph that opens with a page break (LibreOffice writes a
    // break after a table so) starts a page: the break run waits in the
    // skeleton, and the writer folds the page break block back into it.
    bool closing_break = false;
    if (!split && !paragraph_list && pieces.starts_with_break()) {
        if (auto brk = package::parse_native(pieces.runs.front().native, DocFormat::Docx, true)) {
            // Nothing after the break: the paragraph's empty line stays before it, so the
            // next page starts with the next paragraph (LibreOffice sets no empty line there).
            const bool nothing_after = pieces.breaks.size() == 1 &&
                std::all_of(pieces.runs.begin() + 1, pieces.runs.end(), [](const Run& r) { return r.char_len() == 0 && !r.native; });
            if (nothing_after) closing_break = true;
            (nothing_after ? markers.after : markers.before).push_back(std::move(*brk));
            // The marks inside the text stand that much nearer its start; those right after the break, at it.
            const std::size_t taken = pieces.runs.front().char_len();
            std::vector<std::pair<std::size_t, Element>> inside;
            for (auto& [offset, m] : markers.inside) {
                if (offset <= taken) markers.before.push_back(std::move(m));
                else inside.emplace_back(offset - taken, std::move(m));
            }
            markers.inside = std::move(inside);
            pieces.runs.erase(pieces.runs.begin());
            pieces.breaks.erase(pieces.breaks.begin());
            for (std::size_t& at : pieces.breaks) --at;
            if (!nothing_after && (out.empty() || !std::holds_alternative<PageBreak>(out.back()))) out.emplace_back(PageBreak{});
        }
    }
    // The same for a break closing it (LibreOffice writes a break before a heading so).
    if (!split && !paragraph_list && pieces.ends_with_break()) {
        if (auto brk = package::parse_native(pieces.runs.back().native, DocFormat::Docx, true)) {
            markers.after.push_back(std::move(*brk));
            pieces.runs.pop_back();
            pieces.breaks.pop_back();
            closing_break = true;
        }
    }
    // Split at its page breaks when it has nothing else to keep; else one group, moved whole.
    std::vector<std::vector<Run>> groups;
    if (!split || pieces.breaks.empty()) {
        groups.push_back(std::move(pieces.runs));
    } else {
        groups.emplace_back();
        auto next_break = pieces.breaks.begin();
        for (std::size_t i = 0; i < pieces.runs.size(); ++i) {
            if (next_break != pieces.breaks.end() && *next_break == i) {
                ++next_break;
                groups.emplace_back();
            } else {
                groups.back().push_back(std::move(pieces.runs[i]));
            }
        }
    }

    bool first_built = true;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) out.emplace_back(PageBreak{});
        if (groups.size() > 1 && groups[i].empty()) continue;
        Element ppr = props.ppr;
        settle_list(props, ppr);
        Paragraph para;
        para.runs = package::merge_runs(std::move(groups[i]));
        Element skeleton("w:p");
        if (!ppr.children.empty()) skeleton.push(std::move(ppr));
        if (first_built) markers.write_into(skeleton, "w:r", para.char_len());
        first_built = false;
        if (!skeleton.children.empty()) para.native = docx_native(skeleton.to_xml());
        para.format = props.format;
        // A paragraph of nothing but floating boxes has its mark's line too.
        if (std::ranges::all_of(para.runs, [](const Run& r) { return r.native && r.native->table; })) {
            ResolvedFormat resolved = para.format.resolved;
            mark_line(p, resolved);
            para.format.resolved = formats_.share(resolved);
        }
        if (!paragraph_list && is_rule(para)) {
            out.emplace_back(Rule{});
        } else {
            out.emplace_back(std::move(para));
        }
    }
    if (closing_break) out.emplace_back(PageBreak{});
    return {};
}

void Reader::mark_line(const Element& paragraph, ResolvedFormat& resolved) const {
    const Element* ppr = paragraph.child("pPr");
    const Element* rpr = ppr ? ppr->child("rPr") : nullptr;
    if (!rpr) return;
    StyleProps own;
    own.read_run(*rpr);
    const StyledRun styled = styled_of(*rpr);
    if (own.size) resolved.size = own.size;
    else if (styled.size) resolved.size = styled.size;
    if (auto family = family_of(own, parts->styles.theme)) resolved.font = Symbol(*family);
    else if (styled.font) resolved.font = styled.font;
}

bool Reader::claim(std::optional<Element>& properties, const Preset& preset) {
    if (!properties) return false;
    const Element* style = properties->child("rStyle");
    if (!style) return false;
    auto id = style->attr("val");
    if (!id) return false;
    std::string& canon = std::holds_alternative<Preset::Hyperlink>(preset.value) ? canonical_link_ : canonical_note_;
    if (canon.empty()) canon = Styles::canonical(parts->styles.defs, preset);
    if (*id != canon) return false;
    remove_named(*properties, "rStyle");
    return true;
}

std::optional<Native> Reader::chain_native(const Scope& scope, std::optional<Element>& properties, bool note_ref) {
    std::vector<Element> wrappers = scope.wrappers;
    bool keep_empty = note_ref && !claim(properties, Preset::footnote_reference());
    if (scope.link) {
        auto bare = std::find_if(wrappers.begin(), wrappers.end(), [](const Element& w) {
            return w.is("hyperlink") && w.attrs.empty() && w.children.empty();
        });
        if (bare != wrappers.end() && claim(properties, Preset::hyperlink())) wrappers.erase(bare);
    }
    if (keep_empty && !properties) properties = Element("w:rPr");
    if (properties) {
        sort_by_schema(properties->children, RPR_ORDER);
        if (properties->children.empty() && !keep_empty) properties.reset();
    }
    return run_native(wrappers, properties);
}

Element properties_only(const Element& element, std::initializer_list<std::string_view> keep) {
    Element out = element.shallow();
    for (const Element& child : element.elements()) {
        if (std::find(keep.begin(), keep.end(), child.local()) != keep.end()) out.push(child);
    }
    return out;
}

void append_visible(const Element& element, std::string& out) {
    // Iterative: a preserved element can be as deep as the parser allows.
    std::vector<std::pair<const Element*, std::size_t>> stack{{&element, 0}};
    while (!stack.empty()) {
        auto& [e, at] = stack.back();
        if (at >= e->children.size()) {
            stack.pop_back();
            continue;
        }
        const Element* child = e->children[at++].element();
        if (!child) continue;
        std::string_view name = child->local();
        if (name == "Fallback") {
            continue;  // the same content again for older readers (mc:AlternateContent)
        } else if (name == "t") {
            child->append_text(out);
        } else if (name == "tab") {
            out += '\t';
        } else if (name == "br" || name == "cr") {
            // A page or column break inside a box still parts the lines.
            out += "\xE2\x80\xA8";
        } else if (name == "noBreakHyphen") {
            out += "\xE2\x80\x91";
        } else if (name == "softHyphen") {
            out += "\xC2\xAD";
        } else if (name == "sym") {
            append_symbol(*child, out);
        } else if (name == "rt") {
            continue;  // a ruby annotation: the base beside it is the text
        } else {
            if (name == "p" && !out.empty() && out.back() != '\n') out += '\n';
            stack.emplace_back(child, 0);
        }
    }
}

std::optional<Native> run_native(const std::vector<Element>& wrappers, std::optional<Element> properties) {
    if (wrappers.empty() && !properties) return std::nullopt;
    Element current("w:r");
    if (properties) current.push(std::move(*properties));
    for (auto it = wrappers.rbegin(); it != wrappers.rend(); ++it) {
        Element outer = *it;
        outer.push(std::move(current));
        current = std::move(outer);
    }
    return docx_native(current.to_xml());
}

bool is_rule(const Paragraph& paragraph) {
    if (!paragraph.runs.empty() || !unformatted(paragraph.format)) return false;
    auto skeleton = package::parse_native(paragraph.native, DocFormat::Docx, true);
    if (!skeleton) return false;
    const Element* ppr = single_child(*skeleton, "pPr");
    const Element* border = ppr ? single_child(*ppr, "pBdr") : nullptr;
    const Element* bottom = border ? single_child(*border, "bottom") : nullptr;
    if (!bottom || !bottom->children.empty() || bottom->attrs.size() != 4) return false;
    return bottom->attr("val") == "single" && bottom->attr("sz") == "6" && bottom->attr("space") == "1" &&
           bottom->attr("color") == "auto";
}

}  // namespace kavrin_core::document::docx
