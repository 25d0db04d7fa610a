/*
 * Feeds hand-made pictures, runs and markup to the media helpers and compares what comes back,
 * with no files involved. Picture tests start from a few leading bytes, enough for the type or
 * pixel size to be found. Run tests change one field at a time to show what stops two neighbours
 * from merging. The last test turns markup into a native value and back, then places markers
 * around a run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "core/document/package/media.h"
#include "tests/support/bytes.h"

using namespace kavrin_core::document;
using namespace kavrin_core::document::package;

namespace {

using kavrin_test::bytes_of;

// The start of a PNG file of the given pixel size (signature and IHDR).
Bytes png_header(std::uint32_t w, std::uint32_t h) {
    // The length is given because the literal holds zero bytes that would otherwise end it early:
    // 8 signature bytes, 4 of chunk length (13) and 4 of chunk type make 16.
    std::string s("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    for (std::uint32_t v : {w, h}) {
        // PNG numbers are big-endian, so the highest byte goes first: 200 becomes 00 00 00 C8.
        for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
    }
    s += std::string("\x08\x06\0\0\0", 5);
    return bytes_of(s);
}

using kavrin_core::document::Run;

Run plain(std::string t, bool bold = false) {
    RunStyle style;
    style.bold = bold;
    return Run::text_run(std::move(t), style);
}

}  // namespace

TEST(PackageMedia, MediaTypesAndExtensions) {
    struct Case {
        std::string_view extension, want;
    };
    // Lookup ignores letter case, and an extension without an entry, webp or none at all, falls
    // back to the generic binary type.
    for (const Case& c : std::initializer_list<Case>{{"PNG", "image/png"},
                                                     {"Jpeg", "image/jpeg"},
                                                     {"jpg", "image/jpeg"},
                                                     {"TIF", "image/tiff"},
                                                     {"svg", "image/svg+xml"},
                                                     {"emf", "image/x-emf"},
                                                     {"wmf", "image/x-wmf"},
                                                     {"webp", "application/octet-stream"},
                                                     {"", "application/octet-stream"}}) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(media_type(c.extension), c.want);
    }
    // The result is the lower-cased text after the last dot, so "a.b.Jpeg" gives "jpeg"; no dot,
    // or nothing after it, gives an empty string.
    EXPECT_EQ(extension_of("media/Image1.PNG"), "png");
    EXPECT_EQ(extension_of("a.b.Jpeg"), "jpeg");
    EXPECT_EQ(extension_of("mimetype"), "");
    EXPECT_EQ(extension_of("name."), "");
}

TEST(PackageMedia, PictureExtensionAndExtent) {
    struct Case {
        std::string_view name;
        std::string format;
        Bytes data;
        std::string_view want;
    };
    using namespace std::string_view_literals;
    // A given format beats the data, so "PNG" over JPEG bytes yields png. With no format the
    // leading bytes decide. The sv suffix keeps embedded zeros, and the avif literal is split so
    // that the f of ftyp is not read as part of the hex escape.
    for (const Case& c : std::initializer_list<Case>{
             {"format text wins", "PNG", bytes_of("\xFF\xD8\xFF"), "png"},
             {"jpeg kept", "jpeg", {}, "jpeg"},
             {"jpeg bytes", "", bytes_of("\xFF\xD8\xFF\xE0"), "jpg"},
             {"gif87", "", bytes_of("GIF87a"), "gif"},
             {"webp", "", bytes_of("RIFF\1\2\3\4WEBPVP8 "), "webp"},
             {"tiff", "", bytes_of("II\x2A\x00"sv), "tiff"},
             {"avif", "", bytes_of("\0\0\0\x1C" "ftypavifXX"sv), "avif"},
             {"netpbm", "", bytes_of("P6\n"), "pbm"},
             {"bmp", "", bytes_of("BMxx"), "bmp"},
             {"short data", "", bytes_of("\x89PN"), ""},
             {"unknown", "", bytes_of("hello"), ""},
         }) {
        SCOPED_TRACE(c.name);
        Image image;
        image.format = c.format;
        image.data = c.data;
        EXPECT_EQ(image_extension(image), c.want);
    }

    Image png;
    png.data = png_header(200, 100);
    // Pixels become points at 96 per inch, a factor of 0.75: 200 x 100 gives 150 x 75.
    EXPECT_EQ(image_extent(png), (std::pair<float, float>{150.0f, 75.0f}));
    png.width = 300;
    png.height = 200;
    EXPECT_EQ(image_extent(png), (std::pair<float, float>{300.0f, 200.0f}));
    // One unusable side discards the stated size as a whole: the height of 200 is ignored too, and
    // the pixel size counts again.
    png.width = NAN;
    EXPECT_EQ(image_extent(png), (std::pair<float, float>{150.0f, 75.0f}));
    Image junk;
    junk.data = bytes_of("no picture");
    // Without a stated size or a readable header the extent falls back to 144 points, two inches,
    // each way.
    EXPECT_EQ(image_extent(junk), (std::pair<float, float>{144.0f, 144.0f}));
}

TEST(PackageMedia, MergesOnlyPlainEqualRuns) {
    auto merged = merge_runs({plain("Hel", true), plain("lo", true), plain("!")});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].text, "Hello");
    EXPECT_EQ(merged[1].text, "!");

    // An image run is a barrier: the texts on either side stay apart although their styles match.
    EXPECT_EQ(merge_runs({plain("a"), Run::image_run(0), plain("b")}).size(), 3u);

    kavrin_core::document::Run by_ann = plain("x"), by_bob = plain("y");
    by_ann.change = Revision{Symbol::intern("Ann"), RevisionKind::Insertion};
    by_bob.change = Revision{Symbol::intern("Bob"), RevisionKind::Insertion};
    // Both are insertions, so the differing author alone keeps them apart.
    EXPECT_EQ(merge_runs({by_ann, by_bob}).size(), 2u);
    kavrin_core::document::Run same_author = by_ann;
    EXPECT_EQ(merge_runs({by_ann, same_author}).size(), 1u);

    kavrin_core::document::Run anchored = plain("c");
    // Zero is a real comment value here, distinct from no comment, so this run joins neither
    // neighbour.
    anchored.comment = 0;
    EXPECT_EQ(merge_runs({plain("c"), anchored, plain("c")}).size(), 3u);

    kavrin_core::document::Run with_props = plain("p");
    with_props.properties = Native{"<w:rPr/>", "", DocFormat::Docx};
    // Equal native properties merge; the third run has none and stays separate.
    EXPECT_EQ(merge_runs({with_props, with_props, plain("p")}).size(), 2u);
}

TEST(PackageMedia, NativeMarkupAndMarkers) {
    auto tree = xml::parse("<w:bookmarkStart w:id=\"1\" w:name=\"a\"/>");
    ASSERT_TRUE(tree);
    Native native = structural(DocFormat::Docx, *tree);
    EXPECT_EQ(native.markup, "<w:bookmarkStart w:id=\"1\" w:name=\"a\"/>");
    EXPECT_TRUE(native.text.empty());
    // The tree comes back when the format matches, the flag is true and the markup parses; the
    // checks below break one condition each.
    EXPECT_TRUE(parse_native(native, DocFormat::Docx, true) == *tree);
    EXPECT_FALSE(parse_native(native, DocFormat::Odt, true));
    EXPECT_FALSE(parse_native(native, DocFormat::Docx, false));
    EXPECT_FALSE(parse_native(std::nullopt, DocFormat::Docx, true));
    EXPECT_FALSE(parse_native(Native{"<broken", "", DocFormat::Docx}, DocFormat::Docx, true));

    Markers markers;
    // The flag picks the side: false puts the marker before the w:r element, true after it.
    markers.push(xml::Element("w:bookmarkStart"), false);
    markers.push(xml::Element("w:bookmarkEnd"), true);
    xml::Element p("w:p");
    markers.write_into(p, "w:r");
    EXPECT_EQ(p.to_xml(), "<w:p><w:bookmarkStart/><w:r/><w:bookmarkEnd/></w:p>");
    Markers only_before;
    only_before.push(xml::Element("a"), false);
    xml::Element q("w:p");
    only_before.write_into(q, "w:r");
    // With nothing to stand after the run, no w:r is written.
    EXPECT_EQ(q.to_xml(), "<w:p><a/></w:p>");
}
