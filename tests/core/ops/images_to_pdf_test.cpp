/*
 * Builds small PNG, JPEG and TIFF files, turns them into PDFs with images_to_pdf and reads the
 * result back through qpdf. The helpers at the top make the input images in memory and pull each
 * page's size, placement and image out of the output. Two tests call the building blocks
 * jpeg_header and flatten_alpha directly; the others go through whole files and check page
 * geometry, colour spaces, sample values, progress events and what is left on disk after a
 * failure.
 */
#include "core/ops/images_to_pdf.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <stb/stb_image_write.h>

#include <cmath>
#include <sstream>

#include "tests/core/ops/pdf_fixture.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using kavrin_core::job::JobContext;
using kavrin_core::job::Progress;
using namespace kavrin_core::ops;
namespace fs = std::filesystem;

// The stb writers may hand over their output in several pieces, so each call appends. The context
// must point to a std::string.
void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A PNG of `channels` samples a pixel (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA), every pixel `pixel`.
std::string stb_png(int w, int h, int channels, std::vector<std::uint8_t> pixel) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < w * h; ++i) data.insert(data.end(), pixel.begin(), pixel.end());
    std::string out;
    // The last argument is the row stride in bytes; rows are packed, so it is width times channels
    // with no padding.
    stbi_write_png_to_func(append, &out, w, h, channels, data.data(), w * channels);
    return out;
}

std::string stb_jpeg(int w, int h) {
    // Each sample is 90, so the picture looks grey, yet it has three components and must come out
    // as /DeviceRGB.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w * h * 3), 90);
    std::string out;
    stbi_write_jpg_to_func(append, &out, w, h, 3, data.data(), 80);
    return out;
}

// What one output page shows. The image handle belongs to the QPDF it was read from, so that
// object must outlive the view.
struct PageView {
    std::vector<double> media;
    std::vector<double> cm;  // w 0 0 h x y
    QPDFObjectHandle image;
};

std::vector<PageView> read_pages(QPDF& pdf) {
    std::vector<PageView> out;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        PageView view;
        for (auto& v : page.getKey("/MediaBox").getArrayAsVector()) view.media.push_back(v.getNumericValue());
        auto data = page.getKey("/Contents").getStreamData(qpdf_dl_generalized);
        // The content is expected to begin with q and the six numbers of the cm operator. Where a
        // number cannot be read, zero is stored, so cm has six entries in any case and a wrong
        // stream shows up as wrong values.
        std::istringstream in(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
        std::string token;
        in >> token;  // q
        for (int i = 0; i < 6; ++i) {
            double v = 0;
            in >> v;
            view.cm.push_back(v);
        }
        view.image = page.getKey("/Resources").getKey("/XObject").getKey("/Im0");
        out.push_back(view);
    }
    return out;
}

// Returns the samples after filters such as Flate are undone. A JPEG stream is not decoded at this
// level and would come back still compressed.
std::string pixels(QPDFObjectHandle image) {
    auto data = image.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST(JpegHeader, PassesOnlyEightBitGreyAndColourFrames) {
    // SOI, an APP0 segment, then a frame marker with precision, height 0x0102, width 0x0304, components.
    auto jpeg = [](std::uint8_t marker, std::uint8_t precision, std::uint8_t components) {
        // The APP0 length of 4 counts its own two bytes, leaving J and F as payload. The frame
        // marker then follows two 0xFF bytes, the first of them fill. The data ends at the
        // component count, the last byte a reader needs here.
        return std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xFF, marker, 0x00,
                                         0x11, precision, 0x01, 0x02, 0x03, 0x04, components};
    };
    const JpegHeader rgb{"/DeviceRGB", 0x0304, 0x0102};
    const JpegHeader grey{"/DeviceGray", 0x0304, 0x0102};
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<JpegHeader> want;
    };
    const Case cases[] = {
        {jpeg(0xC0, 8, 3), rgb},             // baseline, after a fill byte
        {jpeg(0xC2, 8, 1), grey},            // progressive grey
        {jpeg(0xCF, 8, 3), rgb},             // arithmetic lossless: any frame counts
        {jpeg(0xC0, 8, 4), std::nullopt},    // CMYK
        {jpeg(0xC0, 12, 3), std::nullopt},   // 12-bit samples
        {jpeg(0xC4, 8, 3), std::nullopt},    // a Huffman table is no frame; then the data runs out
        {{0xFF, 0xD8}, std::nullopt},
        {{0x89, 'P', 'N', 'G'}, std::nullopt},
    };
    // Byte 10 is the frame marker, printed to tell the cases apart; the two short inputs print 0.
    for (const Case& c : cases) EXPECT_EQ(jpeg_header(c.bytes), c.want) << int(c.bytes.size() > 10 ? c.bytes[10] : 0);
    auto truncated = jpeg(0xC0, 8, 3);
    // Without the component count the colour space is unknown, so the header must be refused
    // instead of read past the end.
    truncated.resize(truncated.size() - 1);
    EXPECT_EQ(jpeg_header(truncated), std::nullopt);
}

