// The final section: page size and margins, the first-page switch, and the
// header and footer parts with their references.
#include <set>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

// What differs between headers and footers: the reference element in the section, the root element
// of the part, the stem of its file name, the relationship type and the content type. The code
// below handles both sides through this.
struct Side {
    std::string_view reference;
    std::string_view root;
    std::string_view stem;
    std::string_view type;
    std::string_view content_type;
};

constexpr Side kHeader{"headerReference", "hdr", "header", rel::header,
                       "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"};
constexpr Side kFooter{"footerReference", "ftr", "footer", rel::footer,
                       "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"};

// An on/off element counts as on unless its val is one of these words.
bool is_off_value(std::string_view v) { return v == "0" || v == "off" || v == "none" || v == "false"; }

std::string_view format_name(NumberFormat format) {
    switch (format) {
        case NumberFormat::Decimal: return "decimal";
        case NumberFormat::DecimalZero: return "decimalZero";
        case NumberFormat::LowerLetter:
        // The Sync variants share the name of the plain letter formats, so that difference is not
        // written. The return after the switch serves a value outside the enumeration.
        case NumberFormat::LowerLetterSync: return "lowerLetter";
        case NumberFormat::UpperLetter:
        case NumberFormat::UpperLetterSync: return "upperLetter";
        case NumberFormat::LowerRoman: return "lowerRoman";
        case NumberFormat::UpperRoman: return "upperRoman";
        case NumberFormat::Ordinal: return "ordinal";
        case NumberFormat::CardinalText: return "cardinalText";
        case NumberFormat::OrdinalText: return "ordinalText";
        case NumberFormat::DecimalEnclosedCircle: return "decimalEnclosedCircle";
    }
    return "decimal";
}

// A kind of note's numbering, set in the section's footnotePr or endnotePr.
void write_note_numbering(Element& sect, std::string_view element, std::optional<NumberFormat> format,
                          std::size_t start, bool by_page = false) {
    // The three settings are cleared and written anew, while other children, such as pos, are
    // kept. A start of 1 and numbering that runs on are the defaults and get no element, so going
    // back to them simply drops the old one.
    Element& pr = child_entry(sect, element);
    remove_named(pr, "numFmt");
    remove_named(pr, "numStart");
    remove_named(pr, "numRestart");
    if (format) pr.push(Element("w:numFmt").with_attr("w:val", format_name(*format)));
    if (start != 1) pr.push(Element("w:numStart").with_attr("w:val", fmt::format("{}", start)));
    if (by_page) pr.push(Element("w:numRestart").with_attr("w:val", "eachPage"));
    static constexpr std::string_view kOrder[] = {"pos", "numFmt", "numStart", "numRestart"};
    // The new children were appended, so they are sorted into the order the schema demands.
    sort_by_schema(pr.children, kOrder);
}

// "word/document.xml" gives "word"; a name without a slash gives an empty string.
std::string folder_of(std::string_view name) {
    auto slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash));
}

bool is_reference(const Element& e, const Side& side, std::string_view kind) {
    return e.is(side.reference) && reference_kind(e) == kind;
}

// One header or footer of one kind, with its paragraphs now and before. The pointers borrow from
// the document and from `previous`, which must both outlive the band.
struct Band {
    std::string_view kind;
    const Side* side;
    const std::vector<Paragraph>* now;
    const std::vector<Paragraph>* before;  // as read from the source, when it held this kind
};

// Default header and footer, then the first page's and the even pages' when the document has them.
std::vector<Band> bands_of(const Document& document, const Previous* previous) {
    // Gives two to six bands, header before footer. The default pair is there even when empty;
    // first and even pages appear when the model has them. `before` stays null where the source
    // had no such kind.
    std::vector<Band> bands;
    const HeaderFooter& main = document.section.header_footer;
    const HeaderFooter* prev_main = previous ? &previous->extras.header_footer : nullptr;
    bands.push_back({"default", &kHeader, &main.header, prev_main ? &prev_main->header : nullptr});
    bands.push_back({"default", &kFooter, &main.footer, prev_main ? &prev_main->footer : nullptr});
    if (document.section.first_page) {
        const HeaderFooter& first = *document.section.first_page;
        const HeaderFooter* prev_first =
            previous && previous->extras.first_page ? &*previous->extras.first_page : nullptr;
        bands.push_back({"first", &kHeader, &first.header, prev_first ? &prev_first->header : nullptr});
        bands.push_back({"first", &kFooter, &first.footer, prev_first ? &prev_first->footer : nullptr});
    }
    if (document.section.even_page) {
        const HeaderFooter& even = *document.section.even_page;
        const HeaderFooter* prev_even = previous && previous->extras.even_page ? &*previous->extras.even_page : nullptr;
        bands.push_back({"even", &kHeader, &even.header, prev_even ? &prev_even->header : nullptr});
        bands.push_back({"even", &kFooter, &even.footer, prev_even ? &prev_even->footer : nullptr});
    }
    return bands;
}

