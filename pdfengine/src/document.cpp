// Library start, documents (load through the caller's block reader, create,
// save through the caller's writer), pages and the form-fill environment.
#include "engine.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kavrin_pdfengine {
namespace {


// A MuPDF stream over the caller's block reader. MuPDF asks for blocks in any
// order; each refill reads the next block at the stream's position.
struct BlockStream {
    // Held by value, so the caller's struct may go after the load. What its m_Param points at must
    // last as long as the stream, which reads through it whenever MuPDF wants a block.
    FPDF_FILEACCESS access;
    // Set just before next_block throws, which is how open_pdf tells a reader that failed from a
    // file that is malformed.
    bool read_failed = false;
    // Holds one refill at a time: a file of 100,000 bytes arrives as 65,536 bytes and then 34,464.
    unsigned char buffer[64 * 1024];
};

// Called when rp has caught up with wp. It returns the first byte of the new block and leaves rp
// on the second. After a refill pos is the file offset of wp, the end of the buffered bytes, not
// of the next byte handed out. At the end of the file, or in an empty one, it returns EOF without
// asking the reader.
int next_block(fz_context* c, fz_stream* stm, size_t) {
    auto* s = static_cast<BlockStream*>(stm->state);
    auto len = static_cast<int64_t>(s->access.m_FileLen);
    if (stm->pos >= len) return EOF;
    auto n = static_cast<unsigned long>(std::min<int64_t>(sizeof s->buffer, len - stm->pos));
    if (!s->access.m_GetBlock(s->access.m_Param, static_cast<unsigned long>(stm->pos), s->buffer, n)) {
        s->read_failed = true;
        fz_throw(c, FZ_ERROR_GENERIC, "cannot read the file at %lld", static_cast<long long>(stm->pos));
    }
    stm->rp = s->buffer;
    stm->wp = s->buffer + n;
    stm->pos += static_cast<int64_t>(n);
    return *stm->rp++;
}

// Reads nothing itself. Making rp and wp equal throws the buffered bytes away, so the next read
// goes to next_block at the new position. The target is held within the file: seeking to 500 in a
// file of 300 bytes stops at 300, where next_block reports EOF.
void seek_block(fz_context*, fz_stream* stm, int64_t offset, int whence) {
    auto* s = static_cast<BlockStream*>(stm->state);
    auto len = static_cast<int64_t>(s->access.m_FileLen);
    int64_t target = whence == SEEK_END ? len + offset : offset;  // SEEK_CUR arrives as SEEK_SET
    stm->pos = std::clamp<int64_t>(target, 0, len);
    stm->rp = stm->wp = s->buffer;
}

void drop_block(fz_context*, void* state) { delete static_cast<BlockStream*>(state); }

bool mentions(const char* text, const char* word) { return text && std::strstr(text, word); }

// Lives on the stack of FPDF_SaveAsCopy for the length of one save.
struct WriteState {
    FPDF_FILEWRITE* writer;
    int64_t written;
};

// The count moves only after the writer has taken the block. A refusal throws out of
// pdf_write_document, and the save returns 0 with the earlier blocks already delivered.
void write_out(fz_context* c, void* state, const void* data, size_t n) {
    auto* s = static_cast<WriteState*>(state);
    if (!s->writer->WriteBlock(s->writer, data, static_cast<unsigned long>(n)))
        fz_throw(c, FZ_ERROR_GENERIC, "cannot write the document");
    s->written += static_cast<int64_t>(n);
}

// The PDF writer asks for this offset to fill in the cross-reference table, so it must equal the
// bytes handed over so far.
int64_t tell_out(fz_context*, void* state) { return static_cast<WriteState*>(state)->written; }

// An opening can fail with pdf set: a wrong password leaves both the document and
// FPDF_ERR_PASSWORD here.
struct Opened {
    pdf_document* pdf = nullptr;  // the caller's to drop, whatever the code
    unsigned long code = FPDF_ERR_SUCCESS;
    int pages = 0;
};

// Opens the document over the caller's reader; with `repair`, its cross-reference
// table is rebuilt from the objects in the file before anything is read.
Opened open_pdf(const FPDF_FILEACCESS& access, FPDF_BYTESTRING password, bool repair) {
    fz_context* c = ctx();
    Opened out;
    auto* state = new (std::nothrow) BlockStream;
    if (!state) {
        out.code = FPDF_ERR_UNKNOWN;
        return out;
    }
    state->access = access;
    fz_stream* stm = nullptr;
    // fz_try rests on setjmp, so a variable changed inside it and read after a throw has to pass
    // through fz_var, or its old value may be seen.
    fz_var(stm);
    fz_var(out);
    fz_try(c) {
        stm = fz_new_stream(c, state, next_block, drop_block);  // owns state from here on
        stm->seek = seek_block;
        out.pdf = pdf_open_document_with_stream(c, stm);
        if (repair && !out.pdf->repair_attempted) {
            // As MuPDF repairs a file it cannot open: the index of which section holds
            // an object is cleared, the one section the repair makes holds them all.
            if (out.pdf->xref_index)
                std::memset(out.pdf->xref_index, 0, sizeof(int) * static_cast<std::size_t>(out.pdf->max_xref_len));
            pdf_repair_xref(c, out.pdf);
            pdf_repair_obj_stms(c, out.pdf);
            pdf_repair_trailer(c, out.pdf);
        }
        // A wrong password is recorded, not thrown. The page count then stays 0, and the caller
        // does not repair for this code.
        if (pdf_needs_password(c, out.pdf) && !pdf_authenticate_password(c, out.pdf, password ? password : ""))
            out.code = FPDF_ERR_PASSWORD;
        else
            out.pages = fz_count_pages(c, &out.pdf->super);  // a broken page tree fails here, not later
    }
    fz_catch(c) {
        const char* why = fz_caught_message(c);
        // The reader's failure is asked about first, since it can surface under some other
        // message. The test of stm comes before it because a null stm means fz_new_stream threw
        // and has already freed state.
        out.code = stm && state->read_failed                               ? FPDF_ERR_FILE
                   : mentions(why, "encryption") || mentions(why, "crypt") ? FPDF_ERR_SECURITY
                                                                          : FPDF_ERR_FORMAT;
    }
    // The state went to fz_new_stream, which drops it itself when it fails.
    fz_drop_stream(c, stm);  // the document keeps its own reference
    return out;
}

}  // namespace