TEST(FlattenAlpha, CompositesOverWhite) {
    const std::vector<std::uint8_t> rgba{0, 0, 0, 0, 0, 0, 0, 128, 10, 20, 30, 255, 200, 100, 0, 64};
    // Each channel is (colour * alpha + 255 * (255 - alpha)) / 255 in whole numbers, remainder
    // dropped. Black at alpha 128 gives 255 * 127 / 255 = 127. For the last pixel, 200 at alpha 64
    // gives 61505 / 255 = 241. Alpha 0 gives white and alpha 255 keeps the colour.
    const std::vector<std::uint8_t> want{255, 255, 255, 127, 127, 127, 10, 20, 30,
                                         (200 * 64 + 255 * 191) / 255, (100 * 64 + 255 * 191) / 255, 191};
    EXPECT_EQ(flatten_alpha(rgba), want);
}

TEST(ImagesToPdf, PagesFitA4AndKeepJpegBytes) {
    kavrin_test::TempDir dir;
    const fs::path wide = dir.write("wide.png", kavrin_test::rgb_png(3000, 2000, [](auto, auto) {
        return kavrin_test::Rgb{1, 2, 3};
    }));
    const fs::path icon = dir.write("icon.png", kavrin_test::rgb_png(100, 100, [](auto x, auto) {
        return kavrin_test::Rgb{static_cast<std::uint8_t>(x), 0, 0};
    }));
    const std::string jpeg_bytes = stb_jpeg(40, 60);
    // The spaces, semicolon and $(x) would be split or expanded by a shell, so the name must reach
    // the file calls and the progress message unchanged.
    const fs::path photo = dir.write("photo name; $(x).jpg", jpeg_bytes);
    std::vector<Progress> seen;
    auto ctx = JobContext::make([&](Progress p) { seen.push_back(p); });
    const fs::path out = dir / "out.pdf";
    const std::vector<fs::path> inputs{wide, icon, photo};
    ASSERT_TRUE(images_to_pdf(inputs, out, ctx));

    auto inspected = kavrin_test::inspect(out);
    EXPECT_TRUE(inspected.valid) << inspected.check_output;
    QPDF pdf;
    pdf.processFile(out.c_str());
    EXPECT_EQ(pdf.getPDFVersion(), "1.5");
    auto pages = read_pages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    // An ASSERT in here leaves only the lambda, not the test, but it does keep the loop from
    // reading past the shorter vector.
    auto near = [](const std::vector<double>& got, const std::vector<double>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.002) << i;
    };
    near(pages[0].media, {0, 0, 841.89, 595.276});
    // A picture wider than tall gets a landscape page. 3000 x 2000 fills the width of 841.89, so
    // its height is 841.89 * 2 / 3 = 561.26, and the rest is halved to centre it: (595.276 -
    // 561.26) / 2 = 17.008.
    near(pages[0].cm, {841.89, 0, 0, 561.26, 0, 17.008});
    near(pages[1].media, {0, 0, 595.276, 841.89});
    // A square picture gets a portrait page and is enlarged to its full width. The margin below is
    // (841.89 - 595.276) / 2 = 123.307.
    near(pages[1].cm, {595.276, 0, 0, 595.276, 0, 123.307});
    near(pages[2].media, {0, 0, 595.276, 841.89});

    auto jpeg = pages[2].image;
    EXPECT_EQ(jpeg.getDict().getKey("/Filter").getName(), "/DCTDecode");
    EXPECT_EQ(jpeg.getDict().getKey("/ColorSpace").getName(), "/DeviceRGB");
    EXPECT_EQ(jpeg.getDict().getKey("/Width").getIntValue(), 40);
    auto raw = jpeg.getRawStreamData();
    // The raw stream must equal the input file byte for byte: the JPEG is embedded as it is, with
    // no second lossy encoding.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), jpeg_bytes);
    EXPECT_EQ(pages[1].image.getDict().getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_EQ(pixels(pages[0].image).substr(0, 6), std::string("\1\2\3\1\2\3"));

    ASSERT_EQ(seen.size(), 3u);
    // The message is the input's path and the count starts at 1, so the second of three files
    // reports 2 of 3.
    EXPECT_EQ(seen[1], (Progress{icon.string(), 2, 3, false}));
    EXPECT_EQ(seen[2].message, photo.string());
}

