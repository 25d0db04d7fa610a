// Building documents: new pages, embedded fonts, text, path and image objects,
// content generation and link annotations.
#include "engine.h"
#include "to_unicode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include <unicode/uchar.h>

namespace kavrin_pdfengine {
namespace {

fz_context* C() { return ctx(); }

// A number in content-stream syntax: fixed point, no exponent, no trailing zeros.
void put_number(fz_context* c, fz_buffer* buf, double v) {
    // A content stream has no spelling for infinity or NaN, so such a value is written as 0.
    if (!std::isfinite(v)) v = 0;
    char s[64];
    // Callers pass floats, whose largest value has 39 digits before the point, so 64 bytes are
    // enough. The five decimals guarantee a point, where the stripping of zeros below stops:
    // "10.00000" becomes "10." and then "10", not "1".
    std::snprintf(s, sizeof s, "%.5f", v);
    char* end = s + std::strlen(s);
    while (end > s && end[-1] == '0') --end;
    if (end > s && end[-1] == '.') --end;
    *end = 0;
    // -0.000001 prints as "-0.00000" and is trimmed to "-0", which is written as a plain zero.
    if (std::strcmp(s, "-0") == 0 || s[0] == 0) std::strcpy(s, "0");
    fz_append_string(c, buf, s);
    // The space lets numbers follow one another, and an operator follow them, without the callers
    // adding separators.
    fz_append_byte(c, buf, ' ');
}

// Writes the six operands in the order that cm and Tm take them; the caller appends the operator.
void put_matrix(fz_context* c, fz_buffer* buf, fz_matrix m) {
    for (float v : {m.a, m.b, m.c, m.d, m.e, m.f}) put_number(c, buf, v);
}

// Both colours and the line width are written whether or not the object fills or strokes. They
// stay in force until the caller's Q. A red fill with a black stroke of width 1 gives "1 0 0 rg 0
// 0 0 RG 1 w".
void put_colours(fz_context* c, fz_buffer* buf, const PageObject& o) {
    for (float v : o.fill) put_number(c, buf, v);
    fz_append_string(c, buf, "rg ");
    for (float v : o.stroke) put_number(c, buf, v);
    fz_append_string(c, buf, "RG ");
    put_number(c, buf, o.stroke_width);
    fz_append_string(c, buf, "w\n");
}

// Returns the dictionary under key, putting a new one there when the entry is missing or of
// another type. The result is borrowed from parent and must not be dropped.
pdf_obj* sub_dict(fz_context* c, pdf_document* pdf, pdf_obj* parent, pdf_obj* key) {
    pdf_obj* d = pdf_dict_get(c, parent, key);
    if (!pdf_is_dict(c, d)) d = pdf_dict_put_dict(c, parent, key, 4);
    (void)pdf;
    return d;
}

// Writes one text object between q and Q, by one of two routes. With glyphs set, they are placed
// where the shaper put them; otherwise the characters of text are encoded one by one and the
// font's widths space them. Both routes can hand out extra font codes, so write_extra must run
// after this and before the document is saved.
void put_text(fz_context* c, fz_buffer* buf, pdf_obj* res, const PageObject& o) {
    if (!o.font || o.text.empty()) return;
    pdf_dict_puts(c, sub_dict(c, nullptr, res, PDF_NAME(Font)), o.font->name.c_str(), o.font->ref);
    fz_append_string(c, buf, "q\n");
    put_colours(c, buf, o);
    fz_append_printf(c, buf, "BT\n/%s ", o.font->name.c_str());
    put_number(c, buf, o.font_size);
    fz_append_printf(c, buf, "Tf\n%d Tr\n", o.render_mode);
    if (!o.glyphs.empty()) {
        if (!o.actual_text.empty()) {
            // ActualText tells a reader what the whole span says, whatever its single codes read
            // as. It is UTF-16 in hex after the mark feff: U+1F600 comes out as d83dde00.
            fz_append_string(c, buf, "/Span <</ActualText <feff");
            for (char32_t ch : o.actual_text) {
                if (ch >= 0x10000)
                    fz_append_printf(c, buf, "%04x%04x", static_cast<unsigned>(0xD800 + ((ch - 0x10000) >> 10)),
                                     static_cast<unsigned>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
                else
                    fz_append_printf(c, buf, "%04x", static_cast<unsigned>(ch));
            }
            fz_append_string(c, buf, ">>> BDC\n");
        }
        // Shaped glyphs: a glyph not where the one before it leaves the pen starts a new string there.
        bool open = false;
        // Pen and glyph places are in units of the font size. A glyph at 0 with advance 0.5 leaves
        // the pen at 0.5: the next glyph at 0.5 joins the same string, while one at 0.52 closes it
        // and writes a new Tm.
        float pen_x = 0, pen_y = 0;
        for (const PageObject::Placed& g : o.glyphs) {
            if (!open || std::abs(g.x - pen_x) > 1e-4f || std::abs(g.y - pen_y) > 1e-4f) {
                if (open) fz_append_string(c, buf, "> Tj\n");
                // The offset is scaled to the font size and applied before the object's matrix, so
                // the glyph places turn and scale with the object.
                put_matrix(c, buf, fz_concat(fz_translate(g.x * o.font_size, g.y * o.font_size), o.matrix));
                fz_append_string(c, buf, "Tm\n<");
                open = true;
            }
            fz_append_printf(c, buf, "%04x", o.font->glyph_code(c, g.glyph, g.reads) & 0xFFFF);
            // This is the advance write_extra stores as the width of an extra code, so the pen
            // kept here matches where a viewer's pen ends up.
            pen_x = g.x + fz_advance_glyph(c, o.font->font, g.glyph, 0);
            pen_y = g.y;
        }
        fz_append_string(c, buf, "> Tj\nET\n");
        if (!o.actual_text.empty()) fz_append_string(c, buf, "EMC\n");
        fz_append_string(c, buf, "Q\n");
        return;
    }
    put_matrix(c, buf, o.matrix);
    fz_append_string(c, buf, "Tm\n<");
    for (char32_t ch : o.text) {
        // The shape drawn is that of ch, while the code reads as its mirror character: a "(" on
        // the page can be copied as ")".
        const auto reads = o.mirrored ? static_cast<char32_t>(u_charMirror(static_cast<UChar32>(ch))) : ch;
        fz_append_printf(c, buf, "%04x", o.font->code_of(c, ch, reads) & 0xFFFF);
    }
    fz_append_string(c, buf, "> Tj\nET\nQ\n");
}

// The ToUnicode map `cmap` with the font's extra codes not yet written added in
// bfchar sections of at most 100 entries; empty when it has no "endcmap".
std::string with_extra_codes(std::string_view cmap, const Font& f, int first) {
    // The last "endcmap" is the one that closes the map; the new sections go in just before it.
    const std::size_t end = cmap.rfind("endcmap");
    if (end == std::string_view::npos) return {};
    std::vector<std::string> lines;  // a code reading as nothing (a glyph sharing its cluster) gets none
    for (std::size_t k = f.extra_written; k < f.extra.size(); ++k) {
        if (f.extra[k].reads.empty()) continue;
        char unit[16];
        // Extra codes follow the font's own glyph numbers. With 3000 glyphs, the entry at k = 2 is
        // code 3002, written <0bba>.
        std::snprintf(unit, sizeof unit, "<%04x> <", static_cast<unsigned>(first) + static_cast<unsigned>(k));
        std::string line = unit;
        for (const char32_t ch : f.extra[k].reads) {
            if (ch >= 0x10000)
                std::snprintf(unit, sizeof unit, "%04x%04x", static_cast<unsigned>(0xD800 + ((ch - 0x10000) >> 10)),
                              static_cast<unsigned>(0xDC00 + ((ch - 0x10000) & 0x3FF)));
            else
                std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(ch));
            line += unit;
        }
        lines.push_back(line + ">\n");
    }
    std::string entries;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k % 100 == 0) {
            if (k != 0) entries += "endbfchar\n";
            // Each section states its own length: 250 lines make sections of 100, 100 and 50.
            entries += std::to_string(std::min<std::size_t>(100, lines.size() - k)) + " beginbfchar\n";
        }
        entries += lines[k];
    }
    if (!lines.empty()) entries += "endbfchar\n";
    return std::string(cmap.substr(0, end)) + entries + std::string(cmap.substr(end));
}

