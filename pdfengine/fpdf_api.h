// The C interface of the PDF engine library (libpdfium.so). The program loads the
// library at run time and binds these functions by name; the engine in src/
// implements them over MuPDF. Names, argument lists and constants follow the
// engine interface the program was designed against, so any build of that engine
// offering these functions can stand in for ours.
#ifndef KAVRIN_FPDF_API_H
#define KAVRIN_FPDF_API_H

#include <stddef.h>
#include <stdint.h>

#if defined(KAVRIN_FPDF_BUILD)
#define FPDF_EXPORT __attribute__((visibility("default")))
#else
#define FPDF_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int FPDF_BOOL;
typedef unsigned long FPDF_DWORD;
typedef unsigned short FPDF_WCHAR;
typedef const char* FPDF_BYTESTRING;
typedef const FPDF_WCHAR* FPDF_WIDESTRING;  // UTF-16LE, NUL-terminated

typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_textpage_t__* FPDF_TEXTPAGE;
typedef struct fpdf_schhandle_t__* FPDF_SCHHANDLE;
typedef struct fpdf_form_handle_t__* FPDF_FORMHANDLE;
typedef struct fpdf_pageobject_t__* FPDF_PAGEOBJECT;
typedef struct fpdf_font_t__* FPDF_FONT;
typedef struct fpdf_annotation_t__* FPDF_ANNOTATION;

// Failure classes reported by FPDF_GetLastError after a failed load.
#define FPDF_ERR_SUCCESS 0
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
#define FPDF_ERR_PAGE 6

// Render flags.
#define FPDF_ANNOT 0x01
#define FPDF_REVERSE_BYTE_ORDER 0x10

// Results of a drawing that can be paused.
#define FPDF_RENDER_READY 0
#define FPDF_RENDER_TOBECONTINUED 1
#define FPDF_RENDER_DONE 2
#define FPDF_RENDER_FAILED 3

// Bitmap formats.
#define FPDFBitmap_Unknown 0
#define FPDFBitmap_Gray 1
#define FPDFBitmap_BGR 2
#define FPDFBitmap_BGRx 3
#define FPDFBitmap_BGRA 4

// Search flags.
#define FPDF_MATCHCASE 0x00000001
#define FPDF_MATCHWHOLEWORD 0x00000002
#define FPDF_CONSECUTIVE 0x00000004

// Form types.
#define FORMTYPE_NONE 0
#define FORMTYPE_ACRO_FORM 1

// Font types for FPDFText_LoadFont.
#define FPDF_FONT_TYPE1 1
#define FPDF_FONT_TRUETYPE 2

// Path fill modes.
#define FPDF_FILLMODE_NONE 0
#define FPDF_FILLMODE_ALTERNATE 1
#define FPDF_FILLMODE_WINDING 2

// Text render modes (the PDF Tr operand).
typedef int FPDF_TEXT_RENDERMODE;
#define FPDF_TEXTRENDERMODE_FILL 0
#define FPDF_TEXTRENDERMODE_STROKE 1
#define FPDF_TEXTRENDERMODE_FILL_STROKE 2
#define FPDF_TEXTRENDERMODE_INVISIBLE 3

// Annotation subtypes.
typedef int FPDF_ANNOTATION_SUBTYPE;
#define FPDF_ANNOT_LINK 2

// Save flags; 0 is a complete save.
#define FPDF_INCREMENTAL 1
#define FPDF_NO_INCREMENTAL 2

// Reads a document block by block: m_GetBlock fills pBuf with `size` bytes from
// `position` and returns non-zero, or returns 0 when the read fails.
typedef struct {
    unsigned long m_FileLen;
    int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
    void* m_Param;
} FPDF_FILEACCESS;

// Receives a saved document: WriteBlock returns non-zero when the block was written.
typedef struct FPDF_FILEWRITE_ {
    int version;
    int (*WriteBlock)(struct FPDF_FILEWRITE_* pThis, const void* pData, unsigned long size);
} FPDF_FILEWRITE;

// Asked between drawing operations of FPDF_RenderPageBitmap_Start, on the drawing
// thread: a non-zero answer of NeedToPauseNow pauses the drawing.
typedef struct _IFSDK_PAUSE {
    int version;
    FPDF_BOOL (*NeedToPauseNow)(struct _IFSDK_PAUSE* pThis);
    void* user;
} IFSDK_PAUSE;

// Rectangle in page space, y growing upwards.
typedef struct {
    float left;
    float top;
    float right;
    float bottom;
} FS_RECTF;

// The form-fill environment's host callbacks. The program supplies none: it hands
// over a zeroed block whose first field is the interface version, large enough for
// every version of the structure.
typedef struct {
    int version;
    void* callbacks[63];
} FPDF_FORMFILLINFO;

FPDF_EXPORT void FPDF_InitLibrary(void);
FPDF_EXPORT unsigned long FPDF_GetLastError(void);

