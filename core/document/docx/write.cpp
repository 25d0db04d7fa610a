// Writing a document as DOCX: into its own source package, where everything
// the model does not hold is carried over, or into a new minimal package.
#include <algorithm>
#include <set>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/package/media.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

constexpr std::string_view kMainContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";


std::string_view as_text(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

package::Package fresh_package() {
    package::Package p;
    Element types = Element("Types")
                        .with_attr("xmlns", ns::content_types)
                        .with_child(Element("Default")
                                        .with_attr("Extension", "rels")
                                        .with_attr("ContentType", "application/vnd.openxmlformats-package.relationships+xml"))
                        .with_child(Element("Default").with_attr("Extension", "xml").with_attr("ContentType", "application/xml"))
                        .with_child(Element("Override")
                                        .with_attr("PartName", "/word/document.xml")
                                        .with_attr("ContentType", kMainContentType));
    p.put("[Content_Types].xml", to_bytes(xml::serialize(types)));
    Element rels = Element("Relationships")
                       .with_attr("xmlns", ns::package_relationships)
                       .with_child(Element("Relationship")
                                       .with_attr("Id", "rId1")
                                       .with_attr("Type", rel::office_document)
                                       .with_attr("Target", "word/document.xml"));
    p.put("_rels/.rels", to_bytes(xml::serialize(rels)));
    p.put("word/document.xml", to_bytes(xml::serialize(part_root("document").with_child(wel("body")))));
    return p;
}

// The ids of "docPr" elements in a part's text, without parsing it whole.
void scan_drawing_ids(std::string_view text, std::vector<std::uint32_t>& out) {
    std::size_t at = 0;
    while ((at = text.find("docPr", at)) != std::string_view::npos) {
        std::size_t name_start = at;
        at += 5;
        if (name_start == 0 || (text[name_start - 1] != '<' && text[name_start - 1] != ':')) continue;
        if (at >= text.size() || !(text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) continue;
        std::size_t end = text.find('>', at);
        if (end == std::string_view::npos) break;
        std::string_view tag = text.substr(at, end - at);
        for (std::size_t i = tag.find("id="); i != std::string_view::npos; i = tag.find("id=", i + 3)) {
            char before = i == 0 ? ' ' : tag[i - 1];
            if (!(before == ' ' || before == '\t' || before == '\n' || before == '\r') || i + 4 > tag.size()) continue;
            char quote = tag[i + 3];
            std::size_t close = tag.find(quote, i + 4);
            if (close == std::string_view::npos) break;
            if (auto v = parse_unsigned(tag.substr(i + 4, close - i - 4), 0xFFFFFFFFull)) {
                out.push_back(static_cast<std::uint32_t>(*v));
            }
            break;
        }
        at = end;
    }
}

// The xmlns declarations of a part's root element.
void root_namespaces(std::string_view text, std::vector<std::pair<std::string, std::string>>& out) {
    xml::Reader reader(text);
    while (true) {
        auto ev = reader.next();
        if (!ev || ev->kind == xml::EventKind::Eof) return;
        if (ev->kind != xml::EventKind::Start && ev->kind != xml::EventKind::Empty) continue;
        auto root = xml::open(reader, *ev);
        if (!root) return;
        for (const auto& [name, value] : root->attrs) {
            if (!name.starts_with("xmlns:")) continue;
            std::string prefix = name.substr(6);
            bool known = std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == prefix; });
            if (!known) out.emplace_back(std::move(prefix), value);
        }
        return;
    }
}

void add_root_namespaces(const Element& root, std::vector<std::pair<std::string, std::string>>& out) {
    for (const auto& [name, value] : root.attrs) {
        if (!name.starts_with("xmlns:")) continue;
        std::string prefix = name.substr(6);
        bool known = std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == prefix; });
        if (!known) out.emplace_back(std::move(prefix), value);
    }
}

constexpr std::string_view kStoryTypes[] = {rel::header, rel::footer, rel::footnotes, rel::endnotes,
                                            rel::comments};

