// Text pages: a character index over MuPDF's structured text, in page space
// (y upwards), with generated line breaks between lines, and search over it.
#include "engine.h"
#include "text_order.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace kavrin_pdfengine {
namespace {

struct Char {
    char32_t c;
    fz_rect box;    // page space; empty for generated line breaks
    int line;       // structured-text line it belongs to; -1 for generated line breaks
};

struct TextPage {
    std::vector<Char> chars;
    std::vector<fz_rect> rects;  // the result of the last FPDFText_CountRects
    // The last FPDFText_GetBoundedText, asked first for its length, then for the text.
    double bounds[4] = {0, 0, 0, 0};
    bool bounded = false;
    std::u16string bounded_text;
};

struct Search {
    TextPage* page;
    std::u32string query;
    bool match_case;
    bool consecutive;
    int start;
    int index = -1;
    int count = 0;
};

bool is_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
}

char32_t fold(char32_t c) { return static_cast<char32_t>(fz_tolower(static_cast<int>(c))); }

// A marked-content span's ActualText: the structured-text characters its glyphs made,
// from the one after `before` (the page's first when null) up to `last`, read as `text`.
struct ActualText {
    fz_stext_char* before = nullptr;
    fz_stext_char* last = nullptr;
    std::u32string text;
};

// Marked content seen while a page's contents run into the structured text: the spans
// that say what their glyphs read as (a shaped word whose glyphs stand for no character
// of their own, a vowel drawn in two parts). The run processor's own marked-content
// operators are called first; the text shown so far is given to the device at each span's
// edge, so that its characters fall on the right side of it.
struct MarkedContent {
    fz_stext_page* page = nullptr;
    void (*bmc)(fz_context*, pdf_processor*, const char*) = nullptr;
    void (*bdc)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*) = nullptr;
    void (*emc)(fz_context*, pdf_processor*) = nullptr;
    void (*et)(fz_context*, pdf_processor*) = nullptr;
    std::vector<bool> actual;  // the open marks: whether each is the span being read
    bool reading = false;
    ActualText open;
    std::vector<ActualText> spans;
};

thread_local MarkedContent* marked = nullptr;

fz_stext_char* last_char(fz_stext_page* page) {
    for (fz_stext_block* b = page->last_block; b; b = b->prev)
        if (b->type == FZ_STEXT_BLOCK_TEXT)
            for (fz_stext_line* l = b->u.t.last_line; l; l = l->prev)
                if (l->last_char) return l->last_char;
    return nullptr;
}

std::u32string from_utf8(const char* s) {
    std::u32string out;
    while (s && *s) {
        int rune = 0;
        s += fz_chartorune(&rune, s);
        out.push_back(static_cast<char32_t>(rune));
    }
    return out;
}

// MuPDF's errors jump over these frames: nothing of C++ is alive when one can come, and
// no C++ exception leaves them.
void marked_bmc(fz_context* c, pdf_processor* proc, const char* tag) {
    marked->bmc(c, proc, tag);
    try {
        marked->actual.push_back(false);
    } catch (const std::exception&) {
    }
}

void marked_bdc(fz_context* c, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked) {
    marked->bdc(c, proc, tag, raw, cooked);
    pdf_obj* text = marked->reading ? nullptr : pdf_dict_get(c, cooked, PDF_NAME(ActualText));
    bool actual = pdf_is_string(c, text);
    if (actual) {
        const char* reads = pdf_to_text_string(c, text);
        marked->et(c, proc);  // what was shown before the span is the device's now
        try {
            marked->open = ActualText{last_char(marked->page), nullptr, from_utf8(reads)};
            marked->reading = true;
        } catch (const std::exception&) {
            actual = false;
        }
    }
    try {
        marked->actual.push_back(actual);
    } catch (const std::exception&) {
        marked->reading = false;
    }
}

void marked_emc(fz_context* c, pdf_processor* proc) {
    marked->emc(c, proc);
    if (marked->actual.empty()) return;
    const bool actual = marked->actual.back();
    marked->actual.pop_back();
    if (!actual) return;
    marked->et(c, proc);
    marked->reading = false;
    marked->open.last = last_char(marked->page);
    // A span that drew no glyph has nothing to read as.
    if (!marked->open.last || marked->open.last == marked->open.before) return;
    try {
        marked->spans.push_back(std::move(marked->open));
    } catch (const std::exception&) {
    }
}

