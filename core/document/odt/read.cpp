// The outer order of an ODT read: the parts, the style sheet, the body, the
// master page with its bands and the page geometry.

#include <map>

#include <fmt/format.h>

#include "core/document/odt/odt.h"
#include "core/document/odt/reader.h"
#include "core/document/package/encrypted.h"
#include "core/document/limits.h"
#include "core/document/numbers.h"

namespace kavrin_core::document::odt {

namespace {

// Paragraphs, headings and spans by namespace, whatever prefix the document binds.
constexpr std::string_view kTextParagraph = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p";
constexpr std::string_view kTextHeading = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}h";
constexpr std::string_view kTextSpan = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}span";

}  // namespace

using xml::Element;

namespace {

CoreError missing(std::string_view what) {
    return CoreError::conversion(fmt::format("not an opendocument text: missing {}", what));
}

// The footnotes' and endnotes' numbering from the styles' notes configurations.
void read_note_numbering(const Element& styles_root, Section& section) {
    const Element* styles = first_child(styles_root.children, "styles");
    if (!styles) return;
    for (const Element& config : styles->elements()) {
        if (!config.is("notes-configuration")) continue;
        const bool endnote = config.attr("note-class") == "endnote";
        if (auto name = config.attr("num-format")) {
            auto format = num_format_of(*name);
            if (format && config.attr("num-letter-sync") == "true") format = letters_synced(*format);
            (endnote ? section.endnote_format : section.footnote_format) = format;
        }
        // The start value counts from 0; a count that restarts on every page starts there at 1.
        std::size_t& start = endnote ? section.endnote_start : section.footnote_start;
        if (auto value = config.attr("start-value")) start = parse_unsigned(*value, 32766).value_or(0) + 1;
        // A footnotes configuration that names no counting counts by page, as LibreOffice reads it.
        const auto counting = config.attr("start-numbering-at");
        if (!endnote && (!counting || *counting == "page")) {
            start = 1;
            section.footnotes_by_page = true;
        }
    }
}

// A band of the master page, absent when missing or display="false".
const Element* band(const Element& master, std::string_view local) {
    const Element* found = master.child(local);
    if (found && found->attr("display") == "false") return nullptr;
    return found;
}

struct Bands {
    Section section;
    bool header = false;
    bool footer = false;
};

Result<Bands> read_bands(Reader& reader, const Element& master) {
    Bands out;
    const Element* header = band(master, "header");
    const Element* header_first = band(master, "header-first");
    const Element* footer = band(master, "footer");
    const Element* footer_first = band(master, "footer-first");
    const Element* header_left = header ? band(master, "header-left") : nullptr;
    const Element* footer_left = footer ? band(master, "footer-left") : nullptr;
    out.header = header || header_first;
    out.footer = footer || footer_first;
    auto paragraphs = [&](const Element* container) -> Result<std::vector<Paragraph>> {
        if (!container) return std::vector<Paragraph>{};
        return reader.outside_body([&] { return reader.collect_paragraphs(*container); });
    };
    HeaderFooter& every = out.section.header_footer;
    every.header = KV_TRY(paragraphs(header));
    every.footer = KV_TRY(paragraphs(footer));
    if (header_first || footer_first) {
        HeaderFooter first;
        first.header = header_first ? KV_TRY(paragraphs(header_first)) : every.header;
        first.footer = footer_first ? KV_TRY(paragraphs(footer_first)) : every.footer;
        out.section.first_page = std::move(first);
    }
    // Left pages of their own: even pages, as the page's number counts them.
    if (header_left || footer_left) {
        HeaderFooter left;
        left.header = header_left ? KV_TRY(paragraphs(header_left)) : every.header;
        left.footer = footer_left ? KV_TRY(paragraphs(footer_left)) : every.footer;
        out.section.even_page = std::move(left);
    }
    return out;
}

PageSetup geometry(const Element& layout, bool header, bool footer) {
    PageSetup page;
    const Element* props = layout.child("page-layout-properties");
    if (!props) return page;
    auto length = [&](std::string_view name, float fallback) {
        auto v = props->qattr(name);
        auto points = v ? parse_length(*v) : std::nullopt;
        return points.value_or(fallback);
    };
    page.width = length("fo:page-width", page.width);
    page.height = length("fo:page-height", page.height);
    // Decimal is every layout's default: only another way of writing the numbers is kept.
    if (auto name = props->qattr("style:num-format"))
        if (auto format = num_format_of(*name); format && *format != NumberFormat::Decimal) page.number_format = format;
    page.margins.left = length("fo:margin-left", page.margins.left);
    page.margins.right = length("fo:margin-right", page.margins.right);
    const float top = length("fo:margin-top", page.margins.top);
    const float bottom = length("fo:margin-bottom", page.margins.bottom);
    // The model measures margins to the body text and distances to the bands.
    page.margins.top = header ? top + band_extent(layout.children, "style:header-style", "fo:margin-bottom") : top;
    if (header) page.margins.header = top;
    page.margins.bottom =
        footer ? bottom + band_extent(layout.children, "style:footer-style", "fo:margin-top") : bottom;
    if (footer) page.margins.footer = bottom;
    return page;
}

// The section a master page sets: its bands and page geometry; the default page where
// the styles have no such master (nor any other).
Result<Section> master_section(Reader& reader, const Element& styles_root, std::optional<std::string_view> wanted) {
    Section out;
    auto master_name = chosen_master(styles_root.children, wanted);
    const Element* master = nullptr;
    if (master_name) {
        if (const Element* group = first_child(styles_root.children, "master-styles")) {
            for (const Element* page : master_pages(*group)) {
                if (page->attr("name") == *master_name) {
                    master = page;
                    break;
                }
            }
        }
    }
    if (master) {
        Bands bands = KV_TRY(read_bands(reader, *master));
        out = std::move(bands.section);
        auto layout_name = master->attr("page-layout-name");
        const Element* layout = layout_name ? page_layout(styles_root.children, *layout_name) : nullptr;
        if (layout) out.page = geometry(*layout, bands.header, bands.footer);
    }
    return out;
}

// The sections the body's paragraphs open (doc.section holds the first one's setup on
// entry, the last one's on return): each opening break closes the section before with
// that one's page and bands. A file of many sections holds the bands once each: past a
// bound, the later breaks leave theirs to the document's.
Result<void> open_sections(Reader& reader, const Element& styles_root, bool dropped_first, Document& doc) {
    Section current = std::move(doc.section);
    std::map<std::string, Section, std::less<>> masters;
    std::size_t copied = 0;
    for (Reader::Opening& opening : reader.openings) {
        if (dropped_first) {
            // The first paragraph's own: its master is the first section's already.
            if (opening.block == 0) {
                current.page.number_start = opening.number;
                continue;
            }
            --opening.block;
        }
        auto* br = opening.block < doc.blocks.size() ? std::get_if<PageBreak>(&doc.blocks[opening.block]) : nullptr;
        if (!br || opening.block + 1 >= doc.blocks.size()) continue;
        Section next = current;
        if (opening.master) {
            auto known = masters.find(*opening.master);
            if (known == masters.end())
                known = masters.emplace(*opening.master, KV_TRY(master_section(reader, styles_root, *opening.master)))
                            .first;
            next = known->second;
        }
        next.page.number_start = opening.number;
        br->closes = current.page;
        copied += band_weight(current.header_footer, current.first_page, current.even_page);
        if (copied <= max_band_copies)
            br->bands = SectionBands{current.header_footer, current.first_page, current.even_page};
        current = std::move(next);
    }
    doc.section = std::move(current);
    return {};
}

}  // namespace