// The source's relationships, namespace declarations and drawing ids: what
// kept markup moved between parts needs to stay valid.
Result<void> gather_source(Writer& writer, const Element& main_root, std::string_view main_text,
                           const Element* old_section, const std::vector<std::string>& notes_parts,
                           const Previous* previous) {
    package::Package& package = *writer.package;
    Parts& parts = *writer.parts;
    writer.source.rels.push_back(parts.rels);
    add_root_namespaces(main_root, writer.source.namespaces);

    // Parts this write rewrites: their old drawing ids are free again.
    std::set<std::string, std::less<>> rewritable{parts.main};
    if (!(previous && notes_unchanged(*writer.document, *previous))) {
        rewritable.insert(notes_parts.begin(), notes_parts.end());
    }
    for (const std::string& band : rewritten_bands(*writer.document, parts, old_section, previous)) {
        rewritable.insert(band);
    }

    std::vector<std::uint32_t> ids;
    scan_drawing_ids(main_text, ids);
    std::uint32_t largest = 0;
    for (std::uint32_t v : ids) largest = std::max(largest, v);
    for (const Element& r : parts.rels.root.elements()) {
        if (attr_or(r, "TargetMode") == "External") continue;
        const std::string type = transitional(attr_or(r, "Type"));
        if (std::find(std::begin(kStoryTypes), std::end(kStoryTypes), type) == std::end(kStoryTypes)) continue;
        auto name = parts.rels.target(attr_or(r, "Id"));
        if (!name || *name == parts.main) continue;
        auto bytes = KV_TRY(package.read(*name));
        if (!bytes) continue;
        auto rels = KV_TRY(Relationships::load(package, *name));
        writer.source.rels.push_back(std::move(rels));
        root_namespaces(as_text(*bytes), writer.source.namespaces);
    }
    // Drawing ids of every part, so new ones start above them all.
    for (const std::string& entry : package.entries()) {
        if (entry == parts.main || !entry.ends_with(".xml") || entry == "[Content_Types].xml") continue;
        // A part too large to read holds no drawing the model knows of: copied as it is, unread.
        auto bytes = package.read(entry);
        if (!bytes || !*bytes) continue;
        std::vector<std::uint32_t> found;
        scan_drawing_ids(as_text(**bytes), found);
        for (std::uint32_t v : found) {
            largest = std::max(largest, v);
            if (!rewritable.contains(entry)) writer.drawing_ids.insert(v);
        }
    }
    writer.drawing_id = std::max<std::uint32_t>(writer.drawing_id, largest);
    return {};
}

// Even pages show their own bands only where the settings switch them on: a package
// without settings gets a part of its own for it, its facing spaces still adding up as
// they do without settings (no HTML autospacing).
void add_even_pages_switch(const Document& document, Parts& parts, package::Package& package) {
    bool even = document.section.even_page.has_value();
    for (const Block& b : document.blocks)
        if (const auto* br = std::get_if<PageBreak>(&b); br && br->bands && br->bands->even_page) even = true;
    if (!even || parts.rels.by_type(rel::settings)) return;
    const auto slash = parts.main.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : parts.main.substr(0, slash);
    std::string target = "settings.xml";
    for (int n = 2; package.contains(resolve_target(folder, target)); ++n) target = fmt::format("settings{}.xml", n);
    Element settings = part_root("settings")
                           .with_child(wel("evenAndOddHeaders"))
                           .with_child(wel("compat").with_child(wel("doNotUseHTMLParagraphAutoSpacing")));
    ensure_part_namespaces(settings, parts.rels.strict);
    const auto [name, id] =
        parts.attach(target, rel::settings, "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml");
    package.put(name, to_bytes(xml::serialize(settings)));
}

}  // namespace

std::uint64_t max_annotation_id(const Element& root) {
    std::uint64_t largest = 0;
    std::vector<const Element*> stack{&root};
    while (!stack.empty()) {
        const Element* e = stack.back();
        stack.pop_back();
        if (auto id = e->qattr("w:id")) {
            largest = std::max(largest, parse_unsigned(*id, ~0ull).value_or(0));
        }
        for (const Element& c : e->elements()) stack.push_back(&c);
    }
    return largest;
}

