/*
 * Draws the laid-out pages into a PDF through PDFium and reports the scripts whose characters the
 * chosen fonts lack. The layout comes first; the engine then hands a new document to the renderer,
 * which loads the fonts for all pages before it draws any of them. Each page's items become page
 * objects in their list order, which is also the paint order, and link annotations follow once the
 * page content is generated. Layout heights run downwards and PDF heights upwards, so positions
 * are turned over by the page height on the way. The first engine call reported as failed ends the
 * rendering, and its message travels up as the result.
 */
#include "core/document/pdf_export/pdf_export.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "core/document/pdf_export/colour_glyph.h"
#include "core/document/pdf_export/subset.h"
#include "core/document/unicode.h"
#include "core/pdf/handles.h"
#include "core/pdf/text_codec.h"
#include "core/picture/decode.h"
#include "core/utf8.h"

namespace kavrin_core::document::pdf_export {
namespace {

using pdf::AnnotationHandle;
using pdf::EngineResult;
using pdf::PageObjectHandle;
using pdf::Pdfium;
using pdf::PdfiumError;

// The horizontal shift per unit of height in the text matrix: a point 10 points above the baseline
// moves about 2.1 points to the right, one on the baseline stays.
constexpr float kItalicShear = 0.2125566f;  // tan 12°: faked italics lean right
// The stroke's width as a share of the font size: 12 point text gets a 0.36 point line, half of
// which falls outside the outline.
constexpr float kBoldStroke = 0.03f;

// Returns the bare unexpected value, which converts to any EngineResult, so functions with
// different result types share it.
std::unexpected<PdfiumError> failed(std::string text) { return std::unexpected(PdfiumError{std::move(text)}); }

std::u16string wide(std::string_view text) { return pdf::utf8_to_utf16(text); }
// Borrows the string's buffer, so the string must be a named one that outlives the engine call.
// The units are passed as they lie in memory, which fits PDFium's UTF-16LE on a little-endian
// host.
FPDF_WIDESTRING wide_ptr(const std::u16string& text) { return reinterpret_cast<FPDF_WIDESTRING>(text.c_str()); }

// A box of the layout in PDF space (y upwards).
FS_RECTF box(float x0, float y0, float x1, float y1, float page_height) {
    // On a page 800 high, y0 = 100 and y1 = 120 become 700 and 680, so the rectangle's top is 700
    // and its bottom 680. The min and max let the corners come in either order; the fields of
    // FS_RECTF stand as left, top, right, bottom.
    const float a = page_height - y0, b = page_height - y1;
    return FS_RECTF{std::min(x0, x1), std::max(a, b), std::max(x0, x1), std::min(a, b)};
}

// Now in UTC, as a PDF date.
std::string pdf_date_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // tm_year counts from 1900 and tm_mon from 0, hence the additions. The closing Z marks UTC and
    // is right only because gmtime_r filled the fields.
    return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

using FontTable = std::unordered_map<std::size_t, FPDF_FONT>;

// The script of a character by ISO 15924 code ("Zyyy" for symbols, "Zzzz" for
// private-use characters). Punctuation that several scripts share (CJK full
// stops, say) gets the first of them and `shared` is set.
std::string script_code(char32_t c, bool& shared) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &status);
    UScriptCode extensions[8];
    UErrorCode ext_status = U_ZERO_ERROR;
    const int n = uscript_getScriptExtensions(static_cast<UChar32>(c), extensions, 8, &ext_status);
    // With more than eight scripts ICU fills no usable list but sets the overflow error, so that
    // case counts as shared too.
    shared = n > 1 || ext_status == U_BUFFER_OVERFLOW_ERROR;
    // A character without a list of its own gives back just its script, and nothing changes. After
    // an overflow the list is not read and the plain script stays. A list of one other script
    // replaces the code without setting `shared`.
    if (n > 0 && U_SUCCESS(ext_status) && extensions[0] != script) script = extensions[0];
    const char* name = U_SUCCESS(status) ? uscript_getShortName(script) : nullptr;
    return name ? name : "Zzzz";
}

// Text of no positive size shows nothing, and the engine makes no text object of it.
bool drawable(const item::Text& text) { return text.look.size > 0 && std::isfinite(text.look.size); }