// Brings the font's dictionaries up to its extra codes: a glyph map sending each to
// its glyph, their widths (the glyph's, as the text was measured with it) and what
// they read as in the ToUnicode map. Throws through MuPDF's error mechanism.
void write_extra(fz_context* c, pdf_document* pdf, Font& f) {
    // Codes are only ever appended to extra, so equal counts mean there is nothing new to write,
    // and a font without extra codes is left alone.
    if (f.extra_written == f.extra.size()) return;
    const int first = f.font->glyph_count;
    pdf_obj* cid_font = pdf_array_get(c, pdf_dict_get(c, f.ref, PDF_NAME(DescendantFonts)), 0);
    fz_buffer* map = nullptr;
    fz_buffer* cmap = nullptr;
    fz_var(map);
    fz_var(cmap);
    fz_try(c) {
        // The glyph map is written whole, from code 0, because a stream is replaced and not
        // extended. Codes below first map to themselves, as in the identity encoding the font
        // started with.
        const std::size_t codes = static_cast<std::size_t>(first) + f.extra.size();
        map = fz_new_buffer(c, 2 * codes);
        for (std::size_t code = 0; code < codes; ++code) {
            const std::size_t gid =
                code < static_cast<std::size_t>(first) ? code : static_cast<std::size_t>(f.extra[code - first].glyph);
            // Each entry is two bytes, the high one first: glyph 300 is 01 2c.
            fz_append_byte(c, map, static_cast<int>(gid >> 8));
            fz_append_byte(c, map, static_cast<int>(gid & 0xFF));
        }
        pdf_obj* old_map = pdf_dict_get(c, cid_font, PDF_NAME(CIDToGIDMap));
        if (pdf_is_stream(c, old_map))
            pdf_update_stream(c, pdf, old_map, map, 0);
        else
            pdf_dict_put_drop(c, cid_font, PDF_NAME(CIDToGIDMap), pdf_add_stream(c, pdf, map, nullptr, 0));

        pdf_obj* widths = pdf_dict_get(c, cid_font, PDF_NAME(W));
        if (!pdf_is_array(c, widths)) {
            widths = pdf_new_array(c, pdf, 2);
            pdf_dict_put_drop(c, cid_font, PDF_NAME(W), widths);
        }
        // The W array takes a first code followed by an array of widths for consecutive codes.
        // Just the codes added since the last call go in, as one new run.
        pdf_array_push_int(c, widths, first + static_cast<int64_t>(f.extra_written));
        pdf_obj* run = pdf_array_push_array(c, widths, static_cast<int>(f.extra.size() - f.extra_written));
        // Widths are in thousandths of the font size, so an advance of 0.5 is stored as 500.
        for (std::size_t k = f.extra_written; k < f.extra.size(); ++k)
            pdf_array_push_real(c, run, fz_advance_glyph(c, f.font, f.extra[k].glyph, 0) * 1000.0f);

        pdf_obj* to_unicode = pdf_dict_get(c, f.ref, PDF_NAME(ToUnicode));
        // A font none of whose glyphs maps to a character has no map yet: one is begun.
        const bool fresh = !pdf_is_stream(c, to_unicode);
        {
            static constexpr std::string_view kEmptyMap =
                "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                "/CIDSystemInfo <</Registry(Adobe)/Ordering(UCS)/Supplement 0>> def\n"
                "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
            if (!fresh) cmap = pdf_load_stream(c, to_unicode);
            std::string updated;
            try {
                // The C++ exception is caught right here because it must not leave the fz_try
                // block, whose cleanup it would skip. It becomes an empty result and then a MuPDF
                // error.
                updated = with_extra_codes(
                    fresh ? kEmptyMap : std::string_view(reinterpret_cast<const char*>(cmap->data), cmap->len), f, first);
            } catch (const std::exception&) {
                updated.clear();
            }
            if (updated.empty()) fz_throw(c, FZ_ERROR_GENERIC, "cannot extend the ToUnicode map");
            fz_drop_buffer(c, cmap);
            // Cleared before the next call, which may throw: fz_always drops cmap and would
            // otherwise release the old buffer twice.
            cmap = nullptr;
            cmap = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(updated.data()), updated.size());
            std::string().swap(updated);  // a throw below skips its destructor
            if (fresh)
                pdf_dict_put_drop(c, f.ref, PDF_NAME(ToUnicode), pdf_add_stream(c, pdf, cmap, nullptr, 0));
            else
                pdf_update_stream(c, pdf, to_unicode, cmap, 0);
        }
        // Moved on only when the map, the widths and the readings are all written, so after a
        // throw the codes still count as unwritten.
        f.extra_written = f.extra.size();
    }
    fz_always(c) {
        fz_drop_buffer(c, map);
        fz_drop_buffer(c, cmap);
    }
    fz_catch(c) { fz_rethrow(c); }
}