Result<Document> read(std::span<const std::uint8_t> bytes) {
    std::optional<package::Package> package;
    std::optional<Element> styles_root;
    Element content_root;
    if (is_flat_xml(bytes)) {
        KV_CHECK(check_markup_size(text_view(bytes), {kTextParagraph, kTextHeading}, {kTextSpan}));
        content_root = KV_TRY(xml::parse(text_view(bytes)));
    } else {
        package = KV_TRY(package::Package::open(bytes));
        // Encrypted parts are ciphertext: say so rather than report their bytes as broken XML.
        if (auto manifest = KV_TRY(package->read("META-INF/manifest.xml"))) {
            if (package::manifest_locks_content(text_view(*manifest)))
                return fail(CoreError::conversion("the document is protected with a password and cannot be read"));
        }
        // A small package can inflate to millions of paragraphs, in the body or in the headers
        // and footers of the styles: counted by namespace, whatever the prefix, before any
        // tree is built.
        const std::string stories[] = {"content.xml", "styles.xml"};
        KV_CHECK(check_stories_size(*package, stories, {kTextParagraph, kTextHeading}, {kTextSpan}));
        auto content = KV_TRY(package->read("content.xml"));
        if (!content) return fail(missing("content.xml"));
        // Styles that do not read back leave the text with the defaults.
        auto styles = KV_TRY(package->read_if_sound("styles.xml"));
        if (styles) {
            styles_root = KV_TRY(xml::parse(text_view(*styles)));
            styles.reset();
        }
        content_root = KV_TRY(xml::parse(text_view(*content)));
        content.reset();
    }
    const Element& styles_element = styles_root ? *styles_root : content_root;

    std::vector<const Element*> roots;
    if (styles_root) roots.push_back(&*styles_root);
    roots.push_back(&content_root);
    const StyleSheet sheet = StyleSheet::build(roots);

    const Element* body = content_root.child("body");
    const Element* text = body ? body->child("text") : nullptr;
    if (!text) return fail(missing("office:text"));

    Reader reader(sheet, changed_regions(text->children), package ? &*package : nullptr);
    auto blocks = KV_TRY(reader.blocks(*text, nullptr));
    // A break before the first paragraph starts no page: nothing stands before it.
    // Its style keeps the break for the writer.
    bool dropped_first = false;
    if (blocks.size() > 1 && std::holds_alternative<PageBreak>(blocks.front()) &&
        std::holds_alternative<Paragraph>(blocks[1])) {
        blocks.erase(blocks.begin());
        dropped_first = true;
    }

    Document doc;
    doc.blocks = std::move(blocks);
    auto wanted = sheet.master_page(first_styled(text->children));
    doc.section = KV_TRY(master_section(reader, styles_element, wanted));
    KV_CHECK(open_sections(reader, styles_element, dropped_first, doc));
    if (styles_root) read_note_numbering(*styles_root, doc.section);
    doc.images = std::move(reader.images);
    doc.notes = std::move(reader.notes);
    doc.comments = std::move(reader.comments);
    doc.source = Bytes(bytes.begin(), bytes.end());
    if (package) doc.damaged_parts = package->damaged();
    doc.format = DocFormat::Odt;
    return doc;
}