// The characters each face draws; page-number fields may show any digit.
std::unordered_map<std::size_t, std::set<char32_t>> drawn_characters(const std::vector<Page>& pages) {
    std::unordered_map<std::size_t, std::set<char32_t>> out;
    for (const Page& page : pages) {
        for (const Item& it : page) {
            const auto* text = std::get_if<item::Text>(&it);
            if (!text || !drawable(*text)) continue;
            // Makes the face's entry under the same test load_fonts applies, which is why the
            // lookup there always finds one.
            std::set<char32_t>& used = out[text->look.face];
            for (std::size_t pos = 0; pos < text->text.size();) used.insert(utf8::next(text->text, pos));
            // A field's text is put in only at drawing, by PageDraw::text, so the digits in the
            // laid-out text say nothing about those shown. A cut without all ten could lack the
            // digits of another page's number.
            if (text->look.field)
                for (char32_t d = U'0'; d <= U'9'; ++d) used.insert(d);
        }
    }
    return out;
}

// One engine font per face index that some text uses, holding only the glyphs
// drawn in it (the whole face when it cannot be cut); a face the engine refuses
// is drawn in its first fallback's font.
EngineResult<FontTable> load_fonts(const pdf::NewPdf& pdf, const std::vector<Page>& pages, const FaceSet& faces) {
    const auto characters = drawn_characters(pages);
    // Faces drawing shaped text: their glyphs are drawn by number, so the cut keeps the numbers.
    std::set<std::size_t> shaped;
    for (const Page& page : pages)
        for (const Item& it : page)
            if (const auto* text = std::get_if<item::Text>(&it); text && !shaped.contains(text->look.face))
                if (needs_shaping(text->text)) shaped.insert(text->look.face);
    // Tries the cut font first and the whole file when the cut or its loading fails; null sends
    // the caller on to the fallback face. The last argument, 1, asks for a CID font, whose codes
    // are not held to the 256 of a simple one.
    auto load = [&](std::size_t face, const std::set<char32_t>& used) -> FPDF_FONT {
        const auto file = faces.embedding(face);
        if (!file || file->empty()) return nullptr;
        if (auto cut = subset_font(*file, used, shaped.contains(face))) {
            if (FPDF_FONT font = pdf.api.FPDFText_LoadFont(pdf.document, cut->data(),
                                                           static_cast<std::uint32_t>(cut->size()), FPDF_FONT_TRUETYPE, 1))
                return font;
        }
        return pdf.api.FPDFText_LoadFont(pdf.document, file->data(), static_cast<std::uint32_t>(file->size()),
                                         FPDF_FONT_TRUETYPE, 1);
    };
    FontTable fonts;
    for (const Page& page : pages) {
        for (const Item& it : page) {
            const auto* text = std::get_if<item::Text>(&it);
            // The first drawable text in a face loads its font; later ones find it in the table,
            // so each face is loaded once for the whole document.
            if (!text || !drawable(*text) || fonts.contains(text->look.face)) continue;
            const std::size_t face = text->look.face;
            const std::set<char32_t>& used = characters.at(face);
            FPDF_FONT font = nullptr;
            if (face < faces.loaded().size() && is_colour_face(faces.loaded()[face].parsed.get())) {
                // A colour face's glyphs are drawn as pictures, and readers cannot load its
                // bitmaps to place its text: the text layer goes in the bundled sans cut to
                // nothing, each emoji a code of its own that reads back as itself.
                const fonts::Face sans = fonts::bundled(fonts::Generic::Sans, false, false);
                if (sans.data)
                    if (auto file = faces::standalone(*sans.data, sans.index))
                        if (auto cut = subset_font(*file, used))
                            font = pdf.api.FPDFText_LoadFont(pdf.document, cut->data(), static_cast<std::uint32_t>(cut->size()),
                                                             FPDF_FONT_TRUETYPE, 1);
            } else {
                font = load(face, used);
            }
            // The fallback's font is stored under the original face's index, so drawing looks it
            // up without knowing of the swap. A colour face whose sans layer could not be made
            // takes this way too.
            if (!font && face < faces.loaded().size() && !faces.loaded()[face].fallbacks.empty())
                font = load(faces.loaded()[face].fallbacks.front(), used);
            // One font that cannot be loaded fails the export as a whole, before any page is
            // created.
            if (!font) {
                const std::string family = face < faces.loaded().size() ? faces.loaded()[face].face.family : "";
                return failed(fmt::format("{}: the font {} cannot be embedded",
                                          PdfiumError::of_load(FPDF_ERR_UNKNOWN).text, family));
            }
            fonts.emplace(face, font);
        }
    }
    return fonts;
}

