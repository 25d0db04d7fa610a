// Bitmaps and drawing pages into them.
#include "engine.h"

#include <algorithm>
#include <cmath>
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

// Sits in front of the draw device: leaves out images that cannot be decoded (past
// the memory budget, damaged, refused), and asks the caller's pause between
// operations. Once paused, nothing more is painted and the interpreter is told to
// stop through the cookie; clips, groups and masks still pass (clips as empty ones)
// so the draw device's stack stays balanced.
struct Filter {
    fz_device super;
    fz_device* target;
    fz_cookie* cookie;
    IFSDK_PAUSE* pause;
    int omitted;
    fz_rect drawn;        // the part of the bitmap drawn, in device space
    bool skipped_tile;    // the last tile begun was left out: its end goes nowhere
    std::vector<fz_image*>* images;  // the page's: the images decoded, held
};

Filter* filter_of(fz_device* dev) { return reinterpret_cast<Filter*>(dev); }

bool stopped(fz_device* dev) {
    Filter* f = filter_of(dev);
    // An operation past the budget failed before this one; this one starts afresh.
    if (Budget* b = current_budget()) b->exceeded = false;
    if (f->cookie->abort) return true;
    if (f->pause && f->pause->NeedToPauseNow && f->pause->NeedToPauseNow(f->pause)) f->cookie->abort = 1;
    return f->cookie->abort != 0;
}

void clip_nothing(fz_context* c, fz_device* dev, fz_matrix ctm, fz_rect scissor) {
    fz_path* empty = fz_new_path(c);
    fz_try(c) { fz_clip_path(c, filter_of(dev)->target, empty, 0, ctm, scissor); }
    fz_always(c) { fz_drop_path(c, empty); }
    fz_catch(c) { fz_rethrow(c); }
}

void f_fill_path(fz_context* c, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
                 fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    if (!stopped(dev)) fz_fill_path(c, filter_of(dev)->target, path, even_odd, ctm, cs, color, alpha, cp);
}
void f_stroke_path(fz_context* c, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    if (!stopped(dev)) fz_stroke_path(c, filter_of(dev)->target, path, stroke, ctm, cs, color, alpha, cp);
}
void f_clip_path(fz_context* c, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm, fz_rect scissor) {
    if (stopped(dev)) return clip_nothing(c, dev, ctm, scissor);
    fz_clip_path(c, filter_of(dev)->target, path, even_odd, ctm, scissor);
}
void f_clip_stroke_path(fz_context* c, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                        fz_matrix ctm, fz_rect scissor) {
    if (stopped(dev)) return clip_nothing(c, dev, ctm, scissor);
    fz_clip_stroke_path(c, filter_of(dev)->target, path, stroke, ctm, scissor);
}
void f_fill_text(fz_context* c, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params cp) {
    if (!stopped(dev) && type3_text_fits(c, text))
        fz_fill_text(c, filter_of(dev)->target, text, ctm, cs, color, alpha, cp);
}
void f_stroke_text(fz_context* c, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
    if (!stopped(dev) && type3_text_fits(c, text))
        fz_stroke_text(c, filter_of(dev)->target, text, stroke, ctm, cs, color, alpha, cp);
}
void f_clip_text(fz_context* c, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor) {
    if (stopped(dev) || !type3_text_fits(c, text)) return clip_nothing(c, dev, ctm, scissor);
    fz_clip_text(c, filter_of(dev)->target, text, ctm, scissor);
}
void f_clip_stroke_text(fz_context* c, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                        fz_matrix ctm, fz_rect scissor) {
    if (stopped(dev) || !type3_text_fits(c, text)) return clip_nothing(c, dev, ctm, scissor);
    fz_clip_stroke_text(c, filter_of(dev)->target, text, stroke, ctm, scissor);
}
void f_ignore_text(fz_context* c, fz_device* dev, const fz_text* text, fz_matrix ctm) {
    if (!stopped(dev)) fz_ignore_text(c, filter_of(dev)->target, text, ctm);
}
void f_fill_shade(fz_context* c, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha, fz_color_params cp) {
    if (!stopped(dev)) fz_fill_shade(c, filter_of(dev)->target, shade, ctm, alpha, cp);
}
// An image that failed to draw is left out, and counted when it was too large (past
// the budget) rather than damaged; a stop or a wait for more data still ends the drawing.
void left_out(fz_context* c, fz_device* dev) {
    const int code = fz_caught(c);
    if (code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER) fz_rethrow(c);
    Budget* b = current_budget();
    if (code == FZ_ERROR_MEMORY || (b && b->exceeded)) ++filter_of(dev)->omitted;
    // The rest of the page is drawn within the budget again.
    if (b) b->exceeded = false;
}

