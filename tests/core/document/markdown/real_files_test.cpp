// Markdown made by pandoc during the test, and our Markdown read by pandoc.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/document/markdown/markdown.h"
#include "tests/core/document/html/helpers.h"
#include "tests/core/document/html/tools.h"

using namespace doc_view;
using namespace peer_tools;
namespace markdown = kavrin_core::document::markdown;
using kavrin_test::on_path;
using kavrin_test::TempDir;

namespace {

constexpr auto find = find_paragraph;

// Turns each "%" and the two hexadecimal digits after it into one byte, so "%20" becomes a space.
// A "%" with fewer than two characters after it is copied as it is. The characters after a "%"
// must be hexadecimal, since std::stoi throws when it can read no number.
std::string percent_decoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            // Skips the two digits; the loop's own step then passes the "%".
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

TEST(MarkdownRealFiles, PandocMarkdownAndGfm) {
    REQUIRE_TOOL("pandoc");
    TempDir dir;
    fs::path md = dir.write("fixture.md", markdown_fixture());
    for (std::string_view to : {"markdown", "gfm"}) {
        SCOPED_TRACE(to);
        // The fixture goes through pandoc once for each dialect, so the reader meets pandoc's
        // spelling of the same content and not the fixture's.
        auto text = pandoc(md, "markdown", to);
        ASSERT_TRUE(text);
        auto d = markdown::read(*text);
        ASSERT_TRUE(d);
        struct Expect {
            std::string_view text;
            Role role;
            std::optional<ListItem> list;
        };
        for (const Expect& e : std::initializer_list<Expect>{
                 {"Main Title", Role::heading(1), {}},
                 {"Section Two", Role::heading(2), {}},
                 {"first item", {}, ListItem{ListKind::Bullet, 0}},
                 {"nested item", {}, ListItem{ListKind::Bullet, 1}},
                 {"deeper item", {}, ListItem{ListKind::Bullet, 2}},
                 {"second item", {}, ListItem{ListKind::Bullet, 0}},
                 {"two", {}, ListItem{ListKind::Numbered, 0}},
                 {"A quote line.", Role::Quote{}, {}},
                 {"code line", Role::Code{}, {}},
             }) {
            SCOPED_TRACE(e.text);
            const Paragraph* p = find(*d, e.text);
            // Stops here when the text is not found, as the next checks use the pointer.
            ASSERT_TRUE(p);
            EXPECT_EQ(p->format.role, e.role);
            EXPECT_EQ(p->format.list, e.list);
        }
        // The note reference counts as one object character at the end of the text. Plain and
        // styled runs take turns in this sentence, so bold, italic, strike and link are at 1, 3, 5
        // and 7.
        const Paragraph* intro = find(*d, "Intro with bold, italic, gone and a link here." + kObject);
        ASSERT_TRUE(intro);
        EXPECT_TRUE(intro->runs.at(1).style->bold);
        EXPECT_TRUE(intro->runs.at(3).style->italic);
        EXPECT_TRUE(intro->runs.at(5).style->strike);
        EXPECT_EQ(intro->runs.at(7).style->link, Symbol("https://example.org/a"));
        EXPECT_EQ(intro->runs.back().note, 0u);
        ASSERT_EQ(d->images.size(), 1u);
        EXPECT_EQ(d->images[0].format, "png");
        EXPECT_EQ(d->images[0].height, 1.5f);
        ASSERT_EQ(d->notes.size(), 2u);
        EXPECT_EQ(d->notes[1].paragraphs.at(0).text(), "Second note with style.");
        bool table = false;
        for (const Block& b : d->blocks) table = table || std::holds_alternative<Table>(b);
        EXPECT_EQ(table, to == "gfm") << "pandoc's own Markdown writes a simple table, not a pipe table";

        // Writing the document and reading it again must give an equal one, so anything that the
        // writer drops or the reader changes shows up here.
        auto again = markdown::read(markdown::write(*d));
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *d);
    }
}

