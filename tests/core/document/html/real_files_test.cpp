// Pages made by real producers during the test (pandoc from a Markdown fixture,
// LibreOffice from DOCX and ODT), and our pages opened by pandoc and LibreOffice.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/document/html/html.h"
#include "core/document/io/io.h"
#include "tests/core/document/html/helpers.h"
#include "tests/core/document/html/tools.h"
#include "tests/core/document/office_read.h"

using namespace doc_view;
using namespace peer_tools;
namespace html = kavrin_core::document::html;
using kavrin_test::on_path;
using kavrin_test::TempDir;

namespace {

// Plain find means the paragraph search in this file, so the standard algorithm is written out as
// std::ranges::find where it is needed.
constexpr auto find = find_paragraph;

// Gives the first run whose text contains the words, or null. The pointer leads into the
// paragraph's own runs, so the paragraph must outlive it.
const DocRun* run_with(const Paragraph& p, std::string_view text) {
    for (const DocRun& r : p.runs) {
        if (r.text.find(text) != std::string::npos) return &r;
    }
    return nullptr;
}

// An empty list means the paragraph must not be a list item, and a default role means plain body
// text. Both are compared, not skipped.
struct Expect {
    std::string_view text;
    Role role;
    std::optional<ListItem> list;
};

// An ASSERT in a helper ends only the helper, so after a missing paragraph the remaining ones are
// not looked at, but the calling test goes on.
void check_paragraphs(const Document& d, std::initializer_list<Expect> expects) {
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.text);
        const Paragraph* p = find(d, e.text);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->format.role, e.role);
        EXPECT_EQ(p->format.list, e.list);
    }
}

void check_runs(const Document& d) {
    const Paragraph* intro = find(d, "Intro with");
    ASSERT_TRUE(intro);
    // All three lookups are checked here because the lines below follow the pointers without a
    // test of their own.
    ASSERT_TRUE(run_with(*intro, "bold") && run_with(*intro, "italic") && run_with(*intro, "link"));
    EXPECT_TRUE(run_with(*intro, "bold")->style->bold);
    EXPECT_TRUE(run_with(*intro, "italic")->style->italic);
    EXPECT_EQ(run_with(*intro, "link")->style->link, Symbol("https://example.org/a"));
}

// The result points into the document's blocks and is null when none of them is a table.
const Table* first_table(const Document& d) {
    for (const Block& b : d.blocks) {
        if (auto* t = std::get_if<Table>(&b)) return t;
    }
    return nullptr;
}

void check_table(const Document& d) {
    const Table* t = first_table(d);
    ASSERT_TRUE(t);
    // The heading row counts as a row, so rows[0] holds the column names and rows[2] is the last
    // line of data.
    ASSERT_EQ(t->rows.size(), 3u);
    EXPECT_EQ(t->columns(), 2u);
    EXPECT_EQ(t->rows[0].cells[0].text(), "Name");
    EXPECT_EQ(t->rows[2].cells[1].text(), "2");
}

// Compares whole documents, not markup: writing may change how the page is spelled, but reading it
// again must give an equal model.
void check_stable(const Document& d) {
    auto again = html::read(html::write(d));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, d);
}

// The headings and lists of the fixture, which every producer keeps.
void check_structure(const Document& d) {
    const ListItem b0{ListKind::Bullet, 0}, b1{ListKind::Bullet, 1}, b2{ListKind::Bullet, 2};
    // Empty braces in the second place are the default role, in the third place no list. Levels
    // start at 0, so the deepest of the three nested bullets is at level 2.
    check_paragraphs(d, {{"Main Title", Role::heading(1), {}},
                         {"Section Two", Role::heading(2), {}},
                         {"first item", {}, b0},
                         {"nested item", {}, b1},
                         {"deeper item", {}, b2},
                         {"second item", {}, b0},
                         {"one", {}, ListItem{ListKind::Numbered, 0}}});
}

}  // namespace

