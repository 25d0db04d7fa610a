/*
 * Reads the parts of an office package, finds which part points to which, and writes a new package
 * with some parts replaced. Entries go in and out through the zip layer held in zip_; path
 * arithmetic for relationship names and targets and a rewording of conversion failures sit on top.
 * relationships() builds the entry name, gets its XML through read() and takes the rows with
 * scan::attribute_rows. rewrite() comes last, since it gives zip_ away.
 */
#include "core/doc_translate/package.h"

#include <array>
#include <unordered_set>
#include <fmt/format.h>

#include "core/doc_translate/scan.h"
#include "core/utf8.h"

namespace kavrin_core::doc_translate::package {

namespace {

// The package layer words its failures "broken package: …"; here they read
// "document package: …".
CoreError package_error(CoreError error) {
    // Other kinds of error pass through unchanged. A text without the layer's prefix just gets the
    // new one in front.
    if (const auto* c = error.get_if<error::Conversion>()) {
        std::string_view text = c->text;
        constexpr std::string_view layer = "broken package: ";
        if (text.starts_with(layer)) text.remove_prefix(layer.size());
        return CoreError::conversion(fmt::format("document package: {}", text));
    }
    return error;
}

// "word/document.xml" gives "word"; a name without a slash gives an empty string, which callers
// test so that no name starts with a slash.
std::string folder_of(std::string_view part) {
    auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string{} : std::string(part.substr(0, slash));
}

// Keeps the segments as a stack of views into path: "word/../media/./a.png" becomes "media/a.png".
std::string normalise(std::string_view path) {
    std::vector<std::string_view> kept;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view segment = path.substr(pos, slash - pos);
        if (segment == "..") {
            // A ".." above the root is dropped, so "../../a.xml" gives "a.xml".
            if (!kept.empty()) kept.pop_back();
        } else if (!segment.empty() && segment != ".") {
            kept.push_back(segment);
        }
        pos = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    return out;
}

}  // namespace

// The package itself needs no special case: for "" both folder and file are empty, which gives
// "_rels/.rels".
std::string relationships_part(std::string_view part) {
    auto slash = part.rfind('/');
    std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
    std::string folder = folder_of(part);
    return folder.empty() ? fmt::format("_rels/{}.rels", file) : fmt::format("{}/_rels/{}.rels", folder, file);
}

std::string resolve_target(std::string_view part, std::string_view target) {
    // A leading slash counts from the package root. Otherwise the folder goes in front:
    // "../media/a.png" seen from "word/document.xml" is "word/../media/a.png", then "media/a.png".
    if (target.starts_with('/')) return normalise(target.substr(1));
    std::string folder = folder_of(part);
    return normalise(folder.empty() ? std::string(target) : folder + "/" + std::string(target));
}

Result<Package> Package::open(std::span<const uint8_t> bytes) {
    auto zip = document::package::Package::open(bytes);
    if (!zip) return fail(package_error(std::move(zip.error())));
    zip->keep_replaced_entries();
    return Package(std::move(*zip));
}

Result<std::optional<std::string>> Package::read(std::string_view name) {
    auto bytes = zip_.read(name);
    if (!bytes) return fail(package_error(std::move(bytes.error())));
    // A missing entry is no failure; an entry without content gives an empty string instead.
    if (!*bytes) return std::optional<std::string>{};
    return std::optional<std::string>(std::in_place, (*bytes)->begin(), (*bytes)->end());
}

Result<std::vector<Relationship>> Package::relationships(std::string_view part) {
    auto rels = KV_TRY(read(relationships_part(part)));
    std::vector<Relationship> out;
    if (!rels) return out;
    // The order here fixes the indices used on each row below.
    static constexpr std::array<xml::ElementName, 4> ATTRIBUTES{
        {{xml::Ns::None, "Id"}, {xml::Ns::None, "Type"}, {xml::Ns::None, "Target"}, {xml::Ns::None, "TargetMode"}}};
    auto rows = KV_TRY(scan::attribute_rows(*rels, {xml::Ns::PackageRelationships, "Relationship"}, ATTRIBUTES));
    for (auto& row : rows) {
        // A row without TargetMode counts as internal; one without id, type or target is passed
        // over.
        if (!row[0] || !row[1] || !row[2] || (row[3] && *row[3] == "External")) continue;
        std::string_view type = *row[1];
        auto slash = type.rfind('/');
        std::string kind(slash == std::string_view::npos ? type : type.substr(slash + 1));
        out.push_back({std::move(*row[0]), std::move(kind), resolve_target(part, *row[2])});
    }
    return out;
}

bool Package::is_signed() const {
    for (const std::string& name : zip_.entries()) {
        if (name.starts_with("_xmlsignatures/") || name.starts_with("META-INF/documentsignatures.xml") ||
            name.starts_with("META-INF/macrosignatures.xml")) {
            return true;
        }
    }
    return false;
}

Result<document::Bytes> Package::rewrite(const Replacements& replacements) && {
    // A name may be written once: with two entries of one name, readers take
    // either, and the one a translation went into may not be the one shown.
    std::unordered_set<std::string_view> names;
    // Every entry is checked, replaced or not. The set holds views into the entry names, so it is
    // used up before the first put().
    for (const std::string& name : zip_.entries()) {
        if (!names.insert(name).second) {
            return fail(
                CoreError::conversion(fmt::format("document package: entry {} occurs twice", utf8::lossy(name))));
        }
    }
    // Parts read so far were never staged: only the replacements are written anew.
    for (const auto& [name, content] : replacements) {
        if (!zip_.contains(name)) continue;
        zip_.put(name, document::Bytes(content.begin(), content.end()));
    }
    auto out = document::package::Package::finish(std::move(zip_));
    if (!out) return fail(package_error(std::move(out.error())));
    return std::move(*out);
}

}  // namespace kavrin_core::doc_translate::package
