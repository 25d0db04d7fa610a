// Shared state and handle types of the engine library. Each thread calls MuPDF
// through its own clone of one base context (context.cpp); a document and its
// pages are used by one thread at a time, which the caller ensures.
#pragma once

#include "pdfengine/fpdf_api.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavrin_pdfengine {

// Makes the base context (FPDF_InitLibrary); false when MuPDF cannot start.
bool init_contexts();
bool engine_ready();
// The calling thread's context, cloned from the base on its first call.
fz_context* ctx();
// The last error of the calling thread's engine calls.
void set_last_error(unsigned long code);
unsigned long last_error();
// The bytes MuPDF holds now, for every document and thread.
std::int64_t live_bytes();

// What one operation (opening, a page's load, a drawing, a text layer) may hold of
// memory it allocates itself: an allocation past it fails at once, so a decoder
// asked for a bomb's bitmap gives up before it touches a byte, and so does every
// allocation after it until `exceeded` is cleared (by the drawing's next operation). It also asks the
// drawing's pause now and then, so a stop is seen while MuPDF decodes.
struct Budget {
    std::size_t limit = 0;
    std::size_t used = 0;
    bool exceeded = false;
    fz_cookie* cookie = nullptr;
    IFSDK_PAUSE* pause = nullptr;
    std::int64_t last_poll = 0;
    bool stop = false;  // the pause asked to stop: every later check says so at once
    int omitted = 0;    // parts left out as past their cost (shadings, Type 3 text)
    std::int64_t glyph_bytes = 0;  // Type 3 glyph programs run or replayed so far
    bool glyphs_left_out = false;  // some were past kGlyphWork
    std::vector<pdf_obj*>* image_keys = nullptr;  // where a drawing notes the image objects it loads
    void poll();
    // Whether the operation was asked to stop; asks the pause now and then and tells
    // the interpreter through the cookie.
    bool stop_asked();
};

// Throws MuPDF's abort when the operation running on this thread was asked to stop:
// every level of the interpreter passes an abort on, forms and patterns included.
void throw_if_stopped(fz_context* c);

// The budget of the operation running on this thread, if any.
Budget* current_budget();

// The budget of the operation running on this thread while the scope lives.
class BudgetScope {
public:
    explicit BudgetScope(std::size_t limit, fz_cookie* cookie = nullptr, IFSDK_PAUSE* pause = nullptr);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
    bool exceeded() const;

private:
    Budget budget_;
    Budget* outer_;
};

// The budget of operations that draw nothing the caller sized: opening, page loads
// and text layers. Drawings get this plus room for page-sized work pixmaps.
inline constexpr std::size_t kBaseBudget = std::size_t{256} << 20;

struct Font {
    fz_font* font = nullptr;
    pdf_obj* ref = nullptr;  // the Type0 font dictionary in the document
    std::string name;        // resource name, unique in the document
    // Codes past the font's glyphs, in order of first use, each drawing a glyph and
    // reading as a text of its own: a character the font has no glyph for (drawn as
    // glyph 0, the box, so the text layer keeps it), and a glyph shown for another
    // character than its own (a bracket mirrored in a right-to-left run, a shaped glyph).
    struct Extra {
        int glyph = 0;
        std::u32string reads;
    };
    std::vector<Extra> extra;
    std::map<std::pair<int, std::u32string>, int> extra_codes;
    std::size_t extra_written = 0;  // how many of them the font dictionaries hold
    // What each glyph's code reads as in the ToUnicode map (0: none or several; empty
    // when unknown): a character that shares its glyph with the one named there gets
    // a code of its own.
    std::vector<char32_t> readings;

    // The code that shows `ch`: its glyph, else its code among the missing ones
    // (0 once no codes are left).
    int code_of(fz_context* c, char32_t ch);
    // The code that shows `ch`'s glyph and reads as `reads`.
    int code_of(fz_context* c, char32_t ch, char32_t reads);
    // The code that shows glyph `glyph` and reads as `reads`.
    int glyph_code(fz_context* c, int glyph, const std::u32string& reads);

private:
    int extra_code(int glyph, const std::u32string& reads);
    bool reads_as(int glyph, char32_t ch) const;
};

struct Document {
    pdf_document* pdf = nullptr;
    bool form_environment = false;  // widgets are drawn by FPDF_FFLDraw, not by page rendering
    bool page_map = false;          // MuPDF's page map is loaded: page lookups are constant time
    int next_resource = 0;
    std::vector<std::unique_ptr<Font>> fonts;  // live as long as the document
    // Image XObjects added so far, by a digest of the picture's bytes: a picture
    // placed many times (a header logo on every page) is stored once.
    struct SharedImage {
        pdf_obj* ref = nullptr;
        std::string name;
    };
    std::unordered_map<std::string, SharedImage> images;
    // By page: the image objects (the store's keys, held) its drawings loaded while
    // their pictures stay in the store for the next drawing.
    std::unordered_map<int, std::vector<pdf_obj*>> kept_images;

    ~Document();
    // Takes over the keys a closing page's drawings noted.
    void keep_images(int page, std::vector<pdf_obj*>& keys);
    std::string resource_name(const char* prefix);
};

enum class ObjectKind { Text, Path, Image };

struct PathPoint {
    enum Op { Move, Line, Close } op;
    float x, y;
};