// The font's ToUnicode map with its characters past U+FFFF as surrogate pairs, where
// MuPDF wrote them as one number ("<1f600>", read back "ὠ"), and its joined Arabic
// forms as their letters; `readings` what each code then reads as. Throws through
// MuPDF's error mechanism.
void make_readable(fz_context* c, pdf_document* pdf, pdf_obj* font, std::vector<char32_t>& readings) {
    pdf_obj* to_unicode = pdf_dict_get(c, font, PDF_NAME(ToUnicode));
    if (!pdf_is_stream(c, to_unicode)) return;
    fz_buffer* cmap = pdf_load_stream(c, to_unicode);
    std::string fixed;
    try {
        const std::string_view text(reinterpret_cast<const char*>(cmap->data), cmap->len);
        fixed = readable_to_unicode(text);
        // Kept for Font::reads_as, which compares a glyph's reading with the character wanted.
        readings = single_readings(text);
    } catch (const std::exception&) {
        // Without readings, reads_as accepts the glyph's own code for whatever character is asked,
        // so the font stays usable with its map unchanged.
        fixed.clear();
        readings.clear();
    }
    fz_drop_buffer(c, cmap);
    if (fixed.empty()) return;
    fz_buffer* out = nullptr;
    fz_var(out);
    // The copy has its own fz_try so that a failure comes back here and fixed can be freed before
    // the error is thrown on.
    fz_try(c) { out = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(fixed.data()), fixed.size()); }
    fz_catch(c) { out = nullptr; }
    std::string().swap(fixed);  // a throw below skips its destructor
    if (!out) fz_throw(c, FZ_ERROR_MEMORY, "cannot rewrite the ToUnicode map");
    fz_try(c) { pdf_update_stream(c, pdf, to_unicode, out, 0); }
    fz_always(c) { fz_drop_buffer(c, out); }
    fz_catch(c) { fz_rethrow(c); }
}

// Writes the path between q and Q: colours and dashes first, then the matrix, the points and one
// painting operator.
void put_path(fz_context* c, fz_buffer* buf, const PageObject& o) {
    if (o.points.empty()) return;
    fz_append_string(c, buf, "q\n");
    put_colours(c, buf, o);
    if (!o.dashes.empty()) {
        fz_append_string(c, buf, "[ ");
        for (float d : o.dashes) put_number(c, buf, d);
        fz_append_string(c, buf, "] ");
        put_number(c, buf, o.dash_phase);
        fz_append_string(c, buf, "d\n");
    }
    put_matrix(c, buf, o.matrix);
    fz_append_string(c, buf, "cm\n");
    for (const PathPoint& p : o.points) {
        // A Close carries no coordinates of its own; its x and y are ignored.
        if (p.op == PathPoint::Close) {
            fz_append_string(c, buf, "h\n");
            continue;
        }
        put_number(c, buf, p.x);
        put_number(c, buf, p.y);
        fz_append_string(c, buf, p.op == PathPoint::Move ? "m\n" : "l\n");
    }
    // A path with neither fill nor stroke ends with n, which paints nothing but still finishes the
    // path. A winding fill with a stroke gives B, an alternate fill alone gives f*, and a stroke
    // alone gives S.
    const char* op = "n";
    if (o.fill_mode == FPDF_FILLMODE_WINDING) op = o.stroked ? "B" : "f";
    else if (o.fill_mode == FPDF_FILLMODE_ALTERNATE) op = o.stroked ? "B*" : "f*";
    else if (o.stroked) op = "S";
    fz_append_printf(c, buf, "%s\nQ\n", op);
}

void put_image(fz_context* c, fz_buffer* buf, pdf_obj* res, const PageObject& o) {
    if (!o.image) return;
    // The name has to be in the page's resources for the Do below to find the picture. Putting it
    // again for a picture shown twice just sets the same entry.
    pdf_dict_puts(c, sub_dict(c, nullptr, res, PDF_NAME(XObject)), o.image_name.c_str(), o.image);
    fz_append_string(c, buf, "q\n");
    // An image is drawn into the unit square, so the object's matrix alone sets its place and size
    // on the page.
    put_matrix(c, buf, o.matrix);
    fz_append_printf(c, buf, "cm\n/%s Do\nQ\n", o.image_name.c_str());
}

// All four values are checked before dst is touched, so a refused colour leaves the old one in
// place. Components are scaled to 0..1: 51 becomes 0.2.
bool set_colour(float (&dst)[3], unsigned r, unsigned g, unsigned b, unsigned a) {
    if (r > 255 || g > 255 || b > 255 || a > 255) return false;
    dst[0] = static_cast<float>(r) / 255.0f;
    dst[1] = static_cast<float>(g) / 255.0f;
    dst[2] = static_cast<float>(b) / 255.0f;
    return true;
}