// Runs the page's contents into the structured-text device, noting its ActualText
// spans; false on MuPDF's error.
bool run_contents(fz_context* c, fz_page* p, fz_device* dev, fz_stext_page* text, fz_cookie* cookie,
                  std::vector<ActualText>& spans) {
    pdf_page* page = pdf_page_from_fz_page(c, p);
    MarkedContent seen;
    seen.page = text;
    pdf_processor* proc = nullptr;
    bool ok = true;
    fz_var(proc);
    fz_try(c) {
        if (!page) {
            fz_run_page_contents(c, p, dev, fz_identity, cookie);
        } else {
            fz_matrix ctm;
            pdf_page_transform(c, page, nullptr, &ctm);
            proc = pdf_new_run_processor(c, dev, ctm, "View", nullptr, nullptr, cookie);
            seen.bmc = proc->op_BMC, seen.bdc = proc->op_BDC, seen.emc = proc->op_EMC, seen.et = proc->op_ET;
            if (seen.bmc && seen.bdc && seen.emc && seen.et) {
                proc->op_BMC = marked_bmc, proc->op_BDC = marked_bdc, proc->op_EMC = marked_emc;
                marked = &seen;
            }
            pdf_process_contents(c, proc, page->doc, pdf_page_resources(c, page), pdf_page_contents(c, page), cookie);
            pdf_close_processor(c, proc);
        }
    }
    fz_always(c) {
        marked = nullptr;
        pdf_drop_processor(c, proc);
    }
    fz_catch(c) { ok = false; }
    if (ok) spans = std::move(seen.spans);
    return ok;
}

