// The page side of a write: the master page in use, its page layout with the
// page size, orientation, margins and band spacing, and the header and footer
// bands.

#include <algorithm>

#include "core/document/odt/odt.h"
#include "core/document/odt/writer.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

bool differ(const std::vector<Paragraph>& a, const std::vector<Paragraph>& b) { return a != b; }

// Gives the order bands take inside a master page: "header" is 0, "header-first" 2 and "footer" 3.
// Anything that is not a band gives -1, which fill_master relies on when it looks for the place to
// insert one.
int band_rank(std::string_view local) {
    static constexpr std::string_view kBands[] = {"header", "header-left", "header-first",
                                                  "footer", "footer-left", "footer-first"};
    for (int i = 0; i < 6; ++i) {
        if (kBands[i] == local) return i;
    }
    return -1;
}

// The result points into the tree itself, so callers edit the master in place; null means that no
// master page has the name.
Element* master_named(Element& master_styles, std::string_view name) {
    for (Element& child : master_styles.elements_mut()) {
        if (child.is("master-page") && child.attr("name") == name) return &child;
    }
    return nullptr;
}

// The first styled element of the new body.
const Element* first_styled_of(const std::vector<Element>& body) {
    for (const Element& e : body) {
        if (e.is("p") || e.is("h") || e.is("table")) return &e;
        // A container without a styled element does not end the search; the next body element is
        // tried.
        if (e.is("list") || e.is("section") || e.is("list-item") || e.is("list-header")) {
            if (const Element* found = first_styled(e.children)) return found;
        }
    }
    return nullptr;
}

// The items of the breaks closing a section.
std::vector<std::size_t> closing_breaks(const std::vector<Item>& items) {
    // The result holds ascending indexes into items. A page break that closes no section is left
    // out, so position k in the result is the k-th section boundary.
    std::vector<std::size_t> closing;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (const auto* br = std::get_if<PageBreak>(&items[i].value); br && br->closes) closing.push_back(i);
    return closing;
}

// The section the k-th closing break opens: the next break's, or the document's own after the last.
Section opened_section(const Document& d, const std::vector<Item>& items, const std::vector<std::size_t>& closing,
                       std::size_t k) {
    // A section is described by the break that ends it, so the one opened at break k is found on
    // break k + 1. With closing breaks at items 4 and 9, the first opens the section described at
    // item 9 and the second opens the document's own. A break without bands replaces only the
    // page, leaving the bands of the document's section.
    Section next = d.section;
    if (k + 1 < closing.size()) {
        const PageBreak& br = std::get<PageBreak>(items[closing[k + 1]].value);
        next.page = *br.closes;
        if (br.bands) {
            next.header_footer = br.bands->header_footer;
            next.first_page = br.bands->first_page;
            next.even_page = br.bands->even_page;
        }
    }
    return next;
}

}  // namespace

// Splits the room between the page margin and the body into the band's height and its margin. A
// height already in the layout is kept and the margin takes the rest: an extent of 36 with a
// height of 20 leaves 16, and with a height of 50 leaves 0, never a negative length.
void write_band_extent(Element& layout, std::string_view band_style, std::string_view margin_attribute, float extent,
                       std::initializer_list<std::string_view> before) {
    Element& style = ensure_child(layout, band_style, before);
    Element& props = ensure_child(style, "style:header-footer-properties", {});
    std::optional<std::string_view> value = props.qattr("svg:height");
    if (!value) value = props.qattr("fo:min-height");
    std::optional<float> height = value ? parse_length(*value) : std::nullopt;
    if (!height) {
        // The band's room is its least height: the body starts at the margin unless the band's
        // lines are taller, as the formats with a header distance lay it out.
        set_length(props, "fo:min-height", extent > 0.0f ? extent : 0.0f);
        height = extent > 0.0f ? extent : 0.0f;
    }
    const float margin = extent - *height;
    set_length(props, margin_attribute, margin > 0.0f ? margin : 0.0f);
}

namespace {
// The master's page layout (made when it names none that exists) and its bands, as the section has them.
Result<void> fill_master(Writer& writer, Element& styles_root, const Section& section, const std::string& name);
}  // namespace