// The bitmap's pixels as an RGB image with a soft mask when any pixel is not opaque.
fz_image* image_from_bitmap(fz_context* c, const Bitmap& bmp) {
    fz_pixmap* rgb = nullptr;
    fz_pixmap* alpha = nullptr;
    fz_image* mask = nullptr;
    fz_image* image = nullptr;
    fz_var(rgb);
    fz_var(alpha);
    fz_var(mask);
    fz_var(image);
    fz_try(c) {
        rgb = fz_new_pixmap(c, fz_device_rgb(c), bmp.width, bmp.height, nullptr, 0);
        // The alpha values are gathered in a grey pixmap of the same size, because PDF keeps
        // transparency in a separate mask image.
        alpha = fz_new_pixmap(c, fz_device_gray(c), bmp.width, bmp.height, nullptr, 0);
        bool opaque = true;
        for (int y = 0; y < bmp.height; ++y) {
            // Rows are found through each side's own stride, since the bitmap's rows may be padded
            // differently from the pixmap's.
            const unsigned char* s = bmp.buffer + static_cast<size_t>(y) * static_cast<size_t>(bmp.stride);
            unsigned char* d = rgb->samples + static_cast<size_t>(y) * static_cast<size_t>(rgb->stride);
            unsigned char* a = alpha->samples + static_cast<size_t>(y) * static_cast<size_t>(alpha->stride);
            for (int x = 0; x < bmp.width; ++x) {
                switch (bmp.format) {
                    case FPDFBitmap_Gray:
                        d[0] = d[1] = d[2] = s[0];
                        a[x] = 255;
                        s += 1;
                        break;
                    case FPDFBitmap_BGR:
                        // The bitmap stores blue first and the pixmap red first, so the outer two
                        // bytes change places.
                        d[0] = s[2], d[1] = s[1], d[2] = s[0];
                        a[x] = 255;
                        s += 3;
                        break;
                    default:
                        d[0] = s[2], d[1] = s[1], d[2] = s[0];
                        // Of the four-byte formats only BGRA carries alpha; the fourth byte of the
                        // others is skipped and the pixel counts as opaque.
                        a[x] = bmp.format == FPDFBitmap_BGRA ? s[3] : 255;
                        s += 4;
                        break;
                }
                opaque = opaque && a[x] == 255;
                d += 3;
            }
        }
        // The mask is made only when some pixel had an alpha below 255, so an opaque bitmap costs
        // no second image in the file.
        if (!opaque) mask = fz_new_image_from_pixmap(c, alpha, nullptr);
        image = fz_new_image_from_pixmap(c, rgb, mask);
    }
    // The images hold references of their own to the pixmaps, and image to its mask, so the local
    // ones are dropped on success as well as on failure.
    fz_always(c) {
        fz_drop_image(c, mask);
        fz_drop_pixmap(c, alpha);
        fz_drop_pixmap(c, rgb);
    }
    fz_catch(c) { return nullptr; }
    return image;
}

PageObject* new_object(ObjectKind kind, Document* doc) {
    auto* o = new (std::nothrow) PageObject;
    if (o) {
        o->kind = kind;
        o->doc = doc;
    }
    return o;
}

}  // namespace
}  // namespace kavrin_pdfengine

using namespace kavrin_pdfengine;

// Gives a glyph a second code that reads as the given text, for when the glyph's own code would
// read as something else. The same glyph and text get the same code again. Codes start at
// glyph_count: with 3000 glyphs and two extras, the next is 3002. The entry reaches the file when
// write_extra runs.
int Font::extra_code(int glyph, const std::u32string& reads) {
    if (auto hit = extra_codes.find({glyph, reads}); hit != extra_codes.end()) return hit->second;
    const int code = font->glyph_count + static_cast<int>(extra.size());
    // Codes are two bytes wide. When they run out, the glyph's own code is used: the right shape
    // is still drawn, though it may read differently.
    if (code > 0xFFFF) return glyph;
    try {
        extra.push_back({glyph, reads});
        extra_codes.emplace(std::pair{glyph, reads}, code);
    } catch (const std::exception&) {
        // If the list grew but the lookup table did not, the last entry is taken back, so the two
        // keep the same size and the next code is computed correctly.
        if (extra.size() > extra_codes.size()) extra.pop_back();
        return glyph;
    }
    return code;
}

// Tells whether the glyph's own code already reads as ch. With no readings known, or for a
// presentation form, the answer is yes; otherwise the glyph must be inside the table and match
// exactly. Two characters sharing one glyph show the need: the map holds one of them, and the
// other gets an extra code.
bool Font::reads_as(int glyph, char32_t ch) const {
    return readings.empty() || presentation_form(ch) ||
           (glyph >= 0 && static_cast<std::size_t>(glyph) < readings.size() && readings[glyph] == ch);
}

// The code for a character that reads as itself. A character the font lacks has glyph 0; it gets
// an extra code, so the missing-glyph shape can still be copied as the character it stands for.
int Font::code_of(fz_context* c, char32_t ch) {
    const int gid = fz_encode_character(c, font, static_cast<int>(ch));
    return gid != 0 && reads_as(gid, ch) ? gid : extra_code(gid, std::u32string(1, ch));
}

// Draws the glyph of ch but reads as another character, so an extra code is needed unless the two
// are equal.
int Font::code_of(fz_context* c, char32_t ch, char32_t reads) {
    if (reads == ch) return code_of(c, ch);
    const int gid = fz_encode_character(c, font, static_cast<int>(ch));
    return extra_code(gid, std::u32string(1, reads));
}

// The code for a glyph chosen by the shaper. A number outside the font becomes glyph 0. A ligature
// reading as two characters, or a glyph reading as nothing, gets an extra code.
int Font::glyph_code(fz_context* c, int glyph, const std::u32string& reads) {
    if (glyph < 0 || glyph >= font->glyph_count) glyph = 0;
    // A glyph the character map gives for its one character keeps its own code.
    if (reads.size() == 1 && glyph != 0 && fz_encode_character(c, font, static_cast<int>(reads[0])) == glyph &&
        reads_as(glyph, reads[0]))
        return glyph;
    return extra_code(glyph, reads);
}

extern "C" {

// Returns a page that is already in the document and starts empty. Its objects reach the file only
// through FPDFPage_GenerateContent.
FPDF_EXPORT FPDF_PAGE FPDFPage_New(FPDF_DOCUMENT document, int page_index, double width, double height) {
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!document || !(width > 0) || !(height > 0)) return nullptr;
    Document* doc = doc_of(document);
    std::unique_ptr<Page> page(new (std::nothrow) Page);
    if (!page) return nullptr;
    page->doc = doc;
    page->created = true;
    fz_context* c = C();
    pdf_obj* resources = nullptr;
    fz_buffer* contents = nullptr;
    fz_var(resources);
    fz_var(contents);
    fz_try(c) {
        int count = fz_count_pages(c, &doc->pdf->super);
        // An index past the end appends: 99 in a document of 3 pages becomes 3. A negative one
        // inserts at the front.
        page->index = std::clamp(page_index, 0, count);
        resources = pdf_new_dict(c, doc->pdf, 2);
        contents = fz_new_buffer(c, 16);
        fz_rect box = fz_make_rect(0, 0, static_cast<float>(width), static_cast<float>(height));
        // This only makes the page object; pdf_insert_page below is what puts it into the page
        // tree.
        page->obj = pdf_add_page(c, doc->pdf, box, 0, resources, contents);
        unmap_pages(*doc);  // the map cannot follow an insertion
        pdf_insert_page(c, doc->pdf, page->index, page->obj);
    }
    fz_always(c) {
        pdf_drop_obj(c, resources);
        fz_drop_buffer(c, contents);
    }
    fz_catch(c) { return nullptr; }
    return handle(page.release());
}