TEST(HtmlRealFiles, PandocHtml5) {
    REQUIRE_TOOL("pandoc");
    TempDir dir;
    fs::path md = dir.write("fixture.md", markdown_fixture());
    auto page = pandoc(md, "markdown", "html5", true);
    ASSERT_TRUE(page);
    auto d = html::read(*page);
    ASSERT_TRUE(d);
    check_structure(*d);
    check_paragraphs(*d, {{"A quote line.", Role::Quote{}, {}},
                          {"code line", Role::Code{}, {}},
                          {"Last paragraph.", {}, {}}});
    // Repeats the checks that the LibreOffice test makes too. What follows here, such as notes, an
    // embedded picture and the title block, is particular to pandoc's page.
    check_runs(*d);
    check_table(*d);
    EXPECT_TRUE(run_with(*find(*d, "Intro with"), "gone")->change) << "del gives a deletion";
    ASSERT_EQ(d->images.size(), 1u);
    EXPECT_EQ(d->images[0].format, "png");
    EXPECT_EQ(d->images[0].width, 3.0f);
    ASSERT_EQ(d->notes.size(), 2u);
    EXPECT_EQ(d->notes[0].paragraphs.at(0).text(), "First note.");
    EXPECT_EQ(d->notes[1].paragraphs.at(0).text(), "Second note with style.");
    // Note indexes start at 0, so 1 is the second note, and its reference must be the last run of
    // the paragraph.
    EXPECT_EQ(find(*d, "Last paragraph.")->runs.back().note, 1u);
    ASSERT_TRUE(find(*d, "fixture"));
    EXPECT_EQ(find(*d, "fixture")->format.role, Role::Title{}) << "the title block of the body, not the head's title";
    check_stable(*d);
}

TEST(HtmlRealFiles, LibreOfficeFromDocxAndOdt) {
    REQUIRE_TOOL("pandoc");
    REQUIRE_TOOL("soffice");
    TempDir dir;
    fs::path md = dir.write("fixture.md", markdown_fixture());
    for (std::string_view kind : {"docx", "odt"}) {
        SCOPED_TRACE(kind);
        fs::path source = dir / (std::string("fixture.") + std::string(kind));
        // The page takes two steps: pandoc turns the Markdown into an office file, then
        // LibreOffice turns that file into HTML. A non-zero exit code stops the test before the
        // second step.
        ASSERT_EQ(kavrin_test::run({"pandoc", md.string(), "-o", source.string()}), 0);
        std::string page = soffice(dir.path(), source, "html");
        ASSERT_FALSE(page.empty()) << "LibreOffice did not convert";
        auto d = html::read(page);
        ASSERT_TRUE(d);
        check_structure(*d);
        // From DOCX, quote and code are paragraph classes; the code keeps its font.
        bool odt = kind == "odt";
        // Both branches are wrapped in Role because the two sides of a conditional need a common
        // type, and Quote and Code are types of their own.
        check_paragraphs(*d, {{"A quote line.", odt ? Role(Role::Quote{}) : Role{}, {}},
                              {"code line", odt ? Role(Role::Code{}) : Role{}, {}}});
        if (!odt) {
            // The font is what still sets this line apart as code once its role has read as plain.
            EXPECT_EQ(find(*d, "code line")->runs.at(0).style->font, Symbol("Consolas"));
        }
        check_runs(*d);
        check_table(*d);
        // Its notes are plain links and paragraphs; its pictures are files beside the page.
        EXPECT_TRUE(d->notes.empty());
        // The text of a note must still be there as an ordinary paragraph, since the notes list is
        // empty.
        EXPECT_TRUE(find(*d, "First note."));
        // The object character stands in the paragraph's text where the picture is, so the text
        // search can find it.
        const Paragraph* picture = find(*d, kObject);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(picture->runs.at(0).native);
        EXPECT_EQ(picture->runs[0].native->format, DocFormat::Html);
        // The picture is a file beside the page, so the run keeps the img tag as source and no
        // image data is loaded.
        EXPECT_TRUE(picture->runs[0].native->markup.starts_with("<img"));
        check_stable(*d);
    }
}

