// OpenDocument encryption as the manifest declares it, entry by entry.
#pragma once

#include <string_view>

namespace kavrin_core::document::package {

// Whether the manifest encrypts the document's own text: content.xml or
// styles.xml. A package that encrypts only other entries (a macro library)
// still opens. A manifest that does not parse counts as locking when it
// mentions encryption at all.
bool manifest_locks_content(std::string_view manifest);

}  // namespace kavrin_core::document::package
