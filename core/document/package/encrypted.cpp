/*
 * Looks through the manifest's entries for one that has encryption data and whose path, once
 * normalised, is a part holding the document's text; the first match settles the answer.
 */
#include "core/document/package/encrypted.h"

#include "core/document/xml/tree.h"

namespace kavrin_core::document::package {

bool manifest_locks_content(std::string_view manifest) {
    auto root = xml::parse(manifest);
    if (!root) return manifest.find(":encryption-data") != std::string_view::npos;
    for (const xml::Element& entry : root->elements()) {
        if (!entry.is("file-entry") || !entry.child("encryption-data")) continue;
        std::string_view path = entry.attr("full-path").value_or("");
        while (path.starts_with("./")) path.remove_prefix(2);
        // Both "././content.xml" and "/content.xml" are compared as "content.xml".
        if (path.starts_with('/')) path.remove_prefix(1);
        if (path == "content.xml" || path == "styles.xml") return true;
    }
    return false;
}

}  // namespace kavrin_core::document::package