// Fonts, shared images and kept keys are plain MuPDF references, so they are dropped by hand, and
// before the pdf they belong to. Pages and form handles point here without owning the document, so
// they must be closed first: ~Page still calls keep_images on it.
Document::~Document() {
    unmap_pages(*this);
    for (auto& f : fonts) {
        pdf_drop_obj(ctx(), f->ref);
        fz_drop_font(ctx(), f->font);
    }
    for (auto& [key, image] : images) pdf_drop_obj(ctx(), image.ref);
    for (auto& [page, keys] : kept_images)
        for (pdf_obj* key : keys) pdf_drop_obj(ctx(), key);
    pdf_drop_document(ctx(), pdf);
}

// Takes over the references in keys and leaves the vector empty, so the caller has nothing more to
// drop, even when memory runs out.
void Document::keep_images(int page, std::vector<pdf_obj*>& keys) {
    if (keys.empty()) return;
    std::vector<pdf_obj*>* kept = nullptr;
    try {
        kept = &kept_images[page];
        // Room for the whole batch is reserved first, so push_back below cannot throw with part of
        // the keys moved.
        kept->reserve(kept->size() + keys.size());
    } catch (const std::exception&) {
        kept = nullptr;
    }
    for (pdf_obj* key : keys) {
        // Keys are compared by pointer. A key already kept for this page, or one with no room,
        // gives its reference back.
        if (kept && std::find(kept->begin(), kept->end(), key) == kept->end()) kept->push_back(key);
        else pdf_drop_obj(ctx(), key);
    }
    keys.clear();
}

