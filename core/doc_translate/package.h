// An office package as the translator sees it: parts read by entry name,
// relationships of a part, the signature test, and a rewrite that replaces
// some parts and copies every other entry in its compressed form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/document.h"
#include "core/document/package/package.h"
#include "core/error.h"

namespace kavrin_core::doc_translate::package {

// One internal relationship of a part.
struct Relationship {
    std::string id;
    std::string kind;    // the last segment of the type: "header", "officeDocument" ...
    std::string target;  // the target part's entry name, resolved and normalised
    bool operator==(const Relationship&) const = default;
};

using Replacements = std::map<std::string, std::string, std::less<>>;

class Package {
public:
    // Parses the directory only; the package layer keeps its own copy of
    // the bytes, so the caller's may change afterwards.
    static Result<Package> open(std::span<const uint8_t> bytes);

    // The entry's whole content; none when no entry has exactly this name.
    Result<std::optional<std::string>> read(std::string_view name);
    // The relationships of a part ("" for the package itself), in order;
    // external ones are left out.
    Result<std::vector<Relationship>> relationships(std::string_view part);
    // Whether some entry is a digital signature.
    bool is_signed() const;
    // A new package with the same entries in the same order: replaced parts
    // keep their entry's name, time, permissions and compression method, the
    // others are copied raw. Names that are no entry are ignored. Ends this
    // view of the package (the caller's bytes stay as they are).
    Result<document::Bytes> rewrite(const Replacements& replacements) &&;

    const std::vector<std::string>& entries() const { return zip_.entries(); }

private:
    explicit Package(document::package::Package zip) : zip_(std::move(zip)) {}

    document::package::Package zip_;
};

// The relationships part of a part: "word/_rels/document.xml.rels", "_rels/.rels" ...
std::string relationships_part(std::string_view part);
// A relationship target seen from the folder of `part`, normalised.
std::string resolve_target(std::string_view part, std::string_view target);

}  // namespace kavrin_core::doc_translate::package