// Turns the page's objects into content, in the order they were inserted, so later ones paint over
// earlier ones. On a page made by FPDFPage_New the stream is replaced whole, so a further call
// writes the current objects afresh. On a page from a file the new content is added behind what is
// there.
FPDF_EXPORT FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page_handle) {
    Page* page = page_of(page_handle);
    if (!page) return 0;
    fz_context* c = C();
    pdf_document* pdf = page->doc->pdf;
    fz_buffer* buf = nullptr;
    fz_buffer* open = nullptr;
    FPDF_BOOL ok = 1;
    fz_var(buf);
    fz_var(open);
    fz_try(c) {
        pdf_obj* res = pdf_dict_get(c, page->obj, PDF_NAME(Resources));
        if (!pdf_is_dict(c, res)) {
            pdf_obj* inherited = pdf_dict_get_inheritable(c, page->obj, PDF_NAME(Resources));
            // The page holds the dictionary after the put, so res stays usable though its own
            // reference is given away.
            res = pdf_is_dict(c, inherited) ? pdf_copy_dict(c, inherited) : pdf_new_dict(c, pdf, 2);
            pdf_dict_put_drop(c, page->obj, PDF_NAME(Resources), res);
        }
        buf = fz_new_buffer(c, 1024);
        // Closes the q placed before the old content below. The parts read: q, old content, Q, new
        // objects. Without the pair, a matrix or clip left over from the old content would apply
        // to the new objects.
        if (!page->created) fz_append_string(c, buf, "Q\n");
        for (const auto& o : page->objects) {
            switch (o->kind) {
                case ObjectKind::Text: put_text(c, buf, res, *o); break;
                case ObjectKind::Path: put_path(c, buf, *o); break;
                case ObjectKind::Image: put_image(c, buf, res, *o); break;
            }
        }
        // Comes after the loop because put_text hands out the extra codes. All the document's
        // fonts are visited; those without new codes return at once.
        for (auto& font : page->doc->fonts) write_extra(c, pdf, *font);
        if (page->created) {
            pdf_obj* contents = pdf_dict_get(c, page->obj, PDF_NAME(Contents));
            if (pdf_is_stream(c, contents))
                pdf_update_stream(c, pdf, contents, buf, 0);
            else
                pdf_dict_put_drop(c, page->obj, PDF_NAME(Contents), pdf_add_stream(c, pdf, buf, nullptr, 0));
        } else {
            // Keep the existing content, drawn inside its own graphics state.
            open = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>("q\n"), 2);
            pdf_obj* old = pdf_dict_get(c, page->obj, PDF_NAME(Contents));
            pdf_obj* all = pdf_new_array(c, pdf, 3);
            pdf_array_push_drop(c, all, pdf_add_stream(c, pdf, open, nullptr, 0));
            // Contents may be one stream or an array of them. The elements of an array are copied
            // over singly, since an array inside the array would not be valid.
            if (pdf_is_array(c, old))
                for (int i = 0, n = pdf_array_len(c, old); i < n; ++i) pdf_array_push(c, all, pdf_array_get(c, old, i));
            else if (old)
                pdf_array_push(c, all, old);
            pdf_array_push_drop(c, all, pdf_add_stream(c, pdf, buf, nullptr, 0));
            pdf_dict_put_drop(c, page->obj, PDF_NAME(Contents), all);
        }
        // A page loaded earlier caches its content; load it afresh next time.
        fz_drop_page(c, page->page);
        page->page = nullptr;
    }
    fz_always(c) {
        fz_drop_buffer(c, buf);
        fz_drop_buffer(c, open);
    }
    fz_catch(c) { ok = 0; }
    return ok;
}

// Takes ownership of the object whether or not it can be added: the page deletes it later, or it
// is deleted here when memory runs out. The caller must not destroy it afterwards.
FPDF_EXPORT void FPDFPage_InsertObject(FPDF_PAGE page, FPDF_PAGEOBJECT object) {
    if (!page || !object) return;
    try {
        page_of(page)->objects.emplace_back(object_of(object));
    } catch (const std::exception&) {
        delete object_of(object);
    }
}

// For objects that were not inserted into a page; an inserted one belongs to the page and goes
// with it.
FPDF_EXPORT void FPDFPageObj_Destroy(FPDF_PAGEOBJECT object) { delete object_of(object); }

FPDF_EXPORT void FPDFPageObj_Transform(FPDF_PAGEOBJECT object, double a, double b, double c, double d, double e,
                                       double f) {
    if (!object) return;
    fz_matrix t{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                static_cast<float>(d), static_cast<float>(e), static_cast<float>(f)};
    // The new transform applies after those already there. With a scale by 2 and then a move by
    // 10, a point at x = 1 lands at 12, not at 22.
    object_of(object)->matrix = fz_concat(object_of(object)->matrix, t);
}

FPDF_EXPORT FPDF_BOOL FPDFPageObj_SetFillColor(FPDF_PAGEOBJECT object, unsigned int R, unsigned int G,
                                               unsigned int B, unsigned int A) {
    return object && set_colour(object_of(object)->fill, R, G, B, A);
}

FPDF_EXPORT FPDF_BOOL FPDFPageObj_SetStrokeColor(FPDF_PAGEOBJECT object, unsigned int R, unsigned int G,
                                                 unsigned int B, unsigned int A) {
    return object && set_colour(object_of(object)->stroke, R, G, B, A);
}

FPDF_EXPORT FPDF_BOOL FPDFPageObj_SetStrokeWidth(FPDF_PAGEOBJECT object, float width) {
    // The negated comparison also refuses NaN. A width of 0 is accepted: PDF draws it as the
    // thinnest line the device has.
    if (!object || !(width >= 0) || !std::isfinite(width)) return 0;
    object_of(object)->stroke_width = width;
    return 1;
}

