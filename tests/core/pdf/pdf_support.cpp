/*
 * Builds the PDF inputs that tests need and turns pages, images and text into values a test can
 * compare. Documents come about in two ways: make_pdf draws them through one shared PDFium binding
 * and writes a file, while the functions returning strings assemble the bytes by hand. Most of the
 * hand-made ones go through hand_pdf, which numbers objects by their position in the list, so
 * every "n 0 R" reference depends on list order. The two damaged documents write their own
 * cross-reference streams from offsets noted while the output grows.
 */
#include "tests/core/pdf/pdf_support.h"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

#include "core/paths.h"
#include "core/pdf/text_codec.h"
#include "core/utf8.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace kavrin_test::pdf {

using namespace kavrin_core::pdf;

// Follows the symlink of the running executable, so the library is found relative to the binary
// and not to the working directory. This needs Linux's /proc, and read_symlink throws if the link
// can't be read.
std::filesystem::path engine_dir() {
    kavrin_core::paths::AppPaths paths;
    paths.resources = kavrin_core::paths::resources_beside(std::filesystem::read_symlink("/proc/self/exe"));
    return paths.bundled_pdfium();
}

const PdfEngine& engine() {
    // Binding happens once, on the first call, and later calls share the result. If binding fails
    // the lambda throws, the static stays uninitialised, and the next call tries again.
    static const PdfEngine bound = [] {
        auto e = PdfEngine::bind(engine_dir());
        if (!e) throw std::runtime_error(e.error().display());
        return *e;
    }();
    return bound;
}

RunResult run(const std::vector<std::string>& argv) {
    RunResult result;
    result.status = kavrin_test::run(argv, &result.out, std::chrono::seconds(600));
    return result;
}

bool have_tool(const std::string& name) { return kavrin_test::on_path(name); }

namespace {

using EngineFailure = std::unexpected<PdfiumError>;

// Adds the three extra shapes to an open page. It neither generates the page content nor closes
// the page: make_pdf does both, and also closes the page when this returns an error.
kavrin_core::pdf::EngineResult<void> draw_extras(const NewPdf& pdf, FPDF_PAGE page) {
    const Pdfium& api = pdf.api;
    // A filled blue rectangle near the bottom left.
    FPDF_PAGEOBJECT rect = api.FPDFPageObj_CreateNewPath(50, 50);
    api.FPDFPath_LineTo(rect, 150, 50);
    api.FPDFPath_LineTo(rect, 150, 100);
    api.FPDFPath_LineTo(rect, 50, 100);
    api.FPDFPath_Close(rect);
    api.FPDFPageObj_SetFillColor(rect, 0, 0, 255, 255);
    // Fill without stroke; the line below uses the reverse, no fill and stroke on. Without a draw
    // mode a path has geometry but paints nothing.
    api.FPDFPath_SetDrawMode(rect, FPDF_FILLMODE_WINDING, 0);
    // Inserting hands the object to the page, so it must not be destroyed here afterwards.
    api.FPDFPage_InsertObject(page, rect);
    // A red stroked line.
    FPDF_PAGEOBJECT line = api.FPDFPageObj_CreateNewPath(200, 60);
    api.FPDFPath_LineTo(line, 400, 60);
    api.FPDFPageObj_SetStrokeColor(line, 255, 0, 0, 255);
    api.FPDFPageObj_SetStrokeWidth(line, 3);
    api.FPDFPath_SetDrawMode(line, FPDF_FILLMODE_NONE, 1);
    api.FPDFPage_InsertObject(page, line);
    // A 2 x 2 image, green, scaled to 40 x 40 points.
    FPDF_BITMAP bmp = api.FPDFBitmap_CreateEx(2, 2, FPDFBitmap_BGRA, nullptr, 0);
    // The colour is packed as ARGB: FF is full opacity, then red 00, green C0, blue 00.
    api.FPDFBitmap_FillRect(bmp, 0, 0, 2, 2, 0xFF00C000);
    FPDF_PAGEOBJECT image = api.FPDFPageObj_NewImageObj(pdf.document);
    bool ok = api.FPDFImageObj_SetBitmap(&page, 1, image, bmp);
    // The bitmap belongs to this function whether or not the image accepted it, so it is released
    // before the result is looked at.
    api.FPDFBitmap_Destroy(bmp);
    if (!ok) {
        // The image has not been inserted yet, so no page owns it and it has to be destroyed by
        // hand. The rectangle and the line are already the page's.
        api.FPDFPageObj_Destroy(image);
        return EngineFailure(PdfiumError{"image refused"});
    }
    // An image object starts as a 1 x 1 unit square, so the matrix sets its size directly: 40 by
    // 40 points with the lower left corner at (450, 50).
    api.FPDFPageObj_Transform(image, 40, 0, 0, 40, 450, 50);
    api.FPDFPage_InsertObject(page, image);
    return {};
}

}  // namespace

