/*
 * Finds the parts of a DOCX package, keeps their relationships and content types, and writes back
 * those that changed. Parts::locate goes from the package's relationships to the main part, and
 * from that part's own relationships to styles, numbering, settings and theme. Relationships keeps
 * the XML tree as the truth, with an index of ids and link targets built from it on demand. Strict
 * names are compared in their transitional form and turned back when something is added to a
 * Strict package. Parts::save attaches new parts first and writes relationships and content types
 * last, since attaching changes both.
 */
#include "core/document/docx/parts.h"

#include <fmt/format.h>

#include "core/document/docx/order.h"

namespace kavrin_core::document::docx {

namespace {

// "word/document.xml" gives "word"; a name without a slash lies at the package root and gives an
// empty folder.
std::string_view folder_of(std::string_view name) {
    auto slash = name.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : name.substr(0, slash);
}

bool same_native(const std::optional<Native>& a, const std::optional<Native>& b) { return a == b; }

bool same_float(float a, float b) { return a == b; }  // NaN equals nothing
// Two missing values are equal, a missing and a present one are not; NaN differs from itself here
// too.
bool same_float(const std::optional<float>& a, const std::optional<float>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

// An index past the end counts as no image, the same as no index.
const Image* image_at(const std::vector<Image>& images, const std::optional<std::size_t>& index) {
    if (!index || *index >= images.size()) return nullptr;
    return &images[*index];
}

}  // namespace

namespace {

// Ends before the last word of a type, so that only the prefix is exchanged and a tail such as
// "styles" is carried over.
constexpr std::string_view kTransitionalTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Namespaces whose Strict and transitional names differ beyond the relationship types.
constexpr std::pair<std::string_view, std::string_view> kStrictNamespaces[] = {
    {strict::main, ns::main},
    {strict::relationships, ns::relationships},
    {strict::wp, ns::wp},
    {strict::drawing_main, "http://schemas.openxmlformats.org/drawingml/2006/main"},
    {strict::picture, "http://schemas.openxmlformats.org/drawingml/2006/picture"},
    {"http://purl.oclc.org/ooxml/officeDocument/math", "http://schemas.openxmlformats.org/officeDocument/2006/math"},
};

}  // namespace

// Relationship types are matched by prefix, so one test covers them all; namespaces must match a
// table entry in full. A name that is neither comes back unchanged, so already transitional ones
// may be passed too.
std::string transitional(std::string_view uri) {
    if (uri.starts_with(strict::relationship_types)) {
        return fmt::format("{}{}", kTransitionalTypes, uri.substr(strict::relationship_types.size()));
    }
    for (const auto& [strict_name, name] : kStrictNamespaces) {
        if (uri == strict_name) return std::string(name);
    }
    return std::string(uri);
}

// The way back for relationship types only; namespaces are turned by to_strict. A type outside the
// transitional prefix, such as a vendor's extension, stays as it is.
std::string strict_type(std::string_view type) {
    if (!type.starts_with(kTransitionalTypes)) return std::string(type);
    return fmt::format("{}{}", strict::relationship_types, type.substr(kTransitionalTypes.size()));
}

bool is_relationships_ns(std::string_view uri) { return uri == ns::relationships || uri == strict::relationships; }

// Changing the declarations is enough: elements and attributes keep their prefixes, and the prefix
// now stands for the Strict namespace. Only declarations on the root are changed, which is where
// part_root puts them.
void to_strict(xml::Element& root) {
    for (auto& [name, value] : root.attrs) {
        // Takes in both the default "xmlns" and prefixed ones such as "xmlns:w".
        if (!name.starts_with("xmlns")) continue;
        for (const auto& [strict_name, transitional_name] : kStrictNamespaces) {
            if (value == transitional_name) value = std::string(strict_name);
        }
    }
}

CoreError missing_part(std::string_view name) {
    return CoreError::conversion(fmt::format("not a word document: missing {}", name));
}

// Turns a relationship's Target into a part name without a leading slash, the form package names
// have here. A target that begins with a slash counts from the package root, others from `base`:
// "word" with "../customXml/item1.xml" gives "customXml/item1.xml".
std::string resolve_target(std::string_view base, std::string_view target) {
    std::string path;
    if (target.starts_with('/')) {
        path = target.substr(1);
    } else if (base.empty()) {
        path = target;
    } else {
        path = fmt::format("{}/{}", base, target);
    }
    // These are views into `path`, which has to stay unchanged until they are joined.
    std::vector<std::string_view> segments;
    std::string_view rest = path;
    while (true) {
        auto slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        // A ".." with nothing left to go up from is ignored, so the name cannot leave the package
        // root.
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '/';
        out += segments[i];
    }
    return out;
}

// Declares the prefixes on the root, where to_strict looks for them.
xml::Element part_root(std::string_view local) {
    return xml::Element(fmt::format("w:{}", local))
        .with_attr("xmlns:w", ns::main)
        .with_attr("xmlns:r", ns::relationships)
        .with_attr("xmlns:wp", ns::wp);
}

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

Result<xml::Element> parse_bytes(const Bytes& bytes) {
    return xml::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

xml::Element wel(std::string_view local) { return xml::Element(fmt::format("w:{}", local)); }

xml::Element w_val(std::string_view local, std::string_view val) { return wel(local).with_attr("w:val", val); }

// An empty `source` means the package itself. Otherwise the relationships lie in a _rels folder
// beside the source: "word/document.xml" has "word/_rels/document.xml.rels".
Result<Relationships> Relationships::load(package::Package& package, std::string_view source) {
    Relationships r;
    if (source.empty()) {
        r.part = "_rels/.rels";
    } else if (auto slash = source.rfind('/'); slash != std::string_view::npos) {
        r.part = fmt::format("{}/_rels/{}.rels", source.substr(0, slash), source.substr(slash + 1));
    } else {
        r.part = fmt::format("_rels/{}.rels", source);
    }
    // A part without relationships is normal: no bytes leave `parsed` empty, and a new root is
    // made below for insert to fill.
    auto bytes = KV_TRY(package.read(r.part));
    std::optional<xml::Element> parsed;
    if (bytes) {
        auto root = parse_bytes(*bytes);
        // A part's relationships that are no XML lose that part its pictures and links, not
        // the document: it reads as having none, and the part is named as damaged. The
        // package's own cannot be done without.
        if (!root && source.empty()) return fail(std::move(root).error());
        if (root) parsed = std::move(*root);
        else package.note_damaged(r.part);
    }
    r.root = parsed ? std::move(*parsed) : xml::Element("Relationships").with_attr("xmlns", ns::package_relationships);
    // Targets count from the folder of the source part, not from the _rels folder.
    r.base = std::string(folder_of(source));
    for (const xml::Element& e : r.root.elements()) {
        // One Strict type is enough; insert then writes new types in Strict form.
        if (attr_or(e, "Type").starts_with(strict::relationship_types)) r.strict = true;
    }
    return r;
}

namespace {

// The part named by the first relationship inside the package whose `key`
// attribute has that value; external ones never name a part.
std::optional<std::string> internal_target(const Relationships& rels, std::string_view key, std::string_view value) {
    for (const xml::Element& e : rels.root.elements()) {
        auto found = e.attr(key);
        if (!found || e.attr("TargetMode") == "External") continue;
        // Callers ask with the transitional name, so in a Strict file the found value is turned
        // before it is compared.
        if (*found != value && !(rels.strict && transitional(*found) == value)) continue;
        auto t = e.attr("Target");
        // The first match decides: without a Target the search ends rather than going on to a
        // later one.
        if (!t) return std::nullopt;
        return resolve_target(rels.base, *t);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Relationships::by_type(std::string_view type) const {
    return internal_target(*this, "Type", type);
}

// Fills the index on first use and again whenever the number of children has changed. That number
// is the only sign looked at, so an edit that leaves it the same does not refresh the index.
void Relationships::index_ids() const {
    if (indexed_children == root.children.size()) return;
    internal_ids.clear();
    external_ids.clear();
    hyperlink_targets.clear();
    // Positions are stored rather than pointers, because adding to root.children may move the
    // elements.
    for (std::size_t i = 0; i < root.children.size(); ++i) {
        const xml::Element* e = root.children[i].element();
        if (!e) continue;
        if (transitional(attr_or(*e, "Type")) == rel::hyperlink && e->attr("TargetMode") == "External") {
            // Of several links to one address the first is kept, and link() gives out its id.
            if (auto target = e->attr("Target")) hyperlink_targets.try_emplace(std::string(*target), i);
        }
        auto id = e->attr("Id");
        if (!id) continue;
        // Kept apart so that target() cannot take a web address for a part name, nor external() a
        // part for an address.
        auto& ids = e->attr("TargetMode") == "External" ? external_ids : internal_ids;
        // With a repeated Id the first entry counts.
        ids.try_emplace(std::string(*id), i);
    }
    indexed_children = root.children.size();
}

std::optional<std::string> Relationships::target(std::string_view id) const {
    index_ids();
    auto at = internal_ids.find(id);
    if (at == internal_ids.end()) return std::nullopt;
    // element() is not null here: only positions that hold elements are indexed.
    auto t = root.children[at->second].element()->attr("Target");
    if (!t) return std::nullopt;
    return resolve_target(base, *t);
}

// The address comes back as written, not resolved against the base. It is a view into the tree, so
// copy it before changing the relationships.
std::optional<std::string_view> Relationships::external(std::string_view id) const {
    index_ids();
    auto at = external_ids.find(id);
    if (at == external_ids.end()) return std::nullopt;
    return root.children[at->second].element()->attr("Target");
}

std::string Relationships::insert(std::string_view type, std::string_view target, bool external) {
    index_ids();
    std::string id;
    // An Id must be unique in the whole part, so both maps are asked. With "rIdKv3" taken the next
    // try is "rIdKv4"; next_kv keeps its place, so later calls do not start over.
    for (;; ++next_kv) {
        id = fmt::format("rIdKv{}", next_kv);
        if (!internal_ids.contains(id) && !external_ids.contains(id)) break;
    }
    xml::Element r("Relationship");
    r.set_attr("Id", id);
    // `type` is given in transitional form; a Strict package gets the Strict name.
    r.set_attr("Type", strict ? strict_type(type) : std::string(type));
    r.set_attr("Target", target);
    if (external) r.set_attr("TargetMode", "External");
    root.push(std::move(r));
    // The index stays current: it held every child before this one.
    const std::size_t at = root.children.size() - 1;
    (external ? external_ids : internal_ids).try_emplace(id, at);
    if (external && type == rel::hyperlink) hyperlink_targets.try_emplace(std::string(target), at);
    indexed_children = root.children.size();
    // Without this mark Parts::save would not write the relationships back.
    changed = true;
    return id;
}

// Runs that link to the same address share one relationship; a new one is made only when none with
// an Id is found.
std::string Relationships::link(std::string_view url) {
    index_ids();
    if (auto at = hyperlink_targets.find(url); at != hyperlink_targets.end()) {
        if (auto id = root.children[at->second].element()->attr("Id")) return std::string(*id);
    }
    return insert(rel::hyperlink, url, true);
}

// Fails only where nothing can be read without the part: package relationships that do not parse,
// or a missing main part or content types. The order matters, as each part is found through the
// relationships of the one before.
Result<Parts> Parts::locate(package::Package& package) {
    auto package_rels = KV_TRY(Relationships::load(package, ""));
    // A package whose relationships name no main part is tried under the usual name.
    std::string main = package_rels.by_type(rel::office_document).value_or("word/document.xml");
    if (!package.contains(main)) return fail(missing_part(main));
    auto rels = KV_TRY(Relationships::load(package, main));
    // A Strict main part may have no relationships of its own: the package says it is Strict.
    rels.strict = rels.strict || package_rels.strict;
    auto styles_name = rels.by_type(rel::styles);
    // Styles or numbering that do not read back leave the text with the defaults.
    auto styles_root = KV_TRY(optional(package, styles_name, true));
    auto numbering_name = rels.by_type(rel::numbering);
    auto numbering_root = KV_TRY(optional(package, numbering_name, true));
    auto types = KV_TRY(package.read("[Content_Types].xml"));
    if (!types) return fail(missing_part("[Content_Types].xml"));
    // `main`, `rels` and the loaded roots are moved from here; what follows has to go through
    // `parts`.
    Parts parts{std::move(main),
                std::move(rels),
                Styles::make(std::move(styles_name), std::move(styles_root)),
                Numbering::make(std::move(numbering_name), std::move(numbering_root)),
                {},
                false};
    parts.content_types = KV_TRY(parse_bytes(*types));
    if (auto settings_name = parts.rels.by_type(rel::settings)) {
        // Set by the part's presence alone, before it is read, so damaged settings still count as
        // there.
        parts.settings = package.contains(*settings_name);
        // Only the tab interval and the even pages' switch are read from it: damaged
        // settings leave LibreOffice's.
        if (auto settings = optional(package, settings_name, true); settings && *settings) {
            if (const xml::Element* tab = (*settings)->child("defaultTabStop")) {
                // An interval below 1 is passed over and default_tab stays unset.
                if (auto v = twips(*tab, "val"); v && *v >= 1.0f) parts.default_tab = v;
            }
            if (const xml::Element* even = (*settings)->child("evenAndOddHeaders")) {
                auto v = even->attr("val");
                // A switch element without a val is on; only "0", "false" and "off" turn it off.
                parts.even_and_odd = !v || !(*v == "0" || *v == "false" || *v == "off");
            }
            // Without HTML autospacing facing spaces add up, as in a package without settings.
            const xml::Element* compat = (*settings)->child("compat");
            if (const xml::Element* html = compat ? compat->child("doNotUseHTMLParagraphAutoSpacing") : nullptr) {
                auto v = html->attr("val");
                if (!v || !(*v == "0" || *v == "false" || *v == "off")) parts.settings = false;
            }
        }
    }
    // The theme only names fonts: a damaged one leaves them unnamed.
    if (auto theme_name = parts.rels.by_type(rel::theme)) {
        if (auto theme = optional(package, theme_name); theme && *theme) parts.styles.theme = ThemeFonts::read(**theme);
    }
    return parts;
}

// No name, or no bytes for it, gives an empty value; bytes that are no XML give an error. The
// caller decides what that means: locate returns it for styles and numbering, and ignores it for
// settings and theme.
Result<std::optional<xml::Element>> Parts::optional(package::Package& package,
                                                    const std::optional<std::string>& name, bool if_sound) {
    if (!name) return std::optional<xml::Element>{};
    auto bytes = KV_TRY(if_sound ? package.read_if_sound(*name) : package.read(*name));
    if (!bytes) return std::optional<xml::Element>{};
    auto root = KV_TRY(parse_bytes(*bytes));
    return std::optional<xml::Element>(std::move(root));
}

// Makes a part known to the package without writing it: a relationship from the main part and a
// content type. Gives the part's name and the relationship's id. Beside "word/document.xml", the
// target "styles.xml" is the part "word/styles.xml".
std::pair<std::string, std::string> Parts::attach(std::string_view target, std::string_view type,
                                                  std::string_view content_type) {
    std::string name = resolve_target(folder_of(main), target);
    std::string id = rels.insert(type, target, false);
    // Content types name parts with a leading slash, package names go without it.
    std::string key = "/" + name;
    bool present = false;
    for (const xml::Element& e : content_types.elements()) {
        if (e.is("Override") && e.attr("PartName") == key) present = true;
    }
    // A part may have one Override only, so one already there is kept as it is.
    if (!present) {
        xml::Element o("Override");
        o.set_attr("PartName", key);
        o.set_attr("ContentType", content_type);
        content_types.push(std::move(o));
        content_types_changed = true;
    }
    return {name, id};
}

namespace {

// "<stem>.xml", or "<stem>2.xml", … when the package already holds a part of
// that name: one the relationships do not lead to is not ours to replace.
std::string free_target(const Parts& parts, const package::Package& package, std::string_view stem) {
    std::string target = fmt::format("{}.xml", stem);
    // The target is relative to the main part's folder, so it is resolved before the package is
    // asked.
    for (int n = 2; package.contains(resolve_target(folder_of(parts.main), target)); ++n) {
        target = fmt::format("{}{}.xml", stem, n);
    }
    return target;
}

}  // namespace

// Takes its own copy of the parts, as attaching alters relationships and content types while
// saving.
void Parts::save(Parts parts, package::Package& package) {
    if (parts.styles.changed) {
        std::string name = parts.styles.part
                               ? *parts.styles.part
                               : parts.attach(free_target(parts, package, "styles"), rel::styles,
                                              "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml")
                                     .first;
        // Only a part made new is turned to Strict names; one read from the package already has
        // its own.
        if (!parts.styles.part && parts.rels.strict) to_strict(parts.styles.root);
        package.put(name, to_bytes(xml::serialize(parts.styles.root)));
    }
    if (parts.numbering.changed) {
        std::string name =
            parts.numbering.part
                ? *parts.numbering.part
                : parts.attach(free_target(parts, package, "numbering"), rel::numbering,
                               "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml")
                      .first;
        if (!parts.numbering.part && parts.rels.strict) to_strict(parts.numbering.root);
        package.put(name, to_bytes(xml::serialize(parts.numbering.root)));
    }
    // Written after styles and numbering, since attach may just have added to both of these.
    if (parts.rels.changed) package.put(parts.rels.part, to_bytes(xml::serialize(parts.rels.root)));
    if (parts.content_types_changed) package.put("[Content_Types].xml", to_bytes(xml::serialize(parts.content_types)));
}

// Compares by value, and paragraphs are matched by position. A NaN in any of the compared measures
// makes two paragraphs differ, even a paragraph and its own copy.
bool same_paragraphs(const std::vector<Paragraph>& a, const std::vector<Image>& a_images,
                     const std::vector<Paragraph>& b, const std::vector<Image>& b_images) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const ParagraphFormat& fa = a[i].format;
        const ParagraphFormat& fb = b[i].format;
        if (!(fa.role == fb.role && fa.list == fb.list && fa.align == fb.align &&
              same_float(fa.line_spacing, fb.line_spacing) && same_float(fa.space_before, fb.space_before) &&
              same_float(fa.space_after, fb.space_after) && same_float(fa.indent_left, fb.indent_left) &&
              same_float(fa.indent_right, fb.indent_right) && same_float(fa.first_line, fb.first_line))) {
            return false;
        }
        if (!same_native(a[i].native, b[i].native)) return false;
        const auto& ra = a[i].runs;
        const auto& rb = b[i].runs;
        if (ra.size() != rb.size()) return false;
        for (std::size_t k = 0; k < ra.size(); ++k) {
            // Images are compared by what the index leads to, not by the index: the same picture
            // may stand at 0 in one list and at 3 in the other.
            const Image* ia = image_at(a_images, ra[k].image);
            const Image* ib = image_at(b_images, rb[k].image);
            if ((ia == nullptr) != (ib == nullptr)) return false;
            if (ia && !(same_float(ia->width, ib->width) && same_float(ia->height, ib->height) &&
                        ia->data == ib->data && ia->format == ib->format && same_native(ia->native, ib->native))) {
                return false;
            }
            const Run& x = ra[k];
            const Run& y = rb[k];
            if (!(x.text == y.text && x.style == y.style && x.note == y.note && x.comment == y.comment &&
                  x.field == y.field && x.change == y.change && same_native(x.native, y.native) &&
                  same_native(x.properties, y.properties))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace kavrin_core::document::docx