// Pictures are decoded when first drawn and released after their last use, so
// only the pictures of the page being drawn are held in memory.
class Pictures {
public:
    Pictures(const std::vector<Page>& pages, const Document& document) : document_(&document) {
        // Later items overwrite earlier ones, so the page and item left for an image are those of
        // its last use. An image on pages 0 and 3 keeps the place on page 3.
        for (std::size_t p = 0; p < pages.size(); ++p)
            for (std::size_t i = 0; i < pages[p].size(); ++i)
                if (const auto* image = std::get_if<item::Image>(&pages[p][i])) last_[image->image] = {p, i};
    }

    // The picture as BGRA pixels; null when it cannot be decoded.
    const picture::Rgba* get(std::size_t image) {
        // The entry is made before decoding and stays empty when decoding fails or the index is
        // out of range, so a repeated bad picture is not tried again until its last use drops it.
        auto [at, fresh] = decoded_.try_emplace(image);
        if (fresh && image < document_->images.size()) {
            at->second = picture::decode_rgba(document_->images[image].data);
            if (at->second)
                for (std::size_t i = 0; i + 3 < at->second->pixels.size(); i += 4)
                    std::swap(at->second->pixels[i], at->second->pixels[i + 2]);
        }
        // The pointer stays good until `drawn` erases the entry: other pictures joining an
        // unordered_map do not move its elements.
        return at->second ? &*at->second : nullptr;
    }

    void drawn(std::size_t image, std::size_t page, std::size_t item) {
        // Erasing an image that was never decoded, such as a JPEG passed through as its own bytes,
        // does nothing, so the caller need not tell the cases apart.
        if (last_[image] == std::pair{page, item}) decoded_.erase(image);
    }

private:
    const Document* document_;
    std::unordered_map<std::size_t, std::pair<std::size_t, std::size_t>> last_;
    std::unordered_map<std::size_t, std::optional<picture::Rgba>> decoded_;
};

// The drawing of one page: each method builds an engine object, sets it up and inserts it last.
// Until the insertion a handle owns the object, so an early return discards it; `release` then
// passes it to the page. The members are mostly references, so it must not outlive the renderer's
// data.
struct PageDraw {
    const pdf::NewPdf& pdf;
    FPDF_PAGE page;
    float height;
    const FaceSet& faces;
    const FontTable& fonts;
    PageFields fields;

    const Pdfium& api() const { return pdf.api; }

    EngineResult<void> color(FPDF_PAGEOBJECT object, Rgb c, bool stroke) const {
        // Fill and stroke colours are separate in PDF, so outlined text needs a call for each. The
        // alpha of 255 makes both opaque.
        const auto set = stroke ? api().FPDFPageObj_SetStrokeColor : api().FPDFPageObj_SetFillColor;
        if (!set(object, c.red, c.green, c.blue, 255)) return failed("cannot set a colour");
        return {};
    }

