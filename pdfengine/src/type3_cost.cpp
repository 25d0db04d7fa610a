// What Type 3 text costs. Each glyph of such a font is a program: MuPDF runs it
// once into a list when the font loads, then replays the list for each glyph drawn
// too large for the glyph cache, and runs the program itself for each glyph that
// takes its colour from the page. A program of a megabyte shown a hundred thousand
// times is a few kilobytes of file and hours of drawing, none of it between two
// operations a stop is asked at. An operation replays at most kGlyphWork of programs:
// the runs come here (--wrap) and the texts the drawing's filter is handed are
// measured before they are drawn; past it, they are left out and counted.
#include "engine.h"

extern "C" {
void __real_pdf_run_glyph(fz_context* c, pdf_document* doc, pdf_obj* resources, fz_buffer* contents, fz_device* dev,
                          fz_matrix ctm, void* gstate, fz_default_colorspaces* default_cs);
void __wrap_pdf_run_glyph(fz_context* c, pdf_document* doc, pdf_obj* resources, fz_buffer* contents, fz_device* dev,
                          fz_matrix ctm, void* gstate, fz_default_colorspaces* default_cs);
}

namespace kavrin_pdfengine {
namespace {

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

void __wrap_pdf_run_glyph(fz_context* c, pdf_document* doc, pdf_obj* resources, fz_buffer* contents, fz_device* dev,
                          fz_matrix ctm, void* gstate, fz_default_colorspaces* default_cs) {
    // A glyph left out draws nothing, as one whose program is missing. Reading the
    // program again costs several times replaying its list.
    constexpr std::int64_t kRunPerReplay = 4;
    if (!take_work(kRunPerReplay * bytes_of(c, contents))) return;
    __real_pdf_run_glyph(c, doc, resources, contents, dev, ctm, gstate, default_cs);
}
