// The body: blocks into WordprocessingML elements, tables with their grid and
// cell widths, and the switching between the main part and nested parts.
#include <cmath>

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/docx/wrappers.h"
#include "core/document/package/media.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;



// `w:sz` counts eighths of a point, so 4 draws a half-point line; "auto" leaves the colour to the
// application.
Element border(std::string_view side) {
    return wel(side).with_attr("w:val", "single").with_attr("w:sz", "4").with_attr("w:space", "0").with_attr("w:color",
                                                                                                           "auto");
}

// The children stand in schema order, `tblW` before `tblBorders`, because `table()` sorts row and
// cell properties but not these.
Element fresh_table_properties() {
    Element borders = wel("tblBorders");
    for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"}) borders.push(border(side));
    return wel("tblPr")
        .with_child(wel("tblW").with_attr("w:w", "0").with_attr("w:type", "auto"))
        .with_child(std::move(borders));
}

std::string twips_text(float points) { return fmt::format("{}", to_twips(points)); }

// A span of 0 counts as one column, so the column counter in `table()` moves on with every cell.
std::size_t effective(std::size_t span) { return span == 0 ? 1 : span; }

// The paragraph's skeleton keeps the page break it opened with in the source.
bool kept_break(const Paragraph& p, bool in_source) {
    auto skeleton = package::parse_native(p.native, DocFormat::Docx, in_source);
    if (!skeleton) return false;
    // A run with any child is enough here. `write_block` still asks `break_run` about the written
    // paragraph before it erases anything.
    return std::ranges::any_of(skeleton->elements(), [](const Element& c) { return c.is("r") && !c.children.empty(); });
}

// `at` counts nodes of every kind, as `break_run` does, and erasing shifts the later ones down by
// one. An index found before an erase stays good only if it is lower than the erased one.
void erase_child(Element& e, std::size_t at) { e.children.erase(e.children.begin() + static_cast<std::ptrdiff_t>(at)); }

bool is_range_marker(const Element& e) {
    static constexpr std::string_view kRangeMarkers[] = {
        "bookmarkStart", "bookmarkEnd", "commentRangeStart", "commentRangeEnd", "permStart", "permEnd",
        "moveFromRangeStart", "moveFromRangeEnd", "moveToRangeStart", "moveToRangeEnd", "proofErr"};
    return std::ranges::find(kRangeMarkers, e.local()) != std::end(kRangeMarkers);
}

// The character after `<w:r` is part of the test, so that `<w:rPr>` and other names beginning with
// r do not pass for a run.
bool is_runs_markup(const xml::Raw& raw) { return raw.value.starts_with("<w:r>") || raw.value.starts_with("<w:r "); }