// Checks the whole pattern before changing the object. A count of 0 is valid and takes the dashes
// away, as put_path then writes no dash operator.
FPDF_EXPORT FPDF_BOOL FPDFPageObj_SetDashArray(FPDF_PAGEOBJECT object, const float* dashes, size_t count, float phase) {
    if (!object || (count && !dashes) || count > 16 || !std::isfinite(phase)) return 0;
    float sum = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!(dashes[i] >= 0) || !std::isfinite(dashes[i])) return 0;
        sum += dashes[i];
    }
    // A pattern of nothing but gaps draws nothing; the format forbids it.
    if (count && !(sum > 0)) return 0;
    try {
        object_of(object)->dashes.assign(dashes, dashes + count);
    } catch (...) {
        return 0;
    }
    object_of(object)->dash_phase = phase;
    return 1;
}

// Embeds the font and returns a handle owned by the document. The bytes are copied, so the caller
// may free data after the call. The font belongs to this document's file and must not be used in
// text objects of another.
FPDF_EXPORT FPDF_FONT FPDFText_LoadFont(FPDF_DOCUMENT document, const uint8_t* data, uint32_t size, int font_type,
                                        FPDF_BOOL cid) {
    // Fonts are embedded whole as CID-keyed TrueType with identity encoding.
    if (!document || !data || size == 0 || font_type != FPDF_FONT_TRUETYPE || !cid) return nullptr;
    Document* doc = doc_of(document);
    std::unique_ptr<Font> font(new (std::nothrow) Font);
    if (!font) return nullptr;
    try {
        font->name = doc->resource_name("F");
        // Makes the later push_back unable to throw, when the font's MuPDF references would have
        // no owner yet to drop them.
        doc->fonts.reserve(doc->fonts.size() + 1);
    } catch (const std::exception&) {
        return nullptr;
    }
    fz_context* c = C();
    fz_buffer* bytes = nullptr;
    fz_var(bytes);
    fz_try(c) {
        bytes = fz_new_buffer_from_copied_data(c, data, size);
        font->font = fz_new_font_from_buffer(c, nullptr, bytes, 0, 0);
        font->ref = pdf_add_cid_font(c, doc->pdf, font->font);
        make_readable(c, doc->pdf, font->ref, font->readings);
    }
    fz_always(c) { fz_drop_buffer(c, bytes); }
    fz_catch(c) {
        // The font is not in the document's list yet, and ~Document drops only those that are, so
        // the reference is released here.
        fz_drop_font(c, font->font);
        return nullptr;
    }
    doc->fonts.push_back(std::move(font));
    // The handle points at the Font itself, not at its slot in the vector, so it stays valid as
    // more fonts are loaded.
    return reinterpret_cast<FPDF_FONT>(doc->fonts.back().get());
}

// The document keeps its fonts until it is closed; text objects refer to them.
FPDF_EXPORT void FPDFFont_Close(FPDF_FONT) {}

// The text object borrows the font and starts without text; put_text writes nothing for it until
// FPDFText_SetText has been called.
FPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_CreateTextObj(FPDF_DOCUMENT document, FPDF_FONT font, float font_size) {
    if (!document || !font || !(font_size > 0)) return nullptr;
    PageObject* o = new_object(ObjectKind::Text, doc_of(document));
    if (!o) return nullptr;
    o->font = reinterpret_cast<Font*>(font);
    o->font_size = font_size;
    return handle(o);
}