TEST(HtmlRealFiles, OurPagesOpenInPandocAndLibreOffice) {
    REQUIRE_TOOL("pandoc");
    Document d;
    std::string png = red_png();
    // The note run and the image run below refer to their targets by index, so index 0 must exist
    // in both lists before the document is written.
    d.images = {Image::from_data(Bytes(png.begin(), png.end()), "png")};
    RunStyle link;
    // The parentheses in the address must reach pandoc unchanged, as the links check below
    // compares the whole string.
    link.link = Symbol("https://example.org/a_(b)");
    Paragraph h = Paragraph::plain("Big Heading");
    h.format.role = Role::heading(2);
    Paragraph body = Paragraph::plain("See ");
    body.runs.push_back(styled("the link", link));
    body.runs.push_back(DocRun::note_run(0));
    body.runs.push_back(DocRun::image_run(0));
    // Fence marks inside the code text must pass as plain characters and neither end the block nor
    // start another.
    Paragraph code = Paragraph::plain("```fence``` inside");
    code.format.role = Role::Code{};
    Table t;
    t.rows = {Row{{Cell{{Paragraph::plain("c1")}, 1}, Cell{{Paragraph::plain("c2")}, 1}}}};
    // Each item is one level deeper than the one before and the kind alternates, so the writer has
    // to open a list inside an item twice and close them all before the table.
    d.blocks = {h, body, item("top", ListKind::Bullet, 0), item("mid", ListKind::Numbered, 1),
                item("low", ListKind::Bullet, 2), t, code};
    d.notes = {Note{{Paragraph::plain("The note text")}, {}}};

    TempDir dir;
    fs::path page = dir.write("ours.html", html::write(d));
    auto json = pandoc(page, "html", "json");
    ASSERT_TRUE(json);
    Summary s = summarize(*json);
    EXPECT_EQ(s.headers, (std::vector<std::pair<int, std::string>>{{2, "Big Heading"}}));
    // Depth counts from 1 here while the model's levels count from 0, so level 0 gives 1 and level
    // 2 gives 3.
    EXPECT_EQ(s.list_depth["top"], 1);
    EXPECT_EQ(s.list_depth["mid"], 2);
    EXPECT_EQ(s.list_depth["low"], 3);
    EXPECT_EQ(s.tables, 1);
    EXPECT_TRUE(s.links.contains("https://example.org/a_(b)"));
    // The reference to note index 0 is written as a link to fn1, so the ids in the page start at
    // 1.
    EXPECT_TRUE(s.links.contains("#fn1"));
    ASSERT_EQ(s.images.size(), 1u);
    // The image travels inside the page as a data address, so the saved page needs no file beside
    // it.
    EXPECT_TRUE(s.images.begin()->starts_with("data:image/png;base64,iVBOR"));
    EXPECT_EQ(s.code, (std::vector<std::string>{"```fence``` inside"}));
    EXPECT_NE(s.text.find("The note text"), std::string::npos);
    EXPECT_NE(s.text.find("c2"), std::string::npos);

    // The skip comes after the pandoc checks, so those still run on a machine without LibreOffice.
    if (!on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    // The import filter is named so that the page is opened through Writer's HTML import instead
    // of whatever LibreOffice would choose by itself.
    std::string text = soffice(dir.path(), page, "txt", {"--infilter=HTML (StarWriter)"});
    // "See the link" spans two runs of the body paragraph, so finding it whole shows that no space
    // or break came between them.
    for (std::string_view want : {"Big Heading", "See the link", "top", "mid", "low", "c1", "c2",
                                  "```fence``` inside", "The note text"}) {
        SCOPED_TRACE(want);
        EXPECT_NE(text.find(want), std::string::npos) << text;
    }
}

// Blank lines inside code, first and last included, pass between pandoc and us.
TEST(HtmlRealFiles, CodeBlankLinesPassBetweenPandocAndUs) {
    REQUIRE_TOOL("pandoc");
    TempDir dir;
    fs::path md = dir.write("code.md", "Before.\n\n```\nfirst\n\n\n  indented\n```\n\n```\n\nblank first\n```\n\nAfter.\n");
    auto page = pandoc(md, "markdown", "html5");
    ASSERT_TRUE(page);
    auto d = html::read(*page);
    ASSERT_TRUE(d);
    // The first block gives four lines, two of them empty, and the second gives an empty line and
    // "blank first". With the paragraphs around them that makes eight entries.
    EXPECT_EQ(outline(*d), (std::vector<std::string>{"Before.", "first", "", "", "  indented", "", "blank first", "After."})) << *page;

    ParagraphFormat code;
    code.role = Role::Code{};
    Document ours;
    // Five neighbouring code paragraphs must come out as one code block, one line each. Empty
    // lines at both ends are the hard part, since HTML drops a newline that directly follows the
    // pre start tag.
    for (std::string_view line : {"", "alpha", "", "beta", ""})
        ours.blocks.emplace_back(with_runs({DocRun::text_run(std::string(line))}, code));
    fs::path written = dir.write("ours.html", html::write(ours));
    auto json = pandoc(written, "html", "json");
    ASSERT_TRUE(json);
    // Five lines are joined by four newlines: the empty first line leaves one in front, the empty
    // last line leaves one at the end.
    EXPECT_EQ(summarize(*json).code, (std::vector<std::string>{"\nalpha\n\nbeta\n"}));
}

namespace {

// Gives one string for each note, its paragraphs joined without a separator, so the same note
// compares equal whether it was written as a block or as a list item.
std::vector<std::string> note_texts(const Document& d) {
    std::vector<std::string> out;
    for (const Note& n : d.notes) {
        std::string text;
        for (const Paragraph& p : n.paragraphs) text += p.text();
        while (text.ends_with(' ')) text.pop_back();  // the space before a back link
        out.push_back(text);
    }
    return out;
}

// Notes an office library writes as blocks holding the note's id rather than
// list items keep their words, in the editor and in what pandoc reads of a save;
// list-item notes read as before.
TEST(HtmlRealFiles, NotesWrittenAsBlocksKeepTheirText) {
    REQUIRE_TOOL("pandoc");
    const std::string body =
        R"(<p>Asosiy matn<sup><a href="#fn1" id="fnref1">1</a></sup> va yana<sup><a href="#fn2" id="fnref2">2</a></sup>.</p>)";
    struct Case {
        const char* name;
        std::string notes;
    };
    // All three cases share the same references and the same words. Only the element that holds
    // the note's id changes: a p, a div or an li.
    for (const Case& c : std::initializer_list<Case>{
             {"paragraphs", R"(<div class="footnotes"><hr><p id="fn1">Birinchi izoh. <a href="#fnref1">&#8617;</a></p>)"
                            R"(<p id="fn2">Ikkinchi izoh.</p></div>)"},
             {"divs", R"(<div class="footnotes"><div id="fn1"><p>Birinchi izoh.</p></div><div id="fn2">Ikkinchi izoh.</div></div>)"},
             {"list items", R"(<div class="footnotes"><ol><li id="fn1">Birinchi izoh.</li><li id="fn2">Ikkinchi izoh.</li></ol></div>)"}}) {
        SCOPED_TRACE(c.name);
        auto d = html::read("<html><body>" + body + c.notes + "</body></html>");
        ASSERT_TRUE(d);
        // The same result is wanted for every case, and without the arrow of the back link in the
        // first one.
        EXPECT_EQ(note_texts(*d), (std::vector<std::string>{"Birinchi izoh.", "Ikkinchi izoh."}));
        TempDir dir;
        const fs::path saved = dir.write("saved.html", html::write(*d));
        const auto plain = pandoc(saved, "html", "plain");
        ASSERT_TRUE(plain);
        EXPECT_NE(plain->find("Birinchi izoh."), std::string::npos) << *plain;
        EXPECT_NE(plain->find("Ikkinchi izoh."), std::string::npos) << *plain;
        auto again = html::read(html::write(*d));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->notes.size(), 2u);
        // The second save is compared with the first, not with the page, because the writer may
        // put the notes in its own form. After that the markup must no longer change.
        EXPECT_EQ(html::write(*again), html::write(*d));
    }
}

}  // namespace

