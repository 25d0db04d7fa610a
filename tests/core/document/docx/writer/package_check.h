// What a word processor needs of a package before it opens it: every part
// well-formed, every relationship target present, every relationship id used
// in a part defined by that part's relationships, unique drawing ids, and a
// content type for every part. Returns the problems found, empty when none.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/docx/parts.h"
#include "core/document/package/media.h"
#include "core/document/package/package.h"
#include "core/document/xml/tree.h"

namespace docx_check {

namespace kd = kavrin_core::document;

inline std::string text_of(const kd::Bytes& b) { return std::string(b.begin(), b.end()); }

// The relationships of a part lie in a _rels folder beside it: word/document.xml gives
// word/_rels/document.xml.rels. A part at the top level has no folder to put in front.
inline std::string rels_name(const std::string& part) {
    auto slash = part.rfind('/');
    if (slash == std::string::npos) return fmt::format("_rels/{}.rels", part);
    return fmt::format("{}/_rels/{}.rels", part.substr(0, slash), part.substr(slash + 1));
}

// Walks down the tree with a stack of the prefixes declared so far, one set for each open element.
// The set is removed on the way out, so a prefix declared in one element does not count for its
// siblings.
inline void check_prefixes(const kd::xml::Element& e, std::vector<std::set<std::string>>& scopes,
                           const std::string& part, std::vector<std::string>& out) {
    // Collected before any name is checked, since an element may use a prefix that its own
    // attributes declare, whatever their order.
    std::set<std::string> here;
    for (const auto& [name, value] : e.attrs) {
        if (name.starts_with("xmlns:")) here.insert(name.substr(6));
    }
    scopes.push_back(std::move(here));
    auto declared = [&](const std::string& qualified) {
        auto colon = qualified.find(':');
        if (colon == std::string::npos) return true;
        std::string prefix = qualified.substr(0, colon);
        // These two are built into XML and need no declaration.
        if (prefix == "xml" || prefix == "xmlns") return true;
        for (const auto& s : scopes) {
            if (s.contains(prefix)) return true;
        }
        return false;
    };
    if (!declared(e.name)) out.push_back(fmt::format("{}: prefix of {} not declared", part, e.name));
    for (const auto& [name, value] : e.attrs) {
        if (!declared(name)) out.push_back(fmt::format("{}: prefix of {} not declared", part, name));
    }
    for (const kd::xml::Element& c : e.elements()) check_prefixes(c, scopes, part, out);
    scopes.pop_back();
}

// Collects problems instead of stopping at the first. It ends early in two cases: bytes that do
// not open as a package, and a package without a content types part. A part that does not parse is
// reported once and left out of the later checks.
inline std::vector<std::string> problems(const kd::Bytes& bytes) {
    std::vector<std::string> out;
    auto opened = kd::package::Package::open(bytes);
    if (!opened) return {"not a zip: " + opened.error().display()};
    kd::package::Package& package = *opened;
    std::vector<std::string> names = package.entries();

    std::set<std::string> present(names.begin(), names.end());
    std::vector<std::pair<std::string, kd::xml::Element>> parsed;
    for (const std::string& name : names) {
        // Other files, such as pictures, are not parsed. They still count as present targets and
        // still need a content type.
        if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
        auto data = package.read(name);
        if (!data || !*data) {
            out.push_back("unreadable " + name);
            continue;
        }
        auto root = kd::xml::parse(text_of(**data));
        if (!root) {
            out.push_back(fmt::format("{} not well-formed: {}", name, root.error().display()));
            continue;
        }
        parsed.emplace_back(name, std::move(*root));
    }

    // Points into parsed, which must not grow from here on.
    const kd::xml::Element* types = nullptr;
    for (const auto& [name, root] : parsed) {
        if (name == "[Content_Types].xml") types = &root;
    }
    if (!types) {
        out.push_back("no content types");
        return out;
    }
    for (const std::string& name : names) {
        if (name == "[Content_Types].xml" || name.ends_with("/")) continue;
        bool typed = false;
        std::string ext = kd::package::extension_of(name);
        for (const kd::xml::Element& e : types->elements()) {
            // The names inside the package have no leading slash, but PartName has one:
            // word/document.xml is matched by /word/document.xml.
            if (e.is("Override") && e.attr("PartName") == "/" + name) typed = true;
            if (e.is("Default")) {
                std::string d(e.attr("Extension").value_or(""));
                // The declared extension is lowered before comparing, so a Default for PNG covers
                // image1.png. A file without an extension can get its type from an Override alone.
                for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (!ext.empty() && d == ext) typed = true;
            }
        }
        if (!typed) out.push_back("no content type for " + name);
    }

    // Shared by all parts, so a drawing in a header may not repeat an id from the body.
    // Relationship ids, in contrast, are collected anew for each .rels part.
    std::set<std::string> docpr_ids;
    for (const auto& [name, root] : parsed) {
        if (name.ends_with(".rels")) {
            std::string_view folder_of_rels = name;
            auto cut = folder_of_rels.rfind("_rels/");
            // Targets are relative to the folder of the part that owns them. For
            // word/_rels/document.xml.rels the cut is at 5, which leaves "word". For _rels/.rels
            // it is at 0 and the base is empty.
            std::string base(folder_of_rels.substr(0, cut == 0 ? 0 : cut - 1));
            std::set<std::string> ids;
            for (const kd::xml::Element& r : root.elements()) {
                std::string id(r.attr("Id").value_or(""));
                if (!ids.insert(id).second) out.push_back(fmt::format("{}: id {} twice", name, id));
                // An external target is an address, so it is not looked for in the package. Its id
                // has already been checked for repeats.
                if (r.attr("TargetMode") == "External") continue;
                std::string target = kd::docx::resolve_target(base, r.attr("Target").value_or(""));
                if (!present.contains(target)) out.push_back(fmt::format("{}: {} -> missing {}", name, id, target));
            }
            continue;
        }
        std::vector<std::set<std::string>> scopes;
        check_prefixes(root, scopes, name, out);
        // Relationship ids used in the part.
        std::set<std::string> defined;
        if (present.contains(rels_name(name))) {
            for (const auto& [n2, r2] : parsed) {
                if (n2 != rels_name(name)) continue;
                for (const kd::xml::Element& r : r2.elements()) defined.insert(std::string(r.attr("Id").value_or("")));
            }
        }
        // Visits all elements of the part with a list of its own instead of recursion. The order
        // does not matter, as the checks look at one element at a time.
        std::vector<const kd::xml::Element*> stack{&root};
        while (!stack.empty()) {
            const kd::xml::Element* e = stack.back();
            stack.pop_back();
            for (const auto& [attr, value] : e->attrs) {
                if (attr.starts_with("r:") && !defined.contains(value)) {
                    out.push_back(fmt::format("{}: {}=\"{}\" has no relationship", name, attr, value));
                }
            }
            if (e->is("docPr")) {
                std::string id(e->attr("id").value_or(""));
                // A missing id counts as the empty string, so two drawings without one are
                // reported as a repeat.
                if (!docpr_ids.insert(id).second) out.push_back(fmt::format("{}: drawing id {} twice", name, id));
            }
            for (const kd::xml::Element& c : e->elements()) stack.push_back(&c);
        }
    }
    return out;
}

}  // namespace docx_check