// Structured text in device space of the page, then every box mapped back to
// page space. The pause, when given, is asked as a drawing asks it.
bool build(Page* page, TextPage& out, IFSDK_PAUSE* pause = nullptr) {
    fz_context* c = ctx();
    fz_cookie cookie{};
    BudgetScope budget(kBaseBudget, &cookie, pause);
    fz_stext_page* text = nullptr;
    fz_device* dev = nullptr;
    fz_matrix to_page = fz_identity;
    std::vector<ActualText> spans;
    fz_var(text);
    fz_var(dev);
    fz_try(c) {
        fz_page* p = page->loaded();
        prepare_to_run(c, p);
        fz_stext_options opts{};
        text = fz_new_stext_page(c, fz_bound_page(c, p));
        dev = fz_new_stext_device(c, text, &opts);
        if (!run_contents(c, p, dev, text, &cookie, spans)) fz_throw(c, FZ_ERROR_GENERIC, "the page's text did not run");
        fz_close_device(c, dev);
        fz_matrix ctm;
        pdf_page_transform(c, pdf_page_from_fz_page(c, p), nullptr, &ctm);
        to_page = fz_invert_matrix(ctm);
    }
    fz_always(c) { fz_drop_device(c, dev); }
    fz_catch(c) {
        fz_drop_stext_page(c, text);
        return false;
    }
    // A stopped run gives part of the text: none is better than a part taken as whole.
    if (cookie.abort) {
        fz_drop_stext_page(c, text);
        return false;
    }
    // A page turned by quarter turns maps each axis on its own: the box of the mapped
    // quad is the mapped box of the quad, at half the work.
    const fz_matrix m = to_page;
    const bool upright = m.b == 0 && m.c == 0, turned = m.a == 0 && m.d == 0;
    const auto box_in_page = [&](const fz_quad& q) {
        if (!upright && !turned) return fz_rect_from_quad(fz_transform_quad(q, m));
        const float x0 = std::min({q.ul.x, q.ur.x, q.ll.x, q.lr.x}), x1 = std::max({q.ul.x, q.ur.x, q.ll.x, q.lr.x});
        const float y0 = std::min({q.ul.y, q.ur.y, q.ll.y, q.lr.y}), y1 = std::max({q.ul.y, q.ur.y, q.ll.y, q.lr.y});
        // Each mapped coordinate comes of one coordinate, as fz_transform_point makes it.
        const float xa = upright ? x0 * m.a + m.e : y0 * m.c + m.e, xb = upright ? x1 * m.a + m.e : y1 * m.c + m.e;
        const float ya = upright ? y0 * m.d + m.f : x0 * m.b + m.f, yb = upright ? y1 * m.d + m.f : x1 * m.b + m.f;
        return fz_rect{std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb)};
    };
    bool ok = true;
    try {
        std::size_t count = 0;
        for (fz_stext_block* b = text->first_block; b; b = b->next)
            if (b->type == FZ_STEXT_BLOCK_TEXT)
                for (fz_stext_line* l = b->u.t.first_line; l; l = l->next)
                    for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) ++count;
        out.chars.reserve(count + count / 8 + 2);
        // Where each ActualText span's glyphs start (blanks the device put before them stay
        // as they are) and the box they cover in page space.
        std::vector<fz_stext_char*> span_first(spans.size(), nullptr);
        std::vector<fz_rect> span_box(spans.size(), fz_empty_rect);
        {
            std::size_t k = 0;
            bool inside = false;
            fz_stext_char* prev = nullptr;
            for (fz_stext_block* b = text->first_block; b && k < spans.size(); b = b->next) {
                if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
                for (fz_stext_line* l = b->u.t.first_line; l && k < spans.size(); l = l->next)
                    for (fz_stext_char* ch = l->first_char; ch && k < spans.size(); prev = ch, ch = ch->next) {
                        if (!inside) {
                            if (spans[k].before != prev) continue;
                            if (is_space(static_cast<char32_t>(ch->c)) && ch != spans[k].last &&
                                (spans[k].text.empty() || !is_space(spans[k].text.front()))) {
                                spans[k].before = ch;  // a blank the device put before the glyphs
                                continue;
                            }
                            inside = true;
                            span_first[k] = ch;
                        }
                        span_box[k] = fz_union_rect(span_box[k], box_in_page(ch->quad));
                        if (ch == spans[k].last) {
                            inside = false;
                            ++k;
                        }
                    }
            }
        }
        std::size_t next_span = 0;
        fz_stext_char* skip_to = nullptr;  // the last glyph of the span being read as its ActualText
        int line_no = 0;
        // The line being read: where its characters start in `out`, their places along
        // it, its direction and baseline (device space), whether it holds right-to-left
        // letters and whether only blanks so far.
        std::size_t start = 0;
        std::vector<float> along;
        fz_point dir{1, 0};
        float baseline = 0, size = 0;
        bool rtl = false, blank = true, open = false;
        std::vector<float> ends;  // where each character's box ends along the line
        const auto finish = [&] {
            if (!open || !rtl) return;
            // Words drawn apart with no space between them (as a writer placing each
            // word by itself draws them) get one where the gap is.
            std::vector<std::size_t> by_place(along.size());
            for (std::size_t i = 0; i < by_place.size(); ++i) by_place[i] = i;
            std::stable_sort(by_place.begin(), by_place.end(), [&](std::size_t a, std::size_t b) { return along[a] < along[b]; });
            for (std::size_t k = 0; k + 1 < by_place.size(); ++k) {
                const std::size_t a = by_place[k], b = by_place[k + 1];
                if (is_space(out.chars[start + a].c) || is_space(out.chars[start + b].c)) continue;
                if (along[b] - ends[a] > 0.15f * std::max(size, 1.0f)) {
                    // Its box spans the gap, so text asked for by area keeps it.
                    const fz_rect l = out.chars[start + a].box, r = out.chars[start + b].box;
                    const fz_rect gap{std::min(l.x1, r.x0), std::min(l.y0, r.y0), std::max(l.x1, r.x0), std::max(l.y1, r.y1)};
                    out.chars.push_back({' ', gap, out.chars[start + a].line});
                    along.push_back((ends[a] + along[b]) / 2);
                }
            }
            std::u32string chars;
            for (std::size_t i = start; i < out.chars.size(); ++i) chars.push_back(out.chars[i].c);
            const std::vector<int> order = reading_order(chars, along);
            std::vector<Char> read;
            for (int i : order) read.push_back(out.chars[start + static_cast<std::size_t>(i)]);
            std::copy(read.begin(), read.end(), out.chars.begin() + static_cast<std::ptrdiff_t>(start));
        };
        for (fz_stext_block* b = text->first_block; b; b = b->next) {
            if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
            bool first_in_block = true;
            for (fz_stext_line* l = b->u.t.first_line; l; l = l->next, ++line_no) {
                if (!l->first_char) continue;
                // MuPDF parts a line of right-to-left script drawn out of order (its spaces
                // first, say) into pieces on one baseline: they are read as one line.
                const fz_point o = l->first_char->origin;
                const float here = -o.x * l->dir.y + o.y * l->dir.x;
                bool line_rtl = false, line_blank = true;
                for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
                    line_rtl = line_rtl || is_right_to_left(static_cast<char32_t>(ch->c));
                    line_blank = line_blank && is_space(static_cast<char32_t>(ch->c));
                }
                const bool same = open && !first_in_block && (rtl || line_rtl || blank || line_blank) && l->dir.x == dir.x &&
                                  l->dir.y == dir.y && std::abs(here - baseline) < 0.2f * std::max(size, 1.0f);
                first_in_block = false;
                if (same) {
                    --line_no;
                } else {
                    finish();
                    if (!out.chars.empty()) {
                        out.chars.push_back({'\r', fz_empty_rect, -1});
                        out.chars.push_back({'\n', fz_empty_rect, -1});
                    }
                    start = out.chars.size(), along.clear(), ends.clear(), dir = l->dir, baseline = here, size = 0, rtl = false, blank = true;
                    open = true;
                }
                rtl = rtl || line_rtl, blank = blank && line_blank;
                for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
                    if (skip_to) {
                        if (ch == skip_to) skip_to = nullptr;
                        continue;
                    }
                    while (next_span < spans.size() && !span_first[next_span]) ++next_span;
                    if (next_span < spans.size() && ch == span_first[next_span]) {
                        // The span's glyphs read as its ActualText, spread over the box they cover.
                        const ActualText& span = spans[next_span];
                        const fz_rect box = span_box[next_span];
                        const float from = ch->origin.x * dir.x + ch->origin.y * dir.y;
                        const float to = std::max(from, std::max(span.last->quad.ur.x * dir.x + span.last->quad.ur.y * dir.y,
                                                                 span.last->quad.lr.x * dir.x + span.last->quad.lr.y * dir.y));
                        const bool across = box.x1 - box.x0 >= box.y1 - box.y0;
                        const float n = static_cast<float>(std::max<std::size_t>(span.text.size(), 1));
                        for (std::size_t i = 0; i < span.text.size(); ++i) {
                            const float a = static_cast<float>(i) / n, z = static_cast<float>(i + 1) / n;
                            fz_rect part = box;
                            if (across) part.x0 = box.x0 + (box.x1 - box.x0) * a, part.x1 = box.x0 + (box.x1 - box.x0) * z;
                            else part.y0 = box.y0 + (box.y1 - box.y0) * a, part.y1 = box.y0 + (box.y1 - box.y0) * z;
                            out.chars.push_back({span.text[i], part, line_no});
                            along.push_back(from + (to - from) * a);
                            ends.push_back(from + (to - from) * z);
                        }
                        size = std::max(size, ch->size);
                        if (ch != span.last) skip_to = span.last;
                        ++next_span;
                        continue;
                    }
                    out.chars.push_back({static_cast<char32_t>(ch->c), box_in_page(ch->quad), line_no});
                    along.push_back(ch->origin.x * dir.x + ch->origin.y * dir.y);
                    ends.push_back(std::max(ch->quad.ur.x * dir.x + ch->quad.ur.y * dir.y,
                                            ch->quad.lr.x * dir.x + ch->quad.lr.y * dir.y));
                    size = std::max(size, ch->size);
                }
            }
        }
        finish();
    } catch (const std::exception&) {
        ok = false;
    }
    fz_drop_stext_page(c, text);
    return ok;
}