// Fonts and images draw on the same counter, which is raised before use: a font loaded first is F1
// and a picture added next is Im2.
std::string Document::resource_name(const char* prefix) { return prefix + std::to_string(++next_resource); }

void Page::drop_drawn_images() {
    for (fz_image* image : drawn_images) fz_drop_image(ctx(), image);
    drawn_images.clear();
    for (pdf_obj* key : image_keys) pdf_drop_obj(ctx(), key);
    image_keys.clear();
}

// The keys go to the document first. That empties image_keys, so drop_drawn_images then releases
// just the images; a page without a document drops its keys there as well.
Page::~Page() {
    if (doc) doc->keep_images(index, image_keys);
    drop_drawn_images();
    objects.clear();
    fz_drop_page(ctx(), page);
    pdf_drop_obj(ctx(), obj);
}

// Loads on first use and caches the result until FPDFPage_GenerateContent resets it. A failure
// throws through MuPDF, so callers need an fz_try around it, and index must be below the page
// count because it subscripts fwd_page_map.
fz_page* Page::loaded() {
    if (page) return page;
    if (!doc->page_map) {
        page = fz_load_page(ctx(), &doc->pdf->super, index);
        return page;
    }
    // A lookup through the page map keeps a reference to the page object that no one
    // drops, so every page loaded would outlive its document. The loaded page holds
    // one reference of its own: any more taken by the load are that leak, and go.
    pdf_obj* obj = pdf_load_object(ctx(), doc->pdf, doc->pdf->fwd_page_map[index]);
    fz_try(ctx()) {
        const int before = pdf_obj_refs(ctx(), obj);
        page = fz_load_page(ctx(), &doc->pdf->super, index);
        // With 2 references before the load and 4 after, 4 - 2 - 1 leaves one extra to drop.
        for (int extra = pdf_obj_refs(ctx(), obj) - before - 1; extra > 0; --extra) pdf_drop_obj(ctx(), obj);
    }
    // Gives back the reference pdf_load_object took above, whether or not the load threw.
    fz_always(ctx()) { pdf_drop_obj(ctx(), obj); }
    fz_catch(ctx()) { fz_rethrow(ctx()); }
    return page;
}

PageObject::~PageObject() { pdf_drop_obj(ctx(), image); }

Annot::~Annot() { pdf_drop_obj(ctx(), obj); }