// Draws one page per plan, in order: texts, then the optional shapes, then content generation,
// then links. Failures inside the callback are returned as errors, and a page that is open at that
// point is closed first.
kavrin_core::Result<void> make_pdf(const std::filesystem::path& path, const std::vector<PagePlan>& pages) {
    std::string font_bytes = read_file(NOTO_SANS);
    return engine().create(path, [&](const NewPdf& pdf) -> EngineResult<void> {
        const Pdfium& api = pdf.api;
        // The final 1 loads the font as a CID font, so text is not confined to a single-byte
        // encoding.
        FPDF_FONT font = api.FPDFText_LoadFont(pdf.document, reinterpret_cast<const uint8_t*>(font_bytes.data()),
                                               static_cast<uint32_t>(font_bytes.size()), FPDF_FONT_TRUETYPE, 1);
        if (!font) return EngineFailure(PdfiumError{"font refused"});
        for (const PagePlan& plan : pages) {
            // The current page count is used as the insertion index, which appends: the first plan
            // goes in at 0, the second at 1.
            FPDF_PAGE page = api.FPDFPage_New(pdf.document, api.FPDF_GetPageCount(pdf.document), plan.width, plan.height);
            if (!page) return EngineFailure(PdfiumError{"page refused"});
            for (const TextItem& t : plan.texts) {
                FPDF_PAGEOBJECT obj = api.FPDFPageObj_CreateTextObj(pdf.document, font, t.size);
                std::u16string text = kavrin_core::pdf::utf8_to_utf16(t.text);
                // PDFium expects zero-terminated UTF-16LE here, which is what char16_t holds on a
                // little-endian machine.
                api.FPDFText_SetText(obj, reinterpret_cast<FPDF_WIDESTRING>(text.c_str()));
                // The identity part keeps the font size as given; only the last two numbers act,
                // moving the start of the text to (x, y), measured in points from the bottom left.
                api.FPDFPageObj_Transform(obj, 1, 0, 0, 1, t.x, t.y);
                api.FPDFPageObj_SetFillColor(obj, 0, 0, 0, 255);
                if (t.invisible) api.FPDFTextObj_SetTextRenderMode(obj, FPDF_TEXTRENDERMODE_INVISIBLE);
                api.FPDFPage_InsertObject(page, obj);
            }
            if (plan.with_drawing) {
                auto drawn = draw_extras(pdf, page);
                if (!drawn) {
                    api.FPDF_ClosePage(page);
                    return drawn;
                }
            }
            // Inserted objects reach the saved file only once the content stream is generated, so
            // this has to follow the last insertion. The result is kept in ok, not returned at
            // once, so that the page still gets closed below.
            bool ok = api.FPDFPage_GenerateContent(page);
            for (const Link& l : plan.links) {
                FPDF_ANNOTATION annot = api.FPDFPage_CreateAnnot(page, FPDF_ANNOT_LINK);
                FS_RECTF r{l.left, l.top, l.right, l.bottom};
                // The chain stops at the first failure, so a null annotation is never passed on,
                // and one bad link makes ok false for the rest of the page.
                ok = ok && annot && api.FPDFAnnot_SetURI(annot, l.uri.c_str()) && api.FPDFAnnot_SetRect(annot, &r);
                std::u16string date = u"D:20260101120000Z";
                ok = ok && api.FPDFAnnot_SetStringValue(annot, "M", reinterpret_cast<FPDF_WIDESTRING>(date.c_str()));
                if (annot) api.FPDFPage_CloseAnnot(annot);
            }
            api.FPDF_ClosePage(page);
            if (!ok) return EngineFailure(PdfiumError{"drawing failed"});
        }
        // All pages share this one font handle, so it is closed only after the last of them.
        api.FPDFFont_Close(font);
        return {};
    });
}

