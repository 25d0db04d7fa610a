/*
 * Reads a document's outline into a flat list of levelled entries, then gives the document a flat
 * page tree and a new outline built from that list. Reading resolves each item's destination to a
 * page object, either from scanned bytes or through qpdf, and keeps the items that open a listed
 * page. Writing nests the entries again by level, makes one object per item and links them. The
 * order matters: inherited attributes and the old outline must be taken before the tree and
 * catalog are rewritten, as restructure does.
 */
#include "core/ops/page_tree.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include "core/ops/object_scan.h"

namespace kavrin_core::ops {

// An explicit destination is an array whose first item is the page; a name is
// looked up in the document's named destinations.
QPDFObjectHandle destination_page(QPDFObjectHandle dest, const NamedDestinations& names) {
    // The limit stops names that lead back to each other. The usual longest path, name to
    // dictionary to array, takes three hops; a chain unresolved after four gives null.
    for (int hop = 0; hop < 4; ++hop) {
        if (dest.isName() || dest.isString()) {
            // getName includes the leading slash, while names and strings are both looked up
            // without it.
            auto found = names.find(dest.isName() ? dest.getName().substr(1) : dest.getUTF8Value());
            if (!found) return QPDFObjectHandle::newNull();
            dest = *found;
        } else if (dest.isDictionary()) {
            dest = dest.getKey("/D");  // a destination dictionary
        } else if (dest.isArray() && dest.getArrayNItems() > 0) {
            // The first item need not be a page reference, so callers still test that it is
            // indirect and among their pages.
            return dest.getArrayItem(0);
        } else {
            break;
        }
    }
    return QPDFObjectHandle::newNull();
}

namespace {

// /Dest wins over /A, and of the actions only /GoTo counts. An item with another action gets null
// and makes no entry, but its kids are still walked.
QPDFObjectHandle item_dest(QPDFObjectHandle item) {
    if (item.hasKey("/Dest")) return item.getKey("/Dest");
    QPDFObjectHandle action = item.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) return action.getKey("/D");
    return QPDFObjectHandle::newNull();
}

struct Node : OutlineNode {
    // Empty until install_outline has made the item's object; link needs it set in every node.
    QPDFObjectHandle object;
};

// Number of items below `index`, all of them shown open.
int descendants(const std::vector<Node>& nodes, std::size_t index) {
    // Each kid counts itself and everything under it: two kids, one with three kids of its own,
    // give 5.
    int count = 0;
    for (std::size_t kid : nodes[index].kids) count += 1 + descendants(nodes, kid);
    return count;
}

// Links the kids of `index` to it and to each other.
void link(std::vector<Node>& nodes, std::size_t index) {
    const std::vector<std::size_t>& kids = nodes[index].kids;
    if (kids.empty()) return;
    QPDFObjectHandle parent = nodes[index].object;
    // The objects must already be indirect, so that these keys hold references; parents, kids and
    // siblings all point at each other.
    parent.replaceKey("/First", nodes[kids.front()].object);
    parent.replaceKey("/Last", nodes[kids.back()].object);
    // A positive /Count is what makes a viewer show the item open.
    parent.replaceKey("/Count", QPDFObjectHandle::newInteger(descendants(nodes, index)));
    for (std::size_t i = 0; i < kids.size(); ++i) {
        QPDFObjectHandle item = nodes[kids[i]].object;
        item.replaceKey("/Parent", parent);
        if (i > 0) item.replaceKey("/Prev", nodes[kids[i - 1]].object);
        if (i + 1 < kids.size()) item.replaceKey("/Next", nodes[kids[i + 1]].object);
        link(nodes, kids[i]);
    }
}

QPDFObjectHandle black() {
    QPDFObjectHandle c = QPDFObjectHandle::newArray();
    for (int i = 0; i < 3; ++i) c.appendItem(QPDFObjectHandle::newInteger(0));
    return c;
}

// Expects an indirect page handle, so the array refers to the page instead of holding it. /Fit
// shows the whole page; the position and zoom of the old destination are not carried over.
QPDFObjectHandle go_to(QPDFObjectHandle page) {
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(page);
    dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    QPDFObjectHandle action = QPDFObjectHandle::newDictionary();
    action.replaceKey("/S", QPDFObjectHandle::newName("/GoTo"));
    action.replaceKey("/D", dest);
    return action;
}

}  // namespace

