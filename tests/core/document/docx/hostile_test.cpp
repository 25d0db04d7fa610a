// Hostile and huge packages: an archive that inflates far beyond its size,
// nesting past the depth limit, nesting just inside it, and a 1,000-page body.
#include <gtest/gtest.h>
#include <pthread.h>

#include "core/document/docx/reader.h"
#include "core/document/io/io.h"
#include "tests/core/document/docx/fixture.h"
#include "tests/support/zip_raw.h"

using namespace docx_fixture;

namespace {

using Entry = zip_raw::Written;

Entry deflated_entry(std::string name, std::string_view text) { return zip_raw::deflated(std::move(name), text); }
// The size is what the part inflates to; the entry itself stays small, as the checks on the
// archive's size below confirm.
Entry bomb_entry(std::string name, std::uint32_t size) { return zip_raw::bomb(std::move(name), size); }

Bytes zip_of(const std::vector<Entry>& entries) { return zip_raw::build(entries); }

// The full length is reserved up front, since some callers ask for 100,000 repeats.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(DocxHostile, ZipBombIsRefused) {
    const std::string types = R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    // The main part inflates to 600 MiB, well past the 256 MiB that one part may have.
    Bytes bomb = zip_of({deflated_entry("[Content_Types].xml", types),
                         bomb_entry("word/document.xml", 600u << 20)});
    // The archive is under 4 MiB, so nothing about its own size could lead to the refusal; the
    // limit has to act on the inflated size.
    ASSERT_LT(bomb.size(), 4u << 20);
    auto d = docx::read(bomb);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().is<kavrin_core::error::Conversion>());
    // The message names the part and the limit, and is compared in full because it is what the
    // user gets to see.
    EXPECT_EQ(d.error().display(),
              "conversion error: document too large: part word/document.xml is larger than 256 MiB uncompressed");
}

TEST(DocxHostile, NestingPastTheLimitIsRefused) {
    struct Case {
        std::string_view name;
        std::string body;
    };
    // This is a hundred times the limit of 1000 levels. The content controls nest two elements per
    // repeat and so reach twice this depth.
    constexpr std::size_t deep = 100'000;
    for (const Case& c : std::initializer_list<Case>{
             {"content controls", repeat("<w:sdt><w:sdtContent>", deep) + repeat("</w:sdtContent></w:sdt>", deep)},
             {"hyperlinks in a paragraph", "<w:p>" + repeat("<w:hyperlink>", deep) + repeat("</w:hyperlink>", deep) + "</w:p>"},
             {"unclosed elements", repeat("<w:customXml>", deep)},
         }) {
        SCOPED_TRACE(c.name);
        auto d = read_body(c.body);
        ASSERT_FALSE(d);
        EXPECT_TRUE(d.error().display().starts_with("conversion error: malformed xml: elements nested deeper than"))
            << d.error().display();
    }
}

TEST(DocxHostile, NestingJustInsideTheLimitReads) {
    // The elements around the repeats count as well. For the first paragraph they are document,
    // body, p, r and t, which makes 995 levels; the table reaches 996 and the preserved object
    // 994, all below 1000.
    constexpr std::size_t deep = 990;
    std::string links = "<w:p>" + repeat("<w:smartTag>", deep) + "<w:r><w:t>deep</w:t></w:r>" +
                        repeat("</w:smartTag>", deep) + "</w:p>";
    std::string rows = "<w:tbl>" + repeat("<w:customXml>", deep) + "<w:tr><w:tc><w:p/></w:tc></w:tr>" +
                       repeat("</w:customXml>", deep) + "</w:tbl>";
    std::string preserved = "<w:p><w:r>" + repeat("<w:object>", deep) + repeat("</w:object>", deep) + "</w:r></w:p>";
    auto d = read_body(links + rows + preserved);
    ASSERT_TRUE(d) << d.error().debug();
    // The nested objects come out as a single replacement character in a paragraph of their own,
    // and the wrapped row still belongs to its table.
    ASSERT_EQ(shape(d->blocks), "P:deep|T|P:" + std::string(kObjectReplacement));
    EXPECT_EQ(std::get<Table>(d->blocks[1]).rows.size(), 1u);
}

