/*
 * Drives the pull reader with next() until Eof or an error and checks the events it hands out.
 * Events are slices of the input with byte offsets, so most expectations are raw text rather than
 * decoded values. Attributes, namespace lookups and unescaping are separate steps on top of an
 * event, and have tests of their own. Namespace answers depend on how far the reader has advanced,
 * so they are asked for between two calls of next().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/document/xml/reader.h"

using namespace kavrin_core::document::xml;

namespace {

// "Kind:raw" for every event up to the end, or the error text.
std::vector<std::string> events(std::string_view input, ReaderOptions options = {}) {
    // Indexed by the numeric value of the event kind, so the order must follow the declaration
    // order of EventKind. A kind inserted in the middle of the enum would shift the names after
    // it.
    static constexpr const char* names[] = {"Start", "End", "Empty", "Text", "CData", "Comment",
                                            "Decl",  "PI",  "DocType", "EntityRef", "Eof"};
    std::vector<std::string> out;
    Reader reader(input, options);
    while (true) {
        auto e = reader.next();
        if (!e) {
            // Events read before the failure stay in the list and the message comes last, which is
            // why the error tests look at back().
            out.push_back("error: " + e.error().message);
            return out;
        }
        if (e->kind == EventKind::Eof) return out;
        // Every test that goes through this helper also checks the offsets: begin and end must cut
        // exactly the raw text out of the input.
        EXPECT_EQ(input.substr(e->begin, e->end - e->begin), e->raw);
        out.push_back(std::string(names[static_cast<int>(e->kind)]) + ":" + std::string(e->raw));
    }
}

}  // namespace

TEST(XmlReader, EventsCoverTheInputExactly) {
    // The entity value contains ]> inside quotes. A reader that ended the DOCTYPE at the first ]>
    // would cut it short and report the rest as text.
    std::string input =
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY e \"]>\">]>"
        "<w:d a='1'>x &amp; y&#10;<![CDATA[<c>]]><!--c--><?pi data?><e/></w:d>";
    auto got = events(input);
    std::vector<std::string> want = {
        "Decl:<?xml version=\"1.0\"?>",
        "Text:\n",
        "DocType:<!DOCTYPE d [<!ENTITY e \"]>\">]>",
        "Start:<w:d a='1'>",
        "Text:x ",
        "EntityRef:&amp;",
        "Text: y",
        "EntityRef:&#10;",
        "CData:<![CDATA[<c>]]>",
        "Comment:<!--c-->",
        "PI:<?pi data?>",
        "Empty:<e/>",
        "End:</w:d>",
    };
    EXPECT_EQ(got, want);

    // Concatenating the raw bytes gives the input back, byte for byte.
    Reader reader(input);
    // No event covers the byte order mark, so its three bytes are put in by hand before the raw
    // slices are added.
    std::string rebuilt = input.substr(0, 3);
    while (true) {
        auto e = reader.next();
        ASSERT_TRUE(e);
        if (e->kind == EventKind::Eof) break;
        rebuilt += e->raw;
    }
    EXPECT_EQ(rebuilt, input);
}

TEST(XmlReader, ReferencesCanStayInsideText) {
    ReaderOptions options;
    // With splitting off, a reference stays as written inside the surrounding Text event. By
    // default it cuts the text and becomes an EntityRef of its own.
    options.split_references = false;
    EXPECT_EQ(events("<a>x &amp; &nbsp; y</a>", options),
              (std::vector<std::string>{"Start:<a>", "Text:x &amp; &nbsp; y", "End:</a>"}));
    // Undefined entities are no concern of the reader.
    EXPECT_EQ(events("<a>&nbsp;</a>"), (std::vector<std::string>{"Start:<a>", "EntityRef:&nbsp;", "End:</a>"}));
}

TEST(XmlReader, ChecksNestingAndEndTags) {
    EXPECT_EQ(events("<a></b>").back(), "error: mismatched end tag: expected </a>, found </b>");
    ReaderOptions lax;
    lax.check_end_names = false;
    EXPECT_EQ(events("<a></b>", lax).back(), "End:</b>");
    EXPECT_EQ(events("</a>").back(), "error: end tag </a> without an open element");
    ReaderOptions shallow;
    // Elements a and b use up the two levels. The empty tag <c/> opens no further level and
    // passes, while <c></c> would open a third and is refused.
    shallow.max_depth = 2;
    EXPECT_EQ(events("<a><b><c/></b></a>", shallow).back(), "End:</a>");
    EXPECT_EQ(events("<a><b><c></c></b></a>", shallow).back(), "error: elements nested deeper than 2 levels");
    EXPECT_EQ(events("<a>x & y</a>").back(), "error: bare '&' (an unescaped ampersand or an unterminated reference)");
    EXPECT_EQ(events("<>").back(), "error: malformed tag: missing element name");
    EXPECT_EQ(events("<a><!x></a>").back(), "error: malformed markup after '<!'");
}

TEST(XmlReader, LenientAttributesPassOverMalformedOnes) {
    // Three pieces are malformed: broken has no value, z=3 is unquoted and "stray" has no name.
    // The lenient cursor skips them and goes on, keeps both dup attributes, allows spaces around
    // the equals sign and leaves values escaped.
    std::string input = "<a x=\"1\" broken y = '2' z=3 w:v=\"&amp;\" dup=\"1\" dup=\"2\" \"stray\" last=\"&nbsp;\"/>";
    Reader reader(input);
    auto tag = reader.next();
    ASSERT_TRUE(tag);
    std::vector<std::string> got;
    auto cursor = reader.attributes(*tag);
    while (auto a = cursor.next()) {
        got.push_back(std::string(a->name) + "=" + std::string(a->value));
        // An attribute's begin is an offset into the whole input, not into the tag, and points at
        // the first byte of the name.
        EXPECT_EQ(input.substr(a->begin, a->end - a->begin).substr(0, a->name.size()), a->name);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"x=1", "y=2", "w:v=&amp;", "dup=1", "dup=2", "last=&nbsp;"}));
    // The strict reading refuses the same tag, so callers choose between a best effort and an
    // error.
    EXPECT_FALSE(reader.strict_attributes(*tag));

    // A repeated name among many attributes is found too.
    std::string many = "<a";
    for (int i = 0; i < 40; ++i) many += " n" + std::to_string(i) + "=\"v\"";
    many += " n7=\"again\"/>";
    Reader big(many);
    auto big_tag = big.next();
    ASSERT_TRUE(big_tag);
    auto strict = big.strict_attributes(*big_tag);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().message, "duplicate attribute n7");
    EXPECT_EQ(many.substr(strict.error().offset, 3), "n7=");
    // Both n7 attributes begin with n7=, so the check above cannot tell them apart. The value can:
    // the offset has to be that of the second, whose value starts with aga, not of the first,
    // whose value is v.
    EXPECT_EQ(many.substr(strict.error().offset - 1, 8), " n7=\"aga");
}

TEST(XmlReader, UnescapesValues) {
    std::string unknown;
    // Hexadecimal 416 is decimal 1046, so both references give the same letter.
    EXPECT_EQ(unescape("a&lt;&#x416;&#1046;", &unknown).value(), "a<ЖЖ");
    EXPECT_TRUE(unknown.empty());
    // An unknown entity is not a failure here: the call succeeds with an empty string, without
    // even the x, and leaves the name in the second argument. A caller has to look at that name
    // before using the result.
    EXPECT_EQ(unescape("&nbsp;x", &unknown).value(), "");
    EXPECT_EQ(unknown, "nbsp");
    EXPECT_FALSE(unescape("a & b", nullptr));
    // U+FFFE is not a character XML allows, so a well-formed reference to it still fails.
    EXPECT_FALSE(unescape("&#xFFFE;", nullptr));
}

TEST(XmlReader, ResolvesNamespacesOnTheWay) {
    ReaderOptions options;
    options.track_namespaces = true;
    std::string input =
        "<x:doc xmlns:x=\"urn:word\" xmlns=\"urn:default\">"
        "<p a=\"1\" x:b=\"2\"/><q:r/><inner xmlns=\"\"><s/></inner><x:t/></x:doc>";
    Reader reader(input, options);
    std::vector<std::string> seen;
    auto describe = [](const Resolution& r) {
        switch (r.kind) {
            case Resolution::Kind::Bound: return std::string(r.uri);
            case Resolution::Kind::Unbound: return std::string("unbound");
            case Resolution::Kind::Undeclared: return std::string("undeclared");
        }
        return std::string();
    };
    while (true) {
        auto e = reader.next();
        ASSERT_TRUE(e);
        if (e->kind == EventKind::Eof) break;
        if (e->kind == EventKind::Start || e->kind == EventKind::Empty) {
            seen.push_back(std::string(e->name) + "=" + describe(reader.namespaces().element(e->name)));
        }
        if (e->name == "p") {
            // The default namespace applies to elements but not to attributes: p resolves to
            // urn:default while its plain attribute a has no namespace. The xml prefix is bound
            // without any declaration.
            EXPECT_EQ(describe(reader.namespaces().attribute("a")), "unbound");
            EXPECT_EQ(describe(reader.namespaces().attribute("x:b")), "urn:word");
            EXPECT_EQ(describe(reader.namespaces().attribute("xml:space")), std::string(xml_namespace));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"x:doc=urn:word", "p=urn:default", "q:r=undeclared",
                                              "inner=unbound", "s=unbound", "x:t=urn:word"}));
    // Zero at the end shows that each opened scope was closed again, the empty tags included.
    EXPECT_EQ(reader.namespaces().depth(), 0u);

    // Lookups go by prefix, not through every declaration in scope (a part
    // declaring 50,000 prefixes made each element scan them all): inner
    // declarations shadow outer ones, and closing an element brings the outer
    // ones back.
    std::string many = "<w:doc xmlns:w=\"urn:w\"";
    for (int i = 0; i < 20000; ++i) many += fmt::format(" xmlns:p{}=\"urn:{}\"", i, i);
    // Inside p7:a the prefix p7 means urn:inner, and the empty declaration takes w out of scope,
    // so w:b is undeclared. After the end tag p7:d gives urn:7 and w:e gives urn:w again. The loop
    // stops at p19999, so p20000 was never declared.
    many += "><p7:a xmlns:p7=\"urn:inner\" xmlns:w=\"\"><w:b/><p7:c/></p7:a><p7:d/><w:e/><p19999:f/><p20000:g/></w:doc>";
    Reader wide(many, options);
    seen.clear();
    while (true) {
        auto e = wide.next();
        ASSERT_TRUE(e);
        if (e->kind == EventKind::Eof) break;
        if (e->kind == EventKind::Start || e->kind == EventKind::Empty) {
            seen.push_back(std::string(e->name) + "=" + describe(wide.namespaces().element(e->name)));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"w:doc=urn:w", "p7:a=urn:inner", "w:b=undeclared", "p7:c=urn:inner",
                                              "p7:d=urn:7", "w:e=urn:w", "p19999:f=urn:19999",
                                              "p20000:g=undeclared"}));
    EXPECT_EQ(wide.namespaces().depth(), 0u);

    EXPECT_EQ(prefix_of("a:b:c"), "a");
    // The split is at the first colon, so the local part may itself contain one.
    EXPECT_EQ(local_after_first_colon("a:b:c"), "b:c");
}