    EngineResult<void> text(const item::Text& t) const {
        // A field shows this page's own number or count in place of the text it was laid out with;
        // everything below must use `shown`, not `t.text`.
        const std::string shown = t.look.field ? fields.text(*t.look.field) : t.text;
        PageObjectHandle object(api(), api().FPDFPageObj_CreateTextObj(pdf.document, fonts.at(t.look.face), t.look.size));
        if (!object) return failed("cannot create a text object");
        const std::u16string units = wide(shown);
        if (!api().FPDFText_SetText(object.get(), wide_ptr(units))) return failed("cannot set the text of a text object");
        // The KVPDF functions may be absent from the engine, so each is tested before its call.
        // Without this one the text is still drawn, only without the mark.
        if (t.mirrored && api().KVPDF_TextObj_SetMirrored) api().KVPDF_TextObj_SetMirrored(object.get(), 1);
        if (api().KVPDF_TextObj_SetGlyphs)
            if (auto s = faces.shaped(t.look.face, shown)) {
                // Drawn by its shaped glyphs; each reads as its share of the text.
                std::vector<std::uint32_t> ids;
                // Two values per glyph in `places` (x, y) and in `reads` (from, to), against one
                // in `ids`: three glyphs give 3, 6 and 6 entries. The engine is told only the
                // glyph count, so the three arrays must grow together.
                std::vector<float> places;
                std::vector<int> reads;
                for (const ShapedGlyph& g : s->glyphs) {
                    ids.push_back(g.id);
                    places.push_back(g.x);
                    places.push_back(g.y);
                    reads.push_back(static_cast<int>(g.read_from));
                    reads.push_back(static_cast<int>(g.read_to));
                }
                if (!api().KVPDF_TextObj_SetGlyphs(object.get(), ids.data(), places.data(), reads.data(),
                                                   static_cast<int>(ids.size())))
                    return failed("cannot set the glyphs of a text object");
            }
        const fonts::Face& face = faces.loaded()[t.look.face].face;
        FT_Face parsed = faces.loaded()[t.look.face].parsed.get();
        const bool colour = is_colour_face(parsed);
        float stretch = t.look.scale;
        if (colour) {
            // Emoji: pictures on the page, the text under them invisible for the text layer,
            // drawn out to the run's width (its boxes are narrower, and poppler took the gap
            // after them for a column's edge).
            const float box = missing_box_em();
            float run = 0;
            std::size_t n = 0;
            for (std::size_t pos = 0; pos < shown.size(); ++n) run += colour_advance(parsed, utf8::next(shown, pos));
            // Two emoji of 1.2 em make a run of 2.4 em; written in boxes of 0.6 em they would span
            // 1.2, so the stretch doubles. With any of the values zero the run's own scale stays,
            // which also avoids dividing by zero.
            if (box > 0 && n > 0 && run > 0) stretch *= run / (static_cast<float>(n) * box);
        }
        // The matrix stretches x only, leans by the shear and moves the pen to the baseline: y =
        // 100 on a page 842 high lands at 742. The size is already in the text object, so the
        // vertical scale is 1.
        api().FPDFPageObj_Transform(object.get(), stretch, 0, face.synthetic_italic ? kItalicShear : 0.0f, 1, t.x,
                                    height - t.y);
        if (auto ok = color(object.get(), t.look.color, false); !ok) return ok;
        if (colour) {
            if (!api().FPDFTextObj_SetTextRenderMode(object.get(), FPDF_TEXTRENDERMODE_INVISIBLE))
                return failed("cannot set a text render mode");
            // The invisible text goes in before its pictures and the method ends here, so the
            // faked bold below never applies to a colour face.
            api().FPDFPage_InsertObject(page, object.release());
            return colour_pictures(t, shown, parsed);
        }
        // Only when bold was asked for and the face found is not bold itself; a real bold face
        // would otherwise be thickened twice.
        if (t.look.bold && !face.bold) {
            // Faked bold: the outline stroked in the text colour.
            if (auto ok = color(object.get(), t.look.color, true); !ok) return ok;
            if (!api().FPDFPageObj_SetStrokeWidth(object.get(), kBoldStroke * t.look.size))
                return failed("cannot set a stroke width");
            if (!api().FPDFTextObj_SetTextRenderMode(object.get(), FPDF_TEXTRENDERMODE_FILL_STROKE))
                return failed("cannot set a text render mode");
        }
        api().FPDFPage_InsertObject(page, object.release());
        return {};
    }

    // The advance in em the run was measured with.
    static float colour_advance(FT_Face parsed, char32_t c) {
        FT_Fixed units = 0;
        // Without scaling FreeType gives the advance in font units, so 2560 units in a face of
        // 2048 to the em are 1.25 em. A failed lookup counts as no width, and the pen stays where
        // it is.
        if (FT_Get_Advance(parsed, FT_Get_Char_Index(parsed, static_cast<FT_ULong>(c)), FT_LOAD_NO_SCALE, &units) != 0)
            return 0;
        const float em = em_units(parsed);
        return em > 0 ? static_cast<float>(units) / em : 0;
    }