// Holds the image for the page, so the decoded pixels can be let go with it.
void remember(fz_context* c, fz_device* dev, fz_image* image) {
    constexpr std::size_t kMostHeld = 4096;
    std::vector<fz_image*>* images = filter_of(dev)->images;
    if (!images || images->size() >= kMostHeld) return;
    if (std::find(images->begin(), images->end(), image) != images->end()) return;
    try {
        images->push_back(fz_keep_image(c, image));
    } catch (const std::exception&) {
        fz_drop_image(c, image);
    }
}

// Decodes the image at the size it is drawn, before the draw device changes any
// state for it (a clip is pushed before its mask is decoded). The pixels stay in the
// cache for the drawing. False, counted, when it cannot be decoded within the budget:
// a decoder that ran out of memory may still hand on its padded pixels.
bool decodes(fz_context* c, fz_device* dev, fz_image* image, fz_matrix ctm) {
    remember(c, dev, image);
    if (image->mask) remember(c, dev, image->mask);
    if (is_stand_in(image)) {
        ++filter_of(dev)->omitted;
        return false;
    }
    switch (decode_in_helper(c, image, ctm, filter_of(dev)->cookie, filter_of(dev)->pause)) {
        case Decode::Here: break;
        case Decode::Decoded: break;  // found in the store below
        case Decode::TooLarge: ++filter_of(dev)->omitted; return false;
        case Decode::Failed:
        case Decode::Stopped: return false;
    }
    bool ok = true;
    fz_var(ok);
    fz_try(c) {
        int w = 0, h = 0;
        fz_drop_pixmap(c, fz_get_pixmap_from_image(c, image, nullptr, &ctm, &w, &h));
        if (Budget* b = current_budget(); b && b->exceeded) fz_throw(c, FZ_ERROR_MEMORY, "image past the budget");
    }
    fz_catch(c) {
        left_out(c, dev);
        ok = false;
    }
    return ok;
}

void f_fill_image(fz_context* c, fz_device* dev, fz_image* image, fz_matrix ctm, float alpha, fz_color_params cp) {
    if (stopped(dev) || !decodes(c, dev, image, ctm)) return;
    fz_try(c) { fz_fill_image(c, filter_of(dev)->target, image, ctm, alpha, cp); }
    fz_catch(c) { left_out(c, dev); }
}
void f_fill_image_mask(fz_context* c, fz_device* dev, fz_image* image, fz_matrix ctm, fz_colorspace* cs,
                       const float* color, float alpha, fz_color_params cp) {
    if (stopped(dev) || !decodes(c, dev, image, ctm)) return;
    fz_try(c) { fz_fill_image_mask(c, filter_of(dev)->target, image, ctm, cs, color, alpha, cp); }
    fz_catch(c) { left_out(c, dev); }
}
void f_clip_image_mask(fz_context* c, fz_device* dev, fz_image* image, fz_matrix ctm, fz_rect scissor) {
    if (stopped(dev) || !decodes(c, dev, image, ctm)) return clip_nothing(c, dev, ctm, scissor);
    fz_clip_image_mask(c, filter_of(dev)->target, image, ctm, scissor);
}
void f_pop_clip(fz_context* c, fz_device* dev) { fz_pop_clip(c, filter_of(dev)->target); }
void f_begin_mask(fz_context* c, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs, const float* bc,
                  fz_color_params cp) {
    fz_begin_mask(c, filter_of(dev)->target, area, luminosity, cs, bc, cp);
}
void f_end_mask(fz_context* c, fz_device* dev) { fz_end_mask(c, filter_of(dev)->target); }
void f_begin_group(fz_context* c, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                   int blendmode, float alpha) {
    fz_begin_group(c, filter_of(dev)->target, area, cs, isolated, knockout, blendmode, alpha);
}
void f_end_group(fz_context* c, fz_device* dev) { fz_end_group(c, filter_of(dev)->target); }
// What painting a tiling pattern costs the draw device: it pastes the cell once for
// every step across the part of the area that shows, each paste a loop over the
// cell's pixels that no stop reaches. Counted in bytes of the cell's pixels, with a
// floor per paste, so that it is bounded like an image's decode.
double tiling_cost(const Filter* f, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm) {
    const fz_rect shown = fz_intersect_rect(area, fz_transform_rect(f->drawn, fz_invert_matrix(ctm)));
    if (fz_is_empty_rect(shown)) return 0;
    const double columns = (static_cast<double>(shown.x1) - shown.x0) / std::fabs(static_cast<double>(xstep)) + 2;
    const double rows = (static_cast<double>(shown.y1) - shown.y0) / std::fabs(static_cast<double>(ystep)) + 2;
    const fz_rect cell = fz_transform_rect(view, ctm);
    const double cell_pixels =
        std::max(1.0, (static_cast<double>(cell.x1) - cell.x0) * (static_cast<double>(cell.y1) - cell.y0));
    constexpr double kBytesPerPixel = 4, kPerPaste = 64;
    return columns * rows * (cell_pixels * kBytesPerPixel + kPerPaste);
}

