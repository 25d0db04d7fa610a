// The parts of a split, each a new document built from the input read once: its
// pages, and of the rest only what belongs to them.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include "core/error.h"
#include "core/ops/document.h"
#include "core/ops/page_tree.h"

namespace kavrin_core::ops {

class PartSource {
public:
    // `original` has its inherited page attributes flattened; `pages` is its page
    // list. The pages are detached from their tree, so a copy stops at the page.
    // Throws the object library's exceptions.
    PartSource(Document& original, std::span<const ObjectId> pages);

    // A document of `pages` (from index `first` of the page list on) with their form
    // fields, outline items, named destinations and page labels, and the input's
    // document information and viewer settings. Throws the object library's exceptions.
    Result<Document> part(std::span<const ObjectId> pages, std::size_t first);

private:
    Document& original_;
    std::vector<OutlineEntry> outline_;
    std::map<ObjectId, std::vector<std::size_t>> outline_of_;  // page -> its outline entries
    std::map<ObjectId, std::vector<std::pair<std::string, QPDFObjectHandle>>> names_of_;  // page -> named destinations
    std::vector<std::pair<std::string, QPDFObjectHandle>> catalog_;  // catalog entries every part takes
    QPDFObjectHandle info_;
    std::unique_ptr<QPDFAcroFormDocumentHelper> form_;
    std::unique_ptr<QPDFPageLabelDocumentHelper> labels_;
};

}  // namespace kavrin_core::ops