std::optional<QPDFObjectHandle> NamedDestinations::find(const std::string& name) const {
    // The old-style /Dests dictionary is keyed by names, the name tree by strings.
    QPDFObjectHandle dests = dests_;
    // The value may itself be a dictionary or another name, which destination_page goes on
    // resolving.
    if (dests.isDictionary() && dests.hasKey("/" + name)) return dests.getKey("/" + name);
    if (tree_) {
        QPDFObjectHandle value;
        if (tree_->findObject(name, value)) return value;
    }
    return std::nullopt;
}

NamedDestinations::NamedDestinations(Document& document) {
    QPDFObjectHandle catalog = document.pdf->getRoot();
    dests_ = catalog.getKey("/Dests");
    QPDFObjectHandle tree = catalog.getKey("/Names").getKey("/Dests");
    // Without a name tree tree_ stays empty, and find then relies on the old dictionary alone.
    if (tree.isDictionary()) tree_ = std::make_unique<QPDFNameTreeObjectHelper>(tree, *document.pdf);
}

// Defined here, where the name tree helper is a complete type, as deleting it through the
// unique_ptr requires.
NamedDestinations::~NamedDestinations() = default;

namespace {

// An item still to read: by number (read from the bytes when it can be) or as a
// handle qpdf gave.
struct Pending {
    std::optional<ObjectId> id;
    QPDFObjectHandle handle;
    // 1 for the outline's top items, one more for each /First followed.
    std::size_t level = 0;
};

Pending pending(QPDFObjectHandle value, std::size_t level) {
    // Only the number of an indirect value is kept, so the scanner can be tried before qpdf is
    // asked for the object.
    if (value.isIndirect()) return {value.getObjGen(), {}, level};
    return {std::nullopt, value, level};
}

// Printable ASCII reads the same in PDFDocEncoding; other text goes through qpdf.
std::string text_of(const ScannedValue& string) {
    const std::string& bytes = string.text;
    // UTF-16 text begins with the bytes FE FF, which fall outside this range whether char is
    // signed or not, so it reaches qpdf for decoding.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) return bytes;
    return QPDFObjectHandle::newString(bytes).getUTF8Value();
}

// The page a scanned destination opens, when it is one the scan settles; nothing
// sends the caller to qpdf.
std::optional<QPDFObjectHandle> scanned_page(QPDF& pdf, const ScannedValue* dest, const NamedDestinations& names) {
    if (!dest || dest->kind == ScannedValue::Null) return QPDFObjectHandle::newNull();
    switch (dest->kind) {
        case ScannedValue::Array:
            if (dest->items.empty()) return QPDFObjectHandle::newNull();
            // Only a reference can name a page here; a direct first item, such as a page number,
            // gives null.
            if (dest->items.front().kind == ScannedValue::Reference) return pdf.getObject(dest->items.front().reference);
            return QPDFObjectHandle::newNull();
        case ScannedValue::Name: {
            auto found = names.find(dest->text.substr(1));
            return found ? destination_page(*found, names) : QPDFObjectHandle::newNull();
        }
        case ScannedValue::String: {
            auto found = names.find(text_of(*dest));
            return found ? destination_page(*found, names) : QPDFObjectHandle::newNull();
        }
        case ScannedValue::Reference: return destination_page(pdf.getObject(dest->reference), names);
        // A missing /D arrives as a null pointer and is answered by the first test above.
        case ScannedValue::Dictionary: return scanned_page(pdf, dest->find("/D"), names);
        default: return QPDFObjectHandle::newNull();
    }
}

// Reads a scanned item; false when it holds something only qpdf should read.
bool read_scanned(QPDF& pdf, const ScannedValue& item, std::size_t level, const NamedDestinations& names,
                  const std::set<ObjectId>& pages, std::vector<OutlineEntry>& entries, std::vector<Pending>& stack) {
    // Every check that returns false comes before the first push. The caller can then read the
    // same item through qpdf without finding half of it already on the stack or among the entries.
    const ScannedValue* next = item.find("/Next");
    const ScannedValue* first = item.find("/First");
    const ScannedValue* title = item.find("/Title");
    for (const ScannedValue* link : {next, first})
        if (link && link->kind != ScannedValue::Reference && link->kind != ScannedValue::Null) return false;
    if (title && title->kind != ScannedValue::String && title->kind != ScannedValue::Null) return false;
    const ScannedValue* dest = item.find("/Dest");
    if (!dest) {
        const ScannedValue* action = item.find("/A");
        if (action && action->kind != ScannedValue::Dictionary && action->kind != ScannedValue::Null) return false;
        if (action && action->kind == ScannedValue::Dictionary) {
            const ScannedValue* kind = action->find("/S");
            if (kind && kind->kind == ScannedValue::Name && kind->text == "/GoTo") dest = action->find("/D");
        }
    }
    std::optional<QPDFObjectHandle> page = scanned_page(pdf, dest, names);
    if (!page) return false;
    // /Next goes on the stack before /First, so the kids come off first and the whole subtree is
    // read before the next sibling. The null pushed for a missing /Next is dropped by the walk's
    // dictionary test.
    if (next && next->kind == ScannedValue::Reference) stack.push_back({next->reference, {}, level});
    else stack.push_back({std::nullopt, QPDFObjectHandle::newNull(), level});
    // The entry is added before any kid is read, so parents precede their kids in the list, as
    // outline_tree needs.
    if (page->isIndirect() && pages.contains(page->getObjGen()))
        entries.push_back(OutlineEntry{title && title->kind == ScannedValue::String ? text_of(*title) : std::string(),
                                       level, page->getObjGen()});
    if (first && first->kind == ScannedValue::Reference) stack.push_back({first->reference, {}, level + 1});
    return true;
}

}  // namespace