std::u32string from_utf16(FPDF_WIDESTRING text) {
    std::u32string out;
    if (!text) return out;
    for (const FPDF_WCHAR* p = text; *p; ++p) {
        char32_t c = *p;
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Looking at p[1] stays
        // inside the string, since p is not at the terminator; at worst p[1] is, and that fails
        // the range test.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Half a surrogate pair on its own becomes the replacement character.
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

std::string to_utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        char buf[8];
        int n = fz_runetochar(buf, static_cast<int>(c));
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

}  // namespace kavrin_pdfengine

using namespace kavrin_pdfengine;

extern "C" {

FPDF_EXPORT void FPDF_InitLibrary(void) {
    init_contexts();
}

FPDF_EXPORT unsigned long FPDF_GetLastError(void) { return last_error(); }

FPDF_EXPORT FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* access, FPDF_BYTESTRING password) {
    if (!engine_ready() || !access || !access->m_GetBlock) {
        set_last_error(FPDF_ERR_UNKNOWN);
        return nullptr;
    }
    std::unique_ptr<Document> doc(new (std::nothrow) Document);
    if (!doc) {
        set_last_error(FPDF_ERR_UNKNOWN);
        return nullptr;
    }
    BudgetScope budget(kBaseBudget);
    Opened opened = open_pdf(*access, password, false);
    // A damaged file whose cross-references lead nowhere, or to no pages, is read
    // again from its objects themselves, as the page tools read it.
    if (opened.code == FPDF_ERR_FORMAT || (opened.code == FPDF_ERR_SUCCESS && opened.pages == 0)) {
        // The reading again starts within the budget, whatever the first one asked for.
        if (Budget* b = current_budget()) b->exceeded = false;
        Opened repaired = open_pdf(*access, password, true);
        // The second reading wins only if it opened and found pages. After the swap, repaired
        // holds whichever reading lost, so the drop below releases the right one. A file that
        // opened with no pages and gains none by repair keeps its first reading.
        if (repaired.code == FPDF_ERR_SUCCESS && repaired.pages > 0) std::swap(opened, repaired);
        pdf_drop_document(ctx(), repaired.pdf);
    }
    if (opened.code != FPDF_ERR_SUCCESS) {
        pdf_drop_document(ctx(), opened.pdf);
        set_last_error(opened.code);
        return nullptr;
    }
    doc->pdf = opened.pdf;
    // On failure the unique_ptr deletes the Document, which by now owns the pdf and drops it.
    if (!map_pages(*doc)) {
        set_last_error(FPDF_ERR_FORMAT);
        return nullptr;
    }
    set_last_error(FPDF_ERR_SUCCESS);
    return handle(doc.release());
}

FPDF_EXPORT FPDF_DOCUMENT FPDF_CreateNewDocument(void) {
    if (!engine_ready()) return nullptr;
    std::unique_ptr<Document> doc(new (std::nothrow) Document);
    if (!doc) return nullptr;
    pdf_document* pdf = nullptr;
    fz_var(pdf);
    fz_try(ctx()) { pdf = pdf_create_document(ctx()); }
    fz_catch(ctx()) { return nullptr; }
    doc->pdf = pdf;
    return handle(doc.release());
}

FPDF_EXPORT void FPDF_CloseDocument(FPDF_DOCUMENT document) { delete doc_of(document); }

FPDF_EXPORT int FPDF_GetPageCount(FPDF_DOCUMENT document) {
    if (!document) return 0;
    int n = 0;
    fz_var(n);
    fz_try(ctx()) { n = fz_count_pages(ctx(), &doc_of(document)->pdf->super); }
    fz_catch(ctx()) { n = 0; }
    return n;
}

FPDF_EXPORT FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* writer, FPDF_DWORD) {
    if (!document || !writer || !writer->WriteBlock) return 0;
    WriteState state{writer, 0};
    pdf_write_options opts = pdf_default_write_options;
    opts.do_compress = 1;
    opts.do_compress_fonts = 1;
    opts.do_compress_images = 1;
    opts.do_garbage = 1;
    fz_output* out = nullptr;
    FPDF_BOOL ok = 1;
    fz_var(out);
    fz_try(ctx()) {
        // The output gets no close or drop function because its state is a local here; tell is set
        // by hand, as the constructor takes none.
        out = fz_new_output(ctx(), 64 * 1024, &state, write_out, nullptr, nullptr);
        out->tell = tell_out;
        pdf_write_document(ctx(), doc_of(document)->pdf, out, &opts);
        fz_close_output(ctx(), out);
    }
    fz_always(ctx()) { fz_drop_output(ctx(), out); }
    fz_catch(ctx()) { ok = 0; }
    return ok;
}

FPDF_EXPORT int FPDF_GetFormType(FPDF_DOCUMENT document) {
    if (!document) return FORMTYPE_NONE;
    int type = FORMTYPE_NONE;
    fz_var(type);
    pdf_document* pdf = doc_of(document)->pdf;
    fz_try(ctx()) {
        // A missing AcroForm and one with an empty Fields array both have length 0 and count as no
        // form.
        pdf_obj* fields = pdf_dict_getp(ctx(), pdf_trailer(ctx(), pdf), "Root/AcroForm/Fields");
        if (pdf_array_len(ctx(), fields) > 0) type = FORMTYPE_ACRO_FORM;
    }
    fz_catch(ctx()) { type = FORMTYPE_NONE; }
    return type;
}

// The handle points at the document without owning it. It has to be given back before the document
// is closed, because leaving the environment writes to the document.
FPDF_EXPORT FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document, FPDF_FORMFILLINFO*) {
    if (!document) return nullptr;
    auto* form = new (std::nothrow) FormHandle{doc_of(document)};
    if (form) doc_of(document)->form_environment = true;
    return reinterpret_cast<FPDF_FORMHANDLE>(form);
}