    // The width in em of the box the bundled sans draws for a character it lacks, which
    // the text layer of a colour run is written in.
    static float missing_box_em() {
        // Measured once, at the first colour run, and kept for the life of the process. Any
        // failure gives 0, which the caller takes as a sign to leave the stretch alone.
        static const float em = [] {
            const fonts::Face sans = fonts::bundled(fonts::Generic::Sans, false, false);
            auto file = sans.data ? faces::standalone(*sans.data, sans.index) : std::nullopt;
            FT_Library lib = nullptr;
            if (!file || FT_Init_FreeType(&lib) != 0) return 0.0f;
            float out = 0.0f;
            FT_Face face = nullptr;
            // FreeType reads from the file's buffer without copying it, so `file` must live until
            // the face is done; the face goes before its library.
            if (FT_New_Memory_Face(lib, file->data(), static_cast<FT_Long>(file->size()), 0, &face) == 0) {
                FT_Fixed units = 0;
                // Glyph 0 is the one a font shows for a character it does not have.
                if (FT_Get_Advance(face, 0, FT_LOAD_NO_SCALE, &units) == 0 && face->units_per_EM > 0)
                    out = static_cast<float>(units) / static_cast<float>(face->units_per_EM);
                FT_Done_Face(face);
            }
            FT_Done_FreeType(lib);
            return out;
        }();
        return em;
    }