// The paragraph's first (else last) run, when it holds nothing but a page break.
std::optional<std::size_t> break_run(const Element& p, bool first) {
    const std::size_t n = p.children.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Backwards, the index counts down from the end: with four children, k = 0 gives 3 and k =
        // 3 gives 0. The result is the same kind of index in both directions, so equal answers
        // mean one and the same run.
        const std::size_t i = first ? k : n - 1 - k;
        const Element* c = p.children[i].element();
        // Runs written out as markup hold no break of their own.
        if (const xml::Raw* raw = p.children[i].raw(); raw && is_runs_markup(*raw)) return std::nullopt;
        if (!c || c->is("pPr")) continue;
        // Range markers (a bookmark's start and end) may stand before the break.
        if (is_range_marker(*c)) continue;
        // Any other element, a hyperlink for instance, is content standing before the break in the
        // search direction, so the break is not at the paragraph's edge.
        if (!c->is("r")) return std::nullopt;
        // Run properties do not count as content. A second element of any kind disqualifies the
        // run, since erasing it would lose more than the break.
        const Element* only = nullptr;
        for (const Element& part : c->elements()) {
            if (part.is("rPr")) continue;
            if (only) return std::nullopt;
            only = &part;
        }
        // `w:br` without a page type is a line or column break and stays out of this.
        if (only && only->is("br") && attr_or(*only, "type") == "page") return i;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

void ensure_part_namespaces(Element& root, bool strict) {
    if (strict) to_strict(root);
    xml::ensure_namespace(root, "w", strict ? strict::main : ns::main);
    xml::ensure_namespace(root, "r", strict ? strict::relationships : ns::relationships);
    xml::ensure_namespace(root, "wp", strict ? strict::wp : ns::wp);
}

// Switches the writer to a nested part's own relationships, putting the main part's image
// relationships aside. There is one place to save them, so each `enter` is followed by its `leave`
// before the next. Loading comes first: if it fails, the writer's state is untouched and no
// `leave` is due.
Result<void> Writer::enter(std::string_view part) {
    auto loaded = KV_TRY(Relationships::load(*package, part));
    rels = std::move(loaded);
    saved_image_rels = std::move(image_rels);
    image_rels.clear();
    lists.reset();
    return {};
}

// Undoes `enter`. The relationships part is written only if something was changed in it, and that
// must happen before `rels.reset()` drops it. The list state is cleared on both sides, so none is
// carried between the part and the body.
void Writer::leave() {
    if (rels && rels->changed) package->put(rels->part, to_bytes(xml::serialize(rels->root)));
    rels.reset();
    image_rels = std::move(saved_image_rels);
    saved_image_rels.clear();
    lists.reset();
}

// Replaces the children of `root` with the written paragraphs and keeps the root element itself.
// Paragraphs are written without their content controls first, settled together, and wrapped again
// at the end, with `controls[i]` remembering what belongs around element i.
Result<void> Writer::write_part(std::string_view part, Element root, const std::vector<Paragraph>& paragraphs) {
    KV_CHECK(enter(part));
    // Paragraphs read out of a content control go back inside it.
    std::vector<std::vector<Element>> controls(paragraphs.size() + 1);
    // The error is kept in `elements` instead of being returned at once, so that `leave()` runs on
    // failure too and the main part's relationships come back.
    Result<std::vector<Element>> elements = std::vector<Element>{};
    for (std::size_t i = 0; i < paragraphs.size() && elements; ++i) {
        auto controlled = in_source ? controls_of(paragraphs[i].native, "pPr") : std::nullopt;
        Paragraph inside;
        if (controlled) {
            inside = paragraphs[i];
            inside.native = std::move(controlled->rest);
            controls[i] = std::move(controlled->shells);
        }
        auto e = paragraph(controlled ? inside : paragraphs[i]);
        if (!e) elements = std::unexpected(std::move(e.error()));
        else elements->push_back(std::move(*e));
    }
    // The part has to end in a paragraph, even when the model has none. This may add one element
    // more than there are paragraphs, which is why `controls` has an extra, empty entry: 3
    // paragraphs give 4 entries.
    if (elements && (elements->empty() || !elements->back().is("p"))) elements->push_back(Element("w:p"));
    if (elements) settle_kept(*elements);
    leave();
    if (!elements) return fail(std::move(elements.error()));
    std::vector<Element> wrapped;
    ControlBuilder into_controls(wrapped);
    for (std::size_t i = 0; i < elements->size(); ++i) into_controls.push(std::move((*elements)[i]), controls[i]);
    into_controls.finish();
    root.children.clear();
    root.children.reserve(wrapped.size());
    for (Element& e : wrapped) root.push(std::move(e));
    ensure_part_namespaces(root, parts->rels.strict);
    declare_prefixes(root);
    package->put(part, to_bytes(xml::serialize(root)));
    return {};
}

// The body is a sequence of compressed pieces with held elements between them: `markup[0]`,
// `held[0]`, `markup[1]` and so on. After `finish()` there is one piece more than there are held
// elements, so 2 held elements go with 3 pieces.
WrittenBody::WrittenBody() : open_(std::make_unique<package::Deflating>()) {}

// For elements that are final as they stand. The text goes straight into the open piece, and
// `piece_` is a buffer used again for each element.
void WrittenBody::write(const Element& element) {
    piece_.clear();
    element.write(piece_);
    open_->write(piece_);
}

// Keeps an element as a tree for later changes. Closing the open piece here marks its place in the
// body; two holds in a row leave a piece with no markup between them, which keeps the pairing
// intact.
void WrittenBody::hold(Element element) {
    markup.push_back(std::move(*open_).finish_piece());
    open_ = std::make_unique<package::Deflating>();
    held.push_back(std::move(element));
}

// Closes the last piece. `open_` is null from here on, so neither `write` nor `hold` may follow,
// and a second `finish` may not either. `blocks()` returns the body still open.
void WrittenBody::finish() {
    markup.push_back(std::move(*open_).finish_piece());
    open_.reset();
}

// Tells whether an element can be written out now and its tree let go. It must use nothing but
// `w:` names, `w:` attributes and `xml:space`, and hold no section properties at any depth. A
// paragraph with a drawing or an `r:id` link fails the test and is held.
bool Writer::settled(const Element& element) const {
    auto main_name = [](std::string_view name) { return name.starts_with("w:"); };
    // A source binding "w" to the relationships would make w: attributes relationship ids.
    for (const auto& [prefix, uri] : source.namespaces)
        if (prefix == "w" && is_relationships_ns(uri)) return false;
    // An explicit stack walks the whole subtree, so deeply nested tables do not use up the call
    // stack. The order of visits does not matter, as one failing node decides.
    std::vector<const Element*> stack{&element};
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        if (!main_name(e->name) || e->is("sectPr")) return false;
        for (const auto& [name, value] : e->attrs)
            if (!main_name(name) && name != "xml:space") return false;
        for (const xml::Node& n : e->children) {
            if (const Element* c = n.element()) stack.push_back(c);
            // Only the markup of plain runs, written out by the paragraph writer.
            else if (const xml::Raw* raw = n.raw(); raw && !is_runs_markup(*raw)) return false;
        }
    }
    return true;
}