FPDF_EXPORT void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE handle) {
    auto* form = reinterpret_cast<FormHandle*>(handle);
    if (!form) return;
    form->doc->form_environment = false;
    delete form;
}

FPDF_EXPORT FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index) {
    if (!document || page_index < 0) return nullptr;
    std::unique_ptr<Page> page(new (std::nothrow) Page);
    if (!page) return nullptr;
    page->doc = doc_of(document);
    page->index = page_index;
    BudgetScope budget(kBaseBudget);
    fz_try(ctx()) {
        // Checked before loaded(), which uses the index as a subscript into the page map.
        if (page_index >= fz_count_pages(ctx(), &page->doc->pdf->super))
            fz_throw(ctx(), FZ_ERROR_GENERIC, "no such page");
        fz_page* loaded = page->loaded();
        // The page keeps its own reference to the page object, so obj stays usable after
        // FPDFPage_GenerateContent drops the loaded page.
        page->obj = pdf_keep_obj(ctx(), pdf_page_from_fz_page(ctx(), loaded)->obj);
    }
    fz_catch(ctx()) {
        set_last_error(FPDF_ERR_PAGE);
        return nullptr;
    }
    return handle(page.release());
}

FPDF_EXPORT void FPDF_ClosePage(FPDF_PAGE page) { delete page_of(page); }

// A page that is null or cannot be loaded gives the empty rectangle, which the width and height
// functions report as 0.
static fz_rect page_bounds(FPDF_PAGE page) {
    fz_rect r = fz_empty_rect;
    if (!page) return r;
    fz_try(ctx()) { r = fz_bound_page(ctx(), page_of(page)->loaded()); }
    fz_catch(ctx()) { r = fz_empty_rect; }
    return r;
}

FPDF_EXPORT float FPDF_GetPageWidthF(FPDF_PAGE page) {
    fz_rect r = page_bounds(page);
    return fz_is_empty_rect(r) ? 0.0f : r.x1 - r.x0;
}

FPDF_EXPORT float FPDF_GetPageHeightF(FPDF_PAGE page) {
    fz_rect r = page_bounds(page);
    return fz_is_empty_rect(r) ? 0.0f : r.y1 - r.y0;
}

// The box is in PDF space, where y grows upwards, so y1, the larger value, goes to the top and y0
// to the bottom.
FPDF_EXPORT FPDF_BOOL FPDF_GetPageBoundingBox(FPDF_PAGE page, FS_RECTF* rect) {
    Page* p = page_of(page);
    if (!p || !p->obj || !rect) return 0;
    fz_rect box = fz_empty_rect;
    fz_matrix unused = fz_identity;
    FPDF_BOOL ok = 1;
    fz_try(ctx()) { pdf_page_obj_transform(ctx(), p->obj, &box, &unused); }
    fz_catch(ctx()) { ok = 0; }
    if (!ok) return 0;
    *rect = FS_RECTF{box.x0, box.y1, box.x1, box.y0};
    return 1;
}

FPDF_EXPORT int FPDFPage_GetRotation(FPDF_PAGE page) {
    Page* p = page_of(page);
    if (!p || !p->obj) return -1;
    // volatile: set inside fz_try, read after a possible longjmp out of it.
    volatile int degrees = 0;
    fz_try(ctx()) { degrees = pdf_to_int(ctx(), pdf_dict_get_inheritable(ctx(), p->obj, PDF_NAME(Rotate))); }
    fz_catch(ctx()) { degrees = 0; }
    // Only multiples of 90 count; anything else is shown unturned.
    if (degrees % 90 != 0) return 0;
    // The result counts quarter turns from 0 to 3. Adding 4 handles negative angles: -90 gives -1,
    // then 3; 450 gives 5, then 1.
    return ((degrees / 90) % 4 + 4) % 4;
}

}  // extern "C"
