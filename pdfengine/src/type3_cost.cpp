// What Type 3 text costs. Each glyph of such a font is a program: MuPDF runs it
// once into a list when the font loads, then replays the list for each glyph drawn
// too large for the glyph cache, and runs the program itself for each glyph that
// takes its colour from the page. A program of a megabyte shown a hundred thousand
// times is a few kilobytes of file and hours of drawing, none of it between two
// operations a stop is asked at. An operation replays at most kGlyphWork of programs:
// the runs come here (--wrap) and the texts the drawing's filter is handed are
// measured before they are drawn; past it, they are left out and counted. A font's
// load runs each program once into the list it keeps for every later drawing: that is
// bounded by the font alone, so a font loads the same whatever the page did before.
#include "engine.h"

extern "C" {
void __real_pdf_load_type3_glyphs(fz_context* c, pdf_document* doc, pdf_font_desc* font);
void __wrap_pdf_load_type3_glyphs(fz_context* c, pdf_document* doc, pdf_font_desc* font);
pdf_font_desc* __real_pdf_load_font(fz_context* c, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict);
pdf_font_desc* __wrap_pdf_load_font(fz_context* c, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict);
void __real_pdf_run_glyph(fz_context* c, pdf_document* doc, pdf_obj* resources, fz_buffer* contents, fz_device* dev,
                          fz_matrix ctm, void* gstate, fz_default_colorspaces* default_cs);
void __wrap_pdf_run_glyph(fz_context* c, pdf_document* doc, pdf_obj* resources, fz_buffer* contents, fz_device* dev,
                          fz_matrix ctm, void* gstate, fz_default_colorspaces* default_cs);
}

namespace kavrin_pdfengine {
namespace {

// What a font's programs may hold together; past it, its further glyphs are left empty.
constexpr std::int64_t kFontPrograms = std::int64_t{64} << 20;
// The programs of the font loading on this thread run so far, when one is.
thread_local std::int64_t* t_loading = nullptr;
// The font whose load on this thread the drawing's stop or memory cut short: its
// glyphs past that point are empty, and must not be kept for later drawings.
thread_local pdf_font_desc* t_cut_short = nullptr;

std::int64_t bytes_of(fz_context* c, fz_buffer* program) {
    return program ? static_cast<std::int64_t>(fz_buffer_storage(c, program, nullptr)) : 0;
}

// Counts `bytes` against the operation's work when they fit it.
bool take_work(std::int64_t bytes) {
    Budget* b = current_budget();
    if (!b) return true;
    if (bytes > kGlyphWork - b->glyph_bytes) {
        // Told once: every glyph after may be past it too.
        if (!b->glyphs_left_out) ++b->omitted;
        b->glyphs_left_out = true;
        return false;
    }
    b->glyph_bytes += bytes;
    return true;
}

}  // namespace

bool type3_text_fits(fz_context* c, const fz_text* text) {
    std::int64_t bytes = 0;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next) {
        fz_buffer** programs = span->font ? span->font->t3procs : nullptr;
        if (!programs) continue;
        for (int i = 0; i < span->len && bytes <= kGlyphWork; ++i) {
            const int gid = span->items[i].gid;
            if (gid >= 0 && gid < 256) bytes += bytes_of(c, programs[gid]);
        }
    }
    return bytes == 0 || take_work(bytes);
}

}  // namespace kavrin_pdfengine

using namespace kavrin_pdfengine;

void __wrap_pdf_load_type3_glyphs(fz_context* c, pdf_document* doc, pdf_font_desc* font) {
    std::int64_t ran = 0;
    std::int64_t* outer = t_loading;  // a glyph may show text of another Type 3 font
    t_loading = &ran;
    // MuPDF keeps a font whose glyph failed to load as it is.
    const Budget* b = current_budget();
    const bool exceeded = b && b->exceeded;
    fz_try(c) { __real_pdf_load_type3_glyphs(c, doc, font); }
    fz_always(c) {
        t_loading = outer;
        if (b && (b->stop || (b->cookie && b->cookie->abort) || (b->exceeded && !exceeded))) t_cut_short = font;
    }
    fz_catch(c) { fz_rethrow(c); }
}

// A font cut short is taken out of the store as soon as it is handed to the drawing,
// which ends anyway: the next drawing loads it whole.
pdf_font_desc* __wrap_pdf_load_font(fz_context* c, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict) {
    pdf_font_desc* font = __real_pdf_load_font(c, doc, rdb, dict);
    if (font && font == t_cut_short) {
        t_cut_short = nullptr;
        fz_try(c) { pdf_remove_item(c, font->storable.drop, dict); }
        fz_catch(c) {}
    }
    return font;
}

void __wrap_pdf_run_glyph(fz_context* c, pdf_document* doc, pdf_obj* resources, fz_buffer* contents, fz_device* dev,
                          fz_matrix ctm, void* gstate, fz_default_colorspaces* default_cs) {
    const std::int64_t bytes = bytes_of(c, contents);
    // A glyph left out draws nothing, as one whose program is missing. Reading the
    // program again for a drawing costs several times replaying its list. The load
    // into the list runs without the drawing's graphics state.
    constexpr std::int64_t kRunPerReplay = 4;
    if (!gstate && t_loading) {
        *t_loading += bytes;
        if (*t_loading > kFontPrograms) {
            if (Budget* b = current_budget()) ++b->omitted;
            return;
        }
    } else if (!take_work(kRunPerReplay * bytes)) {
        return;
    }
    __real_pdf_run_glyph(c, doc, resources, contents, dev, ctm, gstate, default_cs);
}
