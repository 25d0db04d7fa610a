#include "core/ocr/searchable_pdf.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/ocr/jpeg.h"
#include "core/ocr/over_white.h"
#include "core/ocr/pdf_error.h"
#include "core/ocr/text_layer_font.h"
#include "core/pdf/text_codec.h"

namespace kavrin_core::ocr {

namespace syntax = pdf_syntax;

namespace {

constexpr int JPEG_QUALITY = 80;
constexpr float GLYPH_ADVANCE = 500;  // the box glyph's width in 1/1000 em
// How far a line's baseline may fall or rise over its length, in points, before poppler
// stops taking its glyphs for one word.
constexpr float POPPLER_BASELINE_SLACK = 0.5f;

Result<std::uint32_t> add_stream(PdfWriter& doc, PdfDict dict, std::string bytes) {
    auto object = compressed_stream(std::move(dict), std::move(bytes));
    if (!object) return fail(pdf_error(object.error()));
    return doc.add(std::move(*object));
}

// The page's samples for JPEG, transparent parts over white: one grey channel when
// red, green and blue agree everywhere, else RGB.
std::vector<std::uint8_t> jpeg_samples(const pdf::RgbaImage& image, int& components) {
    const pdf::PixelBytes& px = image.pixels;
    const std::size_t n = px.size() / 4;
    bool grey = true;
    for (std::size_t i = 0; i < n && grey; ++i) grey = px[4 * i] == px[4 * i + 1] && px[4 * i] == px[4 * i + 2];
    components = grey ? 1 : 3;
    std::vector<std::uint8_t> out(n * static_cast<std::size_t>(components));
    std::uint8_t* dst = out.data();
    const std::uint8_t* src = px.data();
    if (grey) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = over_white(src[4 * i], src[4 * i + 3]);
    } else {
        for (std::size_t i = 0; i < n; ++i, dst += 3, src += 4)
            dst[0] = over_white(src[0], src[3]), dst[1] = over_white(src[1], src[3]), dst[2] = over_white(src[2], src[3]);
    }
    return out;
}

}  // namespace

Result<void> SearchablePdf::start() {
    SearchablePdf& pdf = *this;
    pdf.pages_id_ = pdf.doc_.reserve();
    std::vector<std::uint8_t> font = text_layer_truetype();
    const std::uint32_t font_file =
        KV_TRY(add_stream(pdf.doc_, PdfDict{{"Length1", std::to_string(font.size())}},
                          std::string(font.begin(), font.end())));
    std::string cid_to_gid;
    cid_to_gid.reserve(131072);
    for (int i = 0; i < 65536; ++i) cid_to_gid += std::string_view("\x00\x01", 2);
    const std::uint32_t cid_map = KV_TRY(add_stream(pdf.doc_, PdfDict{}, std::move(cid_to_gid)));
    const std::uint32_t to_unicode = KV_TRY(add_stream(pdf.doc_, PdfDict{}, identity_to_unicode()));
    const std::uint32_t descriptor = pdf.doc_.add({PdfDict{
        {"Type", syntax::name("FontDescriptor")},
        {"FontName", syntax::name("OcrTextLayer")},
        {"Flags", "5"},
        {"FontBBox", "[0 0 500 1000]"},
        {"ItalicAngle", "0"},
        {"Ascent", "1000"},
        {"Descent", "0"},
        {"CapHeight", "1000"},
        {"StemV", "80"},
        {"FontFile2", syntax::ref(font_file)},
    }});
    const std::uint32_t descendant = pdf.doc_.add({PdfDict{
        {"Type", syntax::name("Font")},
        {"Subtype", syntax::name("CIDFontType2")},
        {"BaseFont", syntax::name("OcrTextLayer")},
        {"CIDSystemInfo", PdfDict{{"Registry", syntax::literal("Adobe")},
                                  {"Ordering", syntax::literal("Identity")},
                                  {"Supplement", "0"}}
                              .write()},
        {"FontDescriptor", syntax::ref(descriptor)},
        {"DW", "500"},
        {"CIDToGIDMap", syntax::ref(cid_map)},
    }});
    pdf.font_id_ = pdf.doc_.add({PdfDict{
        {"Type", syntax::name("Font")},
        {"Subtype", syntax::name("Type0")},
        {"BaseFont", syntax::name("OcrTextLayer")},
        {"Encoding", syntax::name("Identity-H")},
        {"DescendantFonts", syntax::array({syntax::ref(descendant)})},
        {"ToUnicode", syntax::ref(to_unicode)},
    }});
    return {};
}


