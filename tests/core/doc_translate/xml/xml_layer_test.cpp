#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "core/doc_translate/xml/element.h"
#include "core/doc_translate/xml/error.h"
#include "core/doc_translate/xml/ns.h"

namespace kavrin_core::doc_translate::xml {
namespace {

namespace dx = document::xml;

constexpr std::string_view W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Walks `part` and calls `check` on the first tag written with `qualified` as its name.
void on_tag(std::string_view part, std::string_view qualified, const std::function<void(const Element&)>& check) {
    dx::Reader reader(part, dx::ReaderOptions{.track_namespaces = true});
    while (true) {
        auto event = reader.next();
        ASSERT_TRUE(event) << event.error().display();
        ASSERT_NE(event->kind, dx::EventKind::Eof) << "no tag " << qualified;
        if ((event->kind == dx::EventKind::Start || event->kind == dx::EventKind::Empty) &&
            event->name == qualified) {
            check(Element(reader, *event));
            return;
        }
    }
}

std::string word_part(std::string_view body) {
    return "<w:document xmlns:w=\"" + std::string(W) + "\">" + std::string(body) + "</w:document>";
}

TEST(XmlLayer, EveryKnownUriAndNothingElse) {
    struct Case {
        std::string_view uri;
        Ns want;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Ns::Word},
             {"http://purl.oclc.org/ooxml/wordprocessingml/main", Ns::Word},
             {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::Drawing},
             {"http://purl.oclc.org/ooxml/drawingml/main", Ns::Drawing},
             {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Ns::Sheet},
             {"http://purl.oclc.org/ooxml/spreadsheetml/main", Ns::Sheet},
             {"http://schemas.openxmlformats.org/presentationml/2006/main", Ns::Presentation},
             {"http://purl.oclc.org/ooxml/presentationml/main", Ns::Presentation},
             {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::Relationships},
             {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::Relationships},
             {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::PackageRelationships},
             {"http://schemas.openxmlformats.org/markup-compatibility/2006", Ns::Markup},
             {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", Ns::Text},
             {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", Ns::Office},
             {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", Ns::Style},
             {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", Ns::Table},
             {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", Ns::Draw},
             {"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", Ns::OdfPresentation},
             {"http://schemas.openxmlformats.org/wordprocessingml/2006/main/", Ns::Other},
             {"HTTP://schemas.openxmlformats.org/wordprocessingml/2006/main", Ns::Other},
             {"http://purl.oclc.org/ooxml/package/relationships", Ns::Other},
             {"", Ns::Other},
         }) {
        EXPECT_EQ(ns_of_uri(c.uri), c.want) << c.uri;
    }
    EXPECT_EQ(ns_name(Ns::OdfPresentation), "OdfPresentation");
    EXPECT_EQ(ns_name(Ns::None), "None");
}

TEST(XmlLayer, ElementsAreNamedByNamespaceNotPrefix) {
    struct Case {
        std::string_view name, part, tag;
        ElementName want;
    };
    const std::string strict_uri = "http://purl.oclc.org/ooxml/wordprocessingml/main";
    const std::string any_prefix = "<x:document xmlns:x=\"" + std::string(W) + "\"><x:p/></x:document>";
    const std::string strict = "<s:document xmlns:s=\"" + strict_uri + "\"><s:p/></s:document>";
    const std::string by_default = "<document xmlns=\"" + std::string(W) + "\"><p/></document>";
    const std::string two_colons = word_part("<w:a:b/>");
    for (const Case& c : std::initializer_list<Case>{
             {"any prefix", any_prefix, "x:p", {Ns::Word, "p"}},
             {"strict uri", strict, "s:p", {Ns::Word, "p"}},
             {"default namespace", by_default, "p", {Ns::Word, "p"}},
             {"no namespace", "<doc><p/></doc>", "p", {Ns::None, "p"}},
             {"undeclared prefix", "<doc><q:p/></doc>", "q:p", {Ns::None, "p"}},
             {"two colons", two_colons, "w:a:b", {Ns::Word, "a:b"}},
             {"unlisted uri", "<o:p xmlns:o=\"urn:other\"/>", "o:p", {Ns::Other, "p"}},
         }) {
        SCOPED_TRACE(c.name);
        on_tag(c.part, c.tag, [&](const Element& e) {
            EXPECT_EQ(e.name(), c.want);
            const ElementName table[] = {{Ns::Drawing, "p"}, c.want};
            EXPECT_TRUE(e.any(table));
            EXPECT_FALSE(e.any(std::span(table).first(1)));
        });
    }
}

TEST(XmlLayer, AttributeLookup) {
    const std::string part = "<document xmlns=\"" + std::string(W) + "\" xmlns:w=\"" + std::string(W) +
                             "\" xmlns:v=\"" + std::string(W) +
                             "\"><p val=\"plain\" v:val=\"first\" w:val=\"second\" bad w:amp='A&amp;B&#x41;'"
                             " w:ws=\"a&#10;b\tc\r\nd\ne\" xml:space=\"preserve\" w:ent=\"&nbsp;\" w:ent=\"ok\"/>"
                             "</document>";
    on_tag(part, "p", [](const Element& e) {
        // Unprefixed attributes stay out of the default namespace.
        EXPECT_EQ(e.attr({Ns::None, "val"}), "plain");
        // Two prefixes bound to the same namespace: the first in document order wins.
        EXPECT_EQ(e.attr({Ns::Word, "val"}), "first");
        EXPECT_EQ(e.attr({Ns::Word, "amp"}), "A&BA");
        // Literal tabs and line ends become spaces; a character reference is kept.
        EXPECT_EQ(e.attr({Ns::Word, "ws"}), "a\nb c d e");
        EXPECT_EQ(e.attr({Ns::Other, "space"}), "preserve");
        // An unknown entity makes the first match unreadable; the later one is not consulted.
        EXPECT_EQ(e.attr({Ns::Word, "ent"}), std::nullopt);
        EXPECT_FALSE(e.has_attr({Ns::Word, "ent"}));
        EXPECT_FALSE(e.has_attr({Ns::Word, "missing"}));
        EXPECT_TRUE(e.has_attr({Ns::Word, "amp"}));
    });
    on_tag(word_part("<w:p w:val=\"\xFF\"/>"), "w:p",
           [](const Element& e) { EXPECT_EQ(e.attr({Ns::Word, "val"}), std::nullopt); });
}

TEST(XmlLayer, CanonicalForms) {
    const KeepAttribute no_hint = [](Ns ns, std::string_view local) { return !(ns == Ns::Word && local == "hint"); };
    on_tag(word_part("<w:rFonts w:hAnsi=\"Arial\" w:ascii=\"Arial\" w:hint=\"eastAsia\"/>"), "w:rFonts",
           [&](const Element& e) { EXPECT_EQ(e.canonical(no_hint), "Word:rFonts Word:ascii=Arial Word:hAnsi=Arial;"); });
    on_tag(word_part("<w:b/>"), "w:b", [&](const Element& e) { EXPECT_EQ(e.canonical(no_hint), "Word:b;"); });

    // Attribute order, quotes and rejected attributes make no difference.
    const std::string forms[] = {
        word_part("<w:rFonts w:ascii=\"A&amp;B\" w:cs='x' w:hint=\"1\" a=\"2\"/>"),
        word_part("<w:rFonts a='2' w:cs=\"x\" w:ascii='A&amp;B'/>"),
        "<q:document xmlns:q=\"" + std::string(W) + "\"><q:rFonts q:cs=\"x\" a=\"2\" q:ascii=\"A&amp;B\" q:hint=\"9\"/></q:document>",
    };
    std::vector<std::string> canonical;
    for (const std::string& part : forms) {
        const std::string tag = part.find("<q:") == 0 ? "q:rFonts" : "w:rFonts";
        on_tag(part, tag, [&](const Element& e) { canonical.push_back(e.canonical(no_hint)); });
    }
    ASSERT_EQ(canonical.size(), 3u);
    EXPECT_EQ(canonical[0], "Word:rFonts None:a=2 Word:ascii=A&amp;B Word:cs=x;");
    EXPECT_EQ(canonical[1], canonical[0]);
    EXPECT_EQ(canonical[2], canonical[0]);

    // Same name: sorted by raw value, a proper prefix first.
    on_tag(word_part("<w:x w:v=\"ab\" w:v=\"a\"/>"), "w:x",
           [](const Element& e) { EXPECT_EQ(e.canonical_attributes([](Ns, std::string_view) { return true; }), " Word:v=a Word:v=ab"); });
}

TEST(XmlLayer, ReaderFailuresBecomeConversionErrors) {
    dx::Reader reader("<w:p><w:r></w:p>");
    CoreError error = CoreError::other("none");
    while (true) {
        auto event = reader.next();
        if (!event) {
            error = xml_error(event.error());
            break;
        }
        ASSERT_NE(event->kind, dx::EventKind::Eof);
    }
    EXPECT_TRUE(error.is<error::Conversion>());
    EXPECT_TRUE(error.display().starts_with("conversion error: document xml: mismatched end tag")) << error.display();
    EXPECT_EQ(xml_error("invalid UTF-8").display(), "conversion error: document xml: invalid UTF-8");
}

}  // namespace
}  // namespace kavrin_core::doc_translate::xml