// The part a band's reference names in the section, when it resolves.
std::optional<std::string> referenced_part(const Element& sect, const Band& band, const Parts& parts) {
    // The first matching reference decides. No result covers three cases alike: no reference, one
    // without an id, and an id that does not resolve.
    for (const Element& e : sect.elements()) {
        if (!is_reference(e, *band.side, band.kind)) continue;
        if (auto id = e.attr("id")) return parts.rels.target(*id);
        return std::nullopt;
    }
    return std::nullopt;
}

bool unchanged(const Band& band, const Document& document, const Previous* previous) {
    // A band without `before` counts as changed. `before` is set only when `previous` exists, so
    // reading its images here needs no test. Each side's paragraphs are compared with the images
    // they refer to.
    return band.before && same_paragraphs(*band.now, document.images, *band.before, previous->images);
}

}  // namespace

// Names the existing parts that `Writer::section` will overwrite, by the same test it uses: the
// reference resolves and the band has changed. The two must be kept in step. Without a section the
// set is empty.
std::set<std::string> rewritten_bands(const Document& document, const Parts& parts, const Element* sect,
                                      const Previous* previous) {
    std::set<std::string> out;
    if (!sect) return out;
    for (const Band& band : bands_of(document, previous)) {
        auto part = referenced_part(*sect, band, parts);
        if (part && !unchanged(band, document, previous)) out.insert(*part);
    }
    return out;
}

// Takes the kept section properties and changes what differs from `previous`; without it, size and
// margins are always written. Runs ahead of `section_bands`, which expects the result as the last
// element of the body.
Result<Element> Writer::section(Element sect, const Previous* previous) {
    // Page size and margins go back as they came unless they were changed: a section
    // without them (pandoc writes a bare one) is laid out on the reader's own defaults,
    // which writing the model's would replace.
    const PageSetup& page = document->section.page;
    const PageSetup* before = previous ? &previous->extras.page : nullptr;
    if (!before || before->width != page.width || before->height != page.height) {
        Element& size = child_entry(sect, "pgSz");
        set_twips(size, "w", page.width);
        set_twips(size, "h", page.height);
        // Orientation follows from the sizes: wider than high is landscape, and portrait is the
        // default and needs no attribute.
        if (page.width > page.height) {
            size.set_attr("w:orient", "landscape");
        } else {
            remove_attrs(size, {"orient"});
        }
    }

    if (!before || !(before->margins == page.margins)) {
        Element& margins = child_entry(sect, "pgMar");
        set_twips(margins, "top", page.margins.top);
        set_twips(margins, "right", page.margins.right);
        set_twips(margins, "bottom", page.margins.bottom);
        set_twips(margins, "left", page.margins.left);
        set_twips(margins, "header", page.margins.header);
        set_twips(margins, "footer", page.margins.footer);
        // The schema requires a gutter, but the model has none, so an existing value is kept and 0
        // fills in for a missing one.
        if (!margins.attr("gutter")) margins.set_attr("w:gutter", "0");
    }

    // Note numbering goes back as it came unless it changed; a document from another
    // format gets its own.
    const Section& now = document->section;
    // Holds the defaults to compare with when there is no `previous`. It is a named object because
    // `was` refers to it for the rest of the function.
    const Extras none;
    const Extras& was = previous ? previous->extras : none;
    if (now.footnote_format != was.footnote_format || now.footnote_start != was.footnote_start ||
        now.footnotes_by_page != was.footnotes_by_page)
        write_note_numbering(sect, "footnotePr", now.footnote_format, now.footnote_start, now.footnotes_by_page);
    if (now.endnote_format != was.endnote_format || now.endnote_start != was.endnote_start)
        write_note_numbering(sect, "endnotePr", now.endnote_format, now.endnote_start);

    // Page numbering likewise.
    if (!before ? page.number_start || page.number_format
                : page.number_start != before->number_start || page.number_format != before->number_format) {
        Element& numbers = child_entry(sect, "pgNumType");
        remove_attrs(numbers, {"start", "fmt"});
        if (page.number_format) numbers.set_attr("w:fmt", format_name(*page.number_format));
        if (page.number_start) numbers.set_attr("w:start", fmt::format("{}", *page.number_start));
    }

    bool has_first = document->section.first_page.has_value();
    bool title_on = false;
    if (const Element* title = sect.child("titlePg")) {
        auto v = title->attr("val");
        // The element without a val means on.
        title_on = !v || !is_off_value(*v);
    }
    // Nothing is touched when markup and model agree, so an explicit off stays if there is no
    // first page. When switching on, the off element is removed first so that two never stand side
    // by side.
    if (title_on && !has_first) {
        remove_named(sect, "titlePg");
    } else if (!title_on && has_first) {
        remove_named(sect, "titlePg");
        sect.push(Element("w:titlePg"));
    }

    std::vector<Band> bands = bands_of(*document, previous);
    for (const Band& band : bands) {
        const Side& side = *band.side;
        std::optional<std::string> existing = referenced_part(sect, band, *parts);
        if (existing) {
            if (unchanged(band, *document, previous)) continue;
            // A changed band keeps its part name and relationship, and the part's own root element
            // is reused when it can be read. Otherwise a new root is made.
            auto root = KV_TRY(Parts::optional(*package, existing));
            KV_CHECK(write_part(*existing, root ? std::move(*root) : part_root(side.root), *band.now));
            continue;
        }
        // A band the last section has from an earlier one stays theirs while unchanged.
        if (band.now->empty() || unchanged(band, *document, previous)) continue;
        // What is left here is a reference that did not resolve; with the new one added, the
        // section would have two of the same kind.
        remove_children(sect, [&](const Element& e) { return is_reference(e, side, band.kind); });
        std::string folder = folder_of(parts->main);
        std::string name = package->unique_name(resolve_target(folder, side.stem), "xml");
        // Relationship targets are relative to the main part's folder, so "word/header1.xml"
        // becomes "header1.xml". A name outside that folder stays whole.
        std::string target = !folder.empty() && name.starts_with(folder + "/") ? name.substr(folder.size() + 1) : name;
        auto [part, id] = parts->attach(target, side.type, side.content_type);
        sect.push(Element(fmt::format("w:{}", side.reference)).with_attr("w:type", band.kind).with_attr("r:id", id));
        KV_CHECK(write_part(part, part_root(side.root), *band.now));
    }

    // References were appended at the end, but the schema wants them at the front of the section
    // properties.
    sort_by_schema(sect.children, SECTPR_ORDER);
    return sect;
}