SearchablePdf::SearchablePdf(SearchablePdf&& other) noexcept
    : doc_(std::move(other.doc_)),
      kids_(std::move(other.kids_)),
      pages_id_(other.pages_id_),
      font_id_(other.font_id_),
      streamed_(std::exchange(other.streamed_, {})),
      promised_(other.promised_) {}

SearchablePdf& SearchablePdf::operator=(SearchablePdf&& other) noexcept {
    if (this != &other) {
        discard();
        doc_ = std::move(other.doc_);
        kids_ = std::move(other.kids_);
        pages_id_ = other.pages_id_;
        font_id_ = other.font_id_;
        streamed_ = std::exchange(other.streamed_, {});
        promised_ = other.promised_;
    }
    return *this;
}

SearchablePdf::~SearchablePdf() { discard(); }

void SearchablePdf::discard() {
    if (streamed_.empty()) return;
    doc_ = PdfWriter{};  // closes the file first
    std::error_code ignored;
    std::filesystem::remove(std::exchange(streamed_, {}), ignored);
}

Result<SearchablePdf> SearchablePdf::create() {
    SearchablePdf pdf;
    KV_CHECK(pdf.start());
    return pdf;
}

// Page k's objects are 8 + 3k to 10 + 3k, so the page tree is known before the pages
// and goes out first, in number order.
Result<SearchablePdf> SearchablePdf::create_at(const std::filesystem::path& path, std::size_t pages) {
    SearchablePdf pdf;
    KV_CHECK(pdf.start());
    KV_CHECK(pdf.doc_.open(path));
    pdf.streamed_ = path;
    pdf.promised_ = pages;
    const std::uint32_t first_page = pdf.doc_.last_id() + 3;
    std::vector<std::string> kids;
    for (std::size_t k = 0; k < pages; ++k) kids.push_back(syntax::ref(first_page + 3 * static_cast<std::uint32_t>(k)));
    pdf.doc_.set(pdf.pages_id_, {PdfDict{
                                    {"Type", syntax::name("Pages")},
                                    {"Kids", syntax::array(kids)},
                                    {"Count", std::to_string(pages)},
                                }});
    KV_CHECK(pdf.doc_.write_ready());
    return pdf;
}

namespace {

bool same_line(const OcrWord& a, const OcrWord& b) { return a.block == b.block && a.par == b.par && a.line == b.line; }

// How the words of one line are written: each on the line's baseline, which keeps its
// tilt, from the foot of its own box's left side, all in one size reaching the top of
// the line's tallest word. The words then lie on their ink however the scan is turned,
// and extractors take them for one line.
struct LinePlacement {
    bool shared = false;  // false: each word fills its own box, level
    float x1 = 0, y1 = 0;  // a point of the baseline, image pixels
    float ux = 1, uy = 0;  // its direction, image pixels (y down)
    float size = 0;        // points
    float drop = 0;        // how far the baseline falls or rises under its words, points
};

LinePlacement place_line(std::span<const OcrWord> words, const OcrLine* line, float scale) {
    LinePlacement p;
    if (!line || words.empty()) return p;
    const float dx = line->x2 - line->x1, dy = line->y2 - line->y1, length = std::hypot(dx, dy);
    if (!(length > 0) || !std::isfinite(length)) return p;
    p.x1 = line->x1, p.y1 = line->y1, p.ux = dx / length, p.uy = dy / length;
    for (const OcrWord& w : words) {
        // How far the box's centre lies above the baseline, across the line.
        const float above = -(-(w.left + w.width / 2 - p.x1) * p.uy + (w.top + w.height / 2 - p.y1) * p.ux);
        p.size = std::max(p.size, (above + w.height / 2) / scale);
    }
    p.shared = std::isfinite(p.size) && p.size > 0;
    float first = std::numeric_limits<float>::max(), last = std::numeric_limits<float>::lowest();
    for (const OcrWord& w : words) {
        const float along = (w.left + w.width / 2 - p.x1) * p.ux + (w.top + w.height / 2 - p.y1) * p.uy;
        first = std::min(first, along - w.width / 2), last = std::max(last, along + w.width / 2);
    }
    p.drop = std::abs(p.uy) * (last - first) / scale;
    return p;
}

// Where a word starts on its line's baseline, image pixels.
std::pair<float, float> foot_of(const LinePlacement& p, const OcrWord& w) {
    const float along = (w.left + w.width / 2 - p.x1) * p.ux + (w.top + w.height / 2 - p.y1) * p.uy - w.width / 2;
    return {p.x1 + along * p.ux, p.y1 + along * p.uy};
}

}  // namespace