    // The glyphs of a colour face's text each as a picture, from the text's pen on.
    EngineResult<void> colour_pictures(const item::Text& t, std::string_view shown, FT_Face parsed) const {
        const float size = t.look.size, stretch = t.look.scale;
        float pen = t.x;
        for (std::size_t pos = 0; pos < shown.size();) {
            const char32_t c = utf8::next(shown, pos);
            // The same advance that stretched the hidden text moves the pen here, so pictures and
            // text layer cover the same width.
            const float advance = colour_advance(parsed, c) * size * stretch;
            auto picture = colour_picture(parsed, c);
            if (picture) {
                // The bitmap is laid over the picture's own pixels, four bytes each, so `picture`
                // must stay alive while the bitmap is in use.
                pdf::BitmapHandle bitmap(api(), api().FPDFBitmap_CreateEx(picture->width, picture->height, FPDFBitmap_BGRA,
                                                                          picture->bgra.data(), picture->width * 4));
                if (!bitmap) return failed("cannot create an emoji bitmap");
                PageObjectHandle object(api(), api().FPDFPageObj_NewImageObj(pdf.document));
                if (!object) return failed("cannot create an image object");
                if (!api().FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get()))
                    return failed("cannot set the pixels of an image object");
                const float w = picture->em_width * size * stretch, h = picture->em_height * size;
                // The picture's offsets are in em from the pen and the baseline: at size 10, a top
                // of 0.9 em over a baseline at 700 gives 709. The run's scale acts across only,
                // never on heights.
                const float left = pen + picture->left * size * stretch, top = height - t.y + picture->top * size;
                api().FPDFPageObj_Transform(object.get(), w, 0, 0, h, left, top - h);
                api().FPDFPage_InsertObject(page, object.release());
            }
            // Moves on even when the character had no picture, so the ones after it keep their
            // places.
            pen += advance;
        }
        return {};
    }

    // A path through the points; filled, or stroked with `width` when given.
    EngineResult<void> path(std::initializer_list<std::pair<float, float>> points, bool close, Rgb c,
                            std::optional<float> width) const {
        return path(std::span<const std::pair<float, float>>(points.begin(), points.size()), close, c, width);
    }
    // Points are in PDF space already, unlike those given to `rectangle`; the caller turns them
    // over. No points draw nothing and count as success. A width chooses stroking without fill,
    // its absence filling without a stroke.
    EngineResult<void> path(std::span<const std::pair<float, float>> points, bool close, Rgb c,
                            std::optional<float> width, std::span<const float> dashes = {}) const {
        if (points.empty()) return {};
        auto first = points.begin();
        PageObjectHandle object(api(), api().FPDFPageObj_CreateNewPath(first->first, first->second));
        if (!object) return failed("cannot create a path");
        for (auto p = std::next(first); p != points.end(); ++p)
            if (!api().FPDFPath_LineTo(object.get(), p->first, p->second)) return failed("cannot extend a path");
        if (close && !api().FPDFPath_Close(object.get())) return failed("cannot close a path");
        if (!api().FPDFPath_SetDrawMode(object.get(), width ? FPDF_FILLMODE_NONE : FPDF_FILLMODE_WINDING, width.has_value()))
            return failed("cannot set the draw mode of a path");
        if (auto ok = color(object.get(), c, width.has_value()); !ok) return ok;
        if (width && !api().FPDFPageObj_SetStrokeWidth(object.get(), *width)) return failed("cannot set a stroke width");
        // An engine without dashes draws the line solid rather than not at all.
        if (!dashes.empty() && api().FPDFPageObj_SetDashArray &&
            !api().FPDFPageObj_SetDashArray(object.get(), dashes.data(), dashes.size(), 0.0f))
            return failed("cannot set a dash pattern");
        api().FPDFPage_InsertObject(page, object.release());
        return {};
    }

    // Rings of one shape on one path, filled even-odd so that a ring inside another is a hole.
    EngineResult<void> rings(std::span<const std::pair<float, float>> points, const std::vector<std::uint32_t>& starts,
                             Rgb c) const {
        if (points.empty()) return {};
        PageObjectHandle object(api(), api().FPDFPageObj_CreateNewPath(points[0].first, points[0].second));
        if (!object) return failed("cannot create a path");
        std::size_t next = 0;
        for (std::size_t i = 1; i < points.size(); ++i) {
            // Starts must rise and lie above 0, as only the next one is compared. With eight
            // points and a start at 4, points 0 to 3 form the first ring; at 4 it is closed and
            // the pen moves to begin the second.
            const bool starts_ring = next < starts.size() && starts[next] == i;
            if (starts_ring) ++next;
            const bool ok = starts_ring ? api().FPDFPath_Close(object.get()) &&
                                              api().FPDFPath_MoveTo(object.get(), points[i].first, points[i].second)
                                        : api().FPDFPath_LineTo(object.get(), points[i].first, points[i].second);
            if (!ok) return failed("cannot extend a path");
        }
        // The loop closes a ring only on meeting the next one's start, so the last ring is closed
        // here.
        if (!api().FPDFPath_Close(object.get())) return failed("cannot close a path");
        if (!api().FPDFPath_SetDrawMode(object.get(), FPDF_FILLMODE_ALTERNATE, false))
            return failed("cannot set the draw mode of a path");
        if (auto ok = color(object.get(), c, false); !ok) return ok;
        api().FPDFPage_InsertObject(page, object.release());
        return {};
    }

    EngineResult<void> rectangle(float x0, float y0, float x1, float y1, Rgb c, std::optional<float> width) const {
        // Takes layout coordinates and turns them over itself. A stroked frame is centred on the
        // edges, so half its width lies outside the box.
        const FS_RECTF r = box(x0, y0, x1, y1, height);
        return path({{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}}, true, c, width);
    }

    // A JPEG goes in as its own bytes when the engine takes them.
    bool jpeg(const item::Image& im, const Image& source) const {
        const auto& data = source.data;
        // The three bytes are the start of a JPEG stream. A false result sends the renderer on to
        // decoding; every such return comes before the insertion, so the picture is never drawn
        // twice.
        if (!api().KVPDF_ImageObj_SetEncoded || data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
            return false;
        PageObjectHandle object(api(), api().FPDFPageObj_NewImageObj(pdf.document));
        if (!object || !api().KVPDF_ImageObj_SetEncoded(object.get(), data.data(), static_cast<std::uint32_t>(data.size())))
            return false;
        // An image object is a unit square: the matrix gives it the box's width and height and
        // sets its lower left corner, which is y1, the box's lower edge in layout terms.
        api().FPDFPageObj_Transform(object.get(), im.x1 - im.x0, 0, 0, im.y1 - im.y0, im.x0, height - im.y1);
        api().FPDFPage_InsertObject(page, object.release());
        return true;
    }

    EngineResult<void> image(const item::Image& im, const picture::Rgba& pixels) const {
        auto buffer = const_cast<std::uint8_t*>(pixels.pixels.data());  // only read by the engine
        // A row is width times four bytes with no padding, matching the decoded pixels. The bitmap
        // uses that buffer directly, so the entry in Pictures must not be dropped before this
        // returns.
        pdf::BitmapHandle bitmap(api(), api().FPDFBitmap_CreateEx(static_cast<int>(pixels.width),
                                                                  static_cast<int>(pixels.height), FPDFBitmap_BGRA,
                                                                  buffer, static_cast<int>(pixels.width * 4)));
        if (!bitmap) return failed(fmt::format("cannot create a {} x {} pixel bitmap", pixels.width, pixels.height));
        PageObjectHandle object(api(), api().FPDFPageObj_NewImageObj(pdf.document));
        if (!object) return failed("cannot create an image object");
        if (!api().FPDFImageObj_SetBitmap(nullptr, 0, object.get(), bitmap.get()))
            return failed("cannot set the pixels of an image object");
        api().FPDFPageObj_Transform(object.get(), im.x1 - im.x0, 0, 0, im.y1 - im.y0, im.x0, height - im.y1);
        api().FPDFPage_InsertObject(page, object.release());
        return {};
    }

    // A picture nothing here decodes: its room framed and crossed, never left blank.
    EngineResult<void> placeholder(const item::Image& im) const {
        constexpr Rgb kGrey{154, 160, 168};
        if (auto ok = rectangle(im.x0, im.y0, im.x1, im.y1, kGrey, 0.75f); !ok) return ok;
        // `rectangle` turned the box over itself, but `path` does not, so the ends of the
        // diagonals are converted here.
        const float top = height - im.y0, bottom = height - im.y1;
        if (auto ok = path({{im.x0, top}, {im.x1, bottom}}, false, kGrey, 0.5f); !ok) return ok;
        return path({{im.x0, bottom}, {im.x1, top}}, false, kGrey, 0.5f);
    }

    EngineResult<void> link(const FS_RECTF& rect, const std::string& target, const std::u16string& date) const {
        // Closing the handle gives up only the reference; the annotation itself stays on the page.
        // The rectangle must be in PDF space already.
        AnnotationHandle annot(api(), api().FPDFPage_CreateAnnot(page, FPDF_ANNOT_LINK));
        if (!annot.get()) return failed("cannot create a link annotation");
        if (!api().FPDFAnnot_SetURI(annot.get(), target.c_str())) return failed("cannot set the target of a link");
        if (!api().FPDFAnnot_SetRect(annot.get(), &rect)) return failed("cannot set the bounds of a link");
        if (!api().FPDFAnnot_SetStringValue(annot.get(), "CreationDate", wide_ptr(date)) ||
            !api().FPDFAnnot_SetStringValue(annot.get(), "M", wide_ptr(date)))
            return failed("cannot set the date of a link");
        return {};
    }
};

}  // namespace