// Each block passes through three stages: `write_block` makes its elements in `written`,
// `into_controls` puts them into `out` inside their content controls, and `settle` moves them into
// the body. The main loop keeps the first stage at least one block ahead, because a page break is
// judged by the paragraphs on both sides of it.
Result<WrittenBody> Writer::blocks() {
    const auto& all = document->blocks;
    // Written in order (lists number as they go), each block a step ahead of where its page
    // breaks are settled below, and let go once settled: a long body is never held whole.
    // By block, for the few blocks between being written and being settled.
    std::unordered_map<std::size_t, std::vector<Element>> written;
    // The content controls around each block, kept in its skeleton: built again around it
    // below; only blocks inside controls have them.
    std::unordered_map<std::size_t, std::vector<Element>> controls;
    // How many of a block's shells, counted from the first, also go around the page break after
    // it. Blocks without an entry count as 0.
    std::unordered_map<std::size_t, std::size_t> closing_break;
    const std::vector<Element> none;
    auto shells = [&](std::size_t i) -> const std::vector<Element>& {
        auto at = controls.find(i);
        return at == controls.end() ? none : at->second;
    };
    auto closing_at = [&](std::size_t i) -> std::size_t {
        auto at = closing_break.find(i);
        return at == closing_break.end() ? 0 : at->second;
    };
    // The bound check lets callers ask about i + 1 at the last block. For i - 1 they check i > 0
    // themselves, since the index is unsigned.
    auto is_break = [&](std::size_t i) { return i < all.size() && std::holds_alternative<PageBreak>(all[i]); };
    std::vector<bool> kept(all.size(), false);
    auto write_block = [&](std::size_t i) -> Result<void> {
        const Block& block = all[i];
        // This makes an entry for page breaks too, which stays empty: the main loop then pushes
        // nothing for them here and decides about the break itself.
        auto& into = written[i];
        if (const auto* p = std::get_if<Paragraph>(&block)) {
            if (auto controlled = in_source ? controls_of(p->native, "pPr") : std::nullopt) {
                Paragraph inside = *p;
                inside.native = std::move(controlled->rest);
                controls[i] = std::move(controlled->shells);
                closing_break[i] = controlled->closing_break;
                into.push_back(KV_TRY(paragraph(inside)));
            } else {
                into.push_back(KV_TRY(paragraph(*p)));
            }
        } else if (std::holds_alternative<Rule>(block)) {
            into.push_back(wel("p").with_child(wel("pPr").with_child(wel("pBdr").with_child(wel("bottom")
                                                                                        .with_attr("w:val", "single")
                                                                                        .with_attr("w:sz", "6")
                                                                                        .with_attr("w:space", "1")
                                                                                        .with_attr("w:color", "auto")))));
        } else if (const auto* native = std::get_if<Native>(&block)) {
            if (auto kept_markup = package::parse_native(*native, DocFormat::Docx, in_source)) {
                into.push_back(std::move(*kept_markup));
            } else if (!shows_nothing_outside_html(*native)) {
                // One paragraph per line of text. "a\nb" gives two, "a\n" gives "a" and an empty
                // one, and empty text gives a single empty paragraph.
                std::string_view text = native->text;
                while (true) {
                    auto nl = text.find('\n');
                    lists.reset();
                    into.push_back(wel("p").with_child(text_run(text.substr(0, nl), std::nullopt, "t")));
                    if (nl == std::string_view::npos) break;
                    text.remove_prefix(nl + 1);
                }
            }
        } else if (const auto* t = std::get_if<Table>(&block)) {
            if (auto controlled = in_source ? controls_of(t->native, "tblPr") : std::nullopt) {
                Table inside = *t;
                inside.native = std::move(controlled->rest);
                controls[i] = std::move(controlled->shells);
                closing_break[i] = controlled->closing_break;
                into.push_back(KV_TRY(table(inside)));
            } else {
                into.push_back(KV_TRY(table(*t)));
            }
        }

        // A page break a paragraph kept from the source (opening or closing it, as
        // LibreOffice writes breaks) stands for the page break block beside it, and
        // goes when that block went; a paragraph that starts a page by its
        // properties takes the block before it too.
        if (const auto* p = std::get_if<Paragraph>(&block); p && kept_break(*p, in_source)) {
            kept[i] = true;
            Element& e = written[i].front();
            const auto opening = break_run(e, true);
            const auto closing = break_run(e, false);
            // A break that is the paragraph's only run stands for the break block before it, else
            // for the one after it (the reader takes a paragraph of nothing but a break so).
            const bool only_closes = opening && closing == opening && !(i > 0 && is_break(i - 1)) && is_break(i + 1);
            // The closing break goes first: its index is the higher one, so erasing it leaves
            // `opening` valid. With breaks at 1 and 4, erasing 1 first would move the other to 3.
            // When both are the same run, this line leaves it to the next.
            if (closing && closing != opening && !is_break(i + 1)) erase_child(e, *closing);
            if (opening && (i == 0 || !is_break(i - 1)) && !only_closes) erase_child(e, *opening);
        }
        // A kept content control's closing page break stands for the page break block after it.
        if (std::holds_alternative<Native>(block) && written[i].size() == 1 && !is_break(i + 1)) {
            if (Element* p = page_closing_paragraph(written[i].front()))
                if (auto at = break_run(*p, false)) erase_child(*p, *at);
        }
        return {};
    };
    // It only grows, so a block is written once even when `next_section` has already run far
    // ahead.
    std::size_t made = 0;  // blocks written so far
    auto write_up_to = [&](std::size_t last) -> Result<void> {
        for (; made <= last && made < all.size(); ++made) KV_CHECK(write_block(made));
        return {};
    };
    // The first w:sectPr after block k: it says how the section block k closes is followed.
    // Rarely asked: the blocks up to it are written ahead.
    std::optional<CoreError> ahead_failed;
    auto next_section = [&](std::size_t k) -> const Element* {
        for (std::size_t j = k + 1; j < all.size(); ++j) {
            // The caller expects a pointer, so an error is put in `ahead_failed` and the main loop
            // returns it at the end of its current step. The section returned meanwhile has no
            // effect on the result.
            if (auto ok = write_up_to(j); !ok) {
                ahead_failed = std::move(ok.error());
                return body_section;
            }
            for (const Element& e : written[j])
                if (const Element* sect = closing_section(e)) return sect;
        }
        return body_section;
    };
    std::vector<Element> out;
    ControlBuilder into_controls(out);
    WrittenBody body;
    // All but the last `keep` elements made are final here: held, or written out at once.
    auto settle = [&](std::size_t keep) {
        if (out.size() <= keep) return;
        // With 3 elements made and `keep` 1, the first 2 leave `out` in order and the third stays.
        const std::size_t done = out.size() - keep;
        for (std::size_t k = 0; k < done; ++k) {
            if (settled(out[k])) body.write(out[k]);
            else body.hold(std::move(out[k]));
        }
        out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(done));
    };
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Block i + 1 must exist before a break at i is handled, since `written[i + 1].front()` is
        // read below. Past the last block the call does nothing more.
        KV_CHECK(write_up_to(i + 1));
        if (is_break(i)) {
            Element* last = into_controls.last();
            const Element* last_ppr = i > 0 && last && std::holds_alternative<Paragraph>(all[i - 1])
                                          ? last->child("pPr")
                                          : nullptr;
            // The block before already shows this break in one of three ways: a paragraph kept its
            // closing break, a kept content control ends with one, or the paragraph closes a
            // section and the next section starts on a new page. A lone break run that already
            // stands for the break at i - 2 is not counted a second time.
            const bool by_previous = (i > 0 && kept[i - 1] && last && break_run(*last, false) &&
                                      (break_run(*last, false) != break_run(*last, true) || !(i > 1 && is_break(i - 2)))) ||
                                     (i > 0 && std::holds_alternative<Native>(all[i - 1]) && last &&
                                      page_closing_paragraph(*last)) ||
                                     (last_ppr && last_ppr->child("sectPr") && section_starts_page(next_section(i - 1)));
            bool by_next = false;
            if (i + 1 < all.size() && std::holds_alternative<Paragraph>(all[i + 1])) {
                const Element& next = written[i + 1].front();
                const Element* ppr = next.child("pPr");
                // The paragraph after the break shows it by itself, through its properties or
                // style or through a kept opening break. Writing a break paragraph as well would
                // give an extra page.
                by_next = (ppr && starts_page(*ppr, parts->styles.defs)) || (kept[i + 1] && break_run(next, true));
            }
            // A break between two blocks of one control stays inside it.
            const bool inside = i > 0 && i + 1 < all.size() && !shells(i - 1).empty() && shells(i - 1) == shells(i + 1);
            std::vector<Element> closing;
            // Only the leading shells that reached past the block go around the break. If the
            // block had two shells and `closing_at` is 1, the break goes inside the first one
            // alone.
            if (!inside && i > 0 && closing_at(i - 1) > 0)
                closing.assign(shells(i - 1).begin(), shells(i - 1).begin() + static_cast<std::ptrdiff_t>(closing_at(i - 1)));
            if (!by_previous && !by_next)
                into_controls.push(wel("p").with_child(wel("r").with_child(wel("br").with_attr("w:type", "page"))),
                                   inside ? shells(i - 1) : closing.empty() ? none : closing);
        }
        for (Element& e : written[i]) into_controls.push(std::move(e), shells(i));
        // Nothing looks back past the last element pushed: what moved out is let go at once.
        written.erase(i);
        // The last element stays in `out` because a page break in the next step looks at it
        // through `into_controls.last()`.
        settle(1);
        if (ahead_failed) return fail(std::move(*ahead_failed));
    }
    // Finishing the controls comes before the final `settle(0)`, which empties `out`.
    into_controls.finish();
    settle(0);
    return body;
}