TEST(DocxHostile, ThousandPagesRead) {
    constexpr int pages = 1000;
    std::string body;
    body.reserve(pages * 6000);
    for (int page = 0; page < pages; ++page) {
        body += fmt::format(R"(<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>Page {}</w:t></w:r></w:p>)", page);
        // With the heading this makes 31 paragraphs a page. Each of these has three runs, the
        // middle one bold.
        for (int i = 0; i < 30; ++i) {
            body += R"(<w:p><w:pPr><w:jc w:val="both"/><w:spacing w:after="120"/></w:pPr><w:r><w:t xml:space="preserve">Some words </w:t></w:r>)"
                    R"(<w:r><w:rPr><w:b/><w:sz w:val="24"/></w:rPr><w:t>in bold</w:t></w:r><w:r><w:t xml:space="preserve"> and more text.</w:t></w:r></w:p>)";
        }
        // Pages 0, 10, 20 and so on up to 990 get a table, 100 in all.
        if (page % 10 == 0) {
            body += R"(<w:tbl><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/></w:tblGrid>)"
                    R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>)"
                    R"(<w:tc><w:p><w:r><w:t>b</w:t></w:r></w:p></w:tc></w:tr></w:tbl>)";
        }
        // The last page has no break after it, hence 999 breaks for 1000 pages.
        if (page + 1 < pages) body += R"(<w:p><w:r><w:br w:type="page"/></w:r></w:p>)";
    }
    Bytes bytes = package_of(Spec{body + "<w:sectPr/>", {}, {}, true});
    // Through the format dispatch, as the editor opens it.
    auto d = kavrin_core::document::read(bytes, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().debug();
    EXPECT_EQ(d->format, DocFormat::Docx);
    std::size_t breaks = 0, tables = 0, paragraphs = 0;
    for (const Block& b : d->blocks) {
        // Each test adds 0 or 1. The total of exactly 31,000 paragraphs also shows that a
        // paragraph holding nothing but a page break becomes a break and leaves no empty paragraph
        // behind.
        breaks += std::holds_alternative<PageBreak>(b);
        tables += std::holds_alternative<Table>(b);
        paragraphs += std::holds_alternative<Paragraph>(b);
    }
    EXPECT_EQ(breaks, static_cast<std::size_t>(pages - 1));
    EXPECT_EQ(tables, static_cast<std::size_t>(pages / 10));
    EXPECT_EQ(paragraphs, static_cast<std::size_t>(pages * 31));
    // Index 0 is the first page's heading, so 1 is the first paragraph of body text.
    EXPECT_EQ(para(*d, 1).runs.size(), 3u);
    EXPECT_TRUE(para(*d, 1).runs[1].style->bold);
}

// Trees built in memory are not bounded by the parser: the reader's own
// recursion through wrappers and row wrappers stops at the same limit.
TEST(DocxHostile, ReaderRecursionIsBounded) {
    // Wraps the element from the inside out in a loop, so that building the tree needs no
    // recursion. The innermost element is taken by value, which lets the same run serve again
    // further down.
    auto nested = [](std::string_view name, std::size_t depth, xml::Element inner) {
        for (std::size_t i = 0; i < depth; ++i) inner = xml::Element(name).with_child(std::move(inner));
        return inner;
    };
    // The package only gives the reader something to be built on; the bodies are made by hand
    // below and never pass through the XML parser with its own limit.
    Bytes bytes = package_of(Spec{"<w:p/>", {}, {}, true});
    auto pkg = package::Package::open(bytes);
    ASSERT_TRUE(pkg);
    auto parts = docx::Parts::locate(*pkg);
    ASSERT_TRUE(parts);

    xml::Element run = xml::Element("w:r").with_child(xml::Element("w:t").with_text("x"));
    xml::Element body = xml::Element("w:body").with_child(
        xml::Element("w:p").with_child(nested("w:smartTag", 1500, run)));
    // Each case has its own reader, so nothing left over from a failed read can affect the next
    // one.
    docx::Reader reader(*pkg, *parts);
    auto blocks = reader.blocks(body, false);
    ASSERT_FALSE(blocks);
    EXPECT_EQ(blocks.error().display(), "conversion error: malformed xml: elements nested deeper than 1000 levels");

    xml::Element row = xml::Element("w:tr").with_child(xml::Element("w:tc").with_child(xml::Element("w:p")));
    // Rows are found through wrappers on a path of their own, apart from the runs in a paragraph,
    // so the limit has to be checked there as well.
    xml::Element table = xml::Element("w:tbl").with_child(nested("w:customXml", 1500, row));
    docx::Reader again(*pkg, *parts);
    auto rows = again.blocks(xml::Element("w:body").with_child(table), false);
    ASSERT_FALSE(rows);
    EXPECT_TRUE(rows.error().is<kavrin_core::error::Conversion>());

    // Inside the limit the same shapes read.
    docx::Reader fine(*pkg, *parts);
    auto ok = fine.blocks(xml::Element("w:body").with_child(xml::Element("w:p").with_child(nested("w:smartTag", 900, run))), false);
    ASSERT_TRUE(ok) << ok.error().debug();
    EXPECT_EQ(shape(*ok), "P:x");
}