// Writes count copies of the source's first page to target with qpdf. For 2500 copies it first
// builds a block file of 1000 pages, then lists that block twice and the source once with a range
// of 500 ones. Exactly 1000 needs just the block, and anything below 1000 just the range.
bool repeat_page(const std::filesystem::path& source, int count, const std::filesystem::path& target) {
    // A page range repeats a page at most a thousand times here (the range is one
    // argument); whole blocks of a thousand are then listed as files.
    constexpr int kBlock = 1000;
    const auto range = [](int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += i == 0 ? "1" : ",1";
        return r;
    };
    // The block sits beside the target under a derived name: out.pdf gives out.block.pdf.
    const std::filesystem::path block = target.parent_path() / (target.stem().string() + ".block.pdf");
    std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
    if (count >= kBlock) {
        if (run({"qpdf", "--empty", "--pages", source.string(), range(kBlock), "--", block.string()}).status != 0)
            return false;
        // No range follows the name, so qpdf takes every page of the block.
        for (int i = 0; i < count / kBlock; ++i) args.push_back(block.string());
    }
    if (count % kBlock != 0) {
        args.push_back(source.string());
        args.push_back(range(count % kBlock));
    }
    args.insert(args.end(), {"--", target.string()});
    const bool made = run(args).status == 0;
    std::error_code ec;
    // Runs only after qpdf has read the block. The error code overload keeps this from throwing,
    // also when count was below 1000 and no block was made.
    std::filesystem::remove(block, ec);
    return made;
}

// Reads a binary PPM with 8-bit channels, three bytes a pixel. A file that can't be opened,
// another format or another maximum value gives a default-constructed image.
RgbImage read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    RgbImage img;
    in >> magic >> img.width >> img.height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would lose
    // pixel bytes that happen to look like whitespace.
    in.get();
    if (magic != "P6" || maxval != 255) return {};
    img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 3);
    in.read(reinterpret_cast<char*>(img.pixels.data()), static_cast<std::streamsize>(img.pixels.size()));
    return img;
}

// Wraps object bodies into a complete file with a classic cross-reference table. The first body
// becomes object 1 and must be the catalogue, because the trailer names 1 0 R as the root.
std::string hand_pdf(const std::vector<std::string>& objects) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The first is 9, the length of the header line.
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj {} endobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = out.size();
    // The count is one more than the number of objects because entry 0 heads the free list. Each
    // entry must be exactly 20 bytes, which is why there is a space before the newline.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (std::size_t offset : offsets) out += fmt::format("{:010d} 00000 n \n", offset);
    return out + fmt::format("trailer << /Root 1 0 R /Size {} >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
}

// Length counts the data alone; the newline before endstream is outside it.
std::string stream_object(std::string_view dict, std::string_view data) {
    return fmt::format("<< {} /Length {} >> stream\n{}\nendstream", dict, data.size(), data);
}

// A 10000 x 14000 grey scan, white with black rows 7000 to 7999, that is 140 MB decoded but about
// 2.2 MB in the file.
std::string grey_scan_pdf() {
    constexpr int W = 10000, H = 14000;
    std::string row_white, row_black;
    auto row = [&](char value) {
        std::string r;
        for (int left = W; left > 0; left -= 128) {
            const int n = std::min(left, 128);
            // In run-length coding a byte of 257 - n repeats the next byte n times, with n at most
            // 128. A row is 78 runs of 128, each coded as 129, and a last run of 16, coded as 241:
            // 158 bytes in all.
            r += static_cast<char>(257 - n);
            r += value;
        }
        return r;
    };
    row_white = row('\xFF');
    row_black = row('\0');
    std::string data;
    data.reserve(static_cast<std::size_t>(H) * row_white.size() + 1);
    for (int y = 0; y < H; ++y) data += (y >= 7000 && y < 8000) ? row_black : row_white;
    // Byte 128 marks the end of run-length data.
    data += '\x80';
    // Pixels at 300 dpi to points: 2400 by 3360.
    const float w = W * 72.0f / 300, h = H * 72.0f / 300;
    return hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                     fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {0} {1}] /Contents 4 0 R "
                                 "/Resources << /XObject << /Scan 5 0 R >> >> >>",
                                 w, h),
                     stream_object("", fmt::format("q {} 0 0 {} 0 0 cm /Scan Do Q", w, h)),
                     stream_object(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} "
                                               "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode",
                                               W, H),
                                   data)});
}

// One page painted over completely 6000 times in ten cycling greys. The file stays small while the
// drawing work is large; the last fill, 0.9, is what remains visible.
std::string slow_page_pdf() {
    std::string content;
    for (int i = 0; i < 6000; ++i) content += fmt::format("{} g 0 0 612 792 re f\n", (i % 10) / 10.0);
    return hand_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                     fmt::format("<< /Length {} >> stream\n{}\nendstream", content.size(), content)});
}