std::vector<OutlineEntry> collect_outline(Document& document, const std::set<ObjectId>& pages, OutlineRead read) {
    std::vector<OutlineEntry> entries;
    try {
        QPDF& pdf = *document.pdf;
        QPDFObjectHandle root = pdf.getRoot().getKey("/Outlines");
        if (!root.isDictionary()) return {};
        const NamedDestinations names(document);
        std::optional<ObjectScanner> scanner;
        if (read == OutlineRead::Scan) scanner.emplace(document);
        // Taken before the walk, so the comparison at the end sees only the warnings that reading
        // the outline raised.
        const std::size_t warnings = pdf.numWarnings();
        // Depth first in one walk; an item seen before ends its chain. Items stored
        // plainly are read from the bytes, the others by qpdf.
        std::set<ObjectId> seen;
        std::vector<Pending> stack{pending(root.getKey("/First"), 1)};
        while (!stack.empty()) {
            Pending next = std::move(stack.back());
            stack.pop_back();
            QPDFObjectHandle item = next.handle;
            if (next.id) {
                // Marked on first sight, which ends a /Next or /First chain that loops back.
                if (!seen.insert(*next.id).second) continue;
                if (scanner) {
                    // When the scanner has no dictionary for the number, or read_scanned declines
                    // it, control falls through and qpdf reads the same item.
                    if (auto scanned = scanner->dictionary(*next.id);
                        scanned && read_scanned(pdf, *scanned, next.level, names, pages, entries, stack))
                        continue;
                }
                item = pdf.getObject(*next.id);
            } else if (item.isIndirect() && !seen.insert(item.getObjGen()).second) {
                continue;
            }
            if (!item.isDictionary()) continue;
            // Same order as in read_scanned: /Next below, /First on top.
            stack.push_back(pending(item.getKey("/Next"), next.level));
            QPDFObjectHandle page = destination_page(item_dest(item), names);
            if (page.isIndirect() && pages.contains(page.getObjGen())) {
                QPDFObjectHandle title = item.getKey("/Title");
                entries.push_back(OutlineEntry{title.isString() ? title.getUTF8Value() : std::string(), next.level,
                                               page.getObjGen()});
            }
            stack.push_back(pending(item.getKey("/First"), next.level + 1));
        }
        // qpdf met damage on the way and may have rebuilt its table of where objects
        // are: what was read from the old places is read again its way.
        if (scanner && pdf.numWarnings() != warnings) return collect_outline(document, pages, OutlineRead::Library);
    } catch (const std::exception&) {
        return {};  // a broken outline reads as none
    }
    return entries;
}

std::vector<OutlineEntry> collect_outline(Document& document) {
    std::vector<ObjectId> list;
    try {
        // The set holds the pages of the current tree, so this must run before that tree is
        // rebuilt.
        list = page_list(document);
    } catch (const std::exception&) {
        return {};
    }
    return collect_outline(document, std::set<ObjectId>(list.begin(), list.end()));
}

// Rebuilds nesting from levels alone. The stack holds the path from the top to the last kept
// entry; popping all at the same or a deeper level leaves the parent on top. Levels 1, 2, 2, 1
// become nodes 1 to 4: 2 and 3 go under 1, while 1 and 4 go under the root. If a level 2 entry is
// dropped, a level 3 entry after it hangs under the level 1 entry before it.
std::vector<OutlineNode> outline_tree(std::span<const ObjectId> pages, std::span<const OutlineEntry> entries) {
    const std::set<ObjectId> kept(pages.begin(), pages.end());
    std::vector<OutlineNode> nodes(1);  // nodes[0] is the outline root
    std::vector<std::pair<std::size_t, std::size_t>> stack;  // (level, node)
    for (const OutlineEntry& entry : entries) {
        if (!kept.contains(entry.page)) continue;
        while (!stack.empty() && stack.back().first >= entry.level) stack.pop_back();
        std::size_t parent = stack.empty() ? 0 : stack.back().second;
        // The node points into `entries`, which must outlive the result. Links between nodes are
        // indices, because push_back may move the vector's contents.
        nodes.push_back(OutlineNode{&entry, {}});
        nodes[parent].kids.push_back(nodes.size() - 1);
        stack.emplace_back(entry.level, nodes.size() - 1);
    }
    return nodes;
}