TEST(DocxHostile, AHugeUnusedPartIsCopiedThroughUnread) {
    // A few megabytes of deflate data that would inflate past what one part may hold.
    Bytes source = package_of(Spec{"<w:p><w:r><w:t>matn</w:t></w:r></w:p><w:sectPr/>", {}, {}, true});
    std::vector<Entry> entries;
    // The entries are taken over still compressed, with their method, checksum and sizes, so the
    // new archive holds the same parts plus one.
    for (const zip_raw::Entry& e : zip_raw::entries(source)) entries.push_back({e.name, e.method, e.compressed, e.crc, e.size, e.flags});
    // No relationship names this part, and at 600 MiB it would break the limit if it were
    // inflated. Reading can succeed only if it is left alone.
    const Entry huge = bomb_entry("customXml/item1.xml", 600u << 20);
    entries.push_back(huge);
    source = zip_of(entries);
    ASSERT_LT(source.size(), 4u << 20);

    auto d = kavrin_core::document::read(source, DocFormat::Docx);
    ASSERT_TRUE(d) << d.error().display();
    // The document is changed before saving, so the body has to be written again while the huge
    // part is merely carried over.
    d->blocks.push_back(Paragraph::plain("yana"));
    std::vector<std::string> left_out;
    auto saved = kavrin_core::document::write(*d, DocFormat::Docx, &left_out);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_TRUE(left_out.empty());
    bool kept = false;
    for (const zip_raw::Entry& e : zip_raw::entries(*saved)) {
        // The compressed bytes, the size and the checksum must all be equal; a part missing from
        // the saved archive leaves the flag false.
        if (e.name == huge.name) kept = e.compressed == huge.data && e.size == huge.size && e.crc == huge.crc;
    }
    EXPECT_TRUE(kept) << "the part goes on byte for byte";
    auto back = kavrin_core::document::read(*saved, DocFormat::Docx);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->plain_text(), "matn\nyana");
}

TEST(DocxHostile, DeepWrappersReadOnASmallStack) {
    // 990 links, insertions and smart tags round one run, read on a thread with a
    // 256 KiB stack: the walk through them keeps its own stack.
    constexpr std::size_t deep = 990;
    std::string open, close;
    for (std::size_t i = 0; i < deep; ++i) {
        // The three kinds take turns, 330 of each, so the walk has to pass from one kind to
        // another at each level.
        const char* name = i % 3 == 0 ? "w:hyperlink" : i % 3 == 1 ? "w:ins" : "w:smartTag";
        open += fmt::format("<{}>", name);
        // End tags are put in at the front, so the last element opened is the first one closed.
        close.insert(0, fmt::format("</{}>", name));
    }
    const Bytes bytes = package_of(Spec{"<w:p>" + open + "<w:r><w:t>ichkarida</w:t></w:r>" + close + "</w:p>", {}, {}, true});
    // Carries the input into the thread and the outcome back, so that the assertions can run on
    // the test's own thread.
    struct Job {
        const Bytes* bytes;
        std::string text;
        bool read = false;
    } job{&bytes, {}, false};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer's frames are several times larger, the tree's own teardown among them.
    constexpr std::size_t stack = 2048 * 1024;
#else
    // Spread over 990 levels this is about 264 bytes a level, too little for a function call with
    // its locals at each one.
    constexpr std::size_t stack = 256 * 1024;
#endif
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stack), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      auto* j = static_cast<Job*>(arg);
                      // Parsing, reading and the destruction of the document all take place inside
                      // this function, and so on the small stack.
                      auto d = docx::read(*j->bytes);
                      j->read = d.has_value();
                      if (d) j->text = d->plain_text();
                      return nullptr;
                  },
                  &job),
              0);
    // The job lives on this function's stack and is written by the thread, so the join must come
    // before its fields are looked at.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    ASSERT_TRUE(job.read);
    EXPECT_EQ(job.text, "ichkarida");
}

// Thousands of sections each naming one header of thousands of lines: each section's
// copy of its bands is bounded together, so the file reads in bounded memory; the
// first sections keep theirs.
TEST(DocxHostile, ManySectionsNamingOneLongHeaderAreBounded) {
    // Unbounded copies would come to 3,000 times 2,000, or six million header paragraphs.
    constexpr std::size_t kSections = 3'000, kLines = 2'000;
    Spec spec;
    const std::string section =
        R"(<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="rId10"/></w:sectPr></w:pPr></w:p>)";
    spec.body = repeat("<w:p><w:r><w:t>x</w:t></w:r></w:p>" + section, kSections) + "<w:p/><w:sectPr/>";
    spec.rels.push_back({"rId10", "header", "header1.xml"});
    spec.parts["word/header1.xml"] = part_xml("hdr", repeat("<w:p/>", kLines));
    auto d = read(spec);
    ASSERT_TRUE(d) << d.error().display();
    std::size_t breaks = 0, banded = 0, copied = 0;
    const PageBreak* first = nullptr;
    for (const Block& b : d->blocks)
        if (const auto* br = std::get_if<PageBreak>(&b); br && br->closes) {
            ++breaks;
            if (!first) first = br;
            if (!br->bands) continue;
            ++banded;
            copied += br->bands->header_footer.header.size();
        }
    EXPECT_EQ(breaks, kSections);
    ASSERT_GT(banded, 0u);
    EXPECT_LT(banded, kSections);
    // The budget of 250,000 paragraphs is enough for 125 sections of 2,000 lines; the extra term
    // allows for one header that crosses the limit.
    EXPECT_LE(copied, 250'000u + kLines);
    // The first section's pages show its header.
    ASSERT_TRUE(first && first->bands);
    EXPECT_EQ(first->bands->header_footer.header.size(), kLines);
}