namespace {

// One cross-reference stream entry: type, two-byte field, one-byte field.
std::string xref_entry(int type, std::size_t field, int index) {
    // The field is stored high byte first and has two bytes, so offsets must stay below 65536.
    // Building from a list of characters keeps the zero bytes, which a C string would cut at.
    return {static_cast<char>(type), static_cast<char>(field >> 8), static_cast<char>(field & 0xFF),
            static_cast<char>(index)};
}

}  // namespace

// Object 1 is an object stream whose header names object 1 itself as its first member, followed by
// the real objects 2 to 6. The page content is object 7 and the cross-reference stream object 8.
std::string object_stream_listing_itself() {
    const std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 3 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Resources << /Font << /F1 6 0 R >> >> >>",
        "[/PDF /Text]", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    std::string header = "1 0", body;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Offsets count from the start of the body, so object 2 has offset 0, the same as the
        // stream's entry for itself.
        header += fmt::format(" {} {}", i + 2, body.size());
        body += objects[i] + "\n";
    }
    header += "\n";
    std::string out = "%PDF-1.5\n";
    const std::size_t stream_at = out.size();
    out += fmt::format("1 0 obj\n<< /Type /ObjStm /N 6 /First {} /Length {} >>\nstream\n{}{}endstream\nendobj\n",
                       header.size(), header.size() + body.size(), header, body);
    const std::string content = "BT /F1 24 Tf 72 720 Td (Potato) Tj ET\n";
    const std::size_t content_at = out.size();
    out += fmt::format("7 0 obj\n<< /Length {} >>\nstream\n{}endstream\nendobj\n", content.size(), content);
    // Type 0 is the free entry, type 1 an object at a byte offset, type 2 an object held inside a
    // stream, here stream 1.
    std::string xref = xref_entry(0, 0, 0) + xref_entry(1, stream_at, 0);
    for (int i = 0; i < 5; ++i) xref += xref_entry(2, 1, i);
    xref += xref_entry(1, content_at, 0);
    const std::size_t xref_at = out.size();
    // The index covers objects 0 to 7, so this stream, object 8, has no entry of its own and is
    // reached through startxref.
    out += fmt::format("8 0 obj\n<< /Type /XRef /Size 9 /Index [0 8] /W [1 2 1] /Length {} /Root 2 0 R >>\nstream\n",
                       xref.size()) +
           xref + fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref_at);
    return out;
}

// Objects 2 to 6 are listed by plain offset and none is looked up in the corrupt stream, object 1.
// The page can therefore be reached without decoding it.
std::string catalog_beside_corrupt_object_stream() {
    std::string out = "%PDF-1.5\n";
    std::vector<std::size_t> at;
    auto add = [&](const std::string& body) {
        // Pushing first makes at.size() the number of the object being written, so the order of
        // the add calls fixes the numbers used in the references.
        at.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", at.size(), body);
    };
    // The explicit length is needed because of the zero byte in the middle, where a plain literal
    // would end.
    const std::string junk("\x78\x9c\xff\xff\x00\x12\x34\x56\x78\x9a\xbc\xde\xf0", 13);
    add(fmt::format("<< /Type /ObjStm /N 1 /First 5 /Filter /FlateDecode /Length {} >>\nstream\n{}{}{}{}\nendstream",
                    junk.size() * 4, junk, junk, junk, junk));
    // A reference stands where a key belongs and there is no type entry, but the link to the page
    // tree is intact.
    add("<< 9 0 R /Pages 3 0 R >>");
    add("<< /Type /Pages /Count 1 /Kids [4 0 R] >>");
    add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 300 400] /Contents 5 0 R "
        "/Resources << /Font << /F1 6 0 R >> >> >>");
    const std::string content = "BT /F1 24 Tf 40 300 Td (Potato) Tj ET\n";
    add(fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content));
    add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string xref = xref_entry(0, 0, 0);
    for (std::size_t offset : at) xref += xref_entry(1, offset, 0);
    const std::size_t xref_at = out.size();
    // This stream lists itself as object 7, so its offset is taken before it is written. That
    // makes eight entries, matching the size, and no index is needed.
    xref += xref_entry(1, xref_at, 0);
    out += fmt::format("7 0 obj\n<< /Type /XRef /Size 8 /W [1 2 1] /Length {} /Root 2 0 R >>\nstream\n", xref.size()) +
           xref + fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref_at);
    return out;
}