std::string page_content(float width, float height, std::span<const OcrWord> words, float scale,
                         std::span<const OcrLine> lines) {
    std::string out = fmt::format("q {:.3f} 0 0 {:.3f} 0 0 cm /Im0 Do Q\nBT\n3 Tr\n", width, height);
    // The lines of the page: the words from `start` to `end`, and how the line is written.
    struct Line {
        std::size_t start, end;
        LinePlacement placement;
        bool level = true;  // written with a plain matrix; else the text matrix turns with the line
    };
    std::vector<Line> page_lines;
    bool turned = false;
    for (std::size_t start = 0; start < words.size();) {
        std::size_t end = start + 1;
        while (end < words.size() && same_line(words[end], words[start])) ++end;
        const OcrWord& first = words[start];
        const OcrLine* line = nullptr;
        for (const OcrLine& l : lines)
            if (l.block == first.block && l.par == first.par && l.line == first.line) line = &l;
        page_lines.push_back(Line{start, end, place_line(words.subspan(start, end - start), line, scale)});
        turned = turned || page_lines.back().placement.drop > POPPLER_BASELINE_SLACK;
        start = end;
    }
    // A page whose baselines all stay within poppler's slack is written level: its words,
    // each on its baseline, read whole everywhere, where turned glyphs drawn in by character
    // spacing overlap and poppler cuts the words (a level scan's baselines still slope a few
    // hundredths of a degree). Otherwise every line of the page turns: pdf.js compares a
    // glyph run's position with the last in the frame of each run's own matrix, so a level
    // run beside turned ones, or runs of different horizontal scaling, seem to jump across
    // lines or to stay on one ("долгихлет", "a lady with / a / little dog").
    float hscale = 0;  // the page's one horizontal scaling of turned glyphs
    for (Line& l : page_lines) {
        LinePlacement& p = l.placement;
        l.level = !p.shared || !turned;
        if (l.level) continue;
        // A matrix that prints level would make pdf.js take the run for a level one.
        if (std::abs(p.uy) < 0.0002f) p.uy = 0.0002f, p.ux = std::sqrt(1 - p.uy * p.uy);
        // The glyphs reach the widest any word of several letters needs; each word is drawn
        // in to its box by its character spacing (a gap between glyphs would read as a space).
        const float glyph = p.size * GLYPH_ADVANCE / 1000.0f;
        for (std::size_t i = l.start; i < l.end; ++i) {
            const float n = static_cast<float>(pdf::utf8_to_utf16(words[i].text).size());
            if (n > 1 && words[i].width > 0) hscale = std::max(hscale, words[i].width / scale / n / glyph);
        }
    }
    for (const Line& l : page_lines) {
        const LinePlacement& placement = l.placement;
        const bool level = l.level;
        const std::string matrix = level ? std::string("1 0 0 1")
                                         : fmt::format("{:.4f} {:.4f} {:.4f} {:.4f}", placement.ux, -placement.uy,
                                                       placement.uy, placement.ux);
        const bool fitted = !level && hscale > 0 && std::isfinite(hscale);
        std::string written, actual;  // the line's text operators; its words, UTF-16 hex
        for (std::size_t i = l.start; i < l.end; ++i) {
            const OcrWord& w = words[i];
            const std::u16string units = pdf::utf8_to_utf16(w.text);
            const float n = static_cast<float>(units.size());
            float size = placement.shared ? placement.size : w.height / scale;
            // A lone letter is drawn to its box's width in a smaller size where the page's
            // glyphs are wider: from its left they would reach over the space to the next
            // word, and pdf.js then drops the space ("Isaw her"). Only the horizontal
            // scaling must agree in pdf.js's frames, not the size.
            if (fitted && n == 1) size = std::min(size, (w.width / scale) / (hscale * GLYPH_ADVANCE / 1000.0f));
            if (units.empty() || !(size > 0) || !(w.width > 0)) continue;
            const float glyph = size * GLYPH_ADVANCE / 1000.0f;
            const float tz = fitted ? 100.0f * hscale : ((w.width / scale) * 100.0f) / (n * glyph);
            // From the first glyph's left to the last one's right, the word spans its box;
            // each glyph still moves the pen on.
            const float tc = fitted && n > 1 ? std::max(((w.width / scale) * 100.0f / tz - n * glyph) / (n - 1), -0.9f * glyph) : 0;
            float x = w.left / scale, y = height - (w.top + w.height) / scale;
            if (placement.shared) {
                const auto [fx, fy] = foot_of(placement, w);
                x = fx / scale, y = height - fy / scale;
            }
            // A word whose box is not made of finite numbers would write "nan" or "inf".
            if (!std::isfinite(tz) || !std::isfinite(size) || !std::isfinite(x) || !std::isfinite(y)) continue;
            std::string hex = utf16_hex(w.text);
            actual += (actual.empty() ? "" : "0020") + hex;
            if (i + 1 < l.end) hex += "0020";
            const std::string spacing = fitted ? fmt::format("{:.3f} Tc\n", tc) : std::string();
            written += fmt::format("/F1 {:.2f} Tf\n{:.2f} Tz\n{}{} {:.2f} {:.2f} Tm\n<{}> Tj\n", size, tz, spacing, matrix, x, y, hex);
        }
        // Poppler takes glyphs for one word only while their baseline stays within half a
        // point of its first, and for one line within half a size: a turned line came out
        // split and cut mid-word. Its text, given once for the whole run, reads whole there;
        // readers that place each glyph (MuPDF) see the same text on the same glyphs.
        if (!level && !written.empty())
            out += fmt::format("/Span <</ActualText <FEFF{}>>> BDC\n{}EMC\n", actual, written);
        else
            out += written;
        if (fitted && !written.empty()) out += "0 Tc\n";
    }
    out += "ET\n";
    return out;
}

