// Small DOCX packages written in the test: a body (and the parts a case needs)
// wrapped in the minimum a package holds, plus helpers to look at the result.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/document/docx/docx.h"
#include "core/document/package/package.h"
#include "tests/core/document/shape.h"
#include "tests/support/bytes.h"

namespace docx_fixture {

using namespace kavrin_core::document;

inline constexpr std::string_view kNs =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")";

inline constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

using kavrin_test::bytes_of;

// One relationship of the main part: id, type (after the relationships
// namespace), target, external.
struct Rel {
    std::string id, type, target;
    bool external = false;
};

struct Spec {
    std::string body;                            // children of w:body
    std::vector<Rel> rels;                       // of word/document.xml
    std::map<std::string, std::string> parts;    // other parts, by name
    bool with_rels = true;                       // write _rels/.rels
};

// The content types LibreOffice needs to take a package for a text document (the
// fixtures' own name only the xml default).
inline constexpr std::string_view kOfficeContentTypes =
    R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";

// The same with an override for each further part: its name and its kind ("header",
// "footnotes"), a WordprocessingML part type.
inline std::string office_content_types(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string out(kOfficeContentTypes.substr(0, kOfficeContentTypes.size() - std::string_view("</Types>").size()));
    for (const auto& [name, kind] : parts)
        out += fmt::format(R"(<Override PartName="/{}" ContentType="application/vnd.openxmlformats-officedocument.)"
                           R"(wordprocessingml.{}+xml"/>)",
                           name, kind);
    return out + "</Types>";
}

inline std::string rels_xml(const std::vector<Rel>& rels) {
    std::string out =
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const Rel& r : rels) {
        out += fmt::format(R"(<Relationship Id="{}" Type="{}{}" Target="{}"{}/>)", r.id, kRelNs, r.type, r.target,
                           r.external ? R"( TargetMode="External")" : "");
    }
    return out + "</Relationships>";
}

inline Bytes package_of(const Spec& spec) {
    package::Package p;
    p.put("[Content_Types].xml",
          bytes_of(R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                   R"(<Default Extension="xml" ContentType="application/xml"/></Types>)"));
    if (spec.with_rels) p.put("_rels/.rels", bytes_of(rels_xml({{"rId1", "officeDocument", "word/document.xml"}})));
    p.put("word/document.xml",
          bytes_of(fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><w:document {}><w:body>{}</w:body></w:document>)",
                               kNs, spec.body)));
    if (!spec.rels.empty()) p.put("word/_rels/document.xml.rels", bytes_of(rels_xml(spec.rels)));
    for (const auto& [name, content] : spec.parts) p.put(name, bytes_of(content));
    auto out = package::Package::finish(std::move(p));
    return out ? std::move(*out) : Bytes{};
}

// A part's root element with the usual namespaces.
inline std::string part_xml(std::string_view root, std::string_view content) {
    return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><w:{0} {1}>{2}</w:{0}>)", root, kNs, content);
}

inline kavrin_core::Result<Document> read(const Spec& spec) { return docx::read(package_of(spec)); }
inline kavrin_core::Result<Document> read_body(std::string body) { return read(Spec{std::move(body), {}, {}, true}); }

using document_shape::membership;
using document_shape::para;
using document_shape::shape;

}  // namespace docx_fixture