void append_utf16(std::u16string& out, char32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

bool is_hyphen(char32_t c) { return c == '-' || c == 0x00AD || c == 0x2010; }

// Whether a line break ("\r\n") stands at `t` with a letter after it.
bool breaks_before_letter(const std::vector<Char>& chars, int t) {
    const auto n = static_cast<int>(chars.size());
    return t + 2 < n && chars[static_cast<size_t>(t)].c == '\r' && chars[static_cast<size_t>(t) + 1].c == '\n' &&
           !is_space(chars[static_cast<size_t>(t) + 2].c);
}

// The end of a match of the query at `at`, or -1. A blank in the query matches
// one or more blanks or line breaks of the page. A word split by a hyphen ending
// a line ("hamkor-" / "lik") is found whole, and with its hyphen ("ijtimoiy-iqtisodiy").
int match_at(const Search& s, int at) {
    const auto& chars = s.page->chars;
    int n = static_cast<int>(chars.size());
    int t = at;
    for (size_t q = 0; q < s.query.size(); ++q) {
        char32_t want = s.query[q];
        if (is_space(want)) {
            if (t >= n || !is_space(chars[static_cast<size_t>(t)].c)) return -1;
            while (t < n && is_space(chars[static_cast<size_t>(t)].c)) ++t;
            while (q + 1 < s.query.size() && is_space(s.query[q + 1])) ++q;
            continue;
        }
        if (t >= n) return -1;
        if (q > 0 && !is_hyphen(want) && t > at && !is_space(chars[static_cast<size_t>(t) - 1].c) &&
            is_hyphen(chars[static_cast<size_t>(t)].c) && breaks_before_letter(chars, t + 1))
            t += 3;
        char32_t got = chars[static_cast<size_t>(t)].c;
        if (!s.match_case) got = fold(got);
        if (got != want) return -1;
        ++t;
        if (is_hyphen(want) && q + 1 < s.query.size() && !is_space(s.query[q + 1]) && breaks_before_letter(chars, t)) t += 2;
    }
    return t;
}

TextPage* text_of(FPDF_TEXTPAGE p) { return reinterpret_cast<TextPage*>(p); }
Search* search_of(FPDF_SCHHANDLE h) { return reinterpret_cast<Search*>(h); }

}  // namespace
}  // namespace kavrin_pdfengine