namespace {

// The ordered lists pandoc reads in a page: "start:items" each.
std::vector<std::string> pandoc_ordered_lists(const fs::path& page) {
    std::vector<std::string> out;
    const auto json = pandoc(page, "html", "json");
    if (!json) return {"(pandoc failed)"};
    // A lambda cannot name itself, so it is handed to itself as the last argument to allow the
    // recursion.
    auto walk = [&out](const nlohmann::json& node, auto& self) -> void {
        // The content of an ordered list is a pair: its attributes, which begin with the start
        // number, and its array of items. The lists below give "1:2", "42:1" and "1:1".
        if (node.is_object() && node.contains("t") && node["t"] == "OrderedList")
            out.push_back(fmt::format("{}:{}", node["c"][0][0].get<int>(), node["c"][1].size()));
        // Structured means an array or an object, and for an object the loop visits the values, so
        // every branch of the tree is reached.
        if (node.is_structured())
            for (const auto& child : node) self(child, self);
    };
    // The last argument turns exceptions off: bad JSON gives a discarded value, which is neither
    // object nor array, so the walk ends with no lists.
    walk(nlohmann::json::parse(*json, nullptr, false), walk);
    return out;
}

}  // namespace

// Two numbered lists in a row stay two, each from its own start, as pandoc reads
// the save; a title written outside the head stays the page's title.
TEST(HtmlRealFiles, AdjacentListsAndAStrayTitleKeepTheirPlace) {
    REQUIRE_TOOL("pandoc");
    TempDir dir;
    // Nothing stands between the lists, so a writer that joined neighbouring items of the same
    // kind would make one list of four and lose the start at 42.
    const std::string lists = "<html><body><ol><li>bir</li><li>ikki</li></ol><ol start=\"42\"><li>qirq ikki</li></ol>"
                              "<ol><li>yana</li></ol></body></html>";
    const fs::path source = dir.write("lists.html", lists);
    auto d = html::read(lists);
    ASSERT_TRUE(d);
    const fs::path saved = dir.write("lists-saved.html", html::write(*d));
    // The page itself sets what is expected: pandoc must read the same starts and item counts from
    // the save as from the source.
    EXPECT_EQ(pandoc_ordered_lists(saved), pandoc_ordered_lists(source)) << kavrin_test::read_file(saved);

    const std::string titled = "<html><title>Hisobot</title><body><p>Matn</p></body></html>";
    auto t = html::read(titled);
    ASSERT_TRUE(t);
    // The title must not turn into a paragraph, although it stands where no head element is open.
    EXPECT_EQ(t->plain_text(), "Matn");
    // The page has no head tag at all, so kept_head has to gather the title from where it stands.
    const auto head = html::kept_head(titled);
    ASSERT_TRUE(head);
    EXPECT_NE(head->find("<title>Hisobot</title>"), std::string::npos) << *head;
}

