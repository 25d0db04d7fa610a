// Small ODT packages and flat files written in the test: body text and styles
// wrapped in the minimum a document holds, plus helpers to look at the result.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "core/document/io/io.h"
#include "core/document/package/package.h"
#include "tests/core/document/shape.h"
#include "tests/support/bytes.h"

namespace odt_fixture {

using namespace kavrin_core::document;
using kavrin_test::bytes_of;

// Builds ODT input from string fragments and reads it back as a Document. A Spec passes through
// content_xml and styles_xml into package_of, package_raw zips the parts, and read_spec hands the
// bytes to the reader; flat_of writes the same fields under a single root instead. All three XML
// writers put these namespace declarations on their root, so a fragment may use any prefix listed
// here. Fragments are pasted in unescaped, which leaves it to the test to pass well-formed markup.
inline constexpr std::string_view kNs =
    R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
    R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
    R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
    R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
    R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
    R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" )"
    R"(xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3")";

// The manifest LibreOffice needs before it opens a package of content and styles.
inline constexpr std::string_view kManifest =
    R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest )"
    R"(xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
    R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
    R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
    R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/></manifest:manifest>)";

// Every string may stay empty: its wrapper element is still written, just with nothing inside.
struct Spec {
    std::string body;                          // children of office:text
    std::string automatic;                     // content.xml automatic styles
    std::string styles;                        // styles.xml office:styles children
    std::string styles_automatic;              // styles.xml automatic styles
    std::string masters;                       // styles.xml office:master-styles children
    // When false, package_of adds no styles.xml of its own. flat_of does not look at this flag or
    // at `parts`.
    bool with_styles = true;                   // write styles.xml
    // A content.xml given here is replaced by the generated one, and so is a styles.xml unless
    // with_styles is false; that is the way to supply a handwritten styles.xml.
    std::map<std::string, std::string> parts;  // other parts, by name
};

inline std::string content_xml(const Spec& s) {
    return fmt::format(
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content {}>)"
        R"(<office:automatic-styles>{}</office:automatic-styles><office:body><office:text>{}</office:text></office:body>)"
        R"(</office:document-content>)",
        kNs, s.automatic, s.body);
}

inline std::string styles_xml(const Spec& s) {
    return fmt::format(
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles {}><office:styles>{}</office:styles>)"
        R"(<office:automatic-styles>{}</office:automatic-styles><office:master-styles>{}</office:master-styles>)"
        R"(</office:document-styles>)",
        kNs, s.styles, s.styles_automatic, s.masters);
}

// Adds nothing but the mimetype to the given parts, so a test that needs a manifest has to pass
// one, such as kManifest under META-INF/manifest.xml.
inline Bytes package_raw(const std::map<std::string, std::string>& parts) {
    package::Package p;
    // ODF wants this entry first in the archive, so it is put before the loop, which runs in name
    // order and would otherwise place META-INF and content.xml ahead of it.
    p.put("mimetype", bytes_of("application/vnd.oasis.opendocument.text"));
    for (const auto& [name, content] : parts) p.put(name, bytes_of(content));
    std::string_view stored[] = {"mimetype"};
    auto out = package::Package::finish(std::move(p), stored);
    // A failed finish yields empty Bytes and drops the error, so a caller can recognise it only by
    // the size.
    return out ? std::move(*out) : Bytes{};
}

inline Bytes package_of(const Spec& s) {
    std::map<std::string, std::string> parts = s.parts;
    // Assigned after the copy of `parts`, so the generated text wins over an entry of the same
    // name.
    parts["content.xml"] = content_xml(s);
    if (s.with_styles) parts["styles.xml"] = styles_xml(s);
    return package_raw(parts);
}

// The same document as one flat XML file.
inline std::string flat_of(const Spec& s) {
    // Both sets of automatic styles land in one element here, while the package keeps them in
    // separate parts; a style name used in both would be defined twice in the flat file.
    return fmt::format(
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document {} office:mimetype="application/vnd.oasis.opendocument.text">)"
        R"(<office:styles>{}</office:styles><office:automatic-styles>{}{}</office:automatic-styles>)"
        R"(<office:master-styles>{}</office:master-styles><office:body><office:text>{}</office:text></office:body></office:document>)",
        kNs, s.styles, s.styles_automatic, s.automatic, s.masters, s.body);
}

inline kavrin_core::Result<Document> read_bytes(const Bytes& bytes) { return read(bytes, DocFormat::Odt); }
inline kavrin_core::Result<Document> read_spec(const Spec& s) { return read_bytes(package_of(s)); }
// For tests that need only content.xml: styles.xml is still written, with its sections empty.
inline kavrin_core::Result<Document> read_body(std::string body, std::string automatic = {}) {
    Spec s;
    s.body = std::move(body);
    s.automatic = std::move(automatic);
    return read_spec(s);
}

using document_shape::membership;
using document_shape::para;
using document_shape::shape;

// A std::string copy, so that expected texts can be joined with +.
inline const std::string kFfc(kObjectReplacement);
// U+2028 LINE SEPARATOR in UTF-8, the character a text:line-break is expected to read as.
inline const std::string kLs = "\xE2\x80\xA8";

}  // namespace odt_fixture