TEST(MarkdownRealFiles, OurMarkdownOpensInPandoc) {
    REQUIRE_TOOL("pandoc");
    Document d;
    std::string png = red_png();
    // The note run and the image run below both use index 0, so the document must hold at least
    // one image and one note before it is written.
    d.images = {Image::from_data(Bytes(png.begin(), png.end()), "png")};
    RunStyle link, bold;
    link.link = Symbol("https://example.org/a_(b) c");
    bold.bold = true;
    Paragraph h = Paragraph::plain("Big *Heading*");
    h.format.role = Role::heading(2);
    Paragraph body = Paragraph::plain("See ");
    body.runs.push_back(styled("the link", link));
    // The spaces lie inside the bold run, where a mark right next to them would not open or close.
    body.runs.push_back(styled(" bold ", bold));
    // Targets only the <...> form holds.
    RunStyle folder, angle;
    folder.link = Symbol("C:\\dir\\");
    angle.link = Symbol("a>[1]");
    body.runs.push_back(styled("folder", folder));
    body.runs.push_back(DocRun::text_run(" and "));
    body.runs.push_back(styled("angle", angle));
    body.runs.push_back(DocRun::note_run(0));
    body.runs.push_back(DocRun::image_run(0));
    std::vector<Block> code;
    // The code lines look like fences themselves, with both backticks and tildes. The writer must
    // pick a fence that none of them closes, or the block would end early and the rest be read as
    // text.
    for (std::string line : {"```js", "x = 1", "~~~", "```"}) {
        Paragraph c = Paragraph::plain(line);
        c.format.role = Role::Code{};
        code.push_back(c);
    }
    Table t;
    // The bar in "h|2" has to be escaped when written, or it would split the cell in two.
    t.rows = {Row{{Cell{{Paragraph::plain("h1")}, 1}, Cell{{Paragraph::plain("h|2")}, 1}}},
              Row{{Cell{{Paragraph::plain("c1")}, 1}, Cell{{Paragraph::plain("c2")}, 1}}}};
    // The levels 0, 1 and 2 mix bullets and numbers, so each item needs an indent that fits its
    // parent's marker. Pandoc's depths count from 1, hence 1, 2 and 3 below.
    d.blocks = {h, body, item("top", ListKind::Bullet, 0), item("mid", ListKind::Numbered, 1),
                item("low", ListKind::Bullet, 2), t};
    d.blocks.insert(d.blocks.end(), code.begin(), code.end());
    d.notes = {Note{{Paragraph::plain("The note text")}, {}}};

    TempDir dir;
    fs::path file = dir.write("ours.md", markdown::write(d));
    auto json = pandoc(file, "markdown", "json");
    ASSERT_TRUE(json);
    Summary s = summarize(*json);
    EXPECT_EQ(s.headers, (std::vector<std::pair<int, std::string>>{{2, "Big *Heading*"}}));
    EXPECT_EQ(s.list_depth["top"], 1);
    EXPECT_EQ(s.list_depth["mid"], 2);
    EXPECT_EQ(s.list_depth["low"], 3);
    EXPECT_EQ(s.tables, 1);
    EXPECT_EQ(s.notes, 1);
    std::set<std::string> links;
    // Pandoc may give back targets with some characters percent-encoded, so they are decoded
    // before being compared with the targets set above.
    for (const std::string& l : s.links) links.insert(percent_decoded(l));
    EXPECT_EQ(links, (std::set<std::string>{"https://example.org/a_(b) c", "C:\\dir\\", "a>[1]"}));
    ASSERT_EQ(s.images.size(), 1u);
    // The image travels inside the Markdown as a data address; no second file is written beside
    // it.
    EXPECT_TRUE(s.images.begin()->starts_with("data:image/png;base64,iVBOR"));
    std::string all_code;
    for (const std::string& c : s.code) all_code += c + "\n";
    EXPECT_EQ(all_code, "```js\nx = 1\n~~~\n```\n");
    EXPECT_NE(s.text.find("The note text"), std::string::npos);
    EXPECT_NE(s.text.find("h|2"), std::string::npos);
}

