/*
 * Turns one input file into one target format. The route function picks the path from the two
 * formats alone; convert dispatches on it and targets filters by it, so both follow the same
 * choice. The PDF routes open the document through read and work on the handle it returns, which
 * may stand for a copy of the input. Text taken from page layers or from OCR ends in write_pages,
 * while page images are written one file at a time. Whether soffice and ocr are set decides which
 * engines can run.
 */
#include "core/convert/converter.h"

#include <span>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/convert/page_text.h"
#include "core/convert/soffice.h"
#include "core/document/kind/locked.h"
#include "core/file_io.h"
#include "core/ocr/jpeg.h"
#include "core/ops/tool_request.h"
#include "core/picture/encode.h"
#include "core/tool_run/tool_run.h"
#include "core/utf8.h"

namespace kavrin_core::convert {

namespace fs = std::filesystem;

namespace {

// Pixels per PDF point of 1/72 inch, which gives 150 pixels per inch: a page 612 points wide
// becomes 1275 pixels wide.
constexpr float kPageImageScale = 150.0f / 72.0f;
constexpr int kJpegQuality = 75;

CoreError refused(Format source, Format target) {
    return CoreError::conversion(fmt::format("cannot convert {} to {}", extension(source), extension(target)));
}

CoreError password_protected() {
    return CoreError::conversion("the document is protected with a password and cannot be read");
}

CoreError no_ocr() { return CoreError::tool_unavailable("OCR", "download OCR language data in settings"); }

// The stem as text; characters that cannot be shown are replaced.
std::string stem_text(const fs::path& input) {
    return utf8::lossy(input.stem().string());
}

// PNG keeps the page's RGBA; JPEG takes RGB, alpha dropped.
std::expected<std::string, std::string> encode_page(const pdf::RgbaImage& image, Format target) {
    if (target == Format::Png) {
        auto png = picture::encode_png(image.width, image.height, image.pixels);
        if (!png) return std::unexpected(std::string("the image cannot be encoded"));
        return std::move(*png);
    }
    // Four bytes in, three out: two pixels take 8 bytes and give 6. The i + 3 bound leaves out an
    // incomplete last pixel, for which rgb has no room.
    std::vector<std::uint8_t> rgb(image.pixels.size() / 4 * 3);
    for (std::size_t i = 0, j = 0; i + 3 < image.pixels.size(); i += 4, j += 3) {
        rgb[j] = image.pixels[i];
        rgb[j + 1] = image.pixels[i + 1];
        rgb[j + 2] = image.pixels[i + 2];
    }
    return ocr::encode_jpeg(rgb, image.width, image.height, 3, kJpegQuality);
}

}  // namespace

// The order of the tests matters. PDF and image sources are settled first, each with its own short
// list of targets, so the last line sees only office and plain text sources. PDF to PDF falls into
// the default and is refused.
Route route(Format source, Format target) {
    if (source == Format::Pdf) {
        switch (target) {
            case Format::Txt: return Route::PageText;
            case Format::Docx: return Route::PdfToDocx;
            case Format::Png:
            case Format::Jpg: return Route::PageImages;
            default: return Route::Refused;
        }
    }
    if (is_image(source)) {
        if (target == Format::Pdf) return Route::ImagesToPdf;
        if (target == Format::Txt || target == Format::Docx) return Route::ImageOcr;
        return Route::Refused;
    }
    // Tested before the general case, so this pair works without LibreOffice.
    if (source == Format::Docx && target == Format::Txt) return Route::DocxText;
    // The office formats among themselves and to PDF.
    if (source == target || is_image(target)) return Route::Refused;
    return Route::LibreOffice;
}

// Pairs that need LibreOffice are dropped when it is not set. PDF to DOCX has a route of its own
// and stays, because pdf_to_docx can fall back to writing the page texts.
std::vector<Format> Converter::targets(Format source) const {
    std::vector<Format> out;
    for (Format target : kAllFormats) {
        const Route r = route(source, target);
        if (r == Route::Refused) continue;
        if (r == Route::LibreOffice && !soffice) continue;
        out.push_back(target);
    }
    return out;
}

// The answer describes the document, not the installation: it does not look at whether an OCR
// engine is set. An unknown extension gives false here, and convert reports the error.
Result<bool> Converter::needs_ocr(const fs::path& input, Format target, const job::JobContext& ctx) const {
    const auto source = from_path(input);
    if (!source) return false;
    const bool text_target = target == Format::Txt || target == Format::Docx;
    if (*source == Format::Pdf && text_target) return !KV_TRY(fully_text_based(input, ctx));
    return is_image(*source) && text_target;
}

Result<fs::path> Converter::convert(const fs::path& input, Format target, const fs::path& output,
                                    const job::JobContext& ctx) const {
    // The extension alone decides the format, so an unknown one is refused before the file is
    // opened.
    const auto source = from_path(input);
    if (!source) return fail(CoreError::conversion(fmt::format("unsupported input file {}", input.string())));
    // LibreOffice would only say that the file failed to load.
    const bool office = *source == Format::Docx || *source == Format::Doc || *source == Format::Odt;
    if (office && document::kind::is_password_protected(input)) return fail(password_protected());
    switch (route(*source, target)) {
        case Route::Refused: return fail(refused(*source, target));
        case Route::LibreOffice: return libreoffice(input, target, output, ctx);
        case Route::PageText: return text_route(input, Format::Txt, output, ctx);
        case Route::PdfToDocx: return pdf_to_docx(input, output, ctx);
        case Route::PageImages: return page_images(input, target, output, ctx);
        case Route::DocxText: return docx_text(input, output);
        case Route::ImagesToPdf: {
            // In the page-tool child, as every page tool: a picture that takes the
            // decoder down ends that process only.
            ops::ToolRequest request;
            request.tool = ops::Tool::Images;
            request.inputs = {input};
            request.output = output;
            KV_CHECK(tool_run::run(request, ctx));
            return output;
        }
        case Route::ImageOcr: return image_ocr(input, target, output);
    }
    // Every case above returns; this line covers a value outside the enum.
    return fail(refused(*source, target));
}

Result<fs::path> Converter::libreoffice(const fs::path& input, Format target, const fs::path& output,
                                        const job::JobContext& ctx) const {
    // A caller can ask for a pair that targets would not have offered, so soffice is tested again
    // before it is dereferenced.
    if (!soffice)
        return fail(CoreError::tool_unavailable("LibreOffice", "install LibreOffice or set its path in settings"));
    return run_soffice(*soffice, input, target, {}, output, ctx);
}

Result<pdf_read::ReadablePdf> Converter::read(const fs::path& input, const job::JobContext& ctx) const {
    return pdf_read::open(pdf, input, copies, ctx);
}

Result<fs::path> Converter::page_images(const fs::path& input, Format target, const fs::path& output,
                                        const job::JobContext& ctx) const {
    // doc refers into readable, which has to stay alive until the last page is rendered.
    const auto readable = KV_TRY(read(input, ctx));
    const pdf::PdfDocument& doc = readable.doc;
    std::error_code ec;
    // An existing folder is no error here; ec is set only when the folder cannot be made.
    fs::create_directories(output, ec);
    if (ec) return fail(CoreError::io(output, ec));
    const std::string stem = stem_text(input);
    for (std::size_t i = 0; i < doc.pages; ++i) {
        // A cancel takes effect between pages, and the pages already written stay in the folder.
        KV_CHECK(ctx.cancel.check());
        auto image = KV_TRY(pdf.render(doc, i, kPageImageScale));
        // The index counts from 0 and the file name from 1: the third page of report.pdf as PNG is
        // report-3.png.
        const fs::path file = output / fmt::format("{}-{}.{}", stem, i + 1, extension(target));
        auto bytes = encode_page(image, target);
        // The encoded bytes are all that is needed from here on, so the pixels are given up before
        // the write.
        image = {};
        if (!bytes) return fail(CoreError::conversion(fmt::format("{}: {}", file.string(), bytes.error())));
        // Written whole or not at all: a cancel or a full disk leaves no half page.
        if (auto written = atomic_file::write(file, *bytes); !written) {
            // The path already stands in front of the message, so for an Io error only its cause
            // is added; other errors are shown in full.
            const auto* io = written.error().get_if<error::Io>();
            return fail(CoreError::conversion(
                fmt::format("{}: {}", file.string(), io ? io->source.display() : written.error().display())));
        }
        ctx.report(i + 1, doc.pages, file.string());
    }
    return output;
}

Result<std::vector<std::string>> Converter::pdf_pages_text(const fs::path& input, const job::JobContext& ctx) const {
    const auto readable = KV_TRY(read(input, ctx));
    return pages_text(readable.doc, ctx);
}

Result<std::vector<std::string>> Converter::pages_text(const pdf::PdfDocument& doc, const job::JobContext& ctx) const {
    std::vector<std::string> texts;
    texts.reserve(doc.pages);
    for (std::size_t i = 0; i < doc.pages; ++i) {
        KV_CHECK(ctx.cancel.check());
        // Without an OCR engine a page's text layer is taken as read, usable or not.
        std::string text = KV_TRY(pdf.page_text(doc, i, [&] { return ctx.cancel.is_cancelled(); }));
        // The recognised text replaces the page's layer, the two are not joined. A page whose
        // recognition fails ends the whole call with that error, so the result has one entry for
        // each page or does not exist.
        if (ocr && !pdf::is_usable_text(text)) text = KV_TRY(ocr_text(ocr::OcrInput{doc}, i));
        texts.push_back(std::move(text));
        ctx.report(i + 1, doc.pages, fmt::format("page {}", i + 1));
    }
    return texts;
}

// Opens the file itself; pdf_to_docx, which holds an open document, calls text_based instead and
// avoids a second read.
Result<bool> Converter::fully_text_based(const fs::path& input, const job::JobContext& ctx) const {
    const auto readable = KV_TRY(read(input, ctx));
    return text_based(readable.doc, ctx);
}

Result<bool> Converter::text_based(const pdf::PdfDocument& doc, const job::JobContext& ctx) const {
    // A page whose text runs for minutes ends with the job's cancel.
    const pdf::StopRequest stop = [&] { return ctx.cancel.is_cancelled(); };
    // Stops at the first page without usable text. A page that cannot be read is returned as an
    // error, not counted as false.
    for (std::size_t i = 0; i < doc.pages; ++i)
        if (!pdf::is_usable_text(KV_TRY(pdf.page_text(doc, i, stop)))) return false;
    return true;
}

Result<std::string> Converter::ocr_text(const ocr::OcrInput& input, std::size_t page) const {
    // pages_text tests the engine before calling, but image_ocr and outside callers do not, so a
    // null engine becomes an error here.
    if (!ocr) return fail(no_ocr());
    const auto image = KV_TRY(ocr->page_image(pdf, input, page));
    auto recognised = KV_TRY(ocr->recognize(image));
    return std::move(recognised.text);
}

Result<fs::path> Converter::image_ocr(const fs::path& input, Format target, const fs::path& output) const {
    // An image file counts as a document with the single page 0, so write_pages gets one entry and
    // adds no page separator.
    const std::string text = KV_TRY(ocr_text(ocr::OcrInput{ocr::ImageFile{input}}, 0));
    const std::string pages[] = {text};
    return write_pages(pages, target, output);
}

Result<fs::path> Converter::text_route(const fs::path& input, Format target, const fs::path& output,
                                       const job::JobContext& ctx) const {
    const auto texts = KV_TRY(pdf_pages_text(input, ctx));
    return write_pages(texts, target, output);
}

// Three ways to a DOCX: the page texts when LibreOffice is not set, the page texts again when a
// page lacks usable text, and otherwise LibreOffice's import with the page texts as its fallback.
Result<fs::path> Converter::pdf_to_docx(const fs::path& input, const fs::path& output,
                                        const job::JobContext& ctx) const {
    if (!soffice) return text_route(input, Format::Docx, output, ctx);
    // One read serves every route below: a damaged file is copied once.
    const auto readable = KV_TRY(read(input, ctx));
    const auto text_docx = [&]() -> Result<fs::path> {
        const auto texts = KV_TRY(pages_text(readable.doc, ctx));
        return write_pages(texts, Format::Docx, output);
    };
    // One scanned page is enough to send the whole document to the text route, where OCR can
    // supply that page's text.
    if (!KV_TRY(text_based(readable.doc, ctx))) return text_docx();
    // LibreOffice imports what the engine reads: the copy, when the file itself shows no pages.
    const std::string extra[] = {std::string(kPdfImport)};
    auto made = run_soffice(*soffice, readable.doc.path, Format::Docx, extra, output, ctx);
    // A cancel is returned as it is: falling back would go on with work that was told to stop.
    if (made || made.error().is<error::Cancelled>()) return made;
    // LibreOffice's PDF import failing is no failure of the conversion: the text
    // route still gives a DOCX. No one listens for this warning.
    return text_docx();
}

Result<fs::path> Converter::docx_text(const fs::path& input, const fs::path& output) const {
    const auto bytes = KV_TRY(file_io::read_file(input));
    const auto lines = KV_TRY(docx_lines(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), input));
    std::string text;
    // Line feeds go between lines, not after the last: "a" and "b" give "a\nb", and a document
    // without lines gives an empty file.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text.push_back('\n');
        text += lines[i];
    }
    KV_CHECK(atomic_file::write(output, text));
    return output;
}

}  // namespace kavrin_core::convert