using namespace kavrin_pdfengine;

extern "C" {

FPDF_EXPORT FPDF_TEXTPAGE FPDFText_LoadPage(FPDF_PAGE page) {
    if (!page) return nullptr;
    std::unique_ptr<TextPage> text(new (std::nothrow) TextPage);
    if (!text || !build(page_of(page), *text)) return nullptr;
    return reinterpret_cast<FPDF_TEXTPAGE>(text.release());
}

FPDF_EXPORT FPDF_TEXTPAGE KVPDF_Text_LoadPageWithPause(FPDF_PAGE page, IFSDK_PAUSE* pause) {
    if (!page) return nullptr;
    std::unique_ptr<TextPage> text(new (std::nothrow) TextPage);
    if (!text || !build(page_of(page), *text, pause)) return nullptr;
    return reinterpret_cast<FPDF_TEXTPAGE>(text.release());
}

FPDF_EXPORT void FPDFText_ClosePage(FPDF_TEXTPAGE text_page) { delete text_of(text_page); }

FPDF_EXPORT int FPDFText_GetBoundedText(FPDF_TEXTPAGE text_page, double left, double top, double right,
                                        double bottom, unsigned short* buffer, int buflen) {
    TextPage* tp = text_of(text_page);
    if (!tp) return 0;
    double x0 = std::min(left, right), x1 = std::max(left, right);
    double y0 = std::min(top, bottom), y1 = std::max(top, bottom);
    std::u16string& text = tp->bounded_text;
    const bool same = tp->bounded && tp->bounds[0] == x0 && tp->bounds[1] == y0 && tp->bounds[2] == x1 &&
                      tp->bounds[3] == y1;
    if (!same) try {
        tp->bounded = false;
        text.clear();
        text.reserve(tp->chars.size() + tp->chars.size() / 8);
        int last_line = -1;
        for (const Char& ch : tp->chars) {
            if (ch.line < 0) continue;
            double cx = (ch.box.x0 + ch.box.x1) / 2, cy = (ch.box.y0 + ch.box.y1) / 2;
            if (cx < x0 || cx > x1 || cy < y0 || cy > y1) continue;
            if (last_line >= 0 && ch.line != last_line) text += u"\r\n";
            last_line = ch.line;
            append_utf16(text, ch.c);
        }
        tp->bounds[0] = x0, tp->bounds[1] = y0, tp->bounds[2] = x1, tp->bounds[3] = y1;
        tp->bounded = true;
    } catch (const std::exception&) {
        return 0;
    }
    int len = static_cast<int>(text.size());
    if (!buffer || buflen <= 0) return len;
    int n = std::min(len, buflen);
    std::copy_n(text.data(), n, reinterpret_cast<char16_t*>(buffer));
    return n;
}

FPDF_EXPORT FPDF_SCHHANDLE FPDFText_FindStart(FPDF_TEXTPAGE text_page, FPDF_WIDESTRING findwhat,
                                              unsigned long flags, int start_index) {
    TextPage* tp = text_of(text_page);
    if (!tp || !findwhat) return nullptr;
    try {
        auto search = std::make_unique<Search>(Search{tp, from_utf16(findwhat), (flags & FPDF_MATCHCASE) != 0,
                                                      (flags & FPDF_CONSECUTIVE) != 0, std::max(start_index, 0)});
        if (!search->match_case)
            for (char32_t& c : search->query) c = fold(c);
        return reinterpret_cast<FPDF_SCHHANDLE>(search.release());
    } catch (const std::exception&) {
        return nullptr;
    }
}

FPDF_EXPORT FPDF_BOOL FPDFText_FindNext(FPDF_SCHHANDLE handle) {
    Search* s = search_of(handle);
    if (!s || s->query.empty()) return 0;
    int from = s->index < 0 ? s->start : s->index + (s->consecutive ? 1 : std::max(s->count, 1));
    int n = static_cast<int>(s->page->chars.size());
    for (int at = from; at < n; ++at) {
        int end = match_at(*s, at);
        if (end >= 0) {
            s->index = at;
            s->count = end - at;
            return 1;
        }
    }
    return 0;
}

FPDF_EXPORT void FPDFText_FindClose(FPDF_SCHHANDLE handle) { delete search_of(handle); }

FPDF_EXPORT int FPDFText_GetSchResultIndex(FPDF_SCHHANDLE handle) {
    return handle ? std::max(search_of(handle)->index, 0) : 0;
}

FPDF_EXPORT int FPDFText_GetSchCount(FPDF_SCHHANDLE handle) { return handle ? search_of(handle)->count : 0; }

// One rectangle per line the characters run over.
FPDF_EXPORT int FPDFText_CountRects(FPDF_TEXTPAGE text_page, int start_index, int count) {
    TextPage* tp = text_of(text_page);
    if (!tp) return 0;
    tp->rects.clear();
    int n = static_cast<int>(tp->chars.size());
    if (start_index < 0 || start_index >= n) return 0;
    int end = count < 0 ? n : static_cast<int>(std::min<int64_t>(int64_t{start_index} + count, n));
    int line = -1;
    try {
        for (int i = start_index; i < end; ++i) {
            const Char& ch = tp->chars[static_cast<size_t>(i)];
            if (ch.line < 0) continue;
            if (ch.line != line || tp->rects.empty())
                tp->rects.push_back(ch.box);
            else
                tp->rects.back() = fz_union_rect(tp->rects.back(), ch.box);
            line = ch.line;
        }
    } catch (const std::exception&) {
        tp->rects.clear();
    }
    return static_cast<int>(tp->rects.size());
}

FPDF_EXPORT FPDF_BOOL FPDFText_GetRect(FPDF_TEXTPAGE text_page, int rect_index, double* left, double* top,
                                       double* right, double* bottom) {
    TextPage* tp = text_of(text_page);
    if (!tp || rect_index < 0 || static_cast<size_t>(rect_index) >= tp->rects.size()) return 0;
    const fz_rect& r = tp->rects[static_cast<size_t>(rect_index)];
    if (left) *left = r.x0;
    if (right) *right = r.x1;
    if (bottom) *bottom = r.y0;
    if (top) *top = r.y1;
    return 1;
}

}  // extern "C"