int f_begin_tile(fz_context* c, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                 int id) {
    Filter* f = filter_of(dev);
    if (stopped(dev)) fz_throw(c, FZ_ERROR_ABORT, "stopped");
    const Budget* b = current_budget();
    const double limit = static_cast<double>(b ? b->limit : kBaseBudget);
    // A pattern of more cells than the budget pays for is left out, like an image past
    // it: the interpreter takes the answer "cached" and runs no cell.
    if (!(tiling_cost(f, area, view, xstep, ystep, ctm) <= limit)) {
        ++f->omitted;
        f->skipped_tile = true;
        return 1;
    }
    f->skipped_tile = false;
    return fz_begin_tile_id(c, f->target, area, view, xstep, ystep, ctm, id);
}
void f_end_tile(fz_context* c, fz_device* dev) {
    Filter* f = filter_of(dev);
    if (f->skipped_tile) {
        f->skipped_tile = false;
        return;
    }
    fz_end_tile(c, f->target);
}
void f_render_flags(fz_context* c, fz_device* dev, int set, int clear) {
    fz_render_flags(c, filter_of(dev)->target, set, clear);
}
void f_set_default_colorspaces(fz_context* c, fz_device* dev, fz_default_colorspaces* cs) {
    fz_set_default_colorspaces(c, filter_of(dev)->target, cs);
}
void f_begin_layer(fz_context* c, fz_device* dev, const char* name) { fz_begin_layer(c, filter_of(dev)->target, name); }
void f_end_layer(fz_context* c, fz_device* dev) { fz_end_layer(c, filter_of(dev)->target); }

fz_device* new_filter(fz_context* c, fz_device* target, fz_cookie* cookie, IFSDK_PAUSE* pause, fz_rect drawn,
                      std::vector<fz_image*>* images) {
    auto* f = reinterpret_cast<Filter*>(fz_new_device_of_size(c, sizeof(Filter)));
    f->target = target;
    f->cookie = cookie;
    f->pause = pause;
    f->omitted = 0;
    f->drawn = drawn;
    f->skipped_tile = false;
    f->images = images;
    fz_device* d = &f->super;
    d->fill_path = f_fill_path;
    d->stroke_path = f_stroke_path;
    d->clip_path = f_clip_path;
    d->clip_stroke_path = f_clip_stroke_path;
    d->fill_text = f_fill_text;
    d->stroke_text = f_stroke_text;
    d->clip_text = f_clip_text;
    d->clip_stroke_text = f_clip_stroke_text;
    d->ignore_text = f_ignore_text;
    d->fill_shade = f_fill_shade;
    d->fill_image = f_fill_image;
    d->fill_image_mask = f_fill_image_mask;
    d->clip_image_mask = f_clip_image_mask;
    d->pop_clip = f_pop_clip;
    d->begin_mask = f_begin_mask;
    d->end_mask = f_end_mask;
    d->begin_group = f_begin_group;
    d->end_group = f_end_group;
    d->begin_tile = f_begin_tile;
    d->end_tile = f_end_tile;
    d->render_flags = f_render_flags;
    d->set_default_colorspaces = f_set_default_colorspaces;
    d->begin_layer = f_begin_layer;
    d->end_layer = f_end_layer;
    return d;
}