Result<EncodedPage> encode_page(const pdf::RgbaImage& image) {
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return fail(CoreError::pdf(fmt::format("the {} x {} pixel page image holds {} bytes", image.width,
                                               image.height, image.pixels.size())));
    EncodedPage page{image.width, image.height, 3, {}};
    std::vector<std::uint8_t> samples = jpeg_samples(image, page.components);
    auto jpeg = encode_jpeg(samples, image.width, image.height, page.components, JPEG_QUALITY);
    if (!jpeg) return fail(CoreError::pdf(std::move(jpeg.error())));
    page.jpeg = std::move(*jpeg);
    return page;
}

Result<void> SearchablePdf::add_page(const pdf::RgbaImage& image, std::span<const OcrWord> words, float scale,
                                     std::span<const OcrLine> lines) {
    if (!std::isfinite(scale) || !(scale > 0)) return fail(CoreError::pdf(fmt::format("invalid render scale {}", scale)));
    EncodedPage encoded = KV_TRY(encode_page(image));
    return add_page(std::move(encoded), words, scale, lines);
}

Result<void> SearchablePdf::add_page(EncodedPage image, std::span<const OcrWord> words, float scale,
                                     std::span<const OcrLine> lines) {
    if (!std::isfinite(scale) || !(scale > 0)) return fail(CoreError::pdf(fmt::format("invalid render scale {}", scale)));
    const float width = static_cast<float>(image.width) / scale;
    const float height = static_cast<float>(image.height) / scale;
    const std::size_t jpeg_size = image.jpeg.size();
    const std::uint32_t image_id = doc_.add({PdfDict{
                                                 {"Type", syntax::name("XObject")},
                                                 {"Subtype", syntax::name("Image")},
                                                 {"Width", std::to_string(image.width)},
                                                 {"Height", std::to_string(image.height)},
                                                 {"ColorSpace", syntax::name(image.components == 1 ? "DeviceGray" : "DeviceRGB")},
                                                 {"BitsPerComponent", "8"},
                                                 {"Filter", syntax::name("DCTDecode")},
                                                 {"Length", std::to_string(jpeg_size)},
                                             },
                                             std::move(image.jpeg)});
    const std::uint32_t content_id = KV_TRY(add_stream(doc_, PdfDict{}, page_content(width, height, words, scale, lines)));
    const PdfDict resources{
        {"Font", PdfDict{{"F1", syntax::ref(font_id_)}}.write()},
        {"XObject", PdfDict{{"Im0", syntax::ref(image_id)}}.write()},
    };
    const std::uint32_t page_id = doc_.add({PdfDict{
        {"Type", syntax::name("Page")},
        {"Parent", syntax::ref(pages_id_)},
        {"MediaBox", syntax::array({"0", "0", syntax::real(width), syntax::real(height)})},
        {"Resources", resources.write()},
        {"Contents", syntax::ref(content_id)},
    }});
    kids_.push_back(page_id);
    return doc_.write_ready();
}

