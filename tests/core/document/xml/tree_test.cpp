/*
 * Covers the XML element tree: parsing text into it, writing it back, searching and building it,
 * and streaming a large part of it out. Two small helpers turn a parse into one string, either XML
 * or an error message, so that tables of cases can be compared line by line. Other tests build
 * trees directly, which bypasses the parser's limits on depth and size. Several expectations
 * depend on the writer and the parser agreeing on which characters are escaped.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/document/xml/tree.h"

using namespace kavrin_core::document::xml;

namespace {

// A failed parse comes back as ERROR and the message, so a table case that should have parsed
// shows the reason in its mismatch.
std::string reparse(std::string_view input) {
    auto tree = parse(input);
    if (!tree) return "ERROR " + tree.error().display();
    return tree->to_xml();
}

// The mirror image of reparse: input that parses unexpectedly comes back as XML behind a marker,
// which no expected error text starts with.
std::string error_of(std::string_view input) {
    auto tree = parse(input);
    if (tree) return "parsed: " + tree->to_xml();
    return tree.error().display();
}

}  // namespace

TEST(XmlTree, ParsesAndWritesBack) {
    struct Case {
        std::string_view name, input, want;
    };
    // Two rows need care. A carriage return kept from CDATA is written as &#13;, since a literal
    // one would be read back as a line feed. In the processing instruction, E0 80 gives two
    // replacement characters because 80 cannot follow E0, while E2 82 is the valid start of a
    // longer sequence and gives one.
    for (const Case& c : std::initializer_list<Case>{
             {"empty element", "<a></a>", "<a/>"},
             {"declaration and doctype dropped", "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"y\">]><a/>", "<a/>"},
             {"bom skipped", "\xEF\xBB\xBF<a>x</a>", "<a>x</a>"},
             {"texts around a child keep their spaces", "<a> x <b/> y </a>", "<a> x <b/> y </a>"},
             {"text, reference and cdata merge, written escaped", "<a>x&amp;<![CDATA[<y]]></a>",
              "<a>x&amp;&lt;y</a>"},
             {"character references and quot", "<a>&#65;&#x42;&quot;&apos;</a>", "<a>AB\"'</a>"},
             {"line ends in text become LF", "<a>1\r\n2\r3</a>", "<a>1\n2\n3</a>"},
             {"carriage returns in cdata kept and escaped", "<a><![CDATA[1\r\n2]]></a>", "<a>1&#13;\n2</a>"},
             {"attribute line feed reference kept", "<a v=\"1&#10;2\"/>", "<a v=\"1&#10;2\"/>"},
             {"literal line feed in an attribute is a space", "<a v=\"1\n2\r\n3\t4\"/>", "<a v=\"1 2 3 4\"/>"},
             {"attribute escapes", "<a v='&lt;&amp;&gt;\"&apos;'/>", "<a v=\"&lt;&amp;&gt;&quot;'\"/>"},
             {"attribute order kept", "<w:p w:z=\"1\" a=\"2\" xmlns:w=\"u\"/>", "<w:p w:z=\"1\" a=\"2\" xmlns:w=\"u\"/>"},
             {"comment inside kept, outside lost", "<!--before--><a><!-- x -- y --></a><!--after-->",
              "<a><!-- x -- y --></a>"},
             {"processing instruction inside kept", "<a><?mso-app x=\"1\"?></a>", "<a><?mso-app x=\"1\"?></a>"},
             {"ill-formed bytes of a processing instruction read as U+FFFD, one per part",
              "<a><?x \xE0\x80 \xE2\x82 y\xFF?></a>", "<a><?x \uFFFD\uFFFD \uFFFD y\uFFFD?></a>"},
             {"whitespace-only text stays", "<a>\n  <b/>\n</a>", "<a>\n  <b/>\n</a>"},
             {"greater-than escaped in text", "<a>a>b</a>", "<a>a&gt;b</a>"},
             {"second top-level element wins", "<a/><b>2</b>", "<b>2</b>"},
             {"non-ascii text", "<a>Привет ўзбек</a>", "<a>Привет ўзбек</a>"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reparse(c.input), c.want);
    }
}

TEST(XmlTree, ReportsMalformedInput) {
    struct Case {
        std::string_view name, input, want_prefix;
    };
    // Only the beginning of each message is compared, so its tail may change freely. Unlike the
    // reader's lenient cursor, the tree refuses unquoted, valueless and repeated attributes.
    // Ill-formed UTF-8 is an error in text and in names, though it is replaced inside a processing
    // instruction.
    for (const Case& c : std::initializer_list<Case>{
             {"lone start tag", "<a>", "conversion error: malformed xml: unclosed element"},
             {"only a comment", "<!-- x -->", "conversion error: malformed xml: no root element"},
             {"only whitespace", "  \n ", "conversion error: malformed xml: no root element"},
             {"empty input", "", "conversion error: malformed xml: no root element"},
             {"unknown entity", "<a>&nbsp;</a>", "conversion error: malformed xml: unknown entity nbsp"},
             {"unknown entity in attribute", "<a v=\"&nbsp;\"/>", "conversion error: malformed xml: unknown entity nbsp"},
             {"mismatched end tag", "<a></b>", "conversion error: malformed xml: mismatched end tag"},
             {"end tag without element", "</a>", "conversion error: malformed xml: end tag </a> without an open"},
             {"bare ampersand", "<a>x & y</a>", "conversion error: malformed xml: bare '&'"},
             {"bad character reference", "<a>&#xD800;</a>", "conversion error: malformed xml: character reference"},
             {"zero character reference", "<a>&#0;</a>", "conversion error: malformed xml: character reference"},
             {"duplicate attribute", "<a v=\"1\" v=\"2\"/>", "conversion error: malformed xml: duplicate attribute v"},
             {"unquoted attribute", "<a v=1/>", "conversion error: malformed xml: value of attribute v is not quoted"},
             {"attribute without value", "<a v/>", "conversion error: malformed xml: attribute v has no value"},
             {"unclosed tag", "<a v=\"1\"", "conversion error: malformed xml: unclosed tag <a"},
             {"unclosed comment", "<a><!-- x</a>", "conversion error: malformed xml: unclosed comment"},
             {"bad utf-8 in text", "<a>\xC3\x28</a>", "conversion error: malformed xml: invalid UTF-8 in text"},
             {"bad utf-8 in a name", "<a\xFF/>", "conversion error: malformed xml: invalid UTF-8 in a tag name"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(error_of(c.input).starts_with(c.want_prefix)) << error_of(c.input);
    }
}

TEST(XmlTree, MergesAdjacentTextOnlyWhileParsing) {
    auto merged = parse("<a>x&amp;<![CDATA[<y]]>&#65;</a>");
    ASSERT_TRUE(merged);
    // Text x, the reference, the CDATA section and &#65; arrive as four pieces but must end up as
    // a single text node.
    ASSERT_EQ(merged->children.size(), 1u);
    EXPECT_EQ(merged->children[0].text()->value, "x&<yA");

    auto split = parse("<a> x <b/> y </a>");
    ASSERT_TRUE(split);
    // The element between the two texts stops the merging, so there are three children: text,
    // element, text.
    ASSERT_EQ(split->children.size(), 3u);
    EXPECT_EQ(split->children[0].text()->value, " x ");
    EXPECT_EQ(split->children[2].text()->value, " y ");
}

TEST(XmlTree, RefusesHostileNestingWithoutCrashing) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    for (int i = 0; i < 100000; ++i) deep += "</a>";
    auto tree = parse(deep);
    ASSERT_FALSE(tree);
    EXPECT_TRUE(tree.error().display().starts_with("conversion error: malformed xml: elements nested deeper than 1000"))
        << tree.error().display();

    // 1000 levels are fine, and every walk over them works.
    std::string ok;
    for (int i = 0; i < 1000; ++i) ok += "<a>";
    // With this text inside, the innermost element is not written in the short form <a/>, so the
    // output can be compared with the input itself.
    ok += "x";
    for (int i = 0; i < 1000; ++i) ok += "</a>";
    auto fine = parse(ok);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->to_xml(), ok);
    EXPECT_EQ(fine->text(), "x");
    // There are 1000 elements, but the one the search starts from is not among its own
    // descendants.
    EXPECT_EQ(fine->descendants("a").size(), 999u);
}

// A few hundred kilobytes of deflated "<a/>" would otherwise become gigabytes
// of tree: the count is refused, exactly at the limit it still reads.
TEST(XmlTree, RefusesMoreElementsThanTheLimit) {
    auto flat = [](std::size_t children, std::string_view child) {
        std::string xml = "<r>";
        // The 8 spare bytes cover the root's tags, <r> and </r>, which take 7.
        xml.reserve(children * child.size() + 8);
        for (std::size_t i = 0; i < children; ++i) xml += child;
        return xml + "</r>";
    };
    // The root counts too, so max_nodes children make one element more than the limit.
    auto over = parse(flat(max_nodes, "<a/>"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().display(), "conversion error: malformed xml: more than 4194304 elements");
    // Comments count as nodes of the tree too.
    EXPECT_FALSE(parse(flat(max_nodes, "<!---->")));

    // One child fewer makes room for the root: the total is exactly max_nodes.
    auto at_limit = parse(flat(max_nodes - 1, "<a/>"));
    ASSERT_TRUE(at_limit) << at_limit.error().display();
    EXPECT_EQ(at_limit->children.size(), max_nodes - 1);

    // Elements of the size writers make read past the first limit, up to the hard one.
    auto written = parse(flat(max_nodes + 1000, "<w:t>x</w:t>"));
    ASSERT_TRUE(written) << written.error().display();
    EXPECT_EQ(written->children.size(), max_nodes + 1000);

    // What a fold takes in is no longer in the tree, and no longer counted; what it leaves is.
    const std::string runs = flat(max_nodes, "<b><c/></b>");
    std::size_t taken = 0;
    // The name is tested first, so taken counts b elements and not c. Every fourth b is folded
    // away, leaving 3,145,728 of them with a c in each, or 6,291,456 elements, from about 46
    // million bytes of input: roughly 7.3 bytes per element.
    auto folded = parse(runs, [&](std::span<Element>, Element& done) { return done.is("b") && ++taken % 4 == 0; });
    ASSERT_FALSE(folded) << "three in four stay: more than the limit, of fewer than eight bytes each";
    // The lambdas share this counter by reference, so it has to start again from zero.
    taken = 0;
    // The first 1000 b elements stay and every later one is taken. The input is the same as
    // before, but few elements are held at any time, so the parse succeeds.
    folded = parse(runs, [&](std::span<Element>, Element& done) { return done.is("b") && ++taken > 1000; });
    ASSERT_TRUE(folded) << folded.error().display();
    EXPECT_EQ(folded->children.size(), 1000u);
}

TEST(XmlTree, DeepTreesBuiltInCodeAreWrittenComparedAndFreed) {
    // Built in code, no parse limit applies: the walks must not recurse.
    Element root("a");
    Element* at = &root;
    for (int i = 0; i < 200000; ++i) {
        at->push(Element("a"));
        // The pointer moves to the new child after the push, and only that child is added to from
        // then on. Its parent's list does not grow again, so the pointer stays valid.
        at = at->children.back().element();
    }
    at->children.emplace_back(Text{"deep"});
    // The copy is as deep as the original, and both are destroyed at the end of the test, so
    // copying and freeing are exercised along with comparing and writing.
    Element copy = root;
    EXPECT_TRUE(copy == root);
    EXPECT_EQ(root.text(), "deep");
    std::string out;
    root.write(out);
    // 200,001 elements give as many 3-byte start tags and 4-byte end tags, plus the 4 bytes of the
    // text: 1,400,011 in all.
    EXPECT_EQ(out.size(), 200001u * 3 + 4 + 200001u * 4);
    ASSERT_NE(root.find("a"), nullptr);
}

TEST(XmlTree, SerializeGivesTheFixedDeclaration) {
    auto tree = parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:document xmlns:w=\"urn:w\" w:val=\"1\"></w:document>");
    ASSERT_TRUE(tree);
    // The declaration does not repeat the one in the input: standalone is added although the
    // source had none. An element without children is written in the short form.
    EXPECT_EQ(serialize(*tree),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<w:document xmlns:w=\"urn:w\" w:val=\"1\"/>");
    // attr compares local names, so val finds w:val. qattr wants the name exactly as written,
    // prefix included.
    EXPECT_EQ(tree->attr("val"), "1");
    EXPECT_FALSE(tree->qattr("val"));
    EXPECT_EQ(tree->qattr("w:val"), "1");
    Element changed = *tree;
    // A prefix that is already declared keeps its URI, even when another one is asked for, so the
    // element stays equal to the original. Only a missing prefix is added, after the existing
    // attributes.
    ensure_namespace(changed, "w", "urn:other");
    EXPECT_TRUE(changed == *tree);
    ensure_namespace(changed, "r", "urn:r");
    EXPECT_EQ(changed.attrs.back(), (std::pair<std::string, std::string>{"xmlns:r", "urn:r"}));
}

TEST(XmlTree, ReadsOtherDeclaredEncodings) {
    // "Привет" in windows-1251.
    std::string cp1251 = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xCF\xF0\xE8\xE2\xE5\xF2</a>";
    auto tree = parse(cp1251);
    ASSERT_TRUE(tree) << tree.error().display();
    EXPECT_EQ(tree->text(), "Привет");

    // FF FE is the byte order mark of little-endian UTF-16. For ASCII characters the code unit is
    // the character's byte followed by a zero byte, which the loop appends.
    std::string utf16 = std::string("\xFF\xFE", 2);
    for (char c : std::string_view("<a>x</a>")) {
        utf16 += c;
        utf16 += '\0';
    }
    auto wide = parse(utf16);
    ASSERT_TRUE(wide) << wide.error().display();
    EXPECT_EQ(wide->to_xml(), "<a>x</a>");
}

TEST(XmlTree, LookupsCompareLocalNames) {
    auto tree = parse("<a><b><c id=\"1\"><c id=\"2\"/></c></b><c id=\"3\"/>t1<!--x--><d>t2</d></a>");
    ASSERT_TRUE(tree);
    // The search goes depth first in document order, so it meets id 1 inside b before the direct
    // child with id 3. child looks at direct children alone and therefore returns id 3.
    const Element* first = tree->find("c");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->attr("id"), "1");
    auto all = tree->descendants("c");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->attr("id"), "1");
    EXPECT_EQ(all[1]->attr("id"), "2");
    EXPECT_EQ(all[2]->attr("id"), "3");
    EXPECT_EQ(tree->child("c")->attr("id"), "3");
    EXPECT_EQ(tree->child("zz"), nullptr);
    // Text is collected from nested elements as well, and the comment between the two pieces
    // contributes nothing.
    EXPECT_EQ(tree->text(), "t1t2");
    int count = 0;
    for (const Element& e : tree->elements()) {
        (void)e;
        ++count;
    }
    // The three are b, c and d. The text, the comment and the deeper elements are left out.
    EXPECT_EQ(count, 3);

    EXPECT_EQ(local("w:p"), "p");
    // The cut is at the last colon here, while local_after_first_colon returns b:c for the same
    // name. The two differ for names with more than one colon.
    EXPECT_EQ(local("a:b:c"), "c");
    EXPECT_EQ(local("w:"), "");
    EXPECT_EQ(local("p"), "p");
    EXPECT_TRUE(Element("text:span").is("span"));
}

TEST(XmlTree, BuildersKeepOrderAndDoNotMergeText) {
    Element e = Element("w:r").with_attr("a", "1").with_attr("b", "2").with_attr("a", "3").with_text("x").with_text("y");
    // Setting a again replaces its value in place, so it stays ahead of b and no duplicate
    // attribute arises.
    EXPECT_EQ(e.attrs[0], (std::pair<std::string, std::string>{"a", "3"}));
    EXPECT_EQ(e.children.size(), 2u);
    EXPECT_EQ(e.to_xml(), "<w:r a=\"3\" b=\"2\">xy</w:r>");
    EXPECT_EQ(e.shallow().to_xml(), "<w:r a=\"3\" b=\"2\"/>");

    // An empty optional adds nothing, so optional parts can be passed on without a check at the
    // call.
    e.extend_elements(std::optional<Element>{}, std::optional<Element>(Element("z")));
    e.extend_elements(std::vector<Element>{Element("m"), Element("n")});
    EXPECT_EQ(e.to_xml(), "<w:r a=\"3\" b=\"2\">xy<z/><m/><n/></w:r>");

    std::string escaped;
    // The flag selects attribute rules. Quotes, tabs and line feeds are escaped only there,
    // because a parser turns a literal tab or line feed in an attribute into a space. A carriage
    // return is escaped in both modes, as it would otherwise be read back as a line feed.
    escape_into("a&<>\"'\t\n\r", false, escaped);
    EXPECT_EQ(escaped, "a&amp;&lt;&gt;\"'\t\n&#13;");
    escaped.clear();
    escape_into("a&<>\"'\t\n\r", true, escaped);
    EXPECT_EQ(escaped, "a&amp;&lt;&gt;&quot;'&#9;&#10;&#13;");
}

TEST(XmlTree, StackBuildersAttachToTheInnermostElement) {
    std::vector<Element> stack;
    std::vector<Node> top;
    // With no element open, the node goes to the top-level list instead.
    push_into(stack, top, Node(Text{"loose"}));
    stack.emplace_back("p");
    push_text(stack, "a");
    push_text(stack, "b");
    stack.emplace_back("r");
    // Closing moves the innermost element into its parent: r goes into p first, then p, having no
    // parent, goes to the top-level list after the loose text.
    close(stack, top);
    close(stack, top);
    close(stack, top);  // nothing open: no effect
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1].element()->to_xml(), "<p>ab<r/></p>");

    std::optional<Element> root;
    std::vector<Element> none;
    // Outside any element, a node that is not an element is dropped and leaves the root unset.
    // Each top-level element replaces the root before it, which is why the second one wins in a
    // parse.
    attach(none, root, Node(Raw{"<!--x-->"}));
    EXPECT_FALSE(root);
    attach(none, root, Node(Element("a")));
    attach(none, root, Node(Element("b")));
    EXPECT_EQ(root->name, "b");
}

TEST(XmlTree, SerializeIntoGivesSerializesBytesAndFreesWhatItStreams) {
    // A body of elements, text and kept markup between parts before and after it; an empty
    // body; the root itself streamed; an element that is not in the tree.
    const std::string source =
        R"(<w:document xmlns:w="u"><w:bg a="&quot;"/><w:body><w:p><w:r><w:t xml:space="preserve"> a &amp; b </w:t></w:r></w:p>)"
        R"(tail &lt; text<!-- note --><w:p/><w:sectPr><w:pgSz w:w="1"/></w:sectPr></w:body><w:after/></w:document>)";
    struct Case {
        std::string_view name, input;
        bool root_streamed = false;
    };
    for (const Case& c : std::initializer_list<Case>{{"body", source},
                                                     {"empty body", R"(<w:document><w:body/><w:x/></w:document>)"},
                                                     {"root", source, true}}) {
        SCOPED_TRACE(c.name);
        auto tree = parse(c.input);
        ASSERT_TRUE(tree) << tree.error().display();
        // The expected text must be taken first, because serialize_into empties the element it
        // streams.
        const std::string want = serialize(*tree);
        Element* body = c.root_streamed ? &*tree : tree->child_mut("body");
        ASSERT_NE(body, nullptr);
        std::string got;
        serialize_into(*tree, *body, [&](std::string_view piece) { got += piece; });
        EXPECT_EQ(got, want);
        EXPECT_TRUE(body->children.empty());
    }
    // A long body in many pieces, each once and in order.
    Element root("w:document");
    Element body("w:body");
    for (int i = 0; i < 20'000; ++i) body.push(Element("w:p").with_child(Element("w:t").with_text("satr " + std::to_string(i))));
    // After the move the streamed element has to be looked up inside root, since the local
    // variable no longer holds the paragraphs.
    root.push(std::move(body));
    const std::string want = serialize(root);
    std::string got;
    serialize_into(root, *root.child_mut("body"), [&](std::string_view piece) { got += piece; });
    EXPECT_EQ(got, want);
    // The end tags of the body and of the document must still follow the last streamed paragraph.
    EXPECT_TRUE(got.ends_with("<w:p><w:t>satr 19999</w:t></w:p></w:body></w:document>"));
}