EngineResult<void> render(const pdf::NewPdf& pdf, const std::vector<Page>& pages, const FaceSet& faces,
                          const Document& document, const std::vector<PageSetup>& setups,
                          const std::vector<PageFields>& numbers) {
    const Pdfium& api = pdf.api;
    // Must come before the first page: drawing text looks its font up by face and expects to find
    // it.
    auto fonts = load_fonts(pdf, pages, faces);
    if (!fonts) return std::unexpected(std::move(fonts.error()));
    Pictures pictures(pages, document);
    const std::u16string date = wide(pdf_date_now());
    const auto count = static_cast<std::uint32_t>(pages.size());

    for (std::size_t n = 0; n < pages.size(); ++n) {
        // A page without a setup of its own takes the document's first section's.
        const PageSetup& setup = n < setups.size() ? setups[n] : document.section.page;
        const float width = setup.width;
        const float height = setup.height;
        // Inserting at the current page count appends the page after those already there.
        pdf::PageHandle page(api, api.FPDFPage_New(pdf.document, api.FPDF_GetPageCount(pdf.document), width, height));
        if (!page) return failed(fmt::format("cannot create page {}", n + 1));
        // Without numbering from the layout, pages count from 1: the first of five gets number 1
        // and count 5.
        const PageFields fields = n < numbers.size() ? numbers[n] : PageFields{static_cast<std::uint32_t>(n + 1), count};
        const PageDraw draw{pdf, page.get(), height, faces, *fonts, fields};
        std::vector<std::pair<FS_RECTF, std::string>> links;
        for (std::size_t i = 0; i < pages[n].size(); ++i) {
            const Item& it = pages[n][i];
            // Starts as a success, so an item that is skipped, such as text of no size, does not
            // stop the page.
            EngineResult<void> drawn;
            if (const auto* t = std::get_if<item::Text>(&it)) {
                if (drawable(*t)) drawn = draw.text(*t);
            } else if (const auto* f = std::get_if<item::Fill>(&it)) {
                drawn = draw.rectangle(f->x0, f->y0, f->x1, f->y1, f->color, std::nullopt);
            } else if (const auto* a = std::get_if<item::Area>(&it)) {
                std::vector<std::pair<float, float>> points;
                for (auto [px, py] : a->points) points.emplace_back(px, height - py);
                drawn = a->rings.empty() ? draw.path(points, true, a->color, std::nullopt) : draw.rings(points, a->rings, a->color);
            } else if (const auto* fr = std::get_if<item::Frame>(&it)) {
                drawn = draw.rectangle(fr->x0, fr->y0, fr->x1, fr->y1, fr->color, fr->width);
            } else if (const auto* r = std::get_if<item::Rule>(&it)) {
                const std::pair<float, float> ends[] = {{r->x0, height - r->y0}, {r->x1, height - r->y1}};
                drawn = draw.path(ends, false, r->color, r->width, r->dashes);
            } else if (const auto* im = std::get_if<item::Image>(&it)) {
                // The order matters: a JPEG is tried as it is, then decoded pixels, then the
                // crossed frame. An index past the document's images skips the first, gets null
                // from the second and ends as the frame.
                if (im->image < document.images.size() && draw.jpeg(*im, document.images[im->image])) {
                    // kept as it is
                } else if (const picture::Rgba* pixels = pictures.get(im->image)) {
                    drawn = draw.image(*im, *pixels);
                } else {
                    drawn = draw.placeholder(*im);
                }
                // Called whichever way the picture was drawn, since the last use may be any of
                // them.
                pictures.drawn(im->image, n, i);
            } else {
                const auto& l = std::get<item::Link>(it);
                // Copied into a string of its own because the engine wants the target ended by a
                // null, which a view does not promise.
                links.emplace_back(box(l.x0, l.y0, l.x1, l.y1, height), std::string(l.target.view()));
            }
            if (!drawn) return drawn;
        }
        // Writes the inserted objects into the page's content stream; without it they would not
        // reach the saved file. It has to follow the last insertion.
        if (!api.FPDFPage_GenerateContent(page.get())) return failed(fmt::format("cannot generate the content of page {}", n + 1));
        for (const auto& [rect, target] : links)
            if (auto ok = draw.link(rect, target, date); !ok) return ok;
    }
    return {};
}