Result<Bytes> write(const Document& document, std::vector<std::string>* left_out) {
    // 1-2. The package: the document's own source, else a fresh one.
    std::optional<package::Package> package;
    std::optional<Parts> parts;
    bool in_source = false;
    if (document.source && package::is_zip(*document.source) &&
        (!document.format || *document.format == DocFormat::Docx)) {
        if (auto opened = package::Package::open(*document.source)) {
            auto damaged = KV_TRY(leave_out_damaged(*opened));
            if (left_out) *left_out = std::move(damaged);
            if (auto located = Parts::locate(*opened)) {
                package = std::move(*opened);
                parts = std::move(*located);
                in_source = true;
            }
        }
    }
    if (!in_source) {
        package = fresh_package();
        parts = KV_TRY(Parts::locate(*package));
        // What the editor draws a new document's text in, so it reads back the same.
        parts->styles.use_program_defaults("Noto Sans", 11.0f);
    }

    // 3. The main part and its old section properties.
    auto main_bytes = KV_TRY(package->read(parts->main));
    if (!main_bytes) return fail(missing_part(parts->main));
    // As the reader parses it: runs it reads as one are one here too. The body is written
    // anew, so its paragraphs and tables go as they close: only the section properties stay
    // (an earlier section's in its paragraph, read again below), and the largest id of the rest.
    TakenRuns taken;
    std::uint64_t dropped_id = 0;
    const auto drop_body = [&](std::span<Element> open, Element& done) {
        if (open.size() != 2 || !open[0].is("document") || !open[1].is("body") || done.is("sectPr")) return false;
        const Element* ppr = done.is("p") ? done.child("pPr") : nullptr;
        if (ppr && ppr->child("sectPr")) return false;
        dropped_id = std::max(dropped_id, max_annotation_id(done));
        // The writer never reads the taken runs' text: it goes with its paragraph.
        taken.text.clear();
        taken.spans.clear();
        return true;
    };
    Element root = KV_TRY(parse_story(*main_bytes, &taken, drop_body));
    std::optional<Element> old_section;
    if (const Element* body = root.child("body")) {
        for (const Element& c : body->elements()) {
            if (c.is("sectPr")) old_section = c;
        }
    }

    // 4. What the source held beside the body, to tell what changed.
    std::optional<Previous> previous;
    if (in_source) {
        Reader reader(*package, *parts);
        std::vector<const Element*> earlier;
        if (const Element* body = root.child("body")) earlier = earlier_sections(*body);
        auto extras = KV_TRY(reader.extras(old_section ? &*old_section : nullptr, earlier));
        previous = Previous{std::move(extras), std::move(reader.images), std::move(reader.band_parts)};
    }

    // 5-6. The notes parts and the note ids.
    using NotesPart = std::optional<std::pair<std::string, Element>>;
    NotesPart notes_parts[std::size(kNoteKinds)];
    std::vector<std::string> notes_names;
    Writer writer;
    writer.note_ids.assign(document.notes.size(), std::string());
    for (std::size_t k = 0; k < std::size(kNoteKinds); ++k) {
        std::optional<std::string> name = parts->rels.by_type(kNoteKinds[k]->rel);
        if (auto froot = KV_TRY(Parts::optional(*package, name))) {
            notes_parts[k].emplace(*name, std::move(*froot));
            notes_names.push_back(*name);
        }
        auto ids = plan_note_ids(document.notes, notes_parts[k] ? &notes_parts[k]->second : nullptr, in_source,
                                 *kNoteKinds[k]);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (!ids[i].empty()) writer.note_ids[i] = std::move(ids[i]);
        }
    }

    // 7. The writer.
    writer.document = &document;
    writer.parts = &*parts;
    writer.package = &*package;
    std::uint64_t largest_id = std::max(max_annotation_id(root), dropped_id);
    // A run's properties can hold a tracked change's id too.
    for (const Element& props : taken.props) largest_id = std::max(largest_id, max_annotation_id(props));
    writer.next_change_id = saturating_next(largest_id);
    writer.in_source = in_source;
    writer.body_section = old_section ? &*old_section : nullptr;
    writer.new_comments = !parts->rels.by_type(rel::comments);
    if (in_source) {
        KV_CHECK(gather_source(writer, root, as_text(*main_bytes), old_section ? &*old_section : nullptr,
                               notes_names, previous ? &*previous : nullptr));
    }
    main_bytes.reset();

    // 8-10. Body, notes, section.
    auto body = KV_TRY(writer.blocks());
    writer.body_section = nullptr;  // the section is moved on below
    for (std::size_t k = 0; k < std::size(kNoteKinds); ++k) {
        KV_CHECK(writer.notes(*kNoteKinds[k], notes_parts[k], previous ? &*previous : nullptr));
    }
    writer.comments();
    Element section = KV_TRY(writer.section(old_section ? std::move(*old_section) : wel("sectPr"),
                                            previous ? &*previous : nullptr));
    body.hold(std::move(section));
    body.finish();
    KV_CHECK(writer.section_bands(body.held, previous ? &*previous : nullptr));
    writer.settle_kept(body.held);

    // 11-13. The main part: only the body is replaced.
    Element* body_element = root.child_mut("body");
    if (!body_element) {
        root.push(wel("body"));
        body_element = root.child_mut("body");
    }
    body_element->children.clear();
    ensure_part_namespaces(root, parts->rels.strict);
    writer.declare_prefixes(root, body.held);
    // Deflated as it is written, each piece of the body freed once written: the main part of
    // a long document stands neither whole as text nor at its uncompressed size.
    auto around = xml::serialize_around(root, *body_element);
    if (!around) return fail(missing_part(parts->main));
    // Each piece from a stream of its own: the markup made with the body, each held element
    // and what stands around the body, joined in order.
    const CoreError not_compressed = CoreError::conversion(fmt::format("could not compress {}", parts->main));
    auto piece = [](std::string_view text, bool last) {
        package::Deflating part;
        part.write(text);
        return last ? std::move(part).finish() : std::move(part).finish_piece();
    };
    std::optional<package::Deflated> deflated = piece(around->first, false);
    if (!deflated) return fail(not_compressed);
    std::string text;
    for (std::size_t k = 0; k < body.markup.size(); ++k) {
        if (!body.markup[k]) return fail(not_compressed);
        package::append(*deflated, *body.markup[k]);
        body.markup[k].reset();
        if (k == body.held.size()) break;
        text.clear();
        body.held[k].write(text);
        body.held[k] = Element();
        auto held = piece(text, false);
        if (!held) return fail(not_compressed);
        package::append(*deflated, *held);
    }
    auto tail = piece(around->second, true);
    if (!tail) return fail(not_compressed);
    package::append(*deflated, *tail);
    package->put_deflated(parts->main, std::move(*deflated));
    add_even_pages_switch(document, *parts, *package);

    // 14-15.
    Parts::save(std::move(*parts), *package);
    return package::Package::finish(std::move(*package));
}

}  // namespace kavrin_core::document::docx
