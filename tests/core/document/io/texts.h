// Looking into written documents: a package part as text, and how often a
// phrase occurs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/document/package/package.h"

namespace io_texts {

// The part of a ZIP package as text; empty when it is missing.
inline std::string entry(const kavrin_core::document::Bytes& zip, std::string_view name) {
    auto package = kavrin_core::document::package::Package::open(zip);
    if (!package) return {};
    auto bytes = package->read(name);
    if (!bytes || !*bytes) return {};
    return std::string((*bytes)->begin(), (*bytes)->end());
}

inline std::size_t count(std::string_view text, std::string_view phrase) {
    std::size_t n = 0;
    for (std::size_t at = text.find(phrase); at != std::string_view::npos; at = text.find(phrase, at + 1)) ++n;
    return n;
}

}  // namespace io_texts