// Builds the table from the model, taking from the source skeleton what the model does not carry:
// table, row and cell properties and the content controls around rows and cells. Rows and cells
// are matched with the source by position; those beyond the source start fresh.
Result<Element> Writer::table(const Table& model) {
    std::optional<Element> source = package::parse_native(model.native, DocFormat::Docx, in_source);

    Element tbl = source ? source->shallow() : wel("tbl");
    // These pointers, like those in `wrapped_rows`, lead into `source`, which therefore has to
    // stay in place until the table is finished.
    std::vector<const Element*> source_rows;
    std::vector<Wrapped> wrapped_rows;
    const Element* source_props = nullptr;
    const Element* source_grid = nullptr;
    if (source) {
        // The rows as the skeleton holds them, inside the content controls they had.
        if (auto rows = wrapped_children(*source, "tr")) wrapped_rows = std::move(*rows);
        for (const Wrapped& w : wrapped_rows) source_rows.push_back(w.element);
        for (const Element& c : source->elements()) {
            if (c.is("tblPr") && !source_props) source_props = &c;
            if (c.is("tblGrid") && !source_grid) source_grid = &c;
        }
    }
    Element props = source_props ? *source_props : fresh_table_properties();

    // At least one column, so an empty table still gets a grid and the division below has no zero
    // divisor.
    std::size_t columns = std::max<std::size_t>(model.columns(), 1);
    std::vector<float> grid = source_grid ? grid_widths(*source_grid) : std::vector<float>{};

    // The model's widths count only if there is one for each column and at least one is above
    // zero; otherwise the source grid decides.
    bool explicit_widths = model.widths.size() == columns &&
                           std::any_of(model.widths.begin(), model.widths.end(), [](float v) { return v > 0; });
    bool changed = false;
    std::vector<float> widths;
    if (explicit_widths) {
        widths = model.widths;
        changed = grid.size() != columns;
        for (std::size_t i = 0; !changed && i < columns; ++i) {
            // Differences under a hundredth of a point, less than one twip, are rounding and keep
            // the source grid. Written as a negation, the test also takes a NaN as changed.
            if (!(std::fabs(grid[i] - widths[i]) < 0.01f)) changed = true;
        }
        if (changed) {
            if (Element* tbl_w = props.child_mut("tblW")) {
                const auto& attrs = tbl_w->attrs;
                auto type = std::find_if(attrs.begin(), attrs.end(),
                                         [](const auto& a) { return xml::local(a.first) == "type"; });
                // Only a total width given in twips follows the new sum. A percentage or automatic
                // width stays as it was.
                if (type != attrs.end() && type->second == "dxa") {
                    float sum = 0;
                    for (float v : widths) sum += v;
                    set_twips(*tbl_w, "w", sum);
                }
            }
        }
    } else if (grid.size() == columns) {
        widths = grid;
    } else {
        float total = 0;
        for (float v : grid) total += v;
        // Used when there is no source grid or its widths add up to nothing. The total is shared
        // equally: a 300 point grid that now needs 3 columns gives 100 each.
        if (!(total > 0)) total = 451.3f;
        widths.assign(columns, total / static_cast<float>(columns));
    }

    bool reuse_grid = false;
    if (source_grid) {
        if (explicit_widths) {
            reuse_grid = !changed;
        } else {
            // Without widths in the model, the source grid stays if each row still has its number
            // of cells, even where the column counts differ. Otherwise an equal number of columns
            // is enough.
            bool same_shape = source_rows.size() == model.rows.size();
            for (std::size_t i = 0; same_shape && i < source_rows.size(); ++i) {
                std::size_t cells = 0;
                for (const Element& c : source_rows[i]->elements()) cells += c.is("tc") ? 1 : 0;
                same_shape = cells == model.rows[i].cells.size();
            }
            reuse_grid = same_shape || grid.size() == columns;
        }
    }
    // A kept table written without properties stays without: a width made up for
    // it changes the grid LibreOffice builds when tables follow each other.
    if (source_props || !source) tbl.push(std::move(props));
    if (reuse_grid) {
        tbl.push(*source_grid);
    } else {
        Element g = wel("tblGrid");
        for (float v : widths) g.push(wel("gridCol").with_attr("w:w", twips_text(v)));
        tbl.push(std::move(g));
    }

    WrapBuilder rows_into(tbl);
    const bool merges = has_merges(model);
    for (std::size_t i = 0; i < model.rows.size(); ++i) {
        const Row& row = model.rows[i];
        const Element* source_row = i < source_rows.size() ? source_rows[i] : nullptr;
        Element tr = source_row ? properties_only(*source_row, {"tblPrEx", "trPr"}) : wel("tr");
        // The grid columns the row leaves empty.
        for (auto [name, count] : {std::pair{"gridBefore", row.skip_before}, std::pair{"gridAfter", row.skip_after}}) {
            const Element* pr = tr.child("trPr");
            const Element* now = pr ? pr->child(name) : nullptr;
            const std::string want = fmt::format("{}", count);
            // A row that already says what the model wants is left untouched. A missing element is
            // right only for a count of 0; a source `gridBefore` of 2 with a wanted 0 is removed
            // and not replaced.
            if (now ? attr_or(*now, "val") == want : count == 0) continue;
            Element& tr_pr = child_entry(tr, "trPr");
            remove_named(tr_pr, name);
            if (count > 0) tr_pr.push(wel(name).with_attr("w:val", want));
            sort_by_schema(tr_pr.children, TRPR_ORDER);
            prune(tr, "trPr");
        }
        // A heading row repeated on each page.
        {
            const Element* pr = tr.child("trPr");
            const Element* now = pr ? pr->child("tblHeader") : nullptr;
            // Compares the state, not the presence, of the element, so a `tblHeader` that is
            // switched off stays in a row that is no heading.
            if ((now && is_on(*now)) != row.header) {
                Element& tr_pr = child_entry(tr, "trPr");
                remove_named(tr_pr, "tblHeader");
                if (row.header) tr_pr.push(wel("tblHeader"));
                sort_by_schema(tr_pr.children, TRPR_ORDER);
                prune(tr, "trPr");
            }
        }
        std::vector<const Element*> source_cells;
        std::vector<Wrapped> wrapped_cells;
        if (source_row) {
            if (auto cells = wrapped_children(*source_row, "tc")) wrapped_cells = std::move(*cells);
            for (const Wrapped& w : wrapped_cells) source_cells.push_back(w.element);
        }
        WrapBuilder cells_into(tr);
        // Starts after the skipped columns so that cells line up with `widths`. With widths 50,
        // 100, 100 and one column skipped, a cell spanning 2 gets 200 points, or 4000 twips.
        std::size_t column = row.skip_before;
        for (std::size_t j = 0; j < row.cells.size(); ++j) {
            const Cell& cell = row.cells[j];
            std::size_t span = effective(cell.span);
            const Element* source_cell = j < source_cells.size() ? source_cells[j] : nullptr;
            Element tc = source_cell ? properties_only(*source_cell, {"tcPr"}) : wel("tc");
            // Has to be asked before `child_entry`, which adds a `tcPr` where there is none.
            bool had_properties = tc.child("tcPr") != nullptr;
            Element& tc_pr = child_entry(tc, "tcPr");
            // A kept cell keeps its own width unless the model's widths differ from the source
            // grid; new cells need one in any case.
            if (!source_cell || (explicit_widths && changed)) {
                remove_named(tc_pr, "tcW");
                if (explicit_widths) {
                    float sum = 0;
                    // The second bound stops a span that runs past the last column from reading
                    // beyond `widths`.
                    for (std::size_t k = column; k < column + span && k < widths.size(); ++k) sum += widths[k];
                    tc_pr.push(wel("tcW").with_attr("w:w", twips_text(sum)).with_attr("w:type", "dxa"));
                } else {
                    tc_pr.push(wel("tcW").with_attr("w:w", "0").with_attr("w:type", "auto"));
                }
            }
            remove_named(tc_pr, "gridSpan");
            if (cell.span >= 2) tc_pr.push(wel("gridSpan").with_attr("w:val", fmt::format("{}", cell.span)));
            // A merge's first cell covering only itself merges nothing: a kept one stays as the file had it.
            const Element* kept_merge = tc_pr.child("vMerge");
            const bool lone_restart = kept_merge && kept_merge->attr("val") == "restart" && !cell.merged_above;
            if (!lone_restart) remove_named(tc_pr, "vMerge");
            // `vMerge` without a value continues the merge from the cell above; "restart" opens
            // one, and is written only where the cell covers more than one row.
            if (cell.merged_above) tc_pr.push(wel("vMerge"));
            else if (!lone_restart && merges && rows_covered(model, i, j) > 1)
                tc_pr.push(wel("vMerge").with_attr("w:val", "restart"));
            // A cell's own margins; a kept cell's markup already holds them.
            if (!tc_pr.child("tcMar") &&
                (cell.inset_top || cell.inset_left || cell.inset_bottom || cell.inset_right)) {
                Element mar = wel("tcMar");
                for (const auto& [side, inset] : {std::pair{"top", cell.inset_top}, {"left", cell.inset_left},
                                                  {"bottom", cell.inset_bottom}, {"right", cell.inset_right}})
                    if (inset)
                        mar.push(wel(side)
                                     .with_attr("w:w", fmt::format("{}", to_twips(std::max(*inset, 0.0f))))
                                     .with_attr("w:type", "dxa"));
                tc_pr.push(std::move(mar));
            }
            // The properties above were added at the end, whatever was there before, so the order
            // is restored once all of them are in.
            sort_by_schema(tc_pr.children, TCPR_ORDER);
            // A kept cell without properties stays without them.
            if (!had_properties) prune(tc, "tcPr");
            auto content = KV_TRY(paragraph_elements(cell.paragraphs));
            for (Element& e : content) tc.push(std::move(e));
            cells_into.push(std::move(tc), j < wrapped_cells.size() ? wrapped_cells[j].around : std::vector<const Element*>{});
            column += span;
        }
        // The cells are finished before `tr` is moved into the table, as the builder works on `tr`
        // itself. The same goes for `rows_into` and `tbl` below.
        cells_into.finish();
        rows_into.push(std::move(tr), i < wrapped_rows.size() ? wrapped_rows[i].around : std::vector<const Element*>{});
    }
    rows_into.finish();
    return tbl;
}

}  // namespace kavrin_core::document::docx
