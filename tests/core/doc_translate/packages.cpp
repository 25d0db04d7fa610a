/*
 * Builds office packages in memory as strings for other code to read. One function per format
 * wraps a fragment in the root markup of its main part, and a second zips a finished part with the
 * entries a reader needs around it. Text is pasted in as given, with no escaping or checking, so a
 * caller can pass broken markup on purpose. The package functions gather NewEntry values in order
 * and hand the list to make_zip.
 */
#include "tests/core/doc_translate/packages.h"

#include <fmt/format.h>

namespace doc_translate_test {

std::string word_document(std::string_view body, std::string_view declaration) {
    return fmt::format(R"({}<w:document xmlns:w="{}" xmlns:r="{}"><w:body>{}</w:body></w:document>)", declaration,
                       W_NS, R_NS, body);
}

std::string word_package(std::string_view document_xml, const std::vector<WordPart>& parts,
                         const std::vector<NewEntry>& extra) {
    std::string rels = fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="{}">)", PR_NS);
    int n = 1;
    for (const WordPart& p : parts) {
        // Ids count up from rId1 in the order of parts, so a caller sets the relationship order by
        // the order of its list.
        rels += fmt::format(R"(<Relationship Id="rId{}" Type="{}/{}" Target="{}"/>)", n++, R_NS, p.type, p.target);
    }
    rels += "</Relationships>";
    std::vector<NewEntry> entries{
        {"[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels",
         fmt::format(R"(<?xml version="1.0"?><Relationships xmlns="{}"><Relationship Id="rId1" Type="{}/officeDocument" Target="word/document.xml"/></Relationships>)",
                     PR_NS, R_NS)},
        {"word/document.xml", std::string(document_xml)},
        {"word/_rels/document.xml.rels", rels},
    };
    // Targets are relative to word/, hence the prefix. An empty content lets two relationships
    // share one entry without writing it twice.
    for (const WordPart& p : parts)
        if (!p.content.empty()) entries.push_back({"word/" + p.target, p.content});
    // Names of extra entries are used as they stand, with no word/ prefix.
    for (const NewEntry& e : extra) entries.push_back(e);
    return make_zip(entries);
}

std::string odf_content(std::string_view text_inner) {
    return fmt::format(
        R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="{}" xmlns:text="{}"><office:body><office:text>{}</office:text></office:body></office:document-content>)",
        ODF_OFFICE_NS, ODF_TEXT_NS, text_inner);
}

std::string odf_package(std::string_view content_xml, std::string_view styles_xml) {
    // OpenDocument expects mimetype as the first entry of the zip, so it must stay at the head of
    // this list.
    std::vector<NewEntry> entries{
        {"mimetype", "application/vnd.oasis.opendocument.text", true},
        {"content.xml", std::string(content_xml)},
    };
    // Empty styles leave the entry out instead of writing an empty part.
    if (!styles_xml.empty()) entries.push_back({"styles.xml", std::string(styles_xml)});
    entries.push_back({"META-INF/manifest.xml", R"(<?xml version="1.0"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"/>)"});
    return make_zip(entries);
}

}  // namespace doc_translate_test
