// Readying a page for a drawing or its text: content coded with an image filter
// taken out, and stand-ins for the image XObjects MuPDF refuses to load.
#include "engine.h"

#include <mutex>

namespace kavrin_pdfengine {
namespace {

// Stands in the document's image cache for image XObjects MuPDF refuses to load
// (a side past 65,536 pixels, no pixels at all): the interpreter would throw at the
// image and leave out the rest of the page. Made once, never dropped.
fz_image* g_refused = nullptr;

fz_image* refused_image(fz_context* c) {
    static std::once_flag once;
    std::call_once(once, [c] {
        fz_pixmap* pix = nullptr;
        fz_var(pix);
        fz_try(c) {
            pix = fz_new_pixmap(c, fz_device_gray(c), 1, 1, nullptr, 0);
            fz_clear_pixmap_with_value(c, pix, 255);
            g_refused = fz_new_image_from_pixmap(c, pix, nullptr);
        }
        fz_always(c) { fz_drop_pixmap(c, pix); }
        fz_catch(c) { g_refused = nullptr; }
    });
    return g_refused;
}

// Whether MuPDF would refuse to load the image dictionary, as its image loader checks.
bool refused(fz_context* c, pdf_obj* dict) {
    const bool mask = pdf_dict_get_bool(c, dict, PDF_NAME(ImageMask));
    auto side = [&](pdf_obj* name, pdf_obj* abbrev) {
        pdf_obj* v = pdf_dict_get(c, dict, name);
        return pdf_to_int(c, v ? v : pdf_dict_get(c, dict, abbrev));
    };
    const int w = side(PDF_NAME(Width), PDF_NAME(W)), h = side(PDF_NAME(Height), PDF_NAME(H));
    if (w <= 0 || h <= 0 || w > (1 << 16) || h > (1 << 16)) return true;
    pdf_obj* bpc = pdf_dict_get(c, dict, PDF_NAME(BitsPerComponent));
    if (!mask && bpc && (pdf_to_int(c, bpc) > 16)) return true;
    pdf_obj* smask = pdf_dict_get(c, dict, PDF_NAME(SMask));
    return pdf_is_stream(c, smask) && smask != dict && refused(c, smask);
}

// Whether the stream is coded with a filter only images use. A content stream holds
// operators: one so coded (a JBIG2 page declaring gigapixels) is no content, and
// would only be decoded to be read as garbage.
bool image_coded(fz_context* c, pdf_obj* stream) {
    auto is_image_filter = [&](pdf_obj* f) {
        for (pdf_obj* name : {PDF_NAME(JBIG2Decode), PDF_NAME(DCTDecode), PDF_NAME(DCT), PDF_NAME(JPXDecode),
                              PDF_NAME(CCITTFaxDecode), PDF_NAME(CCF)})
            if (pdf_name_eq(c, f, name)) return true;
        return false;
    };
    pdf_obj* filter = pdf_dict_get(c, stream, PDF_NAME(Filter));
    if (!pdf_is_array(c, filter)) return is_image_filter(filter);
    for (int i = 0; i < pdf_array_len(c, filter); ++i)
        if (is_image_filter(pdf_array_get(c, filter, i))) return true;
    return false;
}

// Puts the stand-in under every refused image the resources reach (through forms
// and patterns), so the drawing goes on past them; forms and patterns whose content
// is image-coded are taken out (the drawing counts a missing resource and goes on).
void stand_in_under(fz_context* c, pdf_obj* resources, int depth, std::vector<int>& seen) {
    if (depth > 8 || !pdf_is_dict(c, resources)) return;
    fz_image* stand_in = refused_image(c);
    if (!stand_in) return;
    for (pdf_obj* kind : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
        pdf_obj* dict = pdf_dict_get(c, resources, kind);
        int n = pdf_dict_len(c, dict);
        for (int i = 0; i < n; ++i) {
            pdf_obj* obj = pdf_dict_get_val(c, dict, i);
            if (!pdf_is_indirect(c, obj) || !pdf_is_dict(c, obj)) continue;
            const int num = pdf_to_num(c, obj);
            if (std::find(seen.begin(), seen.end(), num) != seen.end() || seen.size() > 4096) continue;
            seen.push_back(num);
            if (pdf_dict_get(c, obj, PDF_NAME(Subtype)) == PDF_NAME(Image)) {
                if (!refused(c, obj)) continue;
                fz_image* cached = static_cast<fz_image*>(pdf_find_item(c, fz_drop_image_imp, obj));
                if (cached) {
                    fz_drop_image(c, cached);
                    continue;
                }
                pdf_store_item(c, obj, stand_in, 1);
            } else if (pdf_is_stream(c, obj) && image_coded(c, obj)) {
                pdf_dict_del(c, dict, pdf_dict_get_key(c, dict, i));
                --i;
                --n;
            } else {
                stand_in_under(c, pdf_dict_get(c, obj, PDF_NAME(Resources)), depth + 1, seen);
            }
        }
    }
}

// Takes the image-coded streams out of the page's contents, in the document held in
// memory.
void drop_image_coded_contents(fz_context* c, pdf_page* page) {
    pdf_obj* contents = pdf_dict_get(c, page->obj, PDF_NAME(Contents));
    if (pdf_is_array(c, contents)) {
        for (int i = pdf_array_len(c, contents) - 1; i >= 0; --i)
            if (image_coded(c, pdf_array_get(c, contents, i))) pdf_array_delete(c, contents, i);
    } else if (pdf_is_stream(c, contents) && image_coded(c, contents)) {
        pdf_dict_del(c, page->obj, PDF_NAME(Contents));
    }
}

}  // namespace

void prepare_to_run(fz_context* c, fz_page* page) {
    pdf_page* p = pdf_page_from_fz_page(c, page);
    drop_image_coded_contents(c, p);
    std::vector<int> seen;
    stand_in_under(c, pdf_page_resources(c, p), 0, seen);
}

bool is_stand_in(const fz_image* image) { return image && (image == g_refused || is_stand_in(image->mask)); }

}  // namespace kavrin_pdfengine
