// What a fresh package starts from: part roots, styles.xml, the manifest, and
// the paragraph styles that stand for the model's roles.

#include <fmt/format.h>

#include "core/document/odt/writer.h"

namespace kavrin_core::document::odt {

using xml::Element;

// Holds the fixed XML that new parts are built from. root declares these namespaces on a part's
// root, which lets the templates use the prefixes freely; the writer also checks source roots
// against the same list. styles_template supplies the Standard paragraph style, and
// role_definition hangs its styles below it, so a role states just what differs from plain text.
// The manifest is built apart from root because it has a namespace of its own.
const std::array<std::pair<std::string_view, std::string_view>, 9> kNamespaces = {{
    {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"draw", "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"},
    {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"xlink", "http://www.w3.org/1999/xlink"},
    {"svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
}};

Element root(std::string_view qualified_name) {
    Element e(qualified_name);
    for (const auto& [prefix, uri] : kNamespaces) e.attrs.emplace_back(fmt::format("xmlns:{}", prefix), uri);
    e.attrs.emplace_back("office:version", "1.3");
    return e;
}

Element styles_template() {
    // The fresh-package steps in write.cpp search this tree for the paragraph default-style and
    // fill in its tab distance, face and size. The face and size are set just where
    // text-properties already exists, so that child has to stay.
    Element styles = root("office:document-styles");
    // The editor's face and size for a new document's text, so it reads back the same.
    styles.push(Element("office:styles")
                    .with_child(Element("style:default-style")
                                    .with_attr("style:family", "paragraph")
                                    .with_child(Element("style:text-properties")
                                                    .with_attr("fo:font-family", "'Noto Sans'")
                                                    .with_attr("fo:font-size", "11pt")))
                    .with_child(Element("style:style")
                                    .with_attr("style:name", "Standard")
                                    .with_attr("style:family", "paragraph")
                                    .with_attr("style:class", "text")));
    styles.push(Element("office:automatic-styles")
                    .with_child(Element("style:page-layout")
                                    .with_attr("style:name", "KvPage")
                                    .with_child(Element("style:page-layout-properties"))));
    // The master page finds its layout by the name KvPage, so the name here and the one in the
    // automatic styles above must change together.
    styles.push(Element("office:master-styles")
                    .with_child(Element("style:master-page")
                                    .with_attr("style:name", "Standard")
                                    .with_attr("style:page-layout-name", "KvPage")));
    return styles;
}

Element manifest_entry(std::string_view path, std::string_view media_type) {
    return Element("manifest:file-entry").with_attr("manifest:full-path", path).with_attr("manifest:media-type", media_type);
}

Element manifest_template() {
    Element manifest("manifest:manifest");
    manifest.set_attr("xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    manifest.set_attr("manifest:version", "1.3");
    // manifest_of keeps this "/" entry, which stands for the package as a whole, and lists the
    // other parts afresh.
    manifest.push(manifest_entry("/", "application/vnd.oasis.opendocument.text").with_attr("manifest:version", "1.3"));
    manifest.push(manifest_entry("content.xml", "text/xml"));
    manifest.push(manifest_entry("styles.xml", "text/xml"));
    return manifest;
}

Element role_definition(std::string_view name, const Role& role) {
    using Props = std::vector<std::pair<std::string_view, std::string_view>>;
    std::string display(name);
    std::string_view style_class = "text";
    Props paragraph, text;
    // Tested after Title below, so a title gets its own look whatever level this holds. A role
    // that matches no branch becomes a plain text style shown under its own name.
    std::optional<std::uint8_t> heading = role.heading_level();
    if (role.is<Role::Title>()) {
        display = "Title";
        style_class = "chapter";
        paragraph = {{"fo:text-align", "center"}};
        // The weight is given three times because ODF keeps separate attributes for Western, Asian
        // and complex scripts.
        text = {{"fo:font-size", "28pt"},
                {"fo:font-weight", "bold"},
                {"style:font-weight-asian", "bold"},
                {"style:font-weight-complex", "bold"}};
    } else if (heading) {
        // The clamp affects the shown name and the size, not the outline level set further down.
        // Level 5 is shown as "Heading 3" at 101% but keeps outline level 5.
        const int level = std::clamp<int>(*heading, 1, 3);
        display = fmt::format("Heading {}", level);
        paragraph = {{"fo:margin-top", "0.423cm"}, {"fo:margin-bottom", "0.212cm"}, {"fo:keep-with-next", "always"}};
        // The percentages are relative to the parent style, so with the template's 11pt a
        // first-level heading comes to 14.3pt.
        text = {{"fo:font-size", level == 1 ? "130%" : level == 2 ? "115%" : "101%"},
                {"fo:font-weight", "bold"},
                {"style:font-weight-asian", "bold"},
                {"style:font-weight-complex", "bold"}};
    } else if (role.is<Role::Quote>()) {
        display = "Quotations";
        style_class = "html";
        paragraph = {{"fo:margin-left", "1cm"}, {"fo:margin-right", "1cm"}, {"fo:margin-top", "0cm"}, {"fo:margin-bottom", "0.283cm"}};
    } else if (role.is<Role::Code>()) {
        display = "Preformatted Text";
        style_class = "html";
        paragraph = {{"fo:margin-top", "0cm"}, {"fo:margin-bottom", "0cm"}};
        text = {{"fo:font-family", "'Liberation Mono'"},
                {"style:font-family-generic", "modern"},
                {"style:font-pitch", "fixed"},
                {"fo:font-size", "10pt"}};
    }
    Element style("style:style");
    style.set_attr("style:name", name);
    style.set_attr("style:display-name", display);
    style.set_attr("style:family", "paragraph");
    style.set_attr("style:parent-style-name", "Standard");
    style.set_attr("style:next-style-name", "Standard");
    if (heading) style.set_attr("style:default-outline-level", std::to_string(*heading));
    style.set_attr("style:class", style_class);
    // An empty list adds no element, so a style without text settings has no empty text-properties
    // child. Paragraph properties are pushed before text properties, the order ODF's schema gives
    // them.
    auto props = [&](std::string_view element_name, const Props& list) {
        if (list.empty()) return;
        Element e(element_name);
        for (const auto& [k, v] : list) e.set_attr(k, v);
        style.push(std::move(e));
    };
    props("style:paragraph-properties", paragraph);
    props("style:text-properties", text);
    return style;
}

}  // namespace kavrin_core::document::odt