TEST(MarkdownRealFiles, PandocReadsMarksTargetsAndItemsAsWritten) {
    REQUIRE_TOOL("pandoc");
    RunStyle bold, italic, amp, parens;
    bold.bold = true;
    italic.italic = true;
    // This target holds a literal "&amp;". Written without escaping, it would be read as a plain
    // "&" and the target would change.
    amp.link = Symbol("https://example.org/?a=1&b=2&amp;c");
    parens.link = Symbol("/p(q)r");
    Document d;
    Paragraph walk;
    // " quietly" begins with a space and the bold " " is nothing else, so marks put right around
    // either would not be read as marks. The walk also places styled runs directly beside plain
    // ones.
    walk.runs = {styled("Walk: ", bold), DocRun::text_run("A walk,"), styled(" quietly", italic),
                 DocRun::text_run(" and "), styled(" ", bold), styled("amp", amp), DocRun::text_run(" "),
                 styled("parens", parens)};
    d.blocks = {walk, item("a", ListKind::Bullet, 0), item("", ListKind::Bullet, 0), item("c", ListKind::Bullet, 0)};

    TempDir dir;
    const std::string written = markdown::write(d);
    fs::path file = dir.write("ours.md", written);
    for (std::string_view from : {"markdown", "commonmark"}) {
        SCOPED_TRACE(from);
        auto json = pandoc(file, from, "json");
        ASSERT_TRUE(json);
        Summary s = summarize(*json);
        // A mark that pandoc did not accept would remain in the text as a star. The ampersands
        // belong only to the link target, so none may appear in the text either.
        EXPECT_EQ(s.text.find('*'), std::string::npos) << written << "\n" << s.text;
        EXPECT_EQ(s.text.find("&"), std::string::npos) << written;
        EXPECT_EQ(s.links, (std::set<std::string>{"https://example.org/?a=1&b=2&amp;c", "/p(q)r"})) << written;
        const auto tree = nlohmann::json::parse(*json);
        std::size_t items = 0;
        for (const auto& block : tree["blocks"]) {
            // A later list overwrites the count of an earlier one. If the empty item broke the
            // list apart, the last piece would have fewer than three items and the check below
            // would fail.
            if (block.value("t", "") == "BulletList") items = block["c"].size();
        }
        EXPECT_EQ(items, 3u) << written;
    }
    // And we read back the same.
    auto back = markdown::read(written);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->blocks.size(), 4u) << written;
    // Only the text is compared here, not how it is divided into styled runs.
    EXPECT_EQ(std::get<Paragraph>(back->blocks[0]).text(), walk.text());
    // Block 2 is the item without text, which must come back as a bullet and not as an empty
    // paragraph.
    EXPECT_EQ(std::get<Paragraph>(back->blocks[2]).format.list, (ListItem{ListKind::Bullet, 0}));
}

TEST(MarkdownRealFiles, LinkTargetsReadAsPandocReadsThem) {
    REQUIRE_TOOL("pandoc");
    // Two of these are no links: "/a b" has a bare space, and "/a((b))" lacks the last bracket,
    // since one of its two closing ones is needed for each inner opening one. Angle brackets allow
    // the space in "/s p". Both "&amp;" and "&#38;" are read as "&", and the backslash before "&"
    // is dropped.
    const std::string text =
        "[y](/p(q)r) [x](/a b) [e](/u?x=1&amp;y=2&#38;z \"t\") [s](b\\&c) [n](/a((b)) "
        "[t](/t 'title') [w](</s p>)\n";
    TempDir dir;
    fs::path file = dir.write("links.md", text);
    auto json = pandoc(file, "commonmark", "json");
    ASSERT_TRUE(json);
    const Summary peer = summarize(*json);
    EXPECT_EQ(peer.links, (std::set<std::string>{"/p(q)r", "/u?x=1&y=2&z", "b&c", "/t", "/s p"}));

    auto d = markdown::read(text);
    ASSERT_TRUE(d);
    // A set, like the one from pandoc's side, so the two compare without regard to order.
    std::set<std::string> ours;
    const Paragraph& p = std::get<Paragraph>(d->blocks.at(0));
    for (const DocRun& r : p.runs) {
        if (r.style->link) ours.insert(std::string(r.style->link->view()));
    }
    EXPECT_EQ(ours, (std::set<std::string>{"/p(q)r", "/u?x=1&y=2&z", "b&c", "/t", "/s p"}));
    // What is no link stays text, every character of it.
    EXPECT_NE(p.text().find("[x](/a b)"), std::string::npos) << p.text();
    EXPECT_NE(p.text().find("[n](/a((b))"), std::string::npos) << p.text();
}
