// What an office program needs of a written ODT package: "mimetype" first and
// stored, every XML part well-formed, a manifest entry for every part, and
// every style a part refers to defined. Returns the problems found.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/package/package.h"
#include "core/document/xml/tree.h"
#include "tests/support/zip_raw.h"

namespace odt_check {

namespace kd = kavrin_core::document;

// Checks a written package in two passes and gives back one message per problem, so an empty list
// means none was found. The first pass parses each XML part, taking paths from the manifest and
// letting this walk collect style names from the others; the second compares. The sets span all
// parts, since content.xml may use a style that styles.xml defines, so nothing can be compared
// before every part is read.
inline void gather(const kd::xml::Element& e, std::set<std::string>& defined, std::set<std::string>& used) {
    for (const auto& [name, value] : e.attrs) {
        const std::string_view local = kd::xml::local(name);
        // Names of all five kinds share one set, so a reference counts as met whichever kind or
        // family defines the name.
        if ((e.is("style") || e.is("list-style") || e.is("page-layout") || e.is("font-face") || e.is("master-page")) &&
            name == "style:name") {
            defined.insert(value);
        }
        // Matched without the prefix, so text:style-name and table:style-name count alike.
        if (local == "style-name" || local == "parent-style-name" || local == "page-layout-name" ||
            local == "list-style-name" || local == "font-name") {
            used.insert(value);
        }
    }
    for (const kd::xml::Element& c : e.elements()) gather(c, defined, used);
}

inline std::vector<std::string> problems(const kd::Bytes& bytes) {
    std::vector<std::string> out;
    auto raw = zip_raw::entries(bytes);
    // Method 0 is "stored" in the ZIP format. The raw entry list is used because it shows order
    // and method.
    if (raw.empty() || raw[0].name != "mimetype" || raw[0].method != 0) out.push_back("mimetype is not first and stored");
    auto opened = kd::package::Package::open(bytes);
    // Without an archive nothing more can be checked, so this message is returned alone, without
    // the one about mimetype.
    if (!opened) return {"not a zip: " + opened.error().display()};
    kd::package::Package& package = *opened;
    std::set<std::string> manifest_paths;
    std::set<std::string> defined, used;
    // Common styles LibreOffice knows without a definition.
    defined.insert("Standard");
    for (const std::string& name : package.entries()) {
        if (!name.ends_with(".xml")) continue;
        auto data = package.read(name);
        // The read can fail or come back with no data; either way the remaining parts are still
        // checked.
        if (!data || !*data) {
            out.push_back(name + ": unreadable");
            continue;
        }
        auto tree = kd::xml::parse(std::string_view(reinterpret_cast<const char*>((*data)->data()), (*data)->size()));
        if (!tree) {
            out.push_back(name + ": " + tree.error().display());
            continue;
        }
        if (name == "META-INF/manifest.xml") {
            for (const kd::xml::Element& entry : tree->elements()) {
                if (auto path = entry.attr("full-path")) manifest_paths.insert(std::string(*path));
            }
        } else {
            gather(*tree, defined, used);
        }
    }
    for (const std::string& name : package.entries()) {
        // ODF asks for no manifest entry for these two files, and names ending in a slash are
        // directories.
        if (name == "mimetype" || name == "META-INF/manifest.xml" || name.ends_with("/")) continue;
        if (!manifest_paths.contains(name)) out.push_back(name + ": no manifest entry");
    }
    // A set, so a missing style is reported once however often it is used.
    for (const std::string& name : used) {
        if (!defined.contains(name)) out.push_back("style " + name + " is not defined");
    }
    return out;
}

}  // namespace odt_check