struct PageObject {
    ObjectKind kind;
    Document* doc = nullptr;  // text and image objects
    fz_matrix matrix = fz_identity;
    float fill[3] = {0, 0, 0};
    float stroke[3] = {0, 0, 0};
    float stroke_width = 1;
    std::vector<float> dashes;  // on and off lengths; empty for a solid stroke
    float dash_phase = 0;
    // text
    Font* font = nullptr;
    float font_size = 0;
    std::u32string text;
    int render_mode = 0;
    // A right-to-left run in display order: its mirrored characters (brackets) read
    // as the ones they stand for.
    bool mirrored = false;
    // Shaped glyphs drawn instead of the text's characters: glyph, place (em from the
    // origin) and the characters it reads as.
    struct Placed {
        int glyph = 0;
        float x = 0, y = 0;
        std::u32string reads;
    };
    std::vector<Placed> glyphs;
    // Set when some glyph reads as nothing (the second part of a vowel drawn on both
    // sides of its consonant): the object's text for readers that take it whole.
    std::u32string actual_text;
    // path
    std::vector<PathPoint> points;
    int fill_mode = FPDF_FILLMODE_NONE;
    bool stroked = false;
    // image
    pdf_obj* image = nullptr;
    std::string image_name;

    ~PageObject();
};

struct Page {
    Document* doc = nullptr;
    int index = 0;
    pdf_obj* obj = nullptr;   // the page dictionary (kept)
    fz_page* page = nullptr;  // loaded on first use for drawing, measuring and text
    bool created = false;     // made by FPDFPage_New: content generation replaces its stream
    int omitted_images = 0;   // left out of its drawings as too large: past the memory budget or refused
    std::vector<fz_image*> drawn_images;  // held: the images its drawings decoded
    std::vector<pdf_obj*> image_keys;     // held: the image objects they were loaded from, the store's keys
    std::vector<std::unique_ptr<PageObject>> objects;

    ~Page();
    // Lets go of the images its drawings decoded, and of their objects.
    void drop_drawn_images();
    // The loaded page; throws through MuPDF's error mechanism on failure.
    fz_page* loaded();
};

struct Bitmap {
    int width = 0, height = 0, stride = 0, format = FPDFBitmap_BGRA;
    unsigned char* buffer = nullptr;
    std::unique_ptr<unsigned char[]> owned;  // when the library allocated the pixels
};

struct Annot {
    Page* page = nullptr;
    pdf_obj* obj = nullptr;
    ~Annot();
};

struct FormHandle {
    Document* doc = nullptr;
};

// What an operation may run of Type 3 glyph programs, in their bytes: each glyph
// shown replays its program (a list of it), so a long program shown many times costs
// their product. A text past it is left out and counted (type3_cost.cpp).
inline constexpr std::int64_t kGlyphWork = std::int64_t{32} << 20;
// Whether the text's Type 3 glyphs fit what the operation may still run; counts them
// when they do, else counts the text as left out.
bool type3_text_fits(fz_context* c, const fz_text* text);

// Whether a mesh shading coded with a chain of filters decodes within what its coded
// bytes can honestly hold (content_stream.cpp); a single filter is bounded as read.
bool mesh_within_bound(fz_context* c, pdf_obj* shading);

// Readies a page for a drawing or its text (prepare.cpp): content streams coded with
// an image filter are taken out, so the rest of the page is drawn.
void prepare_to_run(fz_context* c, fz_page* page);
// Whether the image (or its mask) is the stand-in the loader gives for one it refuses
// (image_load.cpp); drawings leave it out and count it as omitted.
bool is_stand_in(const fz_image* image);

// How a drawing that can be stopped got a large image decoded (decode.cpp).
enum class Decode {
    Here,      // not handed on: the drawing thread decodes it itself
    Decoded,   // the pixels are in the store
    TooLarge,  // past the memory budget
    Failed,    // damaged
    Stopped,   // the pause asked to stop while it decoded; the cookie says so
};
// Decodes the image at the size `ctm` draws it on a helper thread while the drawing
// asks its pause, when the drawing has one and the image is large.
Decode decode_in_helper(fz_context* c, fz_image* image, fz_matrix ctm, fz_cookie* cookie, IFSDK_PAUSE* pause);

// Counts the pages the tree of a loaded document really holds, corrects its /Count to
// that number and loads MuPDF's page map when the tree allows (page_tree.cpp). False
// when the tree is a loop: an inner node is met twice.
bool map_pages(Document& doc);
// Drops the page map; called before the page tree changes.
void unmap_pages(Document& doc);

// Handle conversions between the opaque C types and ours.
inline Document* doc_of(FPDF_DOCUMENT d) { return reinterpret_cast<Document*>(d); }
inline FPDF_DOCUMENT handle(Document* d) { return reinterpret_cast<FPDF_DOCUMENT>(d); }
inline Page* page_of(FPDF_PAGE p) { return reinterpret_cast<Page*>(p); }
inline FPDF_PAGE handle(Page* p) { return reinterpret_cast<FPDF_PAGE>(p); }
inline Bitmap* bitmap_of(FPDF_BITMAP b) { return reinterpret_cast<Bitmap*>(b); }
inline PageObject* object_of(FPDF_PAGEOBJECT o) { return reinterpret_cast<PageObject*>(o); }
inline FPDF_PAGEOBJECT handle(PageObject* o) { return reinterpret_cast<FPDF_PAGEOBJECT>(o); }

// UTF-16 (NUL-terminated) to code points; unpaired surrogates become U+FFFD.
std::u32string from_utf16(FPDF_WIDESTRING text);
std::string to_utf8(const std::u32string& text);

}  // namespace kavrin_pdfengine
