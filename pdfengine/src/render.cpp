// Bitmaps and drawing pages into them.
#include "engine.h"

#include <cstring>
#include <new>

namespace kavrin_pdfengine {
namespace {

int bytes_per_pixel(int format) {
    switch (format) {
        case FPDFBitmap_Gray: return 1;
        case FPDFBitmap_BGR: return 3;
        case FPDFBitmap_BGRx:
        case FPDFBitmap_BGRA: return 4;
        default: return 0;
    }
}

enum Layers { Contents = 1, Annotations = 2, Widgets = 4 };

// Maps the displayed page onto the rectangle (x, y, w, h) of the bitmap, turned
// clockwise by rotate quarter turns.
fz_matrix placement(fz_rect bounds, int x, int y, int w, int h, int rotate) {
    fz_matrix m = fz_translate(-bounds.x0, -bounds.y0);
    m = fz_concat(m, fz_rotate(90.0f * static_cast<float>(rotate & 3)));
    fz_rect turned = fz_transform_rect(bounds, m);
    m = fz_concat(m, fz_translate(-turned.x0, -turned.y0));
    float tw = turned.x1 - turned.x0, th = turned.y1 - turned.y0;
    if (tw > 0 && th > 0) m = fz_concat(m, fz_scale(static_cast<float>(w) / tw, static_cast<float>(h) / th));
    return fz_concat(m, fz_translate(static_cast<float>(x), static_cast<float>(y)));
}

void draw(Bitmap* bmp, Page* page, int x, int y, int w, int h, int rotate, int flags, int layers) {
    if (!bmp || !page || w <= 0 || h <= 0) return;
    fz_context* c = ctx();
    fz_colorspace* cs = bmp->format == FPDFBitmap_Gray       ? fz_device_gray(c)
                        : (flags & FPDF_REVERSE_BYTE_ORDER) ? fz_device_rgb(c)
                                                            : fz_device_bgr(c);
    int alpha = bmp->format == FPDFBitmap_BGRA || bmp->format == FPDFBitmap_BGRx ? 1 : 0;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    fz_try(c) {
        fz_page* p = page->loaded();
        fz_matrix ctm = placement(fz_bound_page(c, p), x, y, w, h, rotate);
        pix = fz_new_pixmap_with_data(c, cs, bmp->width, bmp->height, nullptr, alpha, bmp->stride, bmp->buffer);
        fz_irect clip = fz_make_irect(x, y, x + w, y + h);
        dev = fz_new_draw_device_with_bbox(c, fz_identity, pix, &clip);
        if (layers & Contents) fz_run_page_contents(c, p, dev, ctm, nullptr);
        if (layers & Annotations) fz_run_page_annots(c, p, dev, ctm, nullptr);
        if (layers & Widgets) fz_run_page_widgets(c, p, dev, ctm, nullptr);
        fz_close_device(c, dev);
    }
    fz_always(c) {
        fz_drop_device(c, dev);
        fz_drop_pixmap(c, pix);
    }
    fz_catch(c) {}
}

}  // namespace
}  // namespace kavrin_pdfengine

using namespace kavrin_pdfengine;

extern "C" {

FPDF_EXPORT FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride) {
    int bpp = bytes_per_pixel(format);
    if (width <= 0 || height <= 0 || bpp == 0) return nullptr;
    auto row = static_cast<int64_t>(width) * bpp;
    if (row > INT32_MAX / 2) return nullptr;
    std::unique_ptr<Bitmap> bmp(new (std::nothrow) Bitmap);
    if (!bmp) return nullptr;
    bmp->width = width;
    bmp->height = height;
    bmp->format = format;
    if (first_scan) {
        if (stride < row) return nullptr;
        bmp->stride = stride;
        bmp->buffer = static_cast<unsigned char*>(first_scan);
    } else {
        bmp->stride = static_cast<int>((row + 3) & ~int64_t{3});
        // Left uninitialised: callers fill or draw over the whole bitmap.
        try {
            bmp->owned = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(bmp->stride) *
                                                                         static_cast<size_t>(height));
        } catch (const std::exception&) {
            return nullptr;
        }
        bmp->buffer = bmp->owned.get();
    }
    return reinterpret_cast<FPDF_BITMAP>(bmp.release());
}

FPDF_EXPORT FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                                          FPDF_DWORD color) {
    Bitmap* bmp = bitmap_of(bitmap);
    if (!bmp) return 0;
    int x0 = std::max(left, 0), y0 = std::max(top, 0);
    int x1 = static_cast<int>(std::min<int64_t>(int64_t{left} + width, bmp->width));
    int y1 = static_cast<int>(std::min<int64_t>(int64_t{top} + height, bmp->height));
    if (x0 >= x1 || y0 >= y1) return 1;
    // color is 0xAARRGGBB; memory order of the formats is blue, green, red, alpha.
    unsigned char b = color & 0xFF, g = (color >> 8) & 0xFF, r = (color >> 16) & 0xFF, a = (color >> 24) & 0xFF;
    int bpp = bytes_per_pixel(bmp->format);
    unsigned char px[4] = {b, g, r, a};
    if (bmp->format == FPDFBitmap_Gray) px[0] = static_cast<unsigned char>((r * 299 + g * 587 + b * 114) / 1000);
    for (int y = y0; y < y1; ++y) {
        unsigned char* p = bmp->buffer + static_cast<size_t>(y) * static_cast<size_t>(bmp->stride) +
                           static_cast<size_t>(x0) * static_cast<size_t>(bpp);
        if (bpp == 4 && b == g && g == r && r == a) {
            std::memset(p, b, static_cast<size_t>(x1 - x0) * 4);
            continue;
        }
        for (int x = x0; x < x1; ++x, p += bpp) std::memcpy(p, px, static_cast<size_t>(bpp));
    }
    return 1;
}

FPDF_EXPORT void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap) { return bitmap ? bitmap_of(bitmap)->buffer : nullptr; }

FPDF_EXPORT int FPDFBitmap_GetStride(FPDF_BITMAP bitmap) { return bitmap ? bitmap_of(bitmap)->stride : 0; }

FPDF_EXPORT void FPDFBitmap_Destroy(FPDF_BITMAP bitmap) { delete bitmap_of(bitmap); }

FPDF_EXPORT void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                                       int size_y, int rotate, int flags) {
    Page* p = page_of(page);
    int layers = Contents;
    if (flags & FPDF_ANNOT) {
        layers |= Annotations;
        // With a form-fill environment the fields are the environment's to draw.
        if (p && !p->doc->form_environment) layers |= Widgets;
    }
    draw(bitmap_of(bitmap), p, start_x, start_y, size_x, size_y, rotate, flags, layers);
}

FPDF_EXPORT void FPDF_FFLDraw(FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                              int size_x, int size_y, int rotate, int flags) {
    if (!form) return;
    draw(bitmap_of(bitmap), page_of(page), start_x, start_y, size_x, size_y, rotate, flags, Widgets);
}

}  // extern "C"
