// The outer order of an ODT write: the road (rewrite of a package, rewrite of
// a flat file, or a fresh package), the body, the page and bands, role
// styles, office:text with its tracked changes, pruning and the output.

#include <algorithm>

#include <fmt/format.h>

#include "core/document/odt/odt.h"
#include "core/document/odt/writer.h"
#include "core/document/package/media.h"
#include "core/document/package/package.h"

namespace kavrin_core::document::odt {

using xml::Element;

namespace {

// Turns the document model into the bytes of an ODT file. open_source picks the road: it yields
// trees parsed from the source, nothing when a fresh package is to be built, or an error. write
// then hands the document, a style sheet and the names in use to a Writer, which produces the body
// and gathers styles, roles, changed regions and pictures on the way. Those are merged into the
// trees afterwards, so the merging steps have to follow the body. Pruning comes once the new body
// is in place, and serializing comes last.
constexpr std::string_view kMimetype = "application/vnd.oasis.opendocument.text";

// Children of office:text that survive a rewrite; the rest of its content gives way to the new
// body. The names are compared without their prefix.
constexpr std::string_view kKeptDeclarations[] = {
    "forms",          "page-sequence",    "sequence-decls",       "variable-decls",
    "tracked-changes", "user-field-decls", "dde-connection-decls", "alphabetical-index-auto-mark-file",
};

CoreError missing_text() { return CoreError::conversion("not an opendocument text: missing office:text"); }

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Looks at direct children only. The pointer leads into the parent's child list, so it must be
// fetched again once that list may have changed.
Element* child_named(Element& parent, std::string_view local) {
    for (Element& c : parent.elements_mut()) {
        if (c.is(local)) return &c;
    }
    return nullptr;
}

Element* office_text(Element& root) {
    Element* body = child_named(root, "body");
    return body ? child_named(*body, "text") : nullptr;
}

// Goes by local name, so style:name, draw:name and xml:id land in one set, whatever kind of object
// they belong to.
void collect_names(const Element& e, std::unordered_set<std::string>& out) {
    for (const auto& [name, value] : e.attrs) {
        const std::string_view local = xml::local(name);
        if (local == "name" || local == "id") out.insert(value);
    }
    for (const Element& c : e.elements()) collect_names(c, out);
}

// The suffix test catches text:style-name as well as parent-style-name and list-style-name, so
// links from one style to another count as references too.
void collect_references(const Element& e, std::unordered_set<std::string>& out) {
    for (const auto& [name, value] : e.attrs) {
        if (xml::local(name).ends_with("style-name")) out.insert(value);
    }
    for (const Element& c : e.elements()) collect_references(c, out);
}

void collect_attr_values(const Element& e, std::string_view local, std::unordered_set<std::string>& out) {
    for (const auto& [name, value] : e.attrs) {
        if (xml::local(name) == local) out.insert(value);
    }
    for (const Element& c : e.elements()) collect_attr_values(c, local, out);
}

// Names the kinds of automatic style that may be removed when unused. Others, such as table-cell
// styles, stay, and what they refer to stays with them.
bool prunable(const Element& e) {
    if (e.is("list-style")) return true;
    if (!e.is("style")) return false;
    auto family = e.attr("family");
    return family == "text" || family == "paragraph" || family == "table-column";
}

void append_part_styles(Element& root, PartStyles part) {
    if (!part.fonts.empty()) {
        Element& faces = ensure_child(root, "office:font-face-decls", {"styles", "automatic-styles", "master-styles", "body"});
        for (Element& f : part.fonts) faces.push(std::move(f));
    }
    if (!part.styles.empty()) {
        Element& automatic = ensure_child(root, "office:automatic-styles", {"master-styles", "body"});
        for (Element& s : part.styles) automatic.push(std::move(s));
    }
}

void ensure_namespaces(Element& root) {
    for (const auto& [prefix, uri] : kNamespaces) xml::ensure_namespace(root, prefix, uri);
}

// The parts of the package being written, or of the flat file.
struct Parts {
    std::optional<package::Package> package;  // absent on the flat road
    Element content;                           // the document root on the flat road
    // Left empty on the flat road, where write uses the content tree for styles as well.
    Element styles;
    Element manifest;
    // True when the trees came from the document's source. It becomes the writer's write_back and
    // decides whether the source's styles.xml and manifest may be left as they are.
    bool source = false;
    bool fresh_manifest = false;        // the source's did not parse: written anew
    std::vector<std::string> left_out;  // source parts that no longer read back
};

// A manifest listing every part of the package, for one whose own manifest is
// no XML: content and the other XML parts as text/xml, the rest by extension.
Element manifest_of(const package::Package& package) {
    Element manifest = manifest_template();
    // Removes the template's content.xml and styles.xml entries, since the loop below lists them
    // again from the package and they would otherwise appear twice.
    std::erase_if(manifest.children, [](const xml::Node& n) {
        const Element* e = n.element();
        return e && e->attr("full-path") != "/";
    });
    for (const std::string& entry : package.entries()) {
        // The mimetype part, the META-INF parts and directory entries are not listed in the
        // manifest.
        if (entry == "mimetype" || entry.starts_with("META-INF/") || entry.ends_with('/')) continue;
        const std::string extension = package::extension_of(entry);
        manifest.push(manifest_entry(entry, extension == "xml" ? std::string_view("text/xml") : package::media_type(extension)));
    }
    return manifest;
}

Result<std::optional<Parts>> open_source(const Document& d) {
    // An empty optional is no failure: it tells write to build a fresh package. A document with no
    // format set still goes on, and its bytes decide.
    if (!d.source || (d.format && *d.format != DocFormat::Odt)) return std::optional<Parts>();
    const Bytes& bytes = *d.source;
    if (is_flat_xml(bytes)) {
        Parts parts;
        parts.content = KV_TRY(xml::parse(text_view(bytes)));
        // Once the bytes have proved to be flat XML, a missing office:text is an error and not a
        // reason to start afresh.
        if (!office_text(parts.content)) return fail(missing_text());
        parts.source = true;
        return std::optional<Parts>(std::move(parts));
    }
    if (!package::is_zip(bytes)) return std::optional<Parts>();
    auto opened = package::Package::open(bytes);
    if (!opened) return std::optional<Parts>();
    Parts parts;
    parts.package = std::move(*opened);
    // Runs before the reads below, so they work on a package from which the damaged parts are
    // already gone.
    parts.left_out = parts.package->drop_damaged();
    auto content = KV_TRY(parts.package->read("content.xml"));
    if (!content) return std::optional<Parts>();
    parts.content = KV_TRY(xml::parse(text_view(*content)));
    if (!office_text(parts.content)) return fail(missing_text());
    auto styles = KV_TRY(parts.package->read("styles.xml"));
    // A missing styles.xml is replaced by the template, but one that is there and does not parse
    // ends the write with an error. The manifest below is treated more mildly and gets rebuilt.
    parts.styles = styles ? KV_TRY(xml::parse(text_view(*styles))) : styles_template();
    auto manifest = KV_TRY(parts.package->read("META-INF/manifest.xml"));
    if (manifest) {
        auto parsed = xml::parse(text_view(*manifest));
        parts.fresh_manifest = !parsed;
        parts.manifest = parsed ? std::move(*parsed) : manifest_of(*parts.package);
    } else {
        parts.manifest = manifest_template();
    }
    if (!parts.left_out.empty()) {
        // The manifest lists no part the package no longer holds.
        std::erase_if(parts.manifest.children, [&](const xml::Node& n) {
            const Element* e = n.element();
            if (!e || !e->is("file-entry")) return false;
            const std::string_view path = e->attr("full-path").value_or("");
            return std::find(parts.left_out.begin(), parts.left_out.end(), path) != parts.left_out.end();
        });
    }
    parts.source = true;
    return std::optional<Parts>(std::move(parts));
}

// Removes every xlink:href naming one of the parts `gone` (a picture whose
// data did not read back), so the package names nothing it does not hold.
void drop_links_to(Element& root, const std::vector<std::string>& gone) {
    // The walk changes attributes and leaves child lists alone, so the element pointers waiting on
    // the stack stay valid.
    std::vector<Element*> stack{&root};
    while (!stack.empty()) {
        Element* e = stack.back();
        stack.pop_back();
        std::erase_if(e->attrs, [&](const auto& attr) {
            if (xml::local(attr.first) != "href") return false;
            // Leading "./" is stripped before comparing, so "./Pictures/a.png" matches the part
            // "Pictures/a.png". The element itself stays and loses just its link.
            std::string_view target = attr.second;
            while (target.starts_with("./")) target.remove_prefix(2);
            return std::ranges::find(gone, target) != gone.end();
        });
        for (Element& c : e->elements_mut()) stack.push_back(&c);
    }
}

// A new package's notes configurations: the numbering the document came with.
void add_note_numbering(Element& styles_root, const Section& section) {
    Element* styles = nullptr;
    for (Element& e : styles_root.elements_mut())
        if (e.is("styles")) styles = &e;
    if (!styles) return;
    auto add = [&](bool endnote, std::optional<NumberFormat> format, std::size_t start) {
        // Nothing is written for plain numbering: no format named, starting at 1 and, for
        // footnotes, not restarted on each page.
        if (!format && start == 1 && (endnote || !section.footnotes_by_page)) return;
        Element config("text:notes-configuration");
        config.set_attr("text:note-class", endnote ? "endnote" : "footnote");
        const NumberFormat shown = format.value_or(endnote ? NumberFormat::LowerRoman : NumberFormat::Decimal);
        const bool synced = shown == NumberFormat::LowerLetterSync || shown == NumberFormat::UpperLetterSync;
        // The synced letter formats share "a" and "A" with the plain ones, so the num-letter-sync
        // attribute set next is what tells them apart.
        config.set_attr("style:num-format",
                        synced ? (shown == NumberFormat::LowerLetterSync ? "a" : "A") : num_format_name(shown));
        if (synced) config.set_attr("style:num-letter-sync", "true");
        // The attribute holds one less than the first number: a start of 1 is written as 0, a
        // start of 5 as 4.
        config.set_attr("text:start-value", fmt::format("{}", start - 1));
        if (!endnote) config.set_attr("text:start-numbering-at", section.footnotes_by_page ? "page" : "document");
        styles->push(std::move(config));
    };
    add(false, section.footnote_format, section.footnote_start);
    add(true, section.endnote_format, section.endnote_start);
}

// A new package's default stop distance: the document's own, else the
// editor's 1.25 cm (LibreOffice takes 2 cm where none is named).
void add_tab_distance(Element& styles_root, const Document& document) {
    // 1.25 cm comes to about 35.4 points. The first top-level paragraph that has an interval of
    // its own replaces it, and later ones are not looked at.
    float interval = 1.25f / 2.54f * 72.0f;
    for (const Block& b : document.blocks) {
        const auto* p = std::get_if<Paragraph>(&b);
        if (p && p->format.resolved->tab_interval) {
            interval = *p->format.resolved->tab_interval;
            break;
        }
    }
    for (Element& styles : styles_root.elements_mut()) {
        if (!styles.is("styles")) continue;
        for (Element& e : styles.elements_mut()) {
            if (!e.is("default-style") || e.attr("family") != "paragraph") continue;
            Element* props = e.child_mut("paragraph-properties");
            if (!props) {
                // Put in front so that it precedes the text-properties already there. Inserting
                // can move the children, so the pointer is looked up after it.
                e.children.insert(e.children.begin(), Element("style:paragraph-properties"));
                props = e.child_mut("paragraph-properties");
            }
            props->set_attr("style:tab-stop-distance", points(interval));
        }
    }
}

// A new package's default face and size: those most of the body's paragraphs take from
// their styles (a DOCX's Times New Roman 12 pt), else the template's, the editor's own.
void add_default_face(Element& styles_root, const Document& document) {
    std::map<std::string, std::size_t> faces;
    std::map<float, std::size_t> sizes;
    for (const Block& b : document.blocks) {
        const auto* p = std::get_if<Paragraph>(&b);
        if (!p) continue;
        if (p->format.resolved->font) ++faces[std::string(p->format.resolved->font->view())];
        if (p->format.resolved->size) ++sizes[*p->format.resolved->size];
    }
    // On a tie the first of the largest counts wins, and the maps are sorted by key. With three
    // paragraphs at 11 pt and three at 12 pt the result is 11. The maps must not be empty here,
    // which is why both uses below check first.
    const auto most = [](const auto& counts) {
        return std::ranges::max_element(counts, {}, [](const auto& c) { return c.second; });
    };
    for (Element& styles : styles_root.elements_mut()) {
        if (!styles.is("styles")) continue;
        for (Element& e : styles.elements_mut()) {
            if (!e.is("default-style") || e.attr("family") != "paragraph") continue;
            Element* props = e.child_mut("text-properties");
            if (!props) continue;
            if (!faces.empty()) props->set_attr("fo:font-family", fmt::format("'{}'", most(faces)->first));
            if (!sizes.empty()) props->set_attr("fo:font-size", points(most(sizes)->first));
        }
    }
}

Parts fresh_parts() {
    Parts parts;
    parts.package.emplace();
    // ODF wants the mimetype as the package's first part and uncompressed, so it is put before
    // anything else, and write names it as stored at the end.
    parts.package->put("mimetype", bytes_of(kMimetype));
    parts.content = root("office:document-content");
    parts.content.push(Element("office:automatic-styles"));
    parts.content.push(Element("office:body").with_child(Element("office:text")));
    parts.styles = styles_template();
    parts.manifest = manifest_template();
    return parts;
}

}  // namespace

Result<Bytes> write(const Document& document, std::vector<std::string>* left_out) {
    std::optional<Parts> opened = KV_TRY(open_source(document));
    Parts parts = opened ? std::move(*opened) : fresh_parts();
    // Applies to a fresh package only; a source brings its own numbering, tab distance and default
    // face, which must not be overwritten.
    if (!opened) {
        add_note_numbering(parts.styles, document.section);
        add_tab_distance(parts.styles, document);
        add_default_face(parts.styles, document);
    }
    if (left_out) *left_out = parts.left_out;
    const bool flat = !parts.package.has_value();
    Element& content = parts.content;
    // On the flat road this and content are the same tree, so a change made through one shows in
    // the other.
    Element& styles_root = flat ? parts.content : parts.styles;

    // Taken before the writer touches the styles, to be compared at the end with the finished
    // tree.
    const std::string styles_before = flat ? std::string() : styles_root.to_xml();
    std::vector<const Element*> roots;
    if (!flat) roots.push_back(&parts.styles);
    roots.push_back(&content);
    StyleSheet sheet = StyleSheet::build(roots);

    std::unordered_set<std::string> names;
    collect_names(content, names);
    if (!flat) {
        collect_names(parts.styles, names);
        // The paths of the package's parts join the set of used names, those it came with and
        // those added since.
        for (const std::string& entry : parts.package->entries()) names.insert(entry);
        for (const std::string& entry : parts.package->added()) names.insert(entry);
    }

    Writer writer(document, std::move(sheet), std::move(names));
    writer.content_part = PartStyles::of(content.children);
    if (!flat) writer.styles_part = PartStyles::of(parts.styles.children);
    Element* text = office_text(content);
    if (!text) return fail(missing_text());
    writer.changes = changed_regions(text->children);
    writer.write_back = parts.source;
    writer.flat = flat;

    // Body.
    std::vector<Item> items;
    items.reserve(document.blocks.size());
    for (const Block& block : document.blocks) {
        std::visit(
            [&](const auto& b) {
                using T = std::decay_t<decltype(b)>;
                // Page breaks and rules are copied into the item, while other blocks are held by
                // pointer into the document, which must therefore stay alive and unchanged while
                // the items are in use.
                if constexpr (std::is_same_v<T, PageBreak> || std::is_same_v<T, Rule>) items.push_back(Item{b});
                else items.push_back(Item{&b});
            },
            block);
    }
    // A fresh package has its sections planned on the items before the body is made. A rewrite
    // does it afterwards, because plan_kept_sections also takes the finished body.
    if (!writer.write_back) plan_sections(writer, items);
    std::vector<Element> body = KV_TRY(writer.sequence(items));
    if (writer.write_back) plan_kept_sections(writer, styles_root, items, body);

    // Page and bands, then role styles and the styles part's automatic styles.
    KV_CHECK(write_page(writer, styles_root, body));
    KV_CHECK(write_section_masters(writer, styles_root));
    // Waits until body, page and section masters are written, since writer.roles is read once here
    // and a role added later would get no definition.
    if (!writer.roles.empty()) {
        Element& common = ensure_child(styles_root, "office:styles", {"automatic-styles", "master-styles", "body"});
        for (const auto& [name, role] : writer.roles) common.push(role_definition(name, role));
    }
    if (!flat) append_part_styles(parts.styles, std::move(writer.styles_part));

    // Change ids still referred to.
    std::unordered_set<std::string> change_ids;
    // Has to run while body still holds its elements; further down they are moved into
    // office:text.
    for (const Element& e : body) collect_attr_values(e, "change-id", change_ids);
    if (!flat) {
        if (Element* masters = child_named(parts.styles, "master-styles")) collect_attr_values(*masters, "change-id", change_ids);
    }

    // office:text: the kept declarations, then the new body.
    text = office_text(content);
    std::vector<Element> kept;
    for (const Element& child : text->elements()) {
        if (std::ranges::find(kKeptDeclarations, child.local()) != std::end(kKeptDeclarations)) kept.push_back(child);
    }
    const bool has_tracked = std::ranges::any_of(kept, [](const Element& e) { return e.is("tracked-changes"); });
    // New regions need a tracked-changes element to go into. Where the source kept none, one is
    // added right behind the forms, or at the front if there are none.
    if (!writer.regions.empty() && !has_tracked) {
        auto forms = std::ranges::find_if(kept, [](const Element& e) { return e.is("forms"); });
        kept.insert(forms == kept.end() ? kept.begin() : std::next(forms), Element("text:tracked-changes"));
    }
    for (Element& e : kept) {
        if (!e.is("tracked-changes")) continue;
        for (Element& region : writer.regions) e.push(std::move(region));
        // Runs after the new regions are pushed, so old and new are judged alike: a region with no
        // id, or whose id is no longer mentioned, goes.
        std::erase_if(e.children, [&](const xml::Node& n) {
            const Element* c = n.element();
            if (!c || !c->is("changed-region")) return false;
            auto id = c->attr("id");
            return !id || !change_ids.contains(std::string(*id));
        });
        break;
    }
    text->children.clear();
    for (Element& e : kept) text->push(std::move(e));
    for (Element& e : body) text->push(std::move(e));

    // Prune automatic styles nothing refers to; the references of surviving
    // prunable styles count too, until nothing changes.
    Element& automatic = ensure_child(content, "office:automatic-styles", {"master-styles", "body"});
    std::unordered_set<std::string> references;
    if (Element* b = child_named(content, "body")) collect_references(*b, references);
    if (Element* m = child_named(content, "master-styles")) collect_references(*m, references);
    // The writer's new styles are not in the tree yet, but an existing style they refer to has to
    // survive, so their references count from the start.
    for (const Element& s : writer.content_part.styles) collect_references(s, references);
    for (const Element& s : automatic.elements()) {
        if (!prunable(s)) collect_references(s, references);
    }
    std::vector<bool> alive;
    // One pass can miss a style that stands before the one naming it. If list style L1 precedes
    // paragraph style P1 and just P1 names it, the first pass adds L1 to the set and the second
    // follows L1's own references. The set only grows, so styles naming each other cannot keep the
    // loop running.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Element& s : automatic.elements()) {
            if (!prunable(s)) continue;
            auto name = s.attr("name");
            if (!name || !references.contains(std::string(*name))) continue;
            const std::size_t before = references.size();
            collect_references(s, references);
            changed = changed || references.size() != before;
        }
    }
    std::erase_if(automatic.children, [&](const xml::Node& n) {
        const Element* s = n.element();
        if (!s || !prunable(*s)) return false;
        auto name = s->attr("name");
        return !name || !references.contains(std::string(*name));
    });
    // Added after the pruning, so the writer's new styles are not subject to it.
    append_part_styles(content, std::move(writer.content_part));
    ensure_namespaces(content);
    if (!parts.left_out.empty()) {
        drop_links_to(content, parts.left_out);
        if (!flat) drop_links_to(parts.styles, parts.left_out);
    }

    // The flat file is one tree, so it is finished here; what follows deals with package parts.
    if (flat) {
        const std::string out = xml::serialize(content);
        return bytes_of(out);
    }
    package::Package& package = *parts.package;
    {
        // Deflated as it is written, the body's elements freed once written: a long
        // document's content never stands whole as text.
        package::Deflating part;
        Element* streamed = office_text(content);
        xml::serialize_into(content, streamed ? *streamed : content, [&](std::string_view piece) { part.write(piece); });
        std::optional<package::Deflated> deflated = std::move(part).finish();
        if (!deflated) return fail(CoreError::conversion("could not compress content.xml"));
        package.put_deflated("content.xml", std::move(*deflated));
    }
    // The source's styles.xml is left untouched when the tree still reads the same as before and
    // the part was not added during this write. A fresh package has no source, so its styles are
    // written in every case.
    if (!(parts.styles.to_xml() == styles_before && parts.source && package.contains("styles.xml") &&
          std::ranges::find(package.added(), "styles.xml") == package.added().end())) {
        ensure_namespaces(parts.styles);
        package.put("styles.xml", bytes_of(xml::serialize(parts.styles)));
    }
    // The entries go into the manifest tree before it is serialized below; a picture added after
    // that would be in the package but not listed.
    for (PicturePart& picture : writer.pictures) {
        parts.manifest.push(manifest_entry(picture.path, picture.media_type));
        package.put(picture.path, std::move(picture.bytes));
    }
    const bool manifest_in_source = parts.source && package.contains("META-INF/manifest.xml");
    // Without new pictures, dropped parts or a rebuilt tree, the source's own manifest stays as it
    // is.
    if (!writer.pictures.empty() || !manifest_in_source || !parts.left_out.empty() || parts.fresh_manifest) {
        package.put("META-INF/manifest.xml", bytes_of(xml::serialize(parts.manifest)));
    }
    std::string_view stored[] = {"mimetype"};
    return package::Package::finish(std::move(package), stored);
}

}  // namespace kavrin_core::document::odt