FPDF_EXPORT FPDF_DOCUMENT FPDF_LoadCustomDocument(FPDF_FILEACCESS* pFileAccess, FPDF_BYTESTRING password);
FPDF_EXPORT FPDF_DOCUMENT FPDF_CreateNewDocument(void);
FPDF_EXPORT void FPDF_CloseDocument(FPDF_DOCUMENT document);
FPDF_EXPORT int FPDF_GetPageCount(FPDF_DOCUMENT document);
FPDF_EXPORT FPDF_BOOL FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* pFileWrite, FPDF_DWORD flags);

FPDF_EXPORT int FPDF_GetFormType(FPDF_DOCUMENT document);
FPDF_EXPORT FPDF_FORMHANDLE FPDFDOC_InitFormFillEnvironment(FPDF_DOCUMENT document, FPDF_FORMFILLINFO* formInfo);
FPDF_EXPORT void FPDFDOC_ExitFormFillEnvironment(FPDF_FORMHANDLE hHandle);

FPDF_EXPORT FPDF_PAGE FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
FPDF_EXPORT void FPDF_ClosePage(FPDF_PAGE page);
FPDF_EXPORT float FPDF_GetPageWidthF(FPDF_PAGE page);
FPDF_EXPORT float FPDF_GetPageHeightF(FPDF_PAGE page);
// The page's visible area (media box cut by crop box) in page space, unrotated.
FPDF_EXPORT FPDF_BOOL FPDF_GetPageBoundingBox(FPDF_PAGE page, FS_RECTF* rect);
// The page's /Rotate (inherited) in clockwise quarter turns, 0 to 3; -1 without a page.
FPDF_EXPORT int FPDFPage_GetRotation(FPDF_PAGE page);

FPDF_EXPORT FPDF_BITMAP FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
FPDF_EXPORT FPDF_BOOL FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height,
                                          FPDF_DWORD color);
FPDF_EXPORT void* FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
FPDF_EXPORT int FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
FPDF_EXPORT void FPDFBitmap_Destroy(FPDF_BITMAP bitmap);
FPDF_EXPORT void FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                                       int size_y, int rotate, int flags);
// Draws like FPDF_RenderPageBitmap, asking `pause` between operations. Returns
// FPDF_RENDER_DONE, or FPDF_RENDER_TOBECONTINUED when paused: this engine never
// resumes a paused drawing, so the bitmap then holds a part of the page and the
// caller ends the drawing with FPDF_RenderPage_Close.
FPDF_EXPORT int FPDF_RenderPageBitmap_Start(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x,
                                            int size_y, int rotate, int flags, IFSDK_PAUSE* pause);
FPDF_EXPORT void FPDF_RenderPage_Close(FPDF_PAGE page);
FPDF_EXPORT void FPDF_FFLDraw(FPDF_FORMHANDLE hHandle, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,
                              int size_x, int size_y, int rotate, int flags);

FPDF_EXPORT FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page);
FPDF_EXPORT void FPDFText_ClosePage(FPDF_TEXTPAGE text_page);
FPDF_EXPORT int FPDFText_GetBoundedText(FPDF_TEXTPAGE text_page, double left, double top, double right,
                                        double bottom, unsigned short* buffer, int buflen);
FPDF_EXPORT FPDF_SCHHANDLE FPDFText_FindStart(FPDF_TEXTPAGE text_page, FPDF_WIDESTRING findwhat,
                                              unsigned long flags, int start_index);
FPDF_EXPORT FPDF_BOOL FPDFText_FindNext(FPDF_SCHHANDLE handle);
FPDF_EXPORT void FPDFText_FindClose(FPDF_SCHHANDLE handle);
FPDF_EXPORT int FPDFText_GetSchResultIndex(FPDF_SCHHANDLE handle);
FPDF_EXPORT int FPDFText_GetSchCount(FPDF_SCHHANDLE handle);
FPDF_EXPORT int FPDFText_CountRects(FPDF_TEXTPAGE text_page, int start_index, int count);
FPDF_EXPORT FPDF_BOOL FPDFText_GetRect(FPDF_TEXTPAGE text_page, int rect_index, double* left, double* top,
                                       double* right, double* bottom);

FPDF_EXPORT FPDF_PAGE FPDFPage_New(FPDF_DOCUMENT document, int page_index, double width, double height);
FPDF_EXPORT FPDF_BOOL FPDFPage_GenerateContent(FPDF_PAGE page);
FPDF_EXPORT void FPDFPage_InsertObject(FPDF_PAGE page, FPDF_PAGEOBJECT page_object);
FPDF_EXPORT void FPDFPageObj_Destroy(FPDF_PAGEOBJECT page_object);
FPDF_EXPORT void FPDFPageObj_Transform(FPDF_PAGEOBJECT page_object, double a, double b, double c, double d,
                                       double e, double f);
FPDF_EXPORT FPDF_BOOL FPDFPageObj_SetFillColor(FPDF_PAGEOBJECT page_object, unsigned int R, unsigned int G,
                                               unsigned int B, unsigned int A);
FPDF_EXPORT FPDF_BOOL FPDFPageObj_SetStrokeColor(FPDF_PAGEOBJECT page_object, unsigned int R, unsigned int G,
                                                 unsigned int B, unsigned int A);