// The classes a page's style sheet selects by stay on the paragraphs, headings
// and items that carry them: LibreOffice lays the save out as the page.
TEST(HtmlRealFiles, ClassesKeepTheLookTheirRulesSelect) {
    if (!on_path("soffice") || !on_path("pdftotext")) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    TempDir dir;
    const std::string page =
        "<html><head><style>.markaz { text-align: center } .ong { text-align: right } .katta { margin-left: 2in }</style></head>"
        "<body><p class=\"markaz\">Markazdagi</p><h2 class=\"ong\">Ungdagi</h2><p class=\"katta\">Surilgan</p>"
        "<p>Oddiy</p></body></html>";
    auto d = html::read(page);
    ASSERT_TRUE(d);
    // The style rules live in the head, which is carried over by hand here. It must be set before
    // the write, or the classes would have no rules to select.
    d->html_head = html::kept_head(page).value_or(std::string());
    const std::string saved = html::write(*d);
    auto before = office_read::layout(dir.write("page.html", page), dir.path(), "HTML (StarWriter)");
    auto after = office_read::layout(dir.write("saved.html", saved), dir.path(), "HTML (StarWriter)");
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    // The last word has no class and acts as the control: it must stay at the left edge in both
    // layouts.
    for (std::string_view word : {"Markazdagi", "Ungdagi", "Surilgan", "Oddiy"}) {
        SCOPED_TRACE(word);
        auto was = before->find(word), now = after->find(word);
        ASSERT_TRUE(was && now);
        EXPECT_NEAR(now->x, was->x, 1.0) << saved;
    }
}

