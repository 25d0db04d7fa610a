// Image loading as the content interpreter sees it. MuPDF's loader throws at an image
// it refuses (a side past 65,536 pixels, no pixels at all) and its inline-image loader
// also at one past the memory budget; the interpreter takes any such error as the end
// of the content stream, and everything drawn after the image (text, the rest of an
// annotation's appearance) would be lost. The linker sends the interpreter's calls
// here (--wrap): a refused image, or an inline one past the budget, becomes a
// stand-in that the drawing leaves out and counts.
#include "engine.h"

#include <mutex>

extern "C" {
fz_image* __real_pdf_load_image(fz_context* c, pdf_document* doc, pdf_obj* dict);
fz_image* __real_pdf_load_inline_image(fz_context* c, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict,
                                       fz_stream* file);
fz_image* __wrap_pdf_load_image(fz_context* c, pdf_document* doc, pdf_obj* dict);
fz_image* __wrap_pdf_load_inline_image(fz_context* c, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict,
                                       fz_stream* file);
}

namespace kavrin_pdfengine {
namespace {

// Made once, never dropped.
fz_image* g_stand_in = nullptr;

fz_image* stand_in(fz_context* c) {
    static std::once_flag once;
    std::call_once(once, [c] {
        fz_pixmap* pix = nullptr;
        fz_var(pix);
        fz_try(c) {
            pix = fz_new_pixmap(c, fz_device_gray(c), 1, 1, nullptr, 0);
            fz_clear_pixmap_with_value(c, pix, 255);
            g_stand_in = fz_new_image_from_pixmap(c, pix, nullptr);
        }
        fz_always(c) { fz_drop_pixmap(c, pix); }
        fz_catch(c) { g_stand_in = nullptr; }
    });
    if (!g_stand_in) fz_throw(c, FZ_ERROR_GENERIC, "no stand-in image");
    return fz_keep_image(c, g_stand_in);
}

pdf_obj* entry(fz_context* c, pdf_obj* dict, pdf_obj* name, pdf_obj* abbrev) {
    pdf_obj* v = pdf_dict_get(c, dict, name);
    return v ? v : pdf_dict_get(c, dict, abbrev);
}

// Whether MuPDF's loader would refuse the image dictionary (inline ones use the
// abbreviated keys), as it checks before reading any data.
bool refused(fz_context* c, pdf_obj* dict, int depth = 0) {
    const bool mask = pdf_to_bool(c, entry(c, dict, PDF_NAME(ImageMask), PDF_NAME(IM)));
    const int w = pdf_to_int(c, entry(c, dict, PDF_NAME(Width), PDF_NAME(W)));
    const int h = pdf_to_int(c, entry(c, dict, PDF_NAME(Height), PDF_NAME(H)));
    if (w <= 0 || h <= 0 || w > (1 << 16) || h > (1 << 16)) return true;
    pdf_obj* bpc = entry(c, dict, PDF_NAME(BitsPerComponent), PDF_NAME(BPC));
    if (!mask && bpc && pdf_to_int(c, bpc) > 16) return true;
    pdf_obj* smask = pdf_dict_get(c, dict, PDF_NAME(SMask));
    return depth < 4 && pdf_is_stream(c, smask) && smask != dict && refused(c, smask, depth + 1);
}

// The components of an unfiltered inline image's colour space; 0 when only its
// resources could tell.
int components(fz_context* c, pdf_obj* dict) {
    if (pdf_to_bool(c, entry(c, dict, PDF_NAME(ImageMask), PDF_NAME(IM)))) return 1;
    pdf_obj* cs = entry(c, dict, PDF_NAME(ColorSpace), PDF_NAME(CS));
    if (pdf_is_array(c, cs)) cs = pdf_array_get(c, cs, 0);
    if (pdf_name_eq(c, cs, PDF_NAME(DeviceGray)) || pdf_name_eq(c, cs, PDF_NAME(G)) ||
        pdf_name_eq(c, cs, PDF_NAME(Indexed)) || pdf_name_eq(c, cs, PDF_NAME(I)))
        return 1;
    if (pdf_name_eq(c, cs, PDF_NAME(DeviceRGB)) || pdf_name_eq(c, cs, PDF_NAME(RGB))) return 3;
    if (pdf_name_eq(c, cs, PDF_NAME(DeviceCMYK)) || pdf_name_eq(c, cs, PDF_NAME(CMYK))) return 4;
    return 0;
}

// Reads past the data of a refused inline image when its length follows from its
// dictionary (no filter, a known colour space), so none of it is read as operators.
// Otherwise the interpreter's own search for EI finds its end.
void skip_inline_data(fz_context* c, pdf_obj* dict, fz_stream* file) {
    if (entry(c, dict, PDF_NAME(Filter), PDF_NAME(F))) return;
    const std::int64_t w = pdf_to_int(c, entry(c, dict, PDF_NAME(Width), PDF_NAME(W)));
    const std::int64_t h = pdf_to_int(c, entry(c, dict, PDF_NAME(Height), PDF_NAME(H)));
    pdf_obj* bpc_obj = entry(c, dict, PDF_NAME(BitsPerComponent), PDF_NAME(BPC));
    const std::int64_t bpc = bpc_obj ? pdf_to_int(c, bpc_obj) : 1;
    const std::int64_t n = components(c, dict);
    if (w <= 0 || h <= 0 || n == 0 || bpc <= 0 || bpc > 16) return;
    fz_skip(c, file, static_cast<std::size_t>((w * n * bpc + 7) / 8 * h));
}

// The drawing notes the object an image was loaded from: the store keeps the image
// under it, and a page drawn once takes it out of the store by it.
void note_loaded(fz_context* c, pdf_obj* dict) {
    constexpr std::size_t kMostNoted = 4096;
    Budget* b = current_budget();
    if (!b || !b->image_keys) return;
    std::vector<pdf_obj*>& keys = *b->image_keys;
    if (keys.size() >= kMostNoted || std::find(keys.begin(), keys.end(), dict) != keys.end()) return;
    try {
        keys.push_back(pdf_keep_obj(c, dict));
    } catch (const std::exception&) {
        pdf_drop_obj(c, dict);
    }
}

}  // namespace

bool is_stand_in(const fz_image* image) { return image && (image == g_stand_in || is_stand_in(image->mask)); }

}  // namespace kavrin_pdfengine

using namespace kavrin_pdfengine;

fz_image* __wrap_pdf_load_image(fz_context* c, pdf_document* doc, pdf_obj* dict) {
    if (refused(c, dict)) return stand_in(c);
    fz_image* image = __real_pdf_load_image(c, doc, dict);
    note_loaded(c, dict);
    return image;
}

fz_image* __wrap_pdf_load_inline_image(fz_context* c, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict,
                                       fz_stream* file) {
    if (refused(c, dict)) {
        skip_inline_data(c, dict, file);
        return stand_in(c);
    }
    // The inline loader decodes the pixels as it reads them: past the budget, the rest
    // of the data is left for the interpreter's search for EI.
    fz_image* image = nullptr;
    fz_var(image);
    fz_try(c) { image = __real_pdf_load_inline_image(c, doc, rdb, dict, file); }
    fz_catch(c) {
        Budget* b = current_budget();
        const int code = fz_caught(c);
        if (code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER || !(code == FZ_ERROR_MEMORY || (b && b->exceeded)))
            fz_rethrow(c);
        if (b) b->exceeded = false;
        image = stand_in(c);
    }
    return image;
}