std::vector<std::string> missing_scripts(const std::vector<Page>& pages, FaceSet& faces) {
    std::vector<std::string> out;
    std::string shared_only;  // named only when nothing else is
    for (const Page& page : pages) {
        for (const Item& it : page) {
            const auto* t = std::get_if<item::Text>(&it);
            // Fields are left out, as the text they hold from the layout is not what the page
            // shows.
            if (!t || !drawable(*t) || t->look.field) continue;
            for (std::size_t pos = 0; pos < t->text.size();) {
                const char32_t c = utf8::next(t->text, pos);
                // Spaces and characters that are invisible by nature, such as a zero width joiner,
                // need no glyph, so their lack in a font is not reported.
                if (unicode::is_white_space(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
                    faces.glyph(t->look.face, c).present)
                    continue;
                bool shared = false;
                std::string code = script_code(c, shared);
                // A shared mark names a script only by guess. If a Thai letter and a CJK full stop
                // are both missing, only Thai is listed; if the full stop alone is missing, its
                // first script is.
                if (shared) {
                    if (shared_only.empty()) shared_only = std::move(code);
                } else if (std::find(out.begin(), out.end(), code) == out.end()) {
                    out.push_back(std::move(code));
                }
            }
        }
    }
    if (out.empty() && !shared_only.empty()) out.push_back(std::move(shared_only));
    return out;
}

Result<ExportNotes> export_pdf(const Document& document, const pdf::PdfEngine& engine, const fonts::FontCatalog& catalog,
                               const std::filesystem::path& path) {
    Laid laid = lay_out(document, catalog);
    KV_CHECK(engine.create(path, [&](const pdf::NewPdf& pdf) { return render(pdf, laid.pages, laid.faces, document, laid.setups, laid.numbers); }));
    // Characters without a glyph do not fail the export; their scripts are handed back with it.
    // The pages are searched again here, so the layout and its faces must still be alive after the
    // file is written.
    return ExportNotes{missing_scripts(laid.pages, laid.faces)};
}

}  // namespace kavrin_core::document::pdf_export