FPDF_EXPORT FPDF_BOOL FPDFPageObj_SetStrokeWidth(FPDF_PAGEOBJECT page_object, float width);
FPDF_EXPORT FPDF_BOOL FPDFPageObj_SetDashArray(FPDF_PAGEOBJECT page_object, const float* dash_array, size_t dash_count,
                                               float phase);

FPDF_EXPORT FPDF_FONT FPDFText_LoadFont(FPDF_DOCUMENT document, const uint8_t* data, uint32_t size,
                                        int font_type, FPDF_BOOL cid);
FPDF_EXPORT void FPDFFont_Close(FPDF_FONT font);
FPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_CreateTextObj(FPDF_DOCUMENT document, FPDF_FONT font, float font_size);
FPDF_EXPORT FPDF_BOOL FPDFText_SetText(FPDF_PAGEOBJECT text_object, FPDF_WIDESTRING text);
FPDF_EXPORT FPDF_BOOL FPDFTextObj_SetTextRenderMode(FPDF_PAGEOBJECT text, FPDF_TEXT_RENDERMODE render_mode);

FPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_CreateNewPath(float x, float y);
FPDF_EXPORT FPDF_BOOL FPDFPath_MoveTo(FPDF_PAGEOBJECT path, float x, float y);
FPDF_EXPORT FPDF_BOOL FPDFPath_LineTo(FPDF_PAGEOBJECT path, float x, float y);
FPDF_EXPORT FPDF_BOOL FPDFPath_Close(FPDF_PAGEOBJECT path);
FPDF_EXPORT FPDF_BOOL FPDFPath_SetDrawMode(FPDF_PAGEOBJECT path, int fillmode, FPDF_BOOL stroke);

FPDF_EXPORT FPDF_PAGEOBJECT FPDFPageObj_NewImageObj(FPDF_DOCUMENT document);
FPDF_EXPORT FPDF_BOOL FPDFImageObj_SetBitmap(FPDF_PAGE* pages, int count, FPDF_PAGEOBJECT image_object,
                                             FPDF_BITMAP bitmap);

FPDF_EXPORT FPDF_ANNOTATION FPDFPage_CreateAnnot(FPDF_PAGE page, FPDF_ANNOTATION_SUBTYPE subtype);
FPDF_EXPORT FPDF_BOOL FPDFAnnot_SetURI(FPDF_ANNOTATION annot, const char* uri);
FPDF_EXPORT FPDF_BOOL FPDFAnnot_SetRect(FPDF_ANNOTATION annot, const FS_RECTF* rect);
FPDF_EXPORT FPDF_BOOL FPDFAnnot_SetStringValue(FPDF_ANNOTATION annot, FPDF_BYTESTRING key, FPDF_WIDESTRING value);
FPDF_EXPORT void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot);

// Extensions of this engine, absent from other builds of the interface: the
// program binds them when present and does without them otherwise.

// Images the page's drawings so far left out because their decoded size passes
// the engine's pixel cap (decoding them would take minutes and gigabytes).
FPDF_EXPORT int KVPDF_GetOmittedImageCount(FPDF_PAGE page);
// Loads the text of the page like FPDFText_LoadPage, asking `pause` as a drawing
// does, while the content is read and run; null when it stopped or failed.
FPDF_EXPORT FPDF_TEXTPAGE KVPDF_Text_LoadPageWithPause(FPDF_PAGE page, IFSDK_PAUSE* pause);
// Drops what the engine keeps decoded of the images the page's drawings used, for
// later drawings: a page drawn once (OCR, a page image) leaves no pixels behind. The
// fonts and other resources the pages share stay for the next page.
FPDF_EXPORT void KVPDF_DropPageImages(FPDF_PAGE page);
// Drops what the engine keeps decoded of the images that drawings of page
// `page_index` used, once the page is no longer shown; images that other pages still
// kept use stay.
FPDF_EXPORT void KVPDF_DropDocumentPageImages(FPDF_DOCUMENT document, int page_index);
// Sets an image object to an encoded picture (JPEG) embedded unchanged.
FPDF_EXPORT FPDF_BOOL KVPDF_ImageObj_SetEncoded(FPDF_PAGEOBJECT image_object, const uint8_t* data, uint32_t size);
// Marks a text object as a right-to-left run set in display order: each mirrored
// character it shows (a bracket) is drawn as it is and read as the one it stands for.
FPDF_EXPORT FPDF_BOOL KVPDF_TextObj_SetMirrored(FPDF_PAGEOBJECT text, FPDF_BOOL mirrored);
// Draws a text object by shaped glyphs instead of its text's characters: glyph i is
// `glyphs[i]` of the font at (`places[2i]`, `places[2i+1]`) em from the object's origin,
// read as the text's characters from `reads[2i]` up to `reads[2i+1]` (code points).
// The text must be set first.
FPDF_EXPORT FPDF_BOOL KVPDF_TextObj_SetGlyphs(FPDF_PAGEOBJECT text, const uint32_t* glyphs, const float* places,
                                              const int* reads, int count);

#ifdef __cplusplus
}
#endif

#endif