TEST(ImagesToPdf, GreyStaysGreyAndTransparencyTurnsWhite) {
    kavrin_test::TempDir dir;
    const fs::path grey = dir.write("grey.png", stb_png(4, 3, 2, {77, 255}));
    const fs::path clear = dir.write("clear.png", stb_png(3, 4, 4, {0, 0, 0, 0}));
    const fs::path half = dir.write("half.png", stb_png(2, 2, 4, {0, 0, 0, 128}));
    const fs::path out = dir / "out.pdf";
    const std::vector<fs::path> inputs{grey, clear, half};
    ASSERT_TRUE(images_to_pdf(inputs, out, JobContext::silent()));
    QPDF pdf;
    pdf.processFile(out.c_str());
    auto pages = read_pages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].image.getDict().getKey("/ColorSpace").getName(), "/DeviceGray");
    // The opaque alpha channel is dropped and grey is not widened to RGB: 4 x 3 pixels give 12
    // bytes of 77, which is 0x4D.
    EXPECT_EQ(pixels(pages[0].image), std::string(12, '\x4D'));
    EXPECT_EQ(pages[1].image.getDict().getKey("/ColorSpace").getName(), "/DeviceRGB");
    // Fully clear black pixels turn white, and 3 x 4 pixels at three bytes each make 36.
    EXPECT_EQ(pixels(pages[1].image), std::string(36, '\xFF'));
    // Black at alpha 128 over white is 127, or 0x7F, for each of the 2 x 2 x 3 samples.
    EXPECT_EQ(pixels(pages[2].image), std::string(12, '\x7F'));
    EXPECT_TRUE(kavrin_test::inspect(out).valid);
}

