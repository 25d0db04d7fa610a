/*
 * Builds each document of a split from an input that is read only once. The PartSource constructor
 * walks the outline, named destinations and catalog and files outline items and destinations under
 * the object id of the page they open; part() then copies some pages into an empty PDF and picks
 * up what is filed under them. Gathering comes first and the pages lose /Parent last, so the
 * lookups see the original tree intact. The Document is held by reference and must outlive the
 * PartSource. Copies get new ids, so part() translates them before rebuild_page_tree gives the
 * copies a tree.
 */
#include "core/ops/split_part.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

namespace kavrin_core::ops {

namespace {

// Catalog entries that say how to show the document and never lead to a page.
constexpr std::string_view kViewerEntries[] = {"/ViewerPreferences", "/PageLayout", "/PageMode", "/Lang",
                                              "/MarkInfo",          "/Metadata",   "/OCProperties"};

std::runtime_error damaged(std::string_view what) {
    return std::runtime_error(fmt::format("the file is damaged: {} is a node of its page tree", what));
}

// `value` as something another document can take: an indirect object (made once
// here for a direct container) or a scalar.
QPDFObjectHandle shareable(QPDF& pdf, QPDFObjectHandle value) {
    // copyForeignObject takes indirect objects only, so a direct dictionary or array is first
    // given a number in its own file; a scalar can be written out as text instead.
    if (value.isIndirect() || !(value.isDictionary() || value.isArray())) return value;
    return pdf.makeIndirectObject(value);
}

// The value in `to`: foreign objects are copied (with what they refer to), scalars written again.
QPDFObjectHandle moved_into(QPDF& to, QPDFObjectHandle value) {
    if (page_tree_node(value)) throw damaged("an entry outside the page tree");
    if (value.isIndirect()) return to.copyForeignObject(value);
    // Text carries no link to a file: a reference such as 5 0 R could not be resolved here, which
    // is why containers that may hold references go through shareable first.
    return QPDFObjectHandle::parse(value.unparse());
}

}  // namespace

PartSource::PartSource(Document& original, std::span<const ObjectId> pages) : original_(original) {
    QPDF& pdf = *original.pdf;
    const std::set<ObjectId> page_set(pages.begin(), pages.end());
    outline_ = collect_outline(original, page_set);
    for (std::size_t i = 0; i < outline_.size(); ++i) outline_of_[outline_[i].page].push_back(i);

    // Named destinations, filed under the page they open.
    const NamedDestinations names(original);
    auto file = [&](const std::string& name, QPDFObjectHandle dest) {
        if (page_tree_node(dest)) return;  // not a destination, whatever it holds
        QPDFObjectHandle page = destination_page(dest, names);
        if (page.isIndirect() && page_set.contains(page.getObjGen())) names_of_[page.getObjGen()].emplace_back(name, dest);
    };
    QPDFObjectHandle catalog = pdf.getRoot();
    QPDFObjectHandle dests = catalog.getKey("/Dests");
    // The keys of this dictionary are PDF names, so /Intro loses its slash and is filed as Intro,
    // the spelling a name tree uses.
    if (dests.isDictionary())
        for (const std::string& key : dests.getKeys()) file(key.substr(1), dests.getKey(key));
    QPDFObjectHandle tree = catalog.getKey("/Names").getKey("/Dests");
    if (tree.isDictionary())
        for (auto [name, dest] : QPDFNameTreeObjectHelper(tree, pdf)) file(name, dest);

    for (std::string_view key : kViewerEntries) {
        QPDFObjectHandle value = catalog.getKey(std::string(key));
        if (!value.isNull() && !page_tree_node(value)) catalog_.emplace_back(key, shareable(pdf, value));
    }
    QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
    if (page_tree_node(info)) throw damaged("its document information");
    // Anything but a dictionary leaves info_ uninitialized, which part() takes as no document
    // information.
    if (info.isDictionary()) info_ = shareable(pdf, info);
    form_ = std::make_unique<QPDFAcroFormDocumentHelper>(pdf);
    labels_ = std::make_unique<QPDFPageLabelDocumentHelper>(pdf);
    // Without /Parent the copy of a page stops at the page.
    for (const ObjectId& id : pages) pdf.getObject(id).removeKey("/Parent");
}

Result<Document> PartSource::part(std::span<const ObjectId> pages, std::size_t first) {
    QPDF& from = *original_.pdf;
    Document part{original_.bytes, std::make_unique<QPDF>()};
    QPDF& pdf = *part.pdf;
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    QPDFObjectHandle catalog = pdf.getRoot();
    if (info_.isInitialized()) pdf.getTrailer().replaceKey("/Info", moved_into(pdf, info_));
    for (const auto& [key, value] : catalog_) catalog.replaceKey(key, moved_into(pdf, value));

    const bool has_form = form_->hasAcroForm();
    std::optional<QPDFAcroFormDocumentHelper> form;
    if (has_form) form.emplace(pdf);
    std::map<ObjectId, ObjectId> moved;
    std::vector<ObjectId> copies;
    std::vector<std::size_t> entries;
    std::vector<std::pair<std::string, QPDFObjectHandle>> named;
    for (const ObjectId& id : pages) {
        QPDFObjectHandle page = from.getObject(id);
        QPDFObjectHandle copy = pdf.copyForeignObject(page);
        // Copying a page does not enter its fields in the new document's form; this call does,
        // taking them from the original's form.
        if (has_form) form->fixCopiedAnnotations(copy, page, *form_);
        moved.emplace(id, copy.getObjGen());
        copies.push_back(copy.getObjGen());
        if (auto found = outline_of_.find(id); found != outline_of_.end())
            entries.insert(entries.end(), found->second.begin(), found->second.end());
        if (auto found = names_of_.find(id); found != names_of_.end())
            named.insert(named.end(), found->second.begin(), found->second.end());
    }

    // Entries were gathered page by page. They are indices into outline_, so sorting restores
    // outline order: 4 and 7 from one page and 2 from the next become 2, 4, 7.
    std::sort(entries.begin(), entries.end());
    std::vector<OutlineEntry> outline;
    outline.reserve(entries.size());
    for (std::size_t index : entries) {
        OutlineEntry entry = outline_[index];
        // Entries were only taken for ids in `pages`, each of which was put in `moved`, so at()
        // finds them.
        entry.page = moved.at(entry.page);
        outline.push_back(std::move(entry));
    }

    if (!named.empty()) {
        std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QPDFNameTreeObjectHelper tree = QPDFNameTreeObjectHelper::newEmpty(pdf);
        // The copier already holds each page: the destination points at the part's copy.
        for (const auto& [name, dest] : named) tree.insert(name, moved_into(pdf, shareable(from, dest)));
        QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
        names.replaceKey("/Dests", tree.getObjectHandle());
        catalog.replaceKey("/Names", names);
    }

    if (labels_->hasPageLabels()) {
        std::vector<QPDFObjectHandle> nums;
        // Both ends count: `first` 4 with three pages asks for the labels of 4 to 6. The 0 makes
        // the result number the part's pages from its own start.
        labels_->getLabelsForPageRange(static_cast<long long>(first),
                                       static_cast<long long>(first + pages.size() - 1), 0, nums);
        QPDFObjectHandle array = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle item : nums) array.appendItem(moved_into(pdf, item));
        QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
        labels.replaceKey("/Nums", array);
        catalog.replaceKey("/PageLabels", labels);
    }

    KV_CHECK(rebuild_page_tree(part, copies, outline));
    return part;
}

}  // namespace kavrin_core::ops