// Draws the layers of the page into the bitmap; FPDF_RENDER_TOBECONTINUED when
// `pause` stopped it early.
int draw(Bitmap* bmp, Page* page, int x, int y, int w, int h, int rotate, int flags, int layers,
         IFSDK_PAUSE* pause = nullptr) {
    if (!bmp || !page || w <= 0 || h <= 0) return FPDF_RENDER_FAILED;
    fz_context* c = ctx();
    fz_colorspace* cs = bmp->format == FPDFBitmap_Gray       ? fz_device_gray(c)
                        : (flags & FPDF_REVERSE_BYTE_ORDER) ? fz_device_rgb(c)
                                                            : fz_device_bgr(c);
    int alpha = bmp->format == FPDFBitmap_BGRA || bmp->format == FPDFBitmap_BGRx ? 1 : 0;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_device* filter = nullptr;
    fz_cookie cookie{};
    // Room for the page-sized pixmaps of transparency groups and masks besides the
    // images, which are decoded at the size they are drawn.
    const std::size_t bitmap_bytes = static_cast<std::size_t>(bmp->stride) * static_cast<std::size_t>(bmp->height);
    BudgetScope budget(kBaseBudget + 2 * bitmap_bytes, &cookie, pause);
    if (Budget* b = current_budget()) b->image_keys = &page->image_keys;
    int status = FPDF_RENDER_DONE;
    fz_var(pix);
    fz_var(dev);
    fz_var(filter);
    fz_var(status);
    fz_try(c) {
        fz_page* p = page->loaded();
        prepare_to_run(c, p);
        fz_matrix ctm = placement(fz_bound_page(c, p), x, y, w, h, rotate);
        pix = fz_new_pixmap_with_data(c, cs, bmp->width, bmp->height, nullptr, alpha, bmp->stride, bmp->buffer);
        fz_irect clip = fz_make_irect(x, y, x + w, y + h);
        dev = fz_new_draw_device_with_bbox(c, fz_identity, pix, &clip);
        filter = new_filter(c, dev, &cookie, pause, fz_rect_from_irect(clip), &page->drawn_images);
        if (layers & Contents) fz_run_page_contents(c, p, filter, ctm, &cookie);
        if ((layers & Annotations) && !cookie.abort) fz_run_page_annots(c, p, filter, ctm, &cookie);
        if ((layers & Widgets) && !cookie.abort) fz_run_page_widgets(c, p, filter, ctm, &cookie);
        fz_close_device(c, filter);
        fz_close_device(c, dev);
    }
    fz_always(c) {
        if (filter) page->omitted_images += filter_of(filter)->omitted;
        if (const Budget* b = current_budget()) page->omitted_images += b->omitted;
        fz_drop_device(c, filter);
        fz_drop_device(c, dev);
        fz_drop_pixmap(c, pix);
    }
    fz_catch(c) {
        if (!cookie.abort) status = FPDF_RENDER_FAILED;
    }
    if (cookie.abort) status = FPDF_RENDER_TOBECONTINUED;
    return status;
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

FPDF_EXPORT int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                                            int size_y, int rotate, int flags, IFSDK_PAUSE* pause) {
    Page* p = page_of(page);
    int layers = Contents;
    if (flags & FPDF_ANNOT) {
        layers |= Annotations;
        if (p && !p->doc->form_environment) layers |= Widgets;
    }
    return draw(bitmap_of(bitmap), p, start_x, start_y, size_x, size_y, rotate, flags, layers, pause);
}

// Nothing is kept between a paused drawing and its end.
FPDF_EXPORT void FPDF_RenderPage_Close(FPDF_PAGE) {}

FPDF_EXPORT int KVPDF_GetOmittedImageCount(FPDF_PAGE page) { return page ? page_of(page)->omitted_images : 0; }

// The store holds each image under the object it was loaded from, and the pixels
// decoded of it under the image. With the page's images taken out of the store, the
// page's own references are the last ones but the store's keys: dropping them lets
// MuPDF reap the pixels too. The fonts the next page shares stay loaded.
FPDF_EXPORT void KVPDF_DropPageImages(FPDF_PAGE handle) {
    Page* page = page_of(handle);
    if (!page) return;
    fz_context* c = ctx();
    fz_try(c) {
        for (pdf_obj* key : page->image_keys) pdf_remove_item(c, fz_drop_image_imp, key);
    }
    fz_catch(c) {}
    page->drop_drawn_images();
}

// Pages the viewer shows keep their images in the store between drawings; a page it
// let go gives them back, but for those a page still kept drew too.
FPDF_EXPORT void KVPDF_DropDocumentPageImages(FPDF_DOCUMENT document, int page_index) {
    Document* doc = doc_of(document);
    if (!doc) return;
    auto found = doc->kept_images.find(page_index);
    if (found == doc->kept_images.end()) return;
    std::vector<pdf_obj*> keys = std::move(found->second);
    doc->kept_images.erase(found);
    fz_context* c = ctx();
    for (pdf_obj* key : keys) {
        const bool shared = std::any_of(doc->kept_images.begin(), doc->kept_images.end(), [key](const auto& other) {
            return std::find(other.second.begin(), other.second.end(), key) != other.second.end();
        });
        // Held across its removal so that its last drop is the one that sends the
        // store to reap the pixels decoded of it.
        fz_image* image = nullptr;
        fz_var(image);
        if (!shared) {
            fz_try(c) {
                image = static_cast<fz_image*>(pdf_find_item(c, fz_drop_image_imp, key));
                pdf_remove_item(c, fz_drop_image_imp, key);
            }
            fz_catch(c) {}
            fz_drop_image(c, image);
        }
        pdf_drop_obj(c, key);
    }
}

FPDF_EXPORT void FPDF_FFLDraw(FPDF_FORMHANDLE form, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                              int size_x, int size_y, int rotate, int flags) {
    if (!form) return;
    draw(bitmap_of(bitmap), page_of(page), start_x, start_y, size_x, size_y, rotate, flags, Widgets);
}

}  // extern "C"
