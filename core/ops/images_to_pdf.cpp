/*
 * Turns a list of pictures into a PDF with one A4 page per picture, starting from a small empty
 * document built as text. Each file becomes an image stream: a JPEG of a supported kind keeps its
 * own compressed bytes, and other input is decoded, flattened onto white and compressed. A page is
 * then built around the image, scaled to fit and centred. The page tree is filled in after the
 * last picture, and only then is the document saved, so a failure on any picture comes before the
 * output is written.
 */
#include "core/ops/images_to_pdf.h"

#include <algorithm>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "core/document/picture.h"
#include "core/file_io.h"
#include "core/ops/document.h"
#include "core/picture/decode.h"

namespace kavrin_core::ops {

namespace fs = std::filesystem;

namespace {

// The sides of A4 in points: 210 mm and 297 mm at 72 points to the inch.
constexpr double kA4Short = 595.276;
constexpr double kA4Long = 841.89;

// Big-endian, as JPEG stores its numbers: bytes 0x01 0x02 give 258. The caller makes sure that at
// + 1 is inside the span.
std::uint32_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 8 | b[at + 1];
}

// An empty document of version 1.5: a catalog and an empty page tree.
std::string skeleton() {
    std::string out = "%PDF-1.5\n";
    std::size_t offsets[2];
    // Each offset is taken just before its object is appended, since the cross-reference table
    // must point at the first byte of "N 0 obj". Object 1 starts at 9, the length of the header
    // line.
    offsets[0] = out.size();
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    offsets[1] = out.size();
    out += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const std::size_t xref = out.size();
    out += "xref\n0 3\n0000000000 65535 f \n";
    // A cross-reference entry has a fixed length of 20 bytes, so the zero padding and the space
    // before the newline must stay.
    for (std::size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
    out += fmt::format("trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref);
    return out;
}

// A number for a content stream: at most four decimals, no trailing zeros.
std::string num(double v) {
    std::string s = fmt::format("{:.4f}", v);
    // The fixed format always has a decimal point, so the trimming cannot eat into the whole part:
    // "100.0000" becomes "100." and then "100". A tiny negative value ends as "-0", which is
    // returned as "0".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.ends_with('.')) s.pop_back();
    return s == "-0" ? "0" : s;
}

// An image stream with its size in pixels, which page_for needs for the orientation and the scale.
struct Placed {
    QPDFObjectHandle image;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

Result<Placed> image_object(QPDF& pdf, const fs::path& path) {
    auto bytes = KV_TRY(file_io::read_file(path));
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (auto jpeg = jpeg_header(data)) {
        QPDFObjectHandle dict = image_dictionary(jpeg->width, jpeg->height, jpeg->color_space);
        dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
        // The file's bytes move into the stream unchanged, so nothing is lost by recompressing.
        // `data` must not be used after this; the header values were copied out before.
        QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, std::move(bytes));
        image.replaceDict(dict);
        return Placed{image, jpeg->width, jpeg->height};
    }
    // The size from the header first: a picture claiming too many pixels is refused undecoded.
    if (auto size = document::picture_size(data)) {
        // The product is formed in 64 bits because two 32-bit sides can overflow: 70000 x 70000 is
        // 4900000000.
        if (size->width > picture::kMaxSide || size->height > picture::kMaxSide ||
            std::uint64_t{size->width} * size->height > picture::kMaxPixels)
            return fail(CoreError::pdf_fault(PdfFault::ImageUnusable, path,
                                             fmt::format("{}: image of {} x {} pixels is too large", path.string(),
                                                         size->width, size->height)));
    }
    auto decoded = picture::decode_rgba(data);
    // Releases the file's bytes before the larger pixel buffers are made; `data` dangles from here
    // on.
    bytes.clear();
    bytes.shrink_to_fit();
    if (!decoded)
        return fail(CoreError::pdf_fault(PdfFault::ImageUnusable, path,
                                         fmt::format("{}: the image cannot be decoded", path.string())));
    std::vector<std::uint8_t> rgb = flatten_alpha(decoded->pixels);
    decoded->pixels = {};
    std::string samples;
    if (decoded->grey) {
        // The three channels of a grey source are equal once flattened.
        samples.resize(rgb.size() / 3);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<char>(rgb[i * 3]);
    } else {
        samples.assign(rgb.begin(), rgb.end());
    }
    rgb = {};
    QPDFObjectHandle dict =
        image_dictionary(decoded->width, decoded->height, decoded->grey ? "/DeviceGray" : "/DeviceRGB");
    // /Filter is set only when the samples were really replaced by packed ones; otherwise they
    // stay raw and the dictionary names no filter.
    if (auto packed = deflated(samples)) {
        samples = std::move(*packed);
        dict.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
    }
    QPDFObjectHandle image = QPDFObjectHandle::newStream(&pdf, std::move(samples));
    image.replaceDict(dict);
    return Placed{image, decoded->width, decoded->height};
}

// Builds an indirect page object that points to its parent; the caller has to add it to /Kids. A
// square picture gets a portrait page.
QPDFObjectHandle page_for(QPDF& pdf, const Placed& placed, QPDFObjectHandle pages) {
    const bool wide = placed.width > placed.height;
    const double page_w = wide ? kA4Long : kA4Short;
    const double page_h = wide ? kA4Short : kA4Long;
    const double iw = placed.width, ih = placed.height;
    // The smaller ratio keeps the whole picture on the page, and small pictures are enlarged. For
    // 3000 x 2000 the page is 841.89 x 595.276, z is about 0.2806, the picture covers 841.89 x
    // 561.26, and the margins are x = 0 and y = 17.008.
    const double z = std::min(page_w / iw, page_h / ih);
    const double w = iw * z, h = ih * z;
    const double x = (page_w - w) / 2, y = (page_h - h) / 2;
    // An image is drawn in a unit square, so the matrix holds its final width and height and then
    // its lower left corner. /Im0 must match the key in the page's resources.
    QPDFObjectHandle content = QPDFObjectHandle::newStream(
        &pdf, fmt::format("q\n{} 0 0 {} {} {} cm\n/Im0 Do\nQ\n", num(w), num(h), num(x), num(y)));

    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", placed.image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/Parent", pages);
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                     QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                     QPDFObjectHandle::newReal(page_w, 3), QPDFObjectHandle::newReal(page_h, 3)}));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", content);
    return pdf.makeIndirectObject(page);
}

}  // namespace

