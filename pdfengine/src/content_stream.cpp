// Content streams as the interpreter reads them. A few kilobytes of twice-deflated
// blanks inflate to gigabytes that the lexer skips in one call, with no drawing
// operation, allocation or token in between: the linker sends the interpreter's
// opening of a page's, form's or pattern's content here (--wrap), and the stream it
// gets asks the operation's stop at every block and ends where the content has
// inflated past what its coded bytes can honestly hold. A mesh shading's vertices are
// read the same way as the draw device paints them, one triangle after another with
// no stop in between: MuPDF's opening of them comes here too.
#include "engine.h"

#include <cstdio>

extern "C" {
fz_stream* __real_pdf_open_contents_stream(fz_context* c, pdf_document* doc, pdf_obj* obj);
fz_stream* __wrap_pdf_open_contents_stream(fz_context* c, pdf_document* doc, pdf_obj* obj);
fz_stream* __real_fz_open_compressed_buffer(fz_context* c, fz_compressed_buffer* buffer);
fz_stream* __wrap_fz_open_compressed_buffer(fz_context* c, fz_compressed_buffer* buffer);
}

namespace kavrin_pdfengine {
namespace {

// Deflate codes at most 1,032 bytes in one; content past that ratio of its coded
// length is a bomb, not a page. Short streams get room for the blanks and operators
// of any real page.
constexpr std::int64_t kInflationRatio = 1100;
constexpr std::int64_t kContentFloor = std::int64_t{64} << 20;
// A mesh's vertices cost far more each than a content's bytes (MuPDF paints every
// triangle, and warns of every bad flag): short meshes get less room. A mesh coded
// with a chain of filters comes with all but its last filter undone, so what it is
// read from is no measure of the file: mesh_within_bound measures it at its load.
constexpr std::int64_t kMeshFloor = std::int64_t{1} << 20;

struct Guard {
    fz_stream* inner;
    std::int64_t left;  // bytes the content may still give
};

int guard_next(fz_context* c, fz_stream* stm, std::size_t max) {
    auto* g = static_cast<Guard*>(stm->state);
    throw_if_stopped(c);
    if (g->left <= 0) return EOF;
    std::size_t n = fz_available(c, g->inner, max);
    if (n == 0) return EOF;
    if (static_cast<std::int64_t>(n) > g->left) n = static_cast<std::size_t>(g->left);
    stm->rp = g->inner->rp;
    stm->wp = stm->rp + n;
    g->inner->rp += n;
    g->left -= static_cast<std::int64_t>(n);
    stm->pos += static_cast<std::int64_t>(n);
    return *stm->rp++;
}

void guard_drop(fz_context* c, void* state) {
    auto* g = static_cast<Guard*>(state);
    fz_drop_stream(c, g->inner);
    fz_free(c, g);
}

// The stream's /Length as written, within what the ratio can multiply.
std::int64_t length_of(fz_context* c, pdf_obj* stream) {
    const std::int64_t length = pdf_to_int64(c, pdf_dict_get(c, stream, PDF_NAME(Length)));
    return std::clamp<std::int64_t>(length, 0, INT64_MAX / kInflationRatio / 1024);
}

// What the content's streams take in the file: one stream, or each of an array.
std::int64_t coded_length(fz_context* c, pdf_obj* obj) {
    if (!pdf_is_array(c, obj)) return length_of(c, obj);
    std::int64_t sum = 0;
    for (int i = 0, n = std::min(pdf_array_len(c, obj), 1024); i < n; ++i) sum += length_of(c, pdf_array_get(c, obj, i));
    return sum;
}

std::int64_t content_limit(std::int64_t coded, std::int64_t floor = kContentFloor) {
    if (coded > INT64_MAX / kInflationRatio) return INT64_MAX;
    return std::max(floor, coded * kInflationRatio);
}

// The stream over `inner` (taken) that asks the stop and ends after `limit` bytes.
fz_stream* guarded(fz_context* c, fz_stream* inner, std::int64_t limit) {
    Guard* g = nullptr;
    fz_try(c) {
        g = fz_malloc_struct(c, Guard);
        g->inner = inner;
        g->left = limit;
    }
    fz_catch(c) {
        fz_drop_stream(c, inner);
        fz_rethrow(c);
    }
    return fz_new_stream(c, g, guard_next, guard_drop);
}

}  // namespace

bool mesh_within_bound(fz_context* c, pdf_obj* shading) {
    pdf_obj* filter = pdf_dict_geta(c, shading, PDF_NAME(Filter), PDF_NAME(F));
    if (!pdf_is_stream(c, shading) || !pdf_is_array(c, filter) || pdf_array_len(c, filter) < 2) return true;
    const std::int64_t limit = content_limit(length_of(c, shading), kMeshFloor);
    std::int64_t decoded = 0;
    fz_stream* stm = pdf_open_stream(c, shading);
    fz_try(c) {
        while (decoded <= limit) {
            throw_if_stopped(c);
            const std::size_t n = fz_available(c, stm, 1 << 16);
            if (n == 0) break;
            stm->rp += n;
            decoded += static_cast<std::int64_t>(n);
        }
    }
    fz_always(c) { fz_drop_stream(c, stm); }
    fz_catch(c) {
        // Damaged data is MuPDF's to report as it reads the mesh.
        if (fz_caught(c) == FZ_ERROR_ABORT) fz_rethrow(c);
        return true;
    }
    return decoded <= limit;
}

}  // namespace kavrin_pdfengine

using namespace kavrin_pdfengine;

fz_stream* __wrap_pdf_open_contents_stream(fz_context* c, pdf_document* doc, pdf_obj* obj) {
    throw_if_stopped(c);
    const std::int64_t limit = content_limit(coded_length(c, obj));
    return guarded(c, __real_pdf_open_contents_stream(c, doc, obj), limit);
}

fz_stream* __wrap_fz_open_compressed_buffer(fz_context* c, fz_compressed_buffer* buffer) {
    throw_if_stopped(c);
    const std::size_t coded = buffer && buffer->buffer ? buffer->buffer->len : 0;
    const std::int64_t limit =
        content_limit(static_cast<std::int64_t>(std::min<std::size_t>(coded, INT32_MAX)), kMeshFloor);
    return guarded(c, __real_fz_open_compressed_buffer(c, buffer), limit);
}