// Gives the first section's page and bands to the master the body starts on, creating one named
// "Standard" when the styles have none to choose. plan_sections or plan_kept_sections has to come
// first where sections are planned, since writer.section_masters is read here.
Result<void> write_page(Writer& writer, Element& styles_root, const std::vector<Element>& body) {
    const Document& d = *writer.document;
    // The master the body starts on takes the first section's page and bands; the masters
    // later sections name stay as the styles hold them.
    Section opening;
    const Section* first_section = &d.section;
    // The first break that closes a section describes the first section. When no break closes one,
    // the whole document is a single section and d.section stands.
    for (const Block& b : d.blocks) {
        const auto* br = std::get_if<PageBreak>(&b);
        if (!br || !br->closes) continue;
        opening.page = *br->closes;
        const bool own = br->bands.has_value();
        opening.header_footer = own ? br->bands->header_footer : d.section.header_footer;
        opening.first_page = own ? br->bands->first_page : d.section.first_page;
        opening.even_page = own ? br->bands->even_page : d.section.even_page;
        first_section = &opening;
        break;
    }
    const Section& section = *first_section;
    const PageSetup& page = section.page;

    const Element* styled = first_styled_of(body);
    std::optional<std::string> master_name = chosen_master(styles_root.children, writer.sheet.master_page(styled));
    // Set before fill_master writes the band paragraphs; nothing here sets it back on return.
    writer.in_styles = true;

    if (!master_name) {
        const bool empty_section = section.header_footer.header.empty() && section.header_footer.footer.empty() &&
                                   !section.first_page && !section.even_page;
        // A default page without bands needs no master at all, so the styles are left as they are.
        // Any planned section master rules this out, and "Standard" is then made for the first
        // section.
        if (page == PageSetup{} && empty_section && writer.section_masters.empty()) return {};
        Element& masters = ensure_child(styles_root, "office:master-styles", {"body"});
        masters.push(Element("style:master-page").with_attr("style:name", "Standard"));
        master_name = "Standard";
    }
    return fill_master(writer, styles_root, section, *master_name);
}

// Plans a master for each section that a closing break opens with a paragraph. It only fills
// writer.section_masters and writer.openings; the markup follows in write_section_masters, so
// planning has to run before that.
void plan_sections(Writer& writer, const std::vector<Item>& items) {
    const Document& d = *writer.document;
    const std::vector<std::size_t> closing = closing_breaks(items);
    for (std::size_t k = 0; k < closing.size(); ++k) {
        Section next = opened_section(d, items, closing, k);
        const std::size_t at = closing[k] + 1;
        // Openings are keyed by the index of the paragraph right after the break. A break at the
        // end, or one followed by something other than a paragraph, gets no entry.
        if (at >= items.size() || !std::holds_alternative<const Paragraph*>(items[at].value)) continue;
        const auto same = [&](const Section& s) {
            return s.page == next.page && s.header_footer == next.header_footer && s.first_page == next.first_page &&
                   s.even_page == next.even_page;
        };
        // Sections alike in page and bands share a master: breaks opening B, then C, then B again
        // yield two masters, and the third opening reuses the name of the first.
        auto found = std::ranges::find_if(writer.section_masters, [&](const auto& m) { return same(m.second); });
        if (found == writer.section_masters.end()) {
            writer.section_masters.emplace_back(writer.unique("KvSection"), next);
            // The search ended at end(), so the iterator is taken again to name the pair just
            // appended.
            found = std::prev(writer.section_masters.end());
        }
        writer.openings[at] = Writer::Opening{found->first, next.page.number_start};
    }
}

// The counterpart of plan_sections for paragraphs that already name a master: sections are entered
// under the kept master's name instead of a generated one, and writer.openings is not touched.
void plan_kept_sections(Writer& writer, const Element& styles_root, const std::vector<Item>& items,
                        const std::vector<Element>& body) {
    const Document& d = *writer.document;
    const Element* styled = first_styled_of(body);
    const std::optional<std::string> first = chosen_master(styles_root.children, writer.sheet.master_page(styled));
    const std::vector<std::size_t> closing = closing_breaks(items);
    for (std::size_t k = 0; k < closing.size(); ++k) {
        const std::size_t at = closing[k] + 1;
        const auto* p = at < items.size() ? std::get_if<const Paragraph*>(&items[at].value) : nullptr;
        if (!p) continue;
        // The master the section's first paragraph names, as the reader opened the section.
        const NativeParagraph kept = writer.paragraph_native(**p);
        std::optional<std::string> master;
        for (const StyleEntry* entry : writer.sheet.chain("paragraph", kept.style_name, true))
            if (auto page = entry->element.attr("master-page-name")) {
                // The first style in the chain with this attribute settles the matter, even when
                // its value is empty: that means no master, and the search must not go on to the
                // styles after it.
                if (!page->empty()) master = std::string(*page);
                break;
            }
        // The master the body starts on belongs to the first section and is filled by write_page;
        // entering it here would let a later section overwrite that page and those bands.
        if (!master || master == first) continue;
        Section next = opened_section(d, items, closing, k);
        auto same = std::ranges::find(writer.section_masters, *master, &std::pair<std::string, Section>::first);
        if (same == writer.section_masters.end()) writer.section_masters.emplace_back(*master, std::move(next));
        else same->second = std::move(next);  // the last section shown in it
    }
}