// The text is kept as whole code points, so a character beyond U+FFFF counts as one.
// KVPDF_TextObj_SetGlyphs measures its ranges in this form.
FPDF_EXPORT FPDF_BOOL FPDFText_SetText(FPDF_PAGEOBJECT text_object, FPDF_WIDESTRING text) {
    PageObject* o = object_of(text_object);
    if (!o || o->kind != ObjectKind::Text || !text) return 0;
    try {
        o->text = from_utf16(text);
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

FPDF_EXPORT FPDF_BOOL FPDFTextObj_SetTextRenderMode(FPDF_PAGEOBJECT text, FPDF_TEXT_RENDERMODE mode) {
    PageObject* o = object_of(text);
    if (!o || o->kind != ObjectKind::Text || mode < 0 || mode > 7) return 0;
    o->render_mode = mode;
    return 1;
}

// Affects only text written without placed glyphs. With glyphs set, each one reads as the range it
// was given.
FPDF_EXPORT FPDF_BOOL KVPDF_TextObj_SetMirrored(FPDF_PAGEOBJECT text, FPDF_BOOL mirrored) {
    PageObject* o = object_of(text);
    if (!o || o->kind != ObjectKind::Text) return 0;
    o->mirrored = mirrored != 0;
    return 1;
}

// Places shaped glyphs for text already set, so FPDFText_SetText must come first. Per glyph,
// places holds x and y in units of the font size, and reads holds a half-open range of text. For
// "ab", the pair 0, 2 reads as both letters and 2, 2 as nothing. A count of 0 clears the glyphs
// and returns the object to plain encoding.
FPDF_EXPORT FPDF_BOOL KVPDF_TextObj_SetGlyphs(FPDF_PAGEOBJECT text, const uint32_t* glyphs, const float* places,
                                              const int* reads, int count) {
    PageObject* o = object_of(text);
    if (!o || o->kind != ObjectKind::Text || count < 0 || (count > 0 && (!glyphs || !places || !reads))) return 0;
    try {
        // Built aside and moved in at the end, so a refused glyph leaves the earlier placement as
        // it was.
        std::vector<PageObject::Placed> placed;
        placed.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const int from = reads[2 * i], to = reads[2 * i + 1];
            if (from < 0 || to < from || static_cast<std::size_t>(to) > o->text.size() || glyphs[i] > 0xFFFF ||
                !std::isfinite(places[2 * i]) || !std::isfinite(places[2 * i + 1]))
                return 0;
            placed.push_back({static_cast<int>(glyphs[i]), places[2 * i], places[2 * i + 1],
                              o->text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from))});
        }
        // A glyph that reads as nothing gets no line in the ToUnicode map, so the whole text is
        // then also written as ActualText.
        const bool silent = std::any_of(placed.begin(), placed.end(), [](const PageObject::Placed& g) { return g.reads.empty(); });
        o->actual_text = silent ? o->text : std::u32string();
        o->glyphs = std::move(placed);
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

// The path begins with a Move, so there is a current point for whatever is added. It needs no
// document, as it refers to no font or picture.
FPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_CreateNewPath(float x, float y) {
    PageObject* o = new_object(ObjectKind::Path, nullptr);
    if (!o) return nullptr;
    try {
        o->points.push_back({PathPoint::Move, x, y});
    } catch (const std::exception&) {
        delete o;
        return nullptr;
    }
    return handle(o);
}

// Refuses objects that are not paths; a failed append leaves the points as they were.
static FPDF_BOOL add_point(FPDF_PAGEOBJECT path, PathPoint p) {
    PageObject* o = object_of(path);
    if (!o || o->kind != ObjectKind::Path || o->points.empty()) return 0;
    try {
        o->points.push_back(p);
    } catch (const std::exception&) {
        return 0;
    }
    return 1;
}

FPDF_EXPORT FPDF_BOOL FPDFPath_MoveTo(FPDF_PAGEOBJECT path, float x, float y) {
    return add_point(path, {PathPoint::Move, x, y});
}

FPDF_EXPORT FPDF_BOOL FPDFPath_LineTo(FPDF_PAGEOBJECT path, float x, float y) {
    return add_point(path, {PathPoint::Line, x, y});
}

FPDF_EXPORT FPDF_BOOL FPDFPath_Close(FPDF_PAGEOBJECT path) { return add_point(path, {PathPoint::Close, 0, 0}); }

// Until this sets a fill or a stroke, what the path paints depends on the object's defaults; both
// settings are replaced together here.
FPDF_EXPORT FPDF_BOOL FPDFPath_SetDrawMode(FPDF_PAGEOBJECT path, int fillmode, FPDF_BOOL stroke) {
    PageObject* o = object_of(path);
    if (!o || o->kind != ObjectKind::Path || fillmode < FPDF_FILLMODE_NONE || fillmode > FPDF_FILLMODE_WINDING)
        return 0;
    o->fill_mode = fillmode;
    o->stroked = stroke != 0;
    return 1;
}

FPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_NewImageObj(FPDF_DOCUMENT document) {
    if (!document) return nullptr;
    return handle(new_object(ObjectKind::Image, doc_of(document)));
}

namespace {

// The key a picture is shared under: its kind, its shape and a digest of its bytes.
std::string image_key(char kind, int width, int height, int format,
                      const std::function<void(fz_sha256&)>& feed) {
    fz_sha256 state;
    fz_sha256_init(&state);
    feed(state);
    unsigned char digest[32];
    fz_sha256_final(&state, digest);
    // The shape is part of the key because bytes alone do not fix it: grey bitmaps of 2 by 4 and 4
    // by 2 may share the same 8 bytes. The kind keeps raw pixels apart from encoded files.
    std::string key = kind + std::to_string(width) + 'x' + std::to_string(height) + ':' + std::to_string(format) + ':';
    // The digest is raw binary and may contain zero bytes, so it is appended with its length.
    key.append(reinterpret_cast<const char*>(digest), sizeof digest);
    return key;
}

// The image object shows the picture `make` builds (it returns a new reference or
// throws): the picture is added to the file under a fresh resource name, unless a
// picture of the same key is there already, which is then shown again.
FPDF_BOOL show_image(PageObject* o, const std::string& key, const std::function<pdf_obj*(fz_context*)>& make) {
    fz_context* c = C();
    Document& doc = *o->doc;
    try {
        if (auto found = doc.images.find(key); found != doc.images.end()) {
            // Copied before the object is touched, so if the copy throws, the object keeps its old
            // picture and name.
            std::string name = found->second.name;
            pdf_drop_obj(c, o->image);
            o->image = pdf_keep_obj(c, found->second.ref);
            o->image_name = std::move(name);
            return 1;
        }
        std::string name = doc.resource_name("Im");
        pdf_obj* ref = nullptr;
        fz_var(ref);
        // The MuPDF error from make ends here, with the object unchanged.
        fz_try(c) { ref = make(c); }
        fz_catch(c) { return 0; }
        try {
            // The table holds a reference of its own besides the one that goes to the object.
            // ~Document drops the first and ~PageObject the second.
            doc.images.emplace(key, Document::SharedImage{pdf_keep_obj(c, ref), name});
        } catch (const std::exception&) {
            // Failing to record the picture is not an error: it is still shown, only a later equal
            // one will be added to the file again.
            pdf_drop_obj(c, ref);  // the reference kept for the table
        }
        pdf_drop_obj(c, o->image);
        o->image = ref;
        o->image_name = std::move(name);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

FPDF_EXPORT FPDF_BOOL FPDFImageObj_SetBitmap(FPDF_PAGE*, int, FPDF_PAGEOBJECT image_object, FPDF_BITMAP bitmap) {
    PageObject* o = object_of(image_object);
    Bitmap* bmp = bitmap_of(bitmap);
    if (!o || o->kind != ObjectKind::Image || !bmp) return 0;
    // Must agree with the step per pixel in image_from_bitmap: 1 for grey, 3 for BGR, 4 for the
    // rest.
    const size_t pixel = bmp->format == FPDFBitmap_Gray ? 1 : bmp->format == FPDFBitmap_BGR ? 3 : 4;
    const std::string key = image_key('B', bmp->width, bmp->height, bmp->format, [&](fz_sha256& state) {
        // Only the pixels of a row are fed in, not the padding up to stride, so the same picture
        // with different padding gets the same key.
        for (int y = 0; y < bmp->height; ++y)
            fz_sha256_update(&state, bmp->buffer + static_cast<size_t>(y) * static_cast<size_t>(bmp->stride),
                             static_cast<size_t>(bmp->width) * pixel);
    });
    return show_image(o, key, [&](fz_context* c) {
        fz_image* image = image_from_bitmap(c, *bmp);
        // image_from_bitmap reports failure as null; it is turned back into a MuPDF error, which
        // is what show_image expects from make.
        if (!image) fz_throw(c, FZ_ERROR_GENERIC, "no image from the bitmap");
        pdf_obj* ref = nullptr;
        fz_try(c) { ref = pdf_add_image(c, o->doc->pdf, image); }
        fz_always(c) { fz_drop_image(c, image); }
        fz_catch(c) { fz_rethrow(c); }
        return ref;
    });
}

// The image object shows an encoded picture (JPEG) kept as it is: the file
// carries the picture's own bytes rather than its pixels deflated.
FPDF_EXPORT FPDF_BOOL KVPDF_ImageObj_SetEncoded(FPDF_PAGEOBJECT image_object, const uint8_t* data, uint32_t size) {
    PageObject* o = object_of(image_object);
    if (!o || o->kind != ObjectKind::Image || !data || size == 0) return 0;
    // Sizes are left at 0 because the encoded bytes already determine the picture's shape.
    const std::string key = image_key('E', 0, 0, 0, [&](fz_sha256& state) { fz_sha256_update(&state, data, size); });
    return show_image(o, key, [&](fz_context* c) {
        fz_buffer* bytes = nullptr;
        fz_image* image = nullptr;
        pdf_obj* ref = nullptr;
        fz_var(bytes);
        fz_var(image);
        fz_var(ref);
        fz_try(c) {
            bytes = fz_new_buffer_from_copied_data(c, data, size);
            image = fz_new_image_from_buffer(c, bytes);
            ref = pdf_add_image(c, o->doc->pdf, image);
        }
        fz_always(c) {
            fz_drop_image(c, image);
            fz_drop_buffer(c, bytes);
        }
        fz_catch(c) { fz_rethrow(c); }
        return ref;
    });
}

// Adds a link to the page at once, with an empty rectangle and no action; FPDFAnnot_SetRect and
// FPDFAnnot_SetURI fill those in. The handle and the page's array each hold a reference to it.
FPDF_EXPORT FPDF_ANNOTATION FPDFPage_CreateAnnot(FPDF_PAGE page_handle, FPDF_ANNOTATION_SUBTYPE subtype) {
    Page* page = page_of(page_handle);
    if (!page || subtype != FPDF_ANNOT_LINK) return nullptr;
    std::unique_ptr<Annot> annot(new (std::nothrow) Annot);
    if (!annot) return nullptr;
    annot->page = page;
    fz_context* c = C();
    fz_try(c) {
        pdf_document* pdf = page->doc->pdf;
        annot->obj = pdf_add_new_dict(c, pdf, 6);
        pdf_dict_put(c, annot->obj, PDF_NAME(Type), PDF_NAME(Annot));
        pdf_dict_put(c, annot->obj, PDF_NAME(Subtype), PDF_NAME(Link));
        pdf_dict_put_rect(c, annot->obj, PDF_NAME(Rect), fz_make_rect(0, 0, 0, 0));
        // A border of three zeros has width 0; without the entry, viewers draw a line one unit
        // wide around the link.
        pdf_obj* border = pdf_dict_put_array(c, annot->obj, PDF_NAME(Border), 3);
        for (int i = 0; i < 3; ++i) pdf_array_push_int(c, border, 0);
        pdf_dict_put(c, annot->obj, PDF_NAME(P), page->obj);
        pdf_obj* annots = pdf_dict_get(c, page->obj, PDF_NAME(Annots));
        if (!pdf_is_array(c, annots)) annots = pdf_dict_put_array(c, page->obj, PDF_NAME(Annots), 1);
        pdf_array_push(c, annots, annot->obj);
    }
    fz_catch(c) { return nullptr; }
    return reinterpret_cast<FPDF_ANNOTATION>(annot.release());
}

FPDF_EXPORT FPDF_BOOL FPDFAnnot_SetURI(FPDF_ANNOTATION handle, const char* uri) {
    auto* annot = reinterpret_cast<Annot*>(handle);
    if (!annot || !uri) return 0;
    fz_context* c = C();
    FPDF_BOOL ok = 1;
    fz_try(c) {
        // A fresh action dictionary replaces the one from an earlier call, so the last address set
        // is the one that counts.
        pdf_obj* action = pdf_dict_put_dict(c, annot->obj, PDF_NAME(A), 3);
        pdf_dict_put(c, action, PDF_NAME(Type), PDF_NAME(Action));
        pdf_dict_put(c, action, PDF_NAME(S), PDF_NAME(URI));
        pdf_dict_put_string(c, action, PDF_NAME(URI), uri, std::strlen(uri));
    }
    fz_catch(c) { ok = 0; }
    return ok;
}

FPDF_EXPORT FPDF_BOOL FPDFAnnot_SetRect(FPDF_ANNOTATION handle, const FS_RECTF* rect) {
    auto* annot = reinterpret_cast<Annot*>(handle);
    if (!annot || !rect) return 0;
    // Corners may come in either order: left 50 and right 10 are stored as 10 and 50.
    fz_rect r = fz_make_rect(std::min(rect->left, rect->right), std::min(rect->bottom, rect->top),
                             std::max(rect->left, rect->right), std::max(rect->bottom, rect->top));
    fz_context* c = C();
    FPDF_BOOL ok = 1;
    fz_try(c) { pdf_dict_put_rect(c, annot->obj, PDF_NAME(Rect), r); }
    fz_catch(c) { ok = 0; }
    return ok;
}

FPDF_EXPORT FPDF_BOOL FPDFAnnot_SetStringValue(FPDF_ANNOTATION handle, FPDF_BYTESTRING key, FPDF_WIDESTRING value) {
    auto* annot = reinterpret_cast<Annot*>(handle);
    if (!annot || !key || !*key || !value) return 0;
    std::string text;
    try {
        text = to_utf8(from_utf16(value));
    } catch (const std::exception&) {
        return 0;
    }
    fz_context* c = C();
    FPDF_BOOL ok = 1;
    // Goes through UTF-8 because pdf_new_text_string takes that and picks the PDF string encoding
    // itself. An existing value under the key is replaced.
    fz_try(c) { pdf_dict_puts_drop(c, annot->obj, key, pdf_new_text_string(c, text.c_str())); }
    fz_catch(c) { ok = 0; }
    return ok;
}

// Frees the handle and its reference only; the annotation stays on the page, held by the page's
// array.
FPDF_EXPORT void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot) { delete reinterpret_cast<Annot*>(annot); }

}  // extern "C"