// The two numbers are the page width and height from each document's MediaBox and must change with
// it.
std::vector<DamagedPdf> damaged_pdfs() {
    return {{"an object stream listing itself", object_stream_listing_itself(), 612, 792},
            {"a catalog beside a corrupt object stream", catalog_beside_corrupt_object_stream(), 300, 400}};
}

// A scan of `count` A4 pages at 300 dpi, each a grey image of its own (white, with a
// black band at a row of its own for the first 33), Flate-coded: 8.7 MB of pixels a page once decoded.
std::string grey_scans_pdf(int count) {
    constexpr int W = 2480, H = 3508;
    // The page tree is left empty here because its list of children is known only after the loop.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < count; ++i) {
        std::string pixels(static_cast<std::size_t>(W) * H, '\xff');
        // The band starts at row 100 on the first page and 200 on the second. The modulus of 3308
        // keeps the start at row 3407 or above it on the page, so its 50 rows always fit in 3508.
        const std::size_t band = static_cast<std::size_t>(100 + (100 * i) % (H - 200)) * W;
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(band), 50 * W, '\0');
        // Goes in as the buffer's capacity and comes back as the number of bytes written, to which
        // the buffer is then cut.
        uLongf size = compressBound(static_cast<uLong>(pixels.size()));
        std::string coded(size, '\0');
        compress2(reinterpret_cast<Bytef*>(coded.data()), &size, reinterpret_cast<const Bytef*>(pixels.data()),
                  static_cast<uLong>(pixels.size()), 1);
        coded.resize(size);
        // Each page takes three numbers in a row, page, content and image: 3, 4, 5, then 6, 7, 8.
        // The three push_back calls below must keep that order.
        const int page = 3 + 3 * i;
        kids += fmt::format("{} 0 R ", page);
        objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents {} 0 R "
                                      "/Resources << /XObject << /Im0 {} 0 R >> >> >>",
                                      page + 1, page + 2));
        const std::string content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
        objects.push_back(fmt::format("<< /Length {} >> stream\n{}\nendstream", content.size(), content));
        objects.push_back(fmt::format("<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 /Filter /FlateDecode /Length {} >> stream\n{}\nendstream",
                                      W, H, coded.size(), coded));
    }
    objects[1] = fmt::format("<< /Type /Pages /Count {} /Kids [{}] >>", count, kids);
    return hand_pdf(objects);
}

// Forms nested twelve deep, each running the next eight times: 8^12 runs of the
// innermost form, which shows a word.
std::string nested_forms_pdf() {
    constexpr int kDepth = 12;
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                                     "/Resources << /XObject << /X 5 0 R >> /Font << /F1 " +
                                         std::to_string(5 + kDepth) + " 0 R >> >> >>",
                                     stream_object("", "BT /F1 12 Tf 20 100 Td (Nested page) Tj ET "
                                                       "0 0 1 rg 0 0 200 20 re f /X Do")};
    for (int level = 0; level < kDepth; ++level) {
        const int number = 5 + level;
        if (level + 1 < kDepth) {
            std::string calls;
            for (int i = 0; i < 8; ++i) calls += "/X Do ";
            // Every form calls the same name, but each has its own resources, where it stands for
            // the next object number. The last form calls nothing, which ends the nesting.
            objects.push_back(stream_object(fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                                        "/Resources << /XObject << /X {} 0 R >> >>",
                                                        number + 1),
                                            calls));
        } else {
            objects.push_back(stream_object(fmt::format("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                                                        "/Resources << /Font << /F1 {} 0 R >> >>",
                                                        5 + kDepth),
                                            "BT /F1 1 Tf 150 150 Td (w) Tj ET"));
        }
    }
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return hand_pdf(objects);
}

// Reduces extracted text to lines that compare equal despite layout: runs of whitespace become one
// space, edges are trimmed and blank lines dropped.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string clean;
        for (std::size_t at = 0; at < line.size();) {
            // next moves at forward past the character it reads, which is what advances this loop.
            const char32_t c = kavrin_core::utf8::next(line, at);
            // Drops the invisible direction marks and embeddings that come with right-to-left
            // text, plus carriage returns and form feeds. They are removed, not turned into
            // spaces, so "a", form feed, "b" gives "ab".
            if ((c >= 0x202A && c <= 0x202E) || c == 0x200E || c == 0x200F || c == '\r' || c == '\f') continue;
            kavrin_core::utf8::append(clean, c);
        }
        std::istringstream words(clean);
        std::string joined;
        for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
        if (!joined.empty()) out.push_back(joined);
    }
    return out;
}

}  // namespace kavrin_test::pdf