// What a paragraph's style attribute says that the model does not hold (a border,
// a background) goes back on the element beside what it does hold.
TEST(HtmlRealFiles, StyleTheModelDoesNotHoldIsKept) {
    const std::string page = "<html><body><p style=\"text-align: center; border: 1px solid red; padding: 4pt\">Ramkada</p>"
                             "<p style=\"text-align: right\">Ongda</p><p>Oddiy</p></body></html>";
    auto d = html::read(page);
    ASSERT_TRUE(d);
    const std::string saved = html::write(*d);
    // The alignment is held by the model and written anew, hence no space after its colon. The
    // border and the padding keep the spelling they had in the page.
    EXPECT_NE(saved.find(R"(<p style="text-align:center;border: 1px solid red;padding: 4pt">Ramkada)"), std::string::npos) << saved;
    // When the model holds everything the attribute says, nothing may be left over after it, not
    // even a semicolon.
    EXPECT_NE(saved.find(R"(<p style="text-align:right">Ongda)"), std::string::npos) << saved;
    // The kept part must go into the same attribute. With two style attributes on one element,
    // HTML parsers use the first and ignore the second.
    EXPECT_EQ(saved.find("style=\"text-align:center;\" style"), std::string::npos) << saved;
    auto again = html::read(saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(html::write(*again), saved);
}

namespace {

// The raw markup pieces pandoc finds in a page's body, in order.
std::vector<std::string> pandoc_raw_html(const fs::path& page) {
    std::vector<std::string> out;
    // The raw_html extension makes pandoc keep tags it has no element for as raw pieces instead of
    // dropping them.
    const auto json = pandoc(page, "html+raw_html", "json");
    if (!json) return {"(pandoc failed)"};
    auto walk = [&out](const nlohmann::json& node, auto& self) -> void {
        if (node.is_object() && node.contains("t") && (node["t"] == "RawBlock" || node["t"] == "RawInline"))
            out.push_back(node["c"][1].get<std::string>());
        if (node.is_structured())
            for (const auto& child : node) self(child, self);
    };
    // Only the blocks are walked, so the page's metadata adds nothing to the result.
    walk(nlohmann::json::parse(*json, nullptr, false)["blocks"], walk);
    return out;
}

// The form elements LibreOffice makes of a page, by name and count.
std::map<std::string, int> office_form_parts(const fs::path& dir, const fs::path& page) {
    // The flat ODT format is one plain XML file, so its elements can be counted with a text
    // search.
    const std::string flat = soffice(dir, page, "fodt", {"--infilter=HTML (StarWriter)"});
    std::map<std::string, int> out;
    // End tags have a slash after the bracket and do not match, so each element is counted once.
    for (auto at = flat.find("<form:"); at != std::string::npos; at = flat.find("<form:", at + 1)) {
        const auto end = flat.find_first_of(" />", at);
        // The name runs up to the first space, slash or bracket and keeps its opening bracket,
        // which is why the lookup in the test below has one too.
        ++out[flat.substr(at, end - at)];
    }
    return out;
}

}  // namespace

// A form with its controls, scripts and a frame the model does not read are kept
// whole: pandoc and LibreOffice find in the save what they find in the page, and
// a save in another format names the loss.
TEST(HtmlRealFiles, FormsScriptsAndFramesAreKept) {
    REQUIRE_TOOL("pandoc");
    if (!on_path("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    // The page puts markup in different places on purpose: controls within a line, a form around
    // several paragraphs, another inside a table cell, a script between blocks and a frame in the
    // middle of a sentence.
    const std::string page =
        "<html><head><title>Ariza</title><link rel=\"stylesheet\" href=\"ariza.css\"><script src=\"app.js\"></script>"
        "</head><body>\n<p>Ariza shakli</p>\n"
        "<form action=\"/yubor\" method=\"post\">\n"
        "<p>Ism: <input type=\"text\" name=\"ism\" value=\"Ali\"> familiya</p>\n"
        "<p><textarea name=\"izoh\" rows=\"3\">Izoh &amp; matn</textarea></p>\n"
        "<p><select name=\"shahar\"><option>Toshkent</option><option selected>Nukus</option></select>\n"
        "<input type=\"hidden\" name=\"t\" value=\"42\"><button type=\"submit\">Yuborish</button></p>\n"
        "</form>\n<table><tr><td><form action=\"/izla\"><input name=\"q\"></form></td><td>Qidiruv</td></tr></table>\n"
        "<script>var x = 1 < 2;</script>\n<p>Video: <iframe src=\"https://example.org/v\"></iframe> Oxiri</p>\n"
        "</body></html>";
    auto d = html::read(page);
    ASSERT_TRUE(d);
    d->html_head = html::kept_head(page).value_or(std::string());
    // The words around the controls are the page's own; a control shows its value.
    EXPECT_NE(d->plain_text().find("Ism: Ali familiya"), std::string::npos) << d->plain_text();
    EXPECT_NE(d->plain_text().find("Izoh & matn"), std::string::npos) << d->plain_text();
    // Of the two options, Nukus is the selected one, so that is the value the control shows.
    EXPECT_NE(d->plain_text().find("Nukus"), std::string::npos) << d->plain_text();
    EXPECT_NE(d->plain_text().find("Yuborish"), std::string::npos) << d->plain_text();

    TempDir dir;
    const fs::path source = dir.write("ariza.html", page);
    const std::string saved = html::write(*d);
    const fs::path save = dir.write("ariza-saved.html", saved);
    for (std::string_view kept : {R"(<script src="app.js"></script>)", R"(<link rel="stylesheet" href="ariza.css">)"})
        EXPECT_NE(saved.find(kept), std::string::npos) << kept << "\n" << saved;
    const auto raw = pandoc_raw_html(source);
    // A lower bound on the source keeps the comparison below from passing on two nearly empty
    // lists.
    EXPECT_GE(raw.size(), 12u);
    // Order counts as well as content: a form's start tag, controls and end tag must come back in
    // the same sequence.
    EXPECT_EQ(pandoc_raw_html(save), raw) << saved;
    const auto parts = office_form_parts(dir.path(), source);
    // On a map, count gives 0 or 1, so this only asks that LibreOffice made a form at all. How
    // many of each element there are is compared on the next line.
    EXPECT_EQ(parts.count("<form:form"), 1u);
    EXPECT_EQ(office_form_parts(dir.path(), save), parts) << saved;

    auto again = html::read(saved);
    ASSERT_TRUE(again);
    // The second document needs its head set as well, or its save would lack the style sheet link
    // and the script and could not equal the first.
    again->html_head = html::kept_head(saved).value_or(std::string());
    EXPECT_EQ(html::write(*again), saved);

    // Writing back to HTML loses nothing, as the kept markup is in that same format.
    EXPECT_TRUE(d->losses_as(DocFormat::Html).empty());
    for (DocFormat other : {DocFormat::Docx, DocFormat::Odt, DocFormat::Markdown, DocFormat::Text}) {
        const auto losses = d->losses_as(other);
        EXPECT_NE(std::ranges::find(losses, Loss::RawMarkup), losses.end()) << static_cast<int>(other);
    }
}

// Markup that shows nothing (scripts, a form's own tags) gives another format
// nothing: LibreOffice lays the words of a DOCX, ODT or RTF save of the page where
// it lays those of a save of the same page without that markup.
TEST(HtmlRealFiles, MarkupThatShowsNothingAddsNoParagraphElsewhere) {
    if (!office_read::available()) GTEST_SKIP() << "LibreOffice is not installed";
    const std::string bare = "<html><body><p>Ariza shakli</p><p>Ism: Ali</p><p>Oxiri</p></body></html>";
    // The same three paragraphs as in the bare page, with a script or a form tag in each gap
    // between them.
    const std::string hidden =
        "<html><body><p>Ariza shakli</p><script>var x = 1;</script><form action=\"/yubor\"><p>Ism: Ali</p></form>"
        "<script>var y = 2;</script><p>Oxiri</p></body></html>";
    TempDir dir;
    for (const auto& [format, ext] :
         {std::pair{DocFormat::Docx, "docx"}, std::pair{DocFormat::Odt, "odt"}, std::pair{DocFormat::Rtf, "rtf"}}) {
        SCOPED_TRACE(ext);
        std::vector<double> ys;
        // The bare page must come first, because the comparison after the loop takes ys[0] as the
        // reference.
        for (const auto& [name, page] : {std::pair{"bare", bare}, std::pair{"hidden", hidden}}) {
            auto d = html::read(page);
            ASSERT_TRUE(d);
            auto bytes = kavrin_core::document::write(*d, format);
            ASSERT_TRUE(bytes) << bytes.error().display();
            const fs::path file =
                dir.write(std::string(name) + "." + ext, std::string(bytes->begin(), bytes->end()));
            auto laid = office_read::layout(file, dir.path());
            ASSERT_TRUE(laid) << laid.error();
            // The last word is measured because an extra paragraph anywhere above it would push it
            // down.
            auto last = laid->find("Oxiri");
            ASSERT_TRUE(last);
            ys.push_back(last->y);
        }
        // Even one empty line would move the word by far more than half a unit, so the tolerance
        // covers only rounding.
        EXPECT_NEAR(ys[1], ys[0], 0.5);
    }
}

namespace {

// Each word pandoc reads in a page with the classes of the spans around it.
std::map<std::string, std::string> pandoc_span_classes(const fs::path& page) {
    // Words are the keys, so a word that occurs twice keeps the classes of its last place. The
    // test page uses each word once for that reason to hold no surprises.
    std::map<std::string, std::string> out;
    const auto json = pandoc(page, "html", "json");
    if (!json) return {{"(pandoc failed)", ""}};
    // The classes are passed down as an argument, not kept in shared state, so what a span adds
    // ends with that span and does not reach the words after it.
    auto walk = [&out](const nlohmann::json& node, const std::string& classes, auto& self) -> void {
        if (node.is_object() && node.contains("t")) {
            if (node["t"] == "Str") {
                out[node["c"].get<std::string>()] = classes;
                return;
            }
            if (node["t"] == "Span") {
                std::string inner = classes;
                // A span's content is a pair of attributes and inlines, and the attributes are id,
                // classes and key-value pairs. Each class is followed by a space, so a word in two
                // nested spans gets "katta ichki " with a space at the end.
                for (const auto& c : node["c"][0][1]) inner += c.get<std::string>() + " ";
                self(node["c"][1], inner, self);
                return;
            }
        }
        // Other nodes, such as bold text or paragraphs, hand the classes on unchanged, so a span
        // inside a b element is still found.
        if (node.is_structured())
            for (const auto& child : node) self(child, classes, self);
    };
    walk(nlohmann::json::parse(*json, nullptr, false)["blocks"], "", walk);
    return out;
}

}  // namespace

// A span's classes and the styles the model does not read stay around its words:
// LibreOffice lays the save out as the page, pandoc finds the same classes.
TEST(HtmlRealFiles, SpansKeepTheirClassesAndStyles) {
    REQUIRE_TOOL("pandoc");
    if (!on_path("soffice") || !on_path("pdftotext")) GTEST_SKIP() << "LibreOffice or pdftotext is not installed";
    TempDir dir;
    // Covers a single span, one nested in another, one with only a style attribute, one inside
    // bold text and one with no attributes.
    const std::string page =
        "<html><head><style>.katta { font-size: 28pt } .ichki { font-size: 40pt }</style></head><body>"
        "<p>Boshi <span class=\"katta\">KATTA so'z</span> keyin</p>"
        "<p>Ikki <span class=\"katta\">tashqi <span class=\"ichki\">ICHKI</span> yana</span> oxir</p>"
        "<p>Uch <span style=\"letter-spacing: 8pt; color: red\">KENG</span> tugadi</p>"
        "<p>To'rt <b><span class=\"katta\">QALIN</span></b> va <span>oddiy</span> tamom</p></body></html>";
    auto d = html::read(page);
    ASSERT_TRUE(d);
    d->html_head = html::kept_head(page).value_or(std::string());
    const std::string saved = html::write(*d);
    const fs::path source = dir.write("spans.html", page), save = dir.write("spans-saved.html", saved);
    const auto classes = pandoc_span_classes(source);
    // The outer class comes first. Checking this one on the source makes sure the helper sees
    // nested spans before the two maps are compared.
    EXPECT_EQ(classes.at("ICHKI"), "katta ichki ");
    EXPECT_EQ(pandoc_span_classes(save), classes) << saved;
    auto before = office_read::layout(source, dir.path(), "HTML (StarWriter)");
    auto after = office_read::layout(save, dir.path(), "HTML (StarWriter)");
    ASSERT_TRUE(before) << before.error();
    ASSERT_TRUE(after) << after.error();
    // These words stand after the spans, not in them. A lost font size or letter spacing makes the
    // span's text narrower and pulls the words behind it to the left.
    for (std::string_view word : {"keyin", "yana", "oxir", "tugadi", "va", "tamom"}) {
        SCOPED_TRACE(word);
        auto was = before->find(word), now = after->find(word);
        ASSERT_TRUE(was && now);
        EXPECT_NEAR(now->x, was->x, 1.0) << saved;
    }
    auto again = html::read(saved);
    ASSERT_TRUE(again);
    again->html_head = html::kept_head(saved).value_or(std::string());
    EXPECT_EQ(html::write(*again), saved);
    const auto losses = d->losses_as(DocFormat::Markdown);
    // Markdown cannot carry the kept classes and styles, so the loss is named as styles. Raw
    // markup must not be named, since spans are read into runs and not kept as source.
    EXPECT_NE(std::ranges::find(losses, Loss::Styles), losses.end());
    EXPECT_EQ(std::ranges::find(losses, Loss::RawMarkup), losses.end());
}