// What scanners and ImageMagick write: 16-bit grey, with and without alpha, and CMYK
// in 8 and 16 bits. Each becomes a page of its colour.
TEST(ImagesToPdf, SixteenBitGreyAndCmykTiffsAreTaken) {
    kavrin_test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> make;  // ImageMagick's arguments before the file name
        const char* space;
        std::string first_pixel;
    };
    const std::vector<Case> cases{
        {"grey16.tif", {"-size", "4x3", "xc:gray(50%)", "-depth", "16", "-colorspace", "Gray", "-type", "Grayscale"},
         "/DeviceGray", "\x80"},
        {"grey16a.tif",
         {"-size", "4x3", "xc:gray(50%)", "-depth", "16", "-colorspace", "Gray", "-type", "GrayscaleAlpha", "-alpha", "on"},
         "/DeviceGray", "\x80"},
        {"cmyk8.tif", {"-size", "4x3", "xc:red", "-depth", "8", "-colorspace", "CMYK"}, "/DeviceRGB", "\xFF\x00\x00"},
        {"cmyk16.tif", {"-size", "4x3", "xc:blue", "-depth", "16", "-colorspace", "CMYK", "-compress", "lzw"},
         "/DeviceRGB", std::string("\x00\x00\xFF", 3)},
    };
    std::vector<fs::path> inputs;
    for (const Case& c : cases) {
        std::vector<std::string> args{"convert"};
        args.insert(args.end(), c.make.begin(), c.make.end());
        args.push_back((dir / c.name).string());
        // The fixtures come from ImageMagick's convert, so the test fails here on a machine that
        // lacks it.
        ASSERT_EQ(kavrin_test::run(args), 0) << c.name;
        inputs.push_back(dir / c.name);
    }
    const fs::path out = dir / "out.pdf";
    auto done = images_to_pdf(inputs, out, JobContext::silent());
    ASSERT_TRUE(done) << done.error().display();
    QPDF pdf;
    pdf.processFile(out.c_str());
    auto pages = read_pages(pdf);
    ASSERT_EQ(pages.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(pages[i].image.getDict().getKey("/Width").getIntValue(), 4);
        EXPECT_EQ(pages[i].image.getDict().getKey("/ColorSpace").getName(), cases[i].space);
        const std::string samples = pixels(pages[i].image);
        const std::string& want = cases[i].first_pixel;
        ASSERT_GE(samples.size(), want.size());
        // Colour conversion may round differently, so a difference of up to 2 is allowed. The
        // casts matter where char is signed: 0x80 would otherwise compare as -128.
        for (std::size_t k = 0; k < want.size(); ++k)
            EXPECT_NEAR(static_cast<unsigned char>(samples[k]), static_cast<unsigned char>(want[k]), 2) << k;
    }
}

TEST(ImagesToPdf, BadInputFailsAndWritesNothing) {
    kavrin_test::TempDir dir;
    const fs::path good = dir.write("good.png", stb_png(2, 2, 3, {1, 2, 3}));
    const fs::path text = dir.write("note.png", "just some text");
    // A PNG header claiming 40000 x 10 pixels.
    std::string huge = stb_png(1, 1, 3, {0, 0, 0});
    // Width and height are big-endian 32-bit numbers at bytes 16 and 20 of a PNG, after the
    // signature and the chunk's length and name. 0x9C40 is 40000. The pixel data still holds one
    // pixel, so the size must be judged from the header.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x9C, huge[19] = 0x40;
    huge[20] = 0, huge[21] = 0, huge[22] = 0, huge[23] = 10;
    const fs::path big = dir.write("big.png", huge);
    const fs::path out = dir / "out.pdf";
    struct Case {
        std::vector<fs::path> inputs;
        std::string text;
    };
    // In the second case a sound image comes before the bad one, so the failure strikes after work
    // has begun and must still leave no output.
    const Case cases[] = {
        {{}, "pdf error: no images to convert"},
        {{good, text}, "pdf error: " + text.string() + ": the image cannot be decoded"},
        {{big}, "pdf error: " + big.string() + ": image of 40000 x 10 pixels is too large"},
        {{dir / "missing.png"}, ""},
    };
    for (const Case& c : cases) {
        auto done = images_to_pdf(c.inputs, out, JobContext::silent());
        ASSERT_FALSE(done);
        // A case without a text is checked for the kind of its error, Io, instead of its wording.
        if (!c.text.empty()) EXPECT_EQ(done.error().display(), c.text);
        else EXPECT_TRUE(done.error().is<kavrin_core::error::Io>());
        EXPECT_FALSE(fs::exists(out));
    }
    auto ctx = JobContext::silent();
    // Cancelled before the call, so even a sound input must end in Cancelled with no file written.
    ctx.cancel.cancel();
    const std::vector<fs::path> one{good};
    auto cancelled = images_to_pdf(one, out, ctx);
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is<kavrin_core::error::Cancelled>());
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