const Element* first_styled(std::span<const xml::Node> nodes) {
    // Depth first with a stack of our own: lists and sections nest as deep as the XML allows.
    std::vector<std::span<const xml::Node>> open{nodes};
    while (!open.empty()) {
        std::span<const xml::Node>& rest = open.back();
        if (rest.empty()) {
            open.pop_back();
            continue;
        }
        const Element* e = rest.front().element();
        rest = rest.subspan(1);
        if (!e) continue;
        if (e->is("p") || e->is("h") || e->is("table")) return e;
        if (e->is("list") || e->is("section") || e->is("list-item") || e->is("list-header"))
            open.push_back(e->children);
    }
    return nullptr;
}

std::optional<std::string> chosen_master(std::span<const xml::Node> styles_root,
                                         std::optional<std::string_view> wanted) {
    const Element* group = first_child(styles_root, "master-styles");
    if (!group) return std::nullopt;
    const std::vector<const Element*> pages = master_pages(*group);
    if (wanted) {
        for (const Element* page : pages) {
            if (page->attr("name") == *wanted) return std::string(*wanted);
        }
    }
    for (const Element* page : pages) {
        if (page->attr("name") == "Standard") return std::string("Standard");
    }
    if (pages.empty()) return std::nullopt;
    auto name = pages.front()->attr("name");
    return name ? std::optional<std::string>(std::string(*name)) : std::nullopt;
}

std::vector<const Element*> master_pages(const Element& master_styles) {
    std::vector<const Element*> out;
    for (const Element& child : master_styles.elements()) {
        if (child.is("master-page")) out.push_back(&child);
    }
    return out;
}

const Element* page_layout(std::span<const xml::Node> styles_root, std::string_view name) {
    const Element* automatic = first_child(styles_root, "automatic-styles");
    if (!automatic) return nullptr;
    for (const Element& child : automatic->elements()) {
        if (child.is("page-layout") && child.attr("name") == name) return &child;
    }
    return nullptr;
}

float band_extent(std::span<const xml::Node> layout, std::string_view band_style, std::string_view margin_attribute) {
    const Element* style = first_child(layout, xml::local(band_style));
    const Element* props = style ? style->child("header-footer-properties") : nullptr;
    if (!props) return 0.0f;
    auto length = [&](std::string_view name) -> std::optional<float> {
        auto v = props->qattr(name);
        return v ? parse_length(*v) : std::nullopt;
    };
    float height = 0.0f;
    if (auto h = length("svg:height")) height = *h;
    else if (auto m = length("fo:min-height")) height = *m;
    return height + length(margin_attribute).value_or(0.0f);
}

}  // namespace kavrin_core::document::odt
