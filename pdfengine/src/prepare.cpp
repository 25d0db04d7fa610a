// Readying a page for a drawing or its text: content coded with an image filter
// taken out.
#include "engine.h"

#include <algorithm>

namespace kavrin_pdfengine {
namespace {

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

// Takes out the forms and patterns the resources reach whose content is image-coded
// (the drawing counts a missing resource and goes on).
void drop_image_coded_under(fz_context* c, pdf_obj* resources, int depth, std::vector<int>& seen) {
    if (depth > 8 || !pdf_is_dict(c, resources)) return;
    for (pdf_obj* kind : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
        pdf_obj* dict = pdf_dict_get(c, resources, kind);
        int n = pdf_dict_len(c, dict);
        for (int i = 0; i < n; ++i) {
            pdf_obj* obj = pdf_dict_get_val(c, dict, i);
            if (!pdf_is_indirect(c, obj) || !pdf_is_dict(c, obj)) continue;
            const int num = pdf_to_num(c, obj);
            if (std::find(seen.begin(), seen.end(), num) != seen.end() || seen.size() > 4096) continue;
            seen.push_back(num);
            if (pdf_dict_get(c, obj, PDF_NAME(Subtype)) == PDF_NAME(Image)) continue;
            if (pdf_is_stream(c, obj) && image_coded(c, obj)) {
                pdf_dict_del(c, dict, pdf_dict_get_key(c, dict, i));
                --i;
                --n;
            } else {
                drop_image_coded_under(c, pdf_dict_get(c, obj, PDF_NAME(Resources)), depth + 1, seen);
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
    drop_image_coded_under(c, pdf_page_resources(c, p), 0, seen);
}

}  // namespace kavrin_pdfengine