// Creates the planned masters that do not exist yet and fills each one; a failure stops the loop,
// with the earlier masters already written.
Result<void> write_section_masters(Writer& writer, Element& styles_root) {
    writer.in_styles = true;
    for (const auto& [name, section] : writer.section_masters) {
        // Looked up again on each pass because fill_master can add children to styles_root, which
        // may move the element this refers to.
        Element& masters = ensure_child(styles_root, "office:master-styles", {"body"});
        if (!master_named(masters, name)) masters.push(Element("style:master-page").with_attr("style:name", name));
        KV_CHECK(fill_master(writer, styles_root, section, name));
    }
    return {};
}

namespace {

// Works in three stages: find or make the page layout the master names, write the page size,
// margins and band room into it, then replace, insert or remove the bands in the master. The
// layout comes first because the band room belongs to it, while the band paragraphs belong to the
// master.
Result<void> fill_master(Writer& writer, Element& styles_root, const Section& section, const std::string& name) {
    const PageSetup& page = section.page;
    const std::optional<std::string> master_name = name;
    const std::optional<HeaderFooter>& even = section.even_page;
    // One layout serves the ordinary, first and left pages, so a header on any of them makes room
    // for the header on all.
    const bool has_header = !section.header_footer.header.empty() ||
                            (section.first_page && !section.first_page->header.empty()) || (even && !even->header.empty());
    const bool has_footer = !section.header_footer.footer.empty() ||
                            (section.first_page && !section.first_page->footer.empty()) || (even && !even->footer.empty());

    // The page layout, made when the master page names none that exists.
    std::optional<std::string> layout_name;
    // Searched by hand because ensure_child would add the element; here a missing one simply means
    // that no layout is named.
    if (const Element* masters = [&]() -> const Element* {
            for (const Element& c : styles_root.elements()) {
                if (c.is("master-styles")) return &c;
            }
            return nullptr;
        }()) {
        for (const Element& m : masters->elements()) {
            if (!m.is("master-page") || m.attr("name") != *master_name) continue;
            // A name that leads to no existing layout counts as none, so a new layout is made and
            // the master is pointed at it below.
            if (auto name = m.attr("page-layout-name"); name && page_layout(styles_root.children, *name)) {
                layout_name = std::string(*name);
            }
            break;
        }
    }
    if (!layout_name) {
        layout_name = writer.unique("KvPage");
        Element& automatic = ensure_child(styles_root, "office:automatic-styles", {"master-styles", "body"});
        automatic.push(Element("style:page-layout")
                           .with_attr("style:name", *layout_name)
                           .with_child(Element("style:page-layout-properties")));
        Element& masters = ensure_child(styles_root, "office:master-styles", {"body"});
        for (Element& m : masters.elements_mut()) {
            if (m.attr("name") == *master_name) {
                m.set_attr("style:page-layout-name", *layout_name);
                break;
            }
        }
    }

    Element& automatic = ensure_child(styles_root, "office:automatic-styles", {"master-styles", "body"});
    Element* layout = nullptr;
    for (Element& c : automatic.elements_mut()) {
        if (c.is("page-layout") && c.attr("name") == *layout_name) {
            layout = &c;
            break;
        }
    }
    if (layout) {
        Element& props = ensure_child(*layout, "style:page-layout-properties", {"header-style", "footer-style"});
        set_length(props, "fo:page-width", page.width);
        set_length(props, "fo:page-height", page.height);
        const std::string_view orientation = page.width > page.height ? "landscape" : "portrait";
        // A missing orientation reads as portrait, so a portrait page does not gain the attribute,
        // while 842 by 595 is marked landscape. A square page counts as portrait.
        if (props.qattr("style:print-orientation").value_or("portrait") != orientation) {
            props.set_attr("style:print-orientation", orientation);
        }
        if (page.number_format && *page.number_format != NumberFormat::Decimal)
            props.set_attr("style:num-format", num_format_name(*page.number_format));
        set_length(props, "fo:margin-left", page.margins.left);
        set_length(props, "fo:margin-right", page.margins.right);
        // With a header, the page margin ends where the header starts and the band fills the rest.
        // A top margin of 72 with the header at 36 writes a margin of 36 and a band extent of 36;
        // without a header the margin is the full 72. The footer mirrors this.
        set_length(props, "fo:margin-top", has_header ? page.margins.header : page.margins.top);
        set_length(props, "fo:margin-bottom", has_footer ? page.margins.footer : page.margins.bottom);
        if (has_header) {
            write_band_extent(*layout, "style:header-style", "fo:margin-bottom", page.margins.top - page.margins.header,
                              {"footer-style"});
        }
        if (has_footer) {
            write_band_extent(*layout, "style:footer-style", "fo:margin-top", page.margins.bottom - page.margins.footer,
                              {});
        }
    }

    Element& masters = ensure_child(styles_root, "office:master-styles", {"body"});
    Element* master = master_named(masters, *master_name);
    if (!master) return {};
    const HeaderFooter& every = section.header_footer;
    const std::optional<HeaderFooter>& first = section.first_page;
    auto has_child = [&](std::string_view local) { return master->child(local) != nullptr; };
    // Worked out before header_first, which depends on it. A first-page band is written when it
    // differs from the ordinary one or when the master already has one, whose old content must be
    // replaced.
    const bool footer_first = first && (differ(first->footer, every.footer) || has_child("footer-first"));
    // The last condition keeps a first page that looks like the others: with equal bands and none
    // in the master, footer_first is false, so the header is written and the master still shows
    // that the section has a first page of its own.
    const bool header_first =
        first && (differ(first->header, every.header) || has_child("header-first") || !footer_first);
    // Left pages show the band itself unless they have their own, an empty one included;
    // theirs needs the band beside it, empty or not.
    const bool header_left = even && (differ(even->header, every.header) || has_child("header-left"));
    const bool footer_left = even && (differ(even->footer, every.footer) || has_child("footer-left"));
    // The paragraphs pointer is null when the section has no such page variant. The written flag
    // is then false, as header_left, footer_left, header_first and footer_first each require the
    // variant, so the loop never follows a null pointer.
    struct Band {
        std::string_view name;
        const std::vector<Paragraph>* paragraphs;
        bool written;
    };
    const Band bands[] = {
        {"style:header", &every.header, !every.header.empty() || header_left},
        {"style:header-left", even ? &even->header : nullptr, header_left},
        {"style:header-first", first ? &first->header : nullptr, header_first},
        {"style:footer", &every.footer, !every.footer.empty() || footer_left},
        {"style:footer-left", even ? &even->footer : nullptr, footer_left},
        {"style:footer-first", first ? &first->footer : nullptr, footer_first},
    };
    for (const Band& band : bands) {
        const std::string_view local = xml::local(band.name);
        auto existing = std::ranges::find_if(master->children, [&](const xml::Node& n) {
            const Element* e = n.element();
            return e && e->is(local);
        });
        const bool present = existing != master->children.end();
        if (band.written) {
            // An existing band gives its element without the old children, so its attributes
            // survive while the content comes from the model.
            Element fresh = present ? existing->element()->shallow() : Element(band.name);
            for (Element& e : KV_TRY(writer.paragraphs(*band.paragraphs))) fresh.push(std::move(e));
            // An empty band of no paragraph is read as none at all: LibreOffice's left pages
            // would show the right ones'.
            if (band.paragraphs->empty()) fresh.push(Element("text:p"));
            if (present) {
                *existing = xml::Node(std::move(fresh));
            } else {
                const int rank = band_rank(local);
                // Finds the first element that is not a band or does not rank below the new one.
                // With a header and a footer present, header-left (1) passes the header (0) and
                // lands before the footer (3). Text nodes are passed over, and with no match the
                // band goes to the end.
                auto at = std::ranges::find_if(master->children, [&](const xml::Node& n) {
                    const Element* e = n.element();
                    if (!e) return false;
                    const int r = band_rank(e->local());
                    return r < 0 || r >= rank;
                });
                master->children.insert(at, xml::Node(std::move(fresh)));
            }
        } else if (present && existing->element()->attr("display") != "false") {
            master->children.erase(existing);
        }
    }
    return {};
}

}  // namespace

}  // namespace kavrin_core::document::odt