Result<void> SearchablePdf::save(const std::filesystem::path& path) && {
    std::vector<std::string> kids;
    for (std::uint32_t id : kids_) kids.push_back(syntax::ref(id));
    doc_.set(pages_id_, {PdfDict{
                            {"Type", syntax::name("Pages")},
                            {"Kids", syntax::array(kids)},
                            {"Count", std::to_string(kids_.size())},
                        }});
    const std::uint32_t catalog = doc_.add({PdfDict{{"Type", syntax::name("Catalog")}, {"Pages", syntax::ref(pages_id_)}}});
    return doc_.save(path, PdfDict{{"Root", syntax::ref(catalog)}});
}

Result<void> SearchablePdf::finish() && {
    if (streamed_.empty()) return fail(CoreError::pdf("the document is not written as it grows"));
    // The page tree went out with the promised numbers; they must be the pages'.
    const std::uint32_t first_page = font_id_ + 3;
    bool as_promised = kids_.size() == promised_;
    for (std::size_t k = 0; as_promised && k < kids_.size(); ++k)
        as_promised = kids_[k] == first_page + 3 * static_cast<std::uint32_t>(k);
    if (!as_promised)
        return fail(CoreError::pdf(fmt::format("{} pages were added to a document of {}", kids_.size(), promised_)));
    const std::uint32_t catalog = doc_.add({PdfDict{{"Type", syntax::name("Catalog")}, {"Pages", syntax::ref(pages_id_)}}});
    KV_CHECK(doc_.save(streamed_, PdfDict{{"Root", syntax::ref(catalog)}}));
    streamed_.clear();
    return {};
}

std::filesystem::path part_path(const std::filesystem::path& dest) {
    std::filesystem::path part = dest;
    part += ".part";
    return part;
}

Result<void> save_through_part(SearchablePdf pdf, const std::filesystem::path& dest) {
    const std::filesystem::path part = part_path(dest);
    auto saved = std::move(pdf).save(part);
    if (!saved) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        return saved;
    }
    return atomic_file::move(part, dest);
}

}  // namespace kavrin_core::ocr
