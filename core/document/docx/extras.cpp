// Beside the body: comments, footnotes, the final section's page geometry and
// its default and first-page headers and footers.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/document/docx/order.h"
#include "core/document/docx/reader.h"
#include "core/document/limits.h"

namespace kavrin_core::document::docx {

std::string_view reference_kind(const Element& reference) { return attr_or(reference, "type", "default"); }

PageSetup read_page(const Element& section) {
    PageSetup page;
    if (const Element* size = section.child("pgSz")) {
        if (auto w = twips(*size, "w")) page.width = *w;
        if (auto h = twips(*size, "h")) page.height = *h;
    }
    if (const Element* mar = section.child("pgMar")) {
        auto read = [&](std::string_view name, float fallback) { return std::fabs(twips(*mar, name).value_or(fallback)); };
        page.margins.top = read("top", 72.0f);
        page.margins.right = read("right", 72.0f);
        page.margins.bottom = read("bottom", 72.0f);
        page.margins.left = read("left", 72.0f);
        page.margins.header = read("header", 35.4f);
        page.margins.footer = read("footer", 35.4f);
    }
    if (const Element* numbers = section.child("pgNumType")) {
        if (auto start = numbers->attr("start")) {
            unsigned long value = 0;
            const auto [end, error] = std::from_chars(start->data(), start->data() + start->size(), value);
            // Kept to what a page label can sensibly hold, as a number in roman grows with its size.
            if (error == std::errc{} && end == start->data() + start->size()) page.number_start = std::min(value, 32767UL);
        }
        if (auto format = numbers->attr("fmt")) page.number_format = read_number_format(*format);
    }
    if (const Element* type = section.child("type")) {
        const std::string_view kind = attr_or(*type, "val");
        if (kind == "oddPage") page.start = PageSetup::Start::OddPage;
        else if (kind == "evenPage") page.start = PageSetup::Start::EvenPage;
    }
    return page;
}

namespace {

// A note numbering's first number; kept to what a file can sensibly hold, as a
// number in roman grows with its size.
std::size_t first_number(std::string_view text) {
    unsigned long value = 1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return 1;
    return std::clamp<unsigned long>(value, 1, 32767);
}

}  // namespace

Result<void> Reader::read_notes(const NoteKind& kind, std::vector<Note>& out) {
    auto name = parts->rels.by_type(kind.rel);
    if (!name) return {};
    auto root = KV_TRY(enter(*name));
    if (!root) return {};
    auto& ids = kind.endnote ? endnotes : notes;
    for (const Element& f : root->elements()) {
        if (!f.is(kind.element)) continue;
        if (auto type = f.attr("type"); type && *type != "normal") continue;
        Element copy = f;
        std::optional<Element> mark;
        if (Element* p = copy.child_mut("p")) {
            for (auto it = p->children.begin(); it != p->children.end(); ++it) {
                const Element* r = it->element();
                if (r && r->is("r") && r->child(kind.mark)) {
                    mark = std::move(*it->element());
                    p->children.erase(it);
                    break;
                }
            }
        }
        Note note;
        note.paragraphs = KV_TRY(paragraphs(copy));
        note.endnote = kind.endnote;
        if (auto id = f.attr("id")) ids[std::string(*id)] = out.size();
        Element shell = f.shallow();
        if (mark) shell.push(std::move(*mark));
        note.native = package::structural(DocFormat::Docx, shell);
        out.push_back(std::move(note));
    }
    rels.reset();
    lists.reset();
    return {};
}

std::optional<std::size_t> Reader::note_of(const Element& reference) const {
    bool end = reference.is(kEndnotes.reference);
    if (!end && !reference.is(kFootnotes.reference)) return std::nullopt;
    auto id = reference.attr("id");
    if (!id) return std::nullopt;
    const auto& ids = end ? endnotes : notes;
    auto found = ids.find(*id);
    if (found == ids.end()) return std::nullopt;
    return found->second;
}

Result<SectionBands> Reader::bands(const Element& section, std::span<const Element* const> earlier) {
    // A section that starts no page shows no bands of its own: its pages keep those of
    // the section that started them, as LibreOffice lays them out.
    if (!section_starts_page(&section)) {
        for (std::size_t k = earlier.size(); k-- > 0;)
            if (earlier[k] && section_starts_page(earlier[k])) return bands(*earlier[k], earlier.first(k));
    }
    SectionBands out;
    bool title_page = false;
    if (const Element* t = section.child("titlePg")) title_page = is_on(*t);
    if (title_page) out.first_page = HeaderFooter{};
    // Even pages switched on show blank bands of a kind no section names.
    if (parts->even_and_odd) out.even_page = HeaderFooter{};
    // A section without a header or footer of a kind has the previous one's:
    // each kind comes from this section, else the nearest before it that names one.
    auto reference = [&](std::string_view element, std::string_view kind) -> const Element* {
        auto in = [&](const Element& s) {
            const Element* found = nullptr;
            for (const Element& ref : s.elements()) {
                if (ref.is(element) && reference_kind(ref) == kind) found = &ref;
            }
            return found;
        };
        if (const Element* own = in(section)) return own;
        for (auto it = earlier.rbegin(); it != earlier.rend(); ++it) {
            if (*it)
                if (const Element* found = in(**it)) return found;
        }
        return nullptr;
    };
    struct Band {
        bool header;
        std::string_view kind;
    };
    for (const Band band : {Band{true, "default"}, Band{false, "default"}, Band{true, "first"}, Band{false, "first"},
                            Band{true, "even"}, Band{false, "even"}}) {
        if (band.kind == "first" && !title_page) continue;
        if (band.kind == "even" && !out.even_page) continue;
        const Element* ref = reference(band.header ? "headerReference" : "footerReference", band.kind);
        if (!ref) continue;
        HeaderFooter* target = band.kind == "default" ? &out.header_footer
                               : band.kind == "first" ? &*out.first_page
                                                      : &*out.even_page;
        auto id = ref->attr("id");
        if (!id) continue;
        auto name = parts->rels.target(*id);
        if (!name) continue;
        // Sections sharing a part read it once: its pictures are the document's once.
        auto known = band_parts.find(*name);
        if (known == band_parts.end()) {
            auto root = KV_TRY(enter(*name));
            std::vector<Paragraph> paras;
            in_band = true;
            auto read = root ? paragraphs(*root) : Result<std::vector<Paragraph>>{};
            in_band = false;
            if (!read) return std::unexpected(std::move(read.error()));
            paras = std::move(*read);
            rels.reset();
            lists.reset();
            known = band_parts.emplace(*name, std::move(paras)).first;
        }
        (band.header ? target->header : target->footer) = known->second;
    }
    return out;
}

Result<Extras> Reader::extras(const Element* section, std::span<const Element* const> earlier) {
    Extras out;

    if (auto name = parts->rels.by_type(rel::comments)) {
        auto bytes = KV_TRY(package->read(*name));
        if (bytes) {
            auto root = KV_TRY(parse_bytes(*bytes));
            for (const Element& c : root.elements()) {
                if (!c.is("comment")) continue;
                Comment comment;
                comment.id = std::string(attr_or(c, "id"));
                comment.author = std::string(attr_or(c, "author"));
                if (auto date = c.attr("date")) comment.date = std::string(*date);
                append_visible(c, comment.text);
                comments[comment.id] = out.comments.size();
                out.comments.push_back(std::move(comment));
            }
        }
    }

    for (const NoteKind* kind : kNoteKinds) KV_CHECK(read_notes(*kind, out.notes));

    // The numbers shown follow the sections' note numbering, one numbering for the whole
    // document: each setting is the last section's that names it, as LibreOffice reads it.
    // settings.xml's copy of it is left unread.
    auto numbering = [&](std::string_view element, std::optional<NumberFormat>& format, std::size_t& start,
                         bool* by_page) {
        bool each_page = false;
        auto read = [&](const Element& sect) {
            const Element* pr = sect.child(element);
            if (!pr) return;
            if (const Element* f = pr->child("numFmt"))
                if (auto v = f->attr("val")) {
                    // A DOCX's note letters go on past z as aa, bb, cc.
                    format = read_number_format(*v);
                    if (format) format = letters_synced(*format);
                }
            if (const Element* s = pr->child("numStart"))
                if (auto v = s->attr("val")) start = first_number(*v);
            if (const Element* r = pr->child("numRestart")) each_page = r->attr("val") == "eachPage";
        };
        for (const Element* sect : earlier)
            if (sect) read(*sect);
        if (section) read(*section);
        // Numbers that restart on every page start there at 1.
        if (each_page) {
            start = 1;
            if (by_page) *by_page = true;
        }
    };
    numbering("footnotePr", out.footnote_format, out.footnote_start, &out.footnotes_by_page);
    numbering("endnotePr", out.endnote_format, out.endnote_start, nullptr);
    if (!section) return out;
    out.page = read_page(*section);
    // The earlier sections' own bands, for the pages of each. Each section holds its own
    // copy, so a file of many sections naming one long band would hold it many times over:
    // past a bound, the later sections show the last section's bands.
    std::size_t copied = 0;
    for (std::size_t k = 0; k < earlier.size() && copied <= max_band_copies; ++k) {
        if (!earlier[k]) continue;
        SectionBands own = KV_TRY(bands(*earlier[k], earlier.first(k)));
        copied += band_weight(own.header_footer, own.first_page, own.even_page);
        if (copied <= max_band_copies) earlier_bands[earlier[k]] = std::move(own);
    }
    auto last = KV_TRY(bands(*section, earlier));
    out.header_footer = std::move(last.header_footer);
    out.first_page = std::move(last.first_page);
    out.even_page = std::move(last.even_page);
    return out;
}

}  // namespace kavrin_core::document::docx