// Gives the earlier sections of the body their headers and footers, and then checks the last one.
// It writes nothing unless the body ends in its section properties.
Result<void> Writer::section_bands(std::vector<Element>& body, const Previous* previous) {
    if (body.empty() || !body.back().is("sectPr")) return {};
    // The breaks that hold their sections' bands, and the body's section properties that
    // close a section on a page of its own, as the reader pairs them.
    std::vector<const PageBreak*> breaks;
    for (const Block& block : document->blocks)
        if (const auto* br = std::get_if<PageBreak>(&block); br && br->closes) breaks.push_back(br);
    // Pointers into `body`, in document order. Elements must not be added to or removed from
    // `body` while they are in use.
    std::vector<Element*> sects;
    for (Element& e : body)
        if (Element* ppr = e.is("p") ? e.child_mut("pPr") : nullptr)
            if (Element* sect = ppr->child_mut("sectPr")) sects.push_back(sect);
    // A section that starts no page shows the bands of the one that started its page: those
    // are the ones to hold the pages' bands.
    auto opening = [&](std::size_t k) {
        auto at = [&](std::size_t i) { return i < sects.size() ? sects[i] : &body.back(); };
        while (k > 0 && !section_starts_page(at(k))) --k;
        return at(k);
    };
    std::vector<Element*> closing;  // those the breaks stand for, in order
    // The end of section k is a break in the model only if the section after it starts a page, so
    // it is the next section that is asked.
    for (std::size_t k = 0; k < sects.size(); ++k)
        if (section_starts_page(k + 1 < sects.size() ? sects[k + 1] : &body.back())) closing.push_back(opening(k));
    // A section the last paragraph closes has no page after it to start.
    if (closing.size() == breaks.size() + 1) closing.pop_back();
    std::vector<std::pair<Element*, const SectionBands*>> sections;
    // If the counts differ, no break can be matched to a section with certainty, and the earlier
    // sections are left alone.
    if (closing.size() == breaks.size()) {
        for (std::size_t k = 0; k < breaks.size(); ++k)
            sections.emplace_back(closing[k], breaks[k]->bands ? &*breaks[k]->bands : nullptr);
    }
    // The model's last section: the document's own.
    const SectionBands last{document->section.header_footer, document->section.first_page,
                            document->section.even_page};
    sections.emplace_back(opening(sects.size()), &last);

    // What each part holds once written: a kept part as read, a new one as the model has it.
    std::map<std::string, const std::vector<Paragraph>*, std::less<>> fresh;
    // True when the part already shows these paragraphs. Paragraphs in `fresh` refer to the
    // document's images and those of a kept part to the images of `previous`, so the comparison
    // needs the right list for each. Without `previous` an unlisted part never matches.
    auto holds = [&](const std::string& part, const std::vector<Paragraph>& now) {
        if (auto f = fresh.find(part); f != fresh.end())
            return same_paragraphs(now, document->images, *f->second, document->images);
        if (!previous) return false;
        auto kept = previous->band_parts.find(part);
        return kept != previous->band_parts.end() &&
               same_paragraphs(now, document->images, kept->second, previous->images);
    };
    struct Kind {
        const Side* side;
        std::string_view kind;
    };
    constexpr Kind kKinds[] = {{&kHeader, "default"}, {&kFooter, "default"}, {&kHeader, "first"},
                               {&kFooter, "first"},   {&kHeader, "even"},    {&kFooter, "even"}};
    // The last section's own parts the section writer wrote hold its bands already.
    auto band_of = [&](const SectionBands& bands, const Kind& k) -> const std::vector<Paragraph>* {
        // Null for the default kind, which a section always has. For first and even pages a null
        // result means the section has no such band, which is not the same as an empty one.
        const std::optional<HeaderFooter>* own = k.kind == "first"  ? &bands.first_page
                                                 : k.kind == "even" ? &bands.even_page
                                                                    : nullptr;
        if (own && !*own) return nullptr;
        const HeaderFooter& hf = own ? **own : bands.header_footer;
        return k.side == &kHeader ? &hf.header : &hf.footer;
    };
    // A part the last section refers to that does not match what was read has been rewritten with
    // the model's band. Noting it keeps the loop below from making another part for it.
    for (const Kind& k : kKinds)
        for (const Element& e : body.back().elements())
            if (is_reference(e, *k.side, k.kind))
                if (auto id = e.attr("id"))
                    if (auto part = parts->rels.target(*id))
                        if (const auto* now = band_of(last, k); now && !holds(*part, *now)) fresh[*part] = now;
    // For each kind, the part in effect from the sections before, since a section without its own
    // reference shows the one it inherits.
    std::optional<std::string> inherited[std::size(kKinds)];
    for (auto [sect, bands] : sections) {
        bool changed = false;
        for (std::size_t i = 0; i < std::size(kKinds); ++i) {
            const Kind& k = kKinds[i];
            std::optional<std::string> own;
            // Kept apart from `own` because a reference that does not resolve still stops
            // inheritance: the section then shows nothing, not the earlier band.
            bool has_own = false;
            for (const Element& e : sect->elements())
                if (is_reference(e, *k.side, k.kind)) {
                    has_own = true;
                    if (auto id = e.attr("id")) own = parts->rels.target(*id);
                }
            std::optional<std::string> shown = has_own ? own : inherited[i];
            const std::vector<Paragraph>* now = bands ? band_of(*bands, k) : nullptr;
            // Unknown here, or as the file has it already: left as it is.
            if (now && !(shown ? holds(*shown, *now) : now->empty())) {
                remove_children(*sect, [&](const Element& e) { return is_reference(e, *k.side, k.kind); });
                std::string folder = folder_of(parts->main);
                // Always a new part, never a rewrite of the one shown: other sections may refer to
                // that part or inherit it.
                std::string name = package->unique_name(resolve_target(folder, k.side->stem), "xml");
                std::string target =
                    !folder.empty() && name.starts_with(folder + "/") ? name.substr(folder.size() + 1) : name;
                auto [part, id] = parts->attach(target, k.side->type, k.side->content_type);
                sect->push(Element(fmt::format("w:{}", k.side->reference)).with_attr("w:type", k.kind).with_attr("r:id", id));
                KV_CHECK(write_part(part, part_root(k.side->root), *now));
                // Noted at once, so a later section with the same band finds it in place and
                // inherits it without a second part.
                fresh[part] = now;
                shown = part;
                has_own = true;
                changed = true;
            }
            // Without a reference of its own the section passes on what it inherited, so the entry
            // is left as it is.
            if (has_own) inherited[i] = shown;
        }
        if (changed) sort_by_schema(sect->children, SECTPR_ORDER);
    }
    return {};
}

}  // namespace kavrin_core::document::docx
