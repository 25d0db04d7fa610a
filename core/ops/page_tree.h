// The outline and the page tree of a document rebuilt for a new list of pages.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/ops/document.h"

class QPDFNameTreeObjectHelper;

namespace kavrin_core::ops {

// One outline item, flattened; deeper items have larger levels (top level 1).
struct OutlineEntry {
    std::string title;
    std::size_t level = 0;
    ObjectId page;
};

// The document's named destinations, looked up by name.
class NamedDestinations {
public:
    explicit NamedDestinations(Document& document);
    ~NamedDestinations();
    NamedDestinations(const NamedDestinations&) = delete;
    NamedDestinations& operator=(const NamedDestinations&) = delete;
    std::optional<QPDFObjectHandle> find(const std::string& name) const;

private:
    QPDFObjectHandle dests_;
    std::unique_ptr<QPDFNameTreeObjectHelper> tree_;
};

// The page a destination (an array, a name or a destination dictionary) opens; null
// when there is none.
QPDFObjectHandle destination_page(QPDFObjectHandle dest, const NamedDestinations& names);

// The outline in outline order, keeping the items that open a page of the
// document; empty when there is none or it cannot be read.
std::vector<OutlineEntry> collect_outline(Document& document);
// How the outline's items are read: from the file's bytes where they are stored
// plainly (qpdf for the rest), or all by qpdf.
enum class OutlineRead { Scan, Library };
// The same for a page list already taken.
std::vector<OutlineEntry> collect_outline(Document& document, const std::set<ObjectId>& pages,
                                          OutlineRead read = OutlineRead::Scan);

// The outline of the entries whose page is in `pages` as a tree: nodes[0] is the
// root, every other node one kept entry; kids in outline order. An entry whose
// parent is gone hangs under its nearest kept ancestor.
struct OutlineNode {
    const OutlineEntry* entry = nullptr;
    std::vector<std::size_t> kids;
};
std::vector<OutlineNode> outline_tree(std::span<const ObjectId> pages, std::span<const OutlineEntry> entries);

// A new outline of the entries whose page is in `pages`; an entry whose parent is
// gone hangs under its nearest kept ancestor. The new root, or none without entries.
std::optional<ObjectId> install_outline(Document& document, std::span<const ObjectId> pages,
                                        std::span<const OutlineEntry> entries);

// Makes `pages`, in this order, the kids of one flat page-tree root and installs
// the outline for them. What is no longer reachable is left out when saving. An
// empty list is refused: a document has at least one page.
Result<void> rebuild_page_tree(Document& document, std::span<const ObjectId> pages,
                               std::span<const OutlineEntry> entries);

// Flattens, collects the outline, rebuilds the tree with `pages` and saves to `output`;
// the document is spent.
Result<void> restructure(Document& document, std::span<const ObjectId> pages, const std::filesystem::path& output);

}  // namespace kavrin_core::ops