// Walks the marker segments up to the frame header and accepts only 8-bit pictures with one or
// three components. Anything else, such as four components, gives nothing, and image_object then
// tries to decode the file.
std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> b) {
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    for (;;) {
        // Four bytes cover a marker and its length. Testing the size first keeps the subtraction
        // from wrapping on very short input.
        if (b.size() < 4 || at > b.size() - 4 || b[at] != 0xFF) return std::nullopt;
        const std::uint8_t m = b[at + 1];
        // These markers stand alone, with no length after them.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            at += 2;
        } else if (m == 0xFF) {
            // An extra 0xFF before a marker is padding, so only one byte is skipped.
            at += 1;
        } else if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            break;
        } else {
            // The stored length counts its own two bytes but not the marker. A segment at 2 with
            // length 16 leads to 20.
            at += 2 + be16(b, at + 2);
        }
    }
    // From the marker on, the precision is at 4, the height at 5, the width at 7 and the component
    // count at 9, so ten bytes are needed.
    if (b.size() - at < 10) return std::nullopt;
    const std::uint8_t components = b[at + 9];
    if (b[at + 4] != 8 || (components != 1 && components != 3)) return std::nullopt;
    return JpegHeader{components == 1 ? "/DeviceGray" : "/DeviceRGB", be16(b, at + 7), be16(b, at + 5)};
}

QPDFObjectHandle image_dictionary(std::uint32_t width, std::uint32_t height, std::string_view color_space) {
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(std::string(color_space)));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    return dict;
}

// Blends each pixel over white and drops the alpha. Bytes after the last whole pixel are ignored:
// 10 bytes in give 6 out.
std::vector<std::uint8_t> flatten_alpha(std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
    std::uint8_t* out = rgb.data();
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        // Alpha 255 keeps the value and alpha 0 gives 255. A value of 100 at alpha 128 gives
        // (12800 + 32385) / 255 = 177, rounded down.
        for (std::size_t c = 0; c < 3; ++c) *out++ = static_cast<std::uint8_t>((rgba[i + c] * a + 255 * (255 - a)) / 255);
    }
    return rgb;
}

Result<void> images_to_pdf(std::span<const fs::path> images, const fs::path& output, const job::JobContext& ctx) {
    if (images.empty()) return fail(CoreError::pdf_fault(PdfFault::NoImages, {}, "no images to convert"));
    auto document = KV_TRY(parse(std::make_shared<const std::string>(skeleton()), output));
    QPDF& pdf = *document.pdf;
    return guarded([&]() -> Result<void> {
        QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
        QPDFObjectHandle kids = QPDFObjectHandle::newArray();
        for (std::size_t k = 0; k < images.size(); ++k) {
            KV_CHECK(ctx.cancel.check());
            auto placed = KV_TRY(image_object(pdf, images[k]));
            kids.appendItem(page_for(pdf, placed, pages));
            ctx.report(k + 1, images.size(), images[k].string());
        }
        pages.replaceKey("/Kids", kids);
        // /Count must equal the number of entries in /Kids, and the loop adds one page per
        // picture.
        pages.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(images.size())));
        // The page contents were added without a filter, so they are compressed here if that pays.
        compress_unfiltered_streams(document);
        // The document is given away, so `pdf` must not be used after this. PdfFault::None below
        // keeps library errors from being marked as a damaged input, because the document was
        // built here.
        return save(std::move(document), output);
    }, PdfFault::None);
}

}  // namespace kavrin_core::ops