std::optional<ObjectId> install_outline(Document& document, std::span<const ObjectId> pages,
                                        std::span<const OutlineEntry> entries) {
    std::vector<Node> nodes;
    for (OutlineNode& node : outline_tree(pages, entries)) nodes.push_back(Node{std::move(node), {}});
    // Only the root is left, so no entry opens a kept page; no object is made, and the caller
    // removes /Outlines.
    if (nodes.size() == 1) return std::nullopt;

    QPDF& pdf = *document.pdf;
    QPDFObjectHandle root = QPDFObjectHandle::newDictionary();
    root.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    nodes[0].object = pdf.makeIndirectObject(root);
    // All items become objects first and are linked afterwards, since /Next and /First refer to
    // items later in the list. Node 0 is the root and has no entry.
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        QPDFObjectHandle item = QPDFObjectHandle::newDictionary();
        item.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(nodes[i].entry->title));
        item.replaceKey("/A", go_to(pdf.getObject(nodes[i].entry->page)));
        item.replaceKey("/F", QPDFObjectHandle::newInteger(0));
        item.replaceKey("/C", black());
        nodes[i].object = pdf.makeIndirectObject(item);
    }
    link(nodes, 0);
    return nodes[0].object.getObjGen();
}

Result<void> rebuild_page_tree(Document& document, std::span<const ObjectId> pages,
                               std::span<const OutlineEntry> entries) {
    if (pages.empty()) return fail(no_pages());
    return guarded([&]() -> Result<void> {
        QPDF& pdf = *document.pdf;
        QPDFObjectHandle catalog = pdf.getTrailer().getKey("/Root");
        if (!catalog.isIndirect() || !catalog.isDictionary())
            return fail(CoreError::pdf_fault(PdfFault::Damaged, {}, "the document catalog /Root is not a reference to a dictionary"));
        QPDFObjectHandle tree = catalog.getKey("/Pages");
        // Every page's /Parent will point at this object, so it must be one that can be referred
        // to.
        if (!tree.isIndirect() || !tree.isDictionary())
            return fail(CoreError::pdf_fault(PdfFault::Damaged, {}, "the page tree /Pages is not a reference to a dictionary"));

        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        // A failure here leaves the pages before it already rewired, so a document that failed
        // must not be saved.
        for (const ObjectId& id : pages) {
            QPDFObjectHandle page = pdf.getObject(id);
            if (!page.isDictionary())
                return fail(CoreError::pdf_fault(PdfFault::Damaged, {},
                                                fmt::format("page object {} is not a dictionary", id.unparse(' '))));
            // The pages hang directly under the root and the nodes between are bypassed.
            // Attributes inherited from those nodes, such as /Rotate, would be lost unless
            // flattened onto the pages beforehand.
            page.replaceKey("/Parent", tree);
            kids.appendItem(page);
        }
        // The old root object is reused as the single node of the tree, and a root has no parent.
        tree.removeKey("/Parent");
        tree.replaceKey("/Kids", kids);
        tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));

        // Without the removal, the catalog would keep an old outline that may open pages no longer
        // in the tree.
        if (auto outline = install_outline(document, pages, entries))
            catalog.replaceKey("/Outlines", pdf.getObject(*outline));
        else
            catalog.removeKey("/Outlines");
        // qpdf caches its page list, and the keys above were changed without its page functions,
        // so the cache must be refreshed.
        pdf.updateAllPagesCache();
        return {};
    });
}

Result<void> restructure(Document& document, std::span<const ObjectId> pages, const std::filesystem::path& output) {
    KV_CHECK(guarded([&]() -> Result<void> {
        flatten_inherited(document);
        return {};
    }));
    // Collected against all the old pages, including those about to go; entries for pages not in
    // `pages` are filtered out when the new outline is built.
    std::vector<OutlineEntry> outline = collect_outline(document);
    KV_CHECK(rebuild_page_tree(document, pages, outline));
    return save(std::move(document), output);
}

}  // namespace kavrin_core::ops
