/*
 * Pins down the document model: default values, equality, page and picture sizes, block insertion
 * and removal, and the storage behind runs and paragraphs. Block edits are checked against
 * std::vector's own. The storage tests copy a value, change the copy and look at the first again,
 * comparing record addresses or keys to tell sharing from mere equality. Picture tests use
 * hand-made headers without image data.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/document/block_shift.h"
#include "core/document/model.h"
#include "core/document/picture.h"

namespace kavrin_core::document {
namespace {

// Gives the PNG signature and an IHDR chunk up to its checksum, 29 bytes in all. Width and height
// go in most significant byte first, as PNG stores them, so 200 becomes 0, 0, 0, 200.
Bytes png_header(std::uint32_t w, std::uint32_t h) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
    b.insert(b.end(), {8, 6, 0, 0, 0});
    return b;
}

TEST(Model, NewDocumentHasDefaultA4PageAndNothingElse) {
    Document doc = Document::from_paragraphs({});
    EXPECT_TRUE(doc.blocks.empty());
    // A4 in points, 72 to the inch. The comparison is exact, so the default must be this very
    // float.
    EXPECT_EQ(doc.section.page.width, 595.27563f);
    EXPECT_EQ(doc.section.page.height, 841.8898f);
    EXPECT_EQ(doc.section.page.margins, page::Margins({72, 72, 72, 72, 35.4f, 35.4f}));
    EXPECT_FALSE(doc.section.first_page);
    EXPECT_FALSE(doc.source || doc.text || doc.format);

    Document two = Document::from_paragraphs({Paragraph::plain("a"), Paragraph::plain("b")});
    ASSERT_EQ(two.blocks.size(), 2u);
    EXPECT_EQ(std::get<Paragraph>(two.blocks[1]).text(), "b");
}

TEST(Model, PlainParagraphOfEmptyTextHasOneRun) {
    Paragraph p = Paragraph::plain("");
    ASSERT_EQ(p.runs.size(), 1u);
    EXPECT_EQ(p.runs[0].text, "");
    EXPECT_TRUE(p.runs[0].is_plain_text());
    // A paragraph with one empty run and a paragraph with no runs are different values, so code
    // that compares documents must keep them apart.
    EXPECT_NE(p, Paragraph{});
}

TEST(Model, AtomicRunsHoldObjectReplacement) {
    for (const document::Run& r : {Run::image_run(2), Run::note_run(0), Run::field_run(Field::NumPages)}) {
        // The object replacement character takes three bytes in UTF-8 but counts as one character,
        // so positions counted in characters step over the object at once.
        EXPECT_EQ(r.text, "\xEF\xBF\xBC");
        EXPECT_TRUE(r.is_atomic());
        EXPECT_EQ(r.char_len(), 1u);
        EXPECT_EQ(r.style, RunStyle{});
    }
    EXPECT_EQ(Run::image_run(2).image, 2u);
    EXPECT_FALSE(Run::image_run(2).note);
}

TEST(Model, EqualityComparesEveryFieldAndNanIsUnequal) {
    RunStyle a;
    a.font = Symbol::intern("Arial");
    RunStyle b = a;
    EXPECT_EQ(a, b);
    // Font names are compared with their case, so the two symbols differ.
    b.font = Symbol::intern("arial");
    EXPECT_NE(a, b);
    b = a;
    b.size = 11.0f;
    EXPECT_NE(a, b);
    // NaN is unequal to itself, so a style with such a size does not even equal its own copy.
    a.size = std::numeric_limits<float>::quiet_NaN();
    b.size = a.size;
    EXPECT_NE(a, b);

    Paragraph p = Paragraph::plain("x");
    Paragraph q = p;
    q.format.role = Role::heading(2);
    EXPECT_NE(p, q);
    q.format.role = Role::Normal{};
    EXPECT_EQ(p, q);
    q.native = Native{"<w:pPr/>", "", DocFormat::Docx};
    EXPECT_NE(p, q);
}

TEST(Model, HeadingLevelIsClamped) {
    // Levels are clamped to 1 to 3 on the way in, so 0 gives 1 and 9 gives 3. A role that is no
    // heading has no level at all.
    EXPECT_EQ(Role::heading(0).heading_level(), 1);
    EXPECT_EQ(Role::heading(2).heading_level(), 2);
    EXPECT_EQ(Role::heading(9).heading_level(), 3);
    EXPECT_FALSE(Role{}.heading_level());
    // Fixes the heading's place among the variant's alternatives; putting another one before it
    // would change the index.
    EXPECT_EQ(Role::heading(1).kind.index(), 2u);
}

TEST(Model, PageSetupAndPaper) {
    page::PageSetup a5 = page::PageSetup::make(page::Paper::A5, true);
    // Landscape swaps the sides, so the width here is A5's long side.
    EXPECT_EQ(a5.width, 595.27563f);
    EXPECT_EQ(a5.height, 419.52756f);
    EXPECT_EQ(a5.margins, page::Margins{});
    EXPECT_TRUE(a5.is_landscape());

    struct Case { float w, h; std::optional<page::Paper> want; };
    // A size matches a paper in either orientation and with a little slack: 613.9 is 1.9 points
    // from Letter's 612 and still counts, while 614.5, 2.5 points away, matches nothing.
    for (const Case& c : std::initializer_list<Case>{
             {841.8898f, 595.27563f, page::Paper::A4},
             {613.9f, 790.1f, page::Paper::Letter},
             {614.5f, 792.0f, std::nullopt},
             {612.0f, 1008.0f, page::Paper::Legal},
             {595.27563f, 419.52756f, page::Paper::A5},
         }) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        page::PageSetup p;
        p.width = c.w;
        p.height = c.h;
        EXPECT_EQ(p.paper(), c.want);
    }
}

TEST(Model, ImageSizeFromPictureHeaders) {
    // Pixels become points at 96 to the inch, a factor of 0.75: 200 by 100 gives 150 by 75.
    Image png = Image::from_data(png_header(200, 100), "png");
    EXPECT_EQ(png.width, 150.0f);
    EXPECT_EQ(png.height, 75.0f);
    EXPECT_EQ(png.format, "png");

    Bytes junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    // Data of no known kind is kept with the format it was given; the zero size marks it as
    // unmeasured.
    Image none = Image::from_data(junk, "jpeg");
    EXPECT_EQ(none.width, 0.0f);
    EXPECT_EQ(none.height, 0.0f);
    EXPECT_EQ(none.data, junk);
    EXPECT_EQ(none.format, "jpeg");

    // A PNG signature cut before its header gives no size.
    Bytes cut = png_header(10, 10);
    // The width field takes bytes 16 to 19, so 18 bytes end in the middle of it.
    cut.resize(18);
    EXPECT_EQ(Image::from_data(cut, "").width, 0.0f);
}

TEST(Model, PictureHeadersOfEachKind) {
    auto bytes = [](std::initializer_list<int> v) {
        Bytes b;
        for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
        return b;
    };
    struct Case { const char* name; Bytes data; PictureKind kind; std::uint32_t w, h; };
    // The kinds differ in byte order and layout. GIF puts the low byte first, so 0x40, 0x01 is
    // 320. JPEG needs a walk over earlier segments to the frame header, where height comes before
    // width. A BMP stored top-down has a negative height, which must come out as 10. Lossless WebP
    // packs each side less one into 14 bits. The TIFF gives one side as a short and the other as a
    // long.
    std::vector<Case> cases = {
        {"gif", bytes({'G', 'I', 'F', '8', '9', 'a', 0x40, 0x01, 0xF0, 0x00}), PictureKind::Gif, 320, 240},
        {"jpeg", bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0xE0,
                        0x02, 0x80, 0x03}),
         PictureKind::Jpeg, 640, 480},
        {"bmp top-down", bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 10, 0, 0, 0, 0xF6, 0xFF,
                                0xFF, 0xFF}),
         PictureKind::Bmp, 10, 10},
        {"webp lossless", bytes({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 0, 0, 0, 0,
                                 0x2F, 0x09, 0xC0, 0x01, 0x00, 0, 0, 0, 0, 0}),
         PictureKind::Webp, 10, 8},
        {"tiff big-endian", bytes({'M', 'M', 0, '*', 0, 0, 0, 8, 0, 2, 1, 0, 0, 3, 0, 0, 0, 1, 0, 7, 0, 0, 1, 1,
                                   0, 4, 0, 0, 0, 1, 0, 0, 0, 9}),
         PictureKind::Tiff, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto size = picture_size(c.data);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->kind, c.kind);
        EXPECT_EQ(size->width, c.w);
        EXPECT_EQ(size->height, c.h);
    }
}

}  // namespace
// Blocks put in and taken out leave the list std::vector's insert and erase leave, paragraphs
// beside other blocks, at the start, inside and at the end, with and without room to spare.
TEST(Model, BlocksPutInOrTakenOutLeaveTheListAsAVectorWould) {
    const auto list = [] {
        std::vector<Block> b;
        b.emplace_back(Paragraph::plain("bir"));
        b.emplace_back(Table::grid(1, 1));
        b.emplace_back(Paragraph::plain("ikki"));
        b.emplace_back(PageBreak{});
        b.emplace_back(Paragraph::plain("uch"));
        return b;
    };
    const auto more = [] {
        std::vector<Block> b;
        b.emplace_back(Paragraph::plain("yangi"));
        b.emplace_back(PageBreak{});
        return b;
    };
    // The position 5 is the end of the list, where an insert appends. With room for 16, the five
    // blocks and two new ones fit without a new allocation, so elements are shifted in place.
    for (const bool spare : {false, true})
        for (std::size_t at = 0; at <= 5; ++at) {
            SCOPED_TRACE(::testing::Message() << "at " << at << (spare ? ", room to spare" : ""));
            std::vector<Block> want = list();
            std::vector<Block> more_want = more();
            want.insert(want.begin() + static_cast<std::ptrdiff_t>(at), more_want.begin(), more_want.end());
            std::vector<Block> got = list();
            if (spare) got.reserve(16);
            insert_blocks(got, at, more());
            EXPECT_EQ(got, want);
            // A count of 9 runs past the end from any position and must stop there: at 3 it takes
            // out the last two blocks.
            for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{9}}) {
                std::vector<Block> erased = list();
                erase_blocks(erased, at, count);
                std::vector<Block> erased_want = list();
                // At the end there is nothing to take out, so the expected list stays whole.
                if (at < erased_want.size())
                    erased_want.erase(erased_want.begin() + static_cast<std::ptrdiff_t>(at),
                                      erased_want.begin() + static_cast<std::ptrdiff_t>(std::min(at + count, erased_want.size())));
                EXPECT_EQ(erased, erased_want) << count << " taken out";
            }
        }
}

}  // namespace kavrin_core::document

namespace {

using DocRun = kavrin_core::document::Run;
using kavrin_core::document::RunStyle;
using kavrin_core::document::Native;

// Rare markup kept out of line: copies are deep, and it reads and compares like an optional.
TEST(Boxed, CopiesAreDeepAndCompareLikeOptionals) {
    DocRun a = DocRun::text_run("x");
    EXPECT_FALSE(a.native);
    EXPECT_EQ(a.native, std::nullopt);
    a.native = Native{"<w:sym/>", "", kavrin_core::document::DocFormat::Docx};
    DocRun b = a;
    // The box belongs to b alone, so the write must not show through a.
    b.native->markup = "<w:tab/>";
    EXPECT_EQ(a.native->markup, "<w:sym/>") << "a copy shares nothing";
    EXPECT_NE(a, b);
    b.native = a.native;
    EXPECT_EQ(a, b);
    // The box converts to a real std::optional and compares with one, so code written for
    // optionals works on it.
    const std::optional<Native> plain = a.native;
    EXPECT_EQ(a.native, plain);
    DocRun moved = std::move(b);
    EXPECT_EQ(moved, a);
    moved.native.reset();
    EXPECT_EQ(moved.native.value_or(Native{"none", "", kavrin_core::document::DocFormat::Docx}).markup, "none");
    EXPECT_THROW((void)moved.native.value(), std::bad_optional_access);
}

// Runs copied from one another share one formatting record; changing one run's
// formatting changes no other run, whoever holds a copy and on whatever thread.
TEST(SharedStyle, CopiesShareOneRecordUntilOneIsChanged) {
    RunStyle bold;
    bold.bold = true;
    const DocRun a = DocRun::text_run("a", bold);
    DocRun b = a;
    EXPECT_EQ(&a.style.get(), &b.style.get()) << "a copy holds the same record";
    // Asking to edit a shared record first gives the run a copy of its own; reading through get()
    // or -> never does. The address check further down shows the other half: a record with one
    // holder is not copied again.
    b.style.edit().italic = true;
    EXPECT_TRUE(a.style->bold);
    EXPECT_FALSE(a.style->italic) << "the change went to b's own copy";
    EXPECT_TRUE(b.style->bold && b.style->italic);
    EXPECT_NE(a, b);
    const RunStyle* own = &b.style.get();
    b.style.edit().size = 14.0f;
    EXPECT_EQ(&b.style.get(), own) << "a record no other run holds is changed in place";

    // Equal formatting made apart compares equal; the default is no record at all.
    DocRun c = DocRun::text_run("a");
    c.style.edit().bold = true;
    EXPECT_EQ(a, c);
    // With bold off again the style equals the default, whether or not it still holds a record.
    c.style.edit().bold = false;
    EXPECT_EQ(c.style, DocRun::text_run("a").style);
    EXPECT_EQ(c.style, RunStyle{});
    DocRun plain = DocRun::text_run("a", RunStyle{});
    EXPECT_EQ(&plain.style.get(), &DocRun::text_run("b").style.get()) << "one default for all";

    // Copies made, changed and dropped on other threads leave the first as it was.
    std::vector<DocRun> runs(8, a);
    {
        // The threads join when this vector goes out of scope, so the inner block must end before
        // the runs are read below.
        std::vector<std::jthread> threads;
        for (DocRun& run : runs)
            threads.emplace_back([&run, &a] {
                // Threads share just a, which they copy and never change, and write to a run of
                // their own. Even rounds put a's record back and odd ones keep the changed copy,
                // so records are taken up and dropped all the time. The last round, 1999, is odd,
                // which gives the size checked at the end.
                for (int i = 0; i < 2000; ++i) {
                    DocRun copy = a;
                    copy.style.edit().size = static_cast<float>(i);
                    run = i % 2 ? copy : a;
                }
            });
    }
    EXPECT_EQ(a.style, bold);
    for (const DocRun& run : runs) EXPECT_EQ(run.style->size, 1999.0f);
}

// A run's references are four bytes each and read like the optional indices they were.
TEST(SharedStyle, RunReferencesKeepEveryIndexUnderTheLimits) {
    // The last index is one below the largest 32-bit value, and it must still read as an index,
    // not as an empty reference.
    for (std::size_t index : {std::size_t{0}, std::size_t{1}, std::size_t{4'194'304}, std::size_t{0xFFFF'FFFE}}) {
        DocRun run = DocRun::image_run(index);
        ASSERT_TRUE(run.image);
        EXPECT_EQ(*run.image, index);
        EXPECT_EQ(run.image, index);
        EXPECT_EQ(std::optional<std::size_t>(run.image), index);
        EXPECT_FALSE(run.note);
        EXPECT_EQ(run.note, std::nullopt);
        run.image.reset();
        EXPECT_FALSE(run.image.has_value());
        EXPECT_EQ(run.image.value_or(7), 7u);
    }
    // The limit catches a new field that would make each run larger; rare parts belong in a box.
    EXPECT_LE(sizeof(DocRun), 80u) << "millions of runs in one document";
}


// A long document's paragraphs: the style's part is one record among copies and a
// list item sits out of line, so a plain paragraph is a few words of memory.
TEST(Model, AParagraphsStylePartIsSharedUntilOneIsChanged) {
    using kavrin_core::document::Paragraph;
    using kavrin_core::document::ResolvedFormat;
    EXPECT_LE(sizeof(Paragraph), 104u) << "hundreds of thousands of paragraphs in one document";
    Paragraph a = Paragraph::plain("a");
    EXPECT_FALSE(a.format.resolved.key()) << "a plain paragraph holds no record";
    a.format.resolved.edit().space_after = 6.0f;
    a.format.list = kavrin_core::document::ListItem{kavrin_core::document::ListKind::Numbered, 1};
    Paragraph b = a;
    // Equal keys mean one shared record, a stronger claim than equal values. The list item is not
    // shared in this way: b has its own copy, so its level can be set directly without an edit
    // step.
    EXPECT_EQ(a.format.resolved.key(), b.format.resolved.key());
    b.format.resolved.edit().indent_left = 36.0f;
    b.format.list->level = 2;
    EXPECT_EQ(a.format.resolved->indent_left, std::nullopt) << "the change went to b's own copy";
    EXPECT_EQ(a.format.list->level, 1);
    EXPECT_EQ(b.format.resolved->space_after, 6.0f);
    EXPECT_NE(a, b);
    // Undoing both changes does not bring the shared record back, so equality has to look at the
    // values.
    b.format.resolved.edit().indent_left.reset();
    b.format.list->level = 1;
    EXPECT_EQ(a, b) << "equal values made apart compare equal";
    // Assigning a default format drops the record instead of storing one full of defaults, so the
    // key is empty again.
    b.format.resolved = ResolvedFormat{};
    EXPECT_FALSE(b.format.resolved.key());
    EXPECT_EQ(b.format.resolved, ResolvedFormat{});
}

}  // namespace
