#include "core/ocr/engine.h"

#include <malloc.h>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "core/ocr/grey_page.h"
#include "core/ocr/handles.h"
#include "core/ocr/over_white.h"
#include "core/ocr/tilt.h"
#include "core/ocr/tsv.h"
#include "core/utf8.h"

namespace kavrin_core::ocr {

struct OcrEngine::Slot {
    std::mutex mutex;
    TessPtr tesseract;      // empty until the first recognition starts it
    bool poisoned = false;  // a recognition was abandoned by an exception while locked
};

// Instance 0 serves single recognitions; the others are added by parallel runs and kept.
struct OcrEngine::Slots {
    std::mutex grow;
    std::deque<Slot> all;  // a deque keeps every slot where it is while more are added
    // What the first instance allocated when it started (0: not measured); every
    // instance loads the same models.
    std::atomic<std::uintmax_t> instance_bytes{0};
};

namespace {

// Leptonica, loaded with its messages silenced; an Ocr error when it is missing.
Result<void> ready_leptonica() {
    if (auto loaded = picture::load_leptonica(); !loaded) return fail(CoreError::ocr(loaded.error().display()));
    return {};
}

bool is_model_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// Step 1 of a recognition, outside the lock.
Result<PixPtr> grey_pix(const pdf::RgbaImage& image) {
    KV_CHECK(ready_leptonica());
    const std::size_t w = image.width, h = image.height;
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff)
        return fail(CoreError::ocr(fmt::format("cannot recognise a {} x {} pixel image", w, h)));
    if (image.pixels.size() != w * h * 4)
        return fail(CoreError::ocr(
            fmt::format("the {} x {} pixel image holds {} bytes, not {}", w, h, image.pixels.size(), w * h * 4)));
    PixPtr grey(picture::lept().pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), 8));
    if (!grey) return fail(CoreError::ocr(fmt::format("cannot make a {} x {} pixel grey image", w, h)));
    l_uint32* data = picture::lept().pixGetData(grey.get());
    const l_int32 wpl = picture::lept().pixGetWpl(grey.get());
    const std::uint8_t* src = image.pixels.data();
    for (std::size_t y = 0; y < h; ++y) {
        l_uint32* line = data + y * static_cast<std::size_t>(wpl);
        for (std::size_t x = 0; x < w; ++x, src += 4) {
            // Rec. 709 luma in fixed point, of the pixel over white.
            const std::uint32_t luma = (6966u * over_white(src[0], src[3]) + 23436u * over_white(src[1], src[3]) +
                                        2366u * over_white(src[2], src[3]) + 16384u) >> 15;
            SET_DATA_BYTE(line, x, luma);
        }
    }
    return grey;
}

// Step 2, outside the lock: the grey image straightened, then encoded.
Result<GreyPage> grey_page(PixPtr grey) {
    KV_CHECK(ready_leptonica());
    GreyPage out;
    out.tilt = find_tilt(grey.get());
    if (out.tilt.degrees != 0) {
        // A page that cannot be turned is read as it is.
        if (PixPtr level = straighten(grey.get(), out.tilt))
            grey = std::move(level);
        else
            out.tilt.degrees = 0;
    }
    l_uint8* bytes = nullptr;
    if (picture::lept().pixWriteMem(&bytes, &out.size, grey.get(), IFF_TIFF) != 0 || !bytes) {
        picture::lept().lept_free(bytes);
        return fail(CoreError::ocr("cannot encode the page image as TIFF"));
    }
    out.tiff.reset(bytes);
    return out;
}

Result<GreyPage> grey_page(const pdf::RgbaImage& image) {
    PixPtr grey = KV_TRY(grey_pix(image));
    return grey_page(std::move(grey));
}

namespace {

Result<std::string> tess_text(char* raw, std::string_view what) {
    TessText text(raw);
    if (!text) return fail(CoreError::ocr(fmt::format("tesseract returned no {}", what)));
    std::string out(text.get());
    if (std::size_t bad = utf8::first_invalid(out); bad != std::string::npos)
        return fail(CoreError::ocr(fmt::format("invalid utf-8 sequence from index {}", bad)));
    return out;
}

// The bytes the process holds allocated now: counted by the allocator, so that memory
// freed earlier and used again counts as well (the resident size would not grow).
std::uintmax_t allocated_bytes() {
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

Result<TessPtr> start_tesseract(const OcrOptions& options) {
    std::string folder = options.tessdata.native();
    if (!utf8::valid(folder))
        return fail(CoreError::ocr(
            fmt::format("model directory {} is not valid UTF-8", utf8::lossy(options.tessdata.native()))));
    std::string languages;
    for (const std::string& code : options.languages) {
        if (!languages.empty()) languages += '+';
        languages += code;
    }
    const TessLibrary& tess = *KV_TRY(load_tesseract());
    TessPtr api(tess.TessBaseAPICreate());
    if (!api) return fail(CoreError::ocr("TessInitError{-1}"));
    if (tess.TessBaseAPIInit3(api.get(), folder.c_str(), languages.c_str()) != 0)
        return fail(CoreError::ocr("TessInitError{-1}"));
    std::string psm = std::to_string(options.psm);
    if (tess.TessBaseAPISetVariable(api.get(), "tessedit_pageseg_mode", psm.c_str()) != 1)
        return fail(CoreError::ocr("Tess set_variable returned false"));
    return api;
}

// The baselines of the recognised lines, numbered as Tesseract numbers them in its
// TSV text: words of no block are passed over, and each block, paragraph and line
// counts from 1 within its parent.
std::vector<OcrLine> line_baselines(TessBaseAPI* api) {
    const TessLibrary& tess = tesseract_library();
    std::vector<OcrLine> lines;
    TessResultIteratorPtr it(tess.TessBaseAPIGetIterator(api));
    if (!it) return lines;
    TessPageIterator* page = tess.TessResultIteratorGetPageIterator(it.get());
    std::uint32_t block = 0, par = 0, line = 0;
    int l = 0, t = 0, r = 0, b = 0;
    do {
        if (!tess.TessPageIteratorBoundingBox(page, tesseract::RIL_BLOCK, &l, &t, &r, &b)) break;
        if (!tess.TessPageIteratorBoundingBox(page, tesseract::RIL_WORD, &l, &t, &r, &b)) continue;
        if (tess.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_BLOCK)) ++block, par = 0, line = 0;
        if (tess.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_PARA)) ++par, line = 0;
        if (!tess.TessPageIteratorIsAtBeginningOf(page, tesseract::RIL_TEXTLINE)) continue;
        ++line;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (tess.TessPageIteratorBaseline(page, tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) && x2 > x1)
            lines.push_back(OcrLine{block, par, line, static_cast<float>(x1), static_cast<float>(y1),
                                    static_cast<float>(x2), static_cast<float>(y2)});
    } while (tess.TessResultIteratorNext(it.get(), tesseract::RIL_WORD));
    return lines;
}

// Starts Tesseract, and when nothing was measured yet, notes what loading its models
// allocated.
Result<TessPtr> start_measured(const OcrOptions& options, std::atomic<std::uintmax_t>& instance_bytes) {
    const std::uintmax_t before = instance_bytes.load() ? 0 : allocated_bytes();
    auto started = start_tesseract(options);
    if (started && before > 0) {
        const std::uintmax_t after = allocated_bytes();
        std::uintmax_t none = 0;
        if (after > before) instance_bytes.compare_exchange_strong(none, after - before);
    }
    return started;
}

// Steps 4-11, with the engine locked.
Result<OcrPage> run_locked(TessPtr& slot, const OcrOptions& options, GreyPage& image,
                           std::atomic<std::uintmax_t>& instance_bytes) {
    if (!slot) {
        auto started = start_measured(options, instance_bytes);
        if (!started) return fail(std::move(started.error()));
        slot = std::move(*started);
    }
    TessBaseAPI* api = slot.get();
    const TessLibrary& tess = tesseract_library();
    {
        PixPtr read(picture::lept().pixReadMem(image.tiff.get(), image.size));
        image.tiff.reset();  // read: no need to hold it twice through the recognition
        if (!read) return fail(CoreError::ocr("Failed to read image from memory"));
        PixPtr clone(picture::lept().pixClone(read.get()));
        read.reset();
        tess.TessBaseAPISetImage2(api, clone.get());  // Tesseract keeps its own reference
    }
    tess.TessBaseAPISetSourceResolution(api, static_cast<int>(options.dpi));
    if (tess.TessBaseAPIRecognize(api, nullptr) != 0) return fail(CoreError::ocr("recognition failed"));
    auto tsv = tess_text(tess.TessBaseAPIGetTsvText(api, 0), "TSV text");
    if (!tsv) return fail(std::move(tsv.error()));
    auto text = tess_text(tess.TessBaseAPIGetUTF8Text(api), "text");
    if (!text) return fail(std::move(text.error()));
    OcrPage page;
    page.text = std::move(*text);
    page.words = parse_tsv(*tsv);
    page.lines = line_baselines(api);
    page.confidence = static_cast<float>(tess.TessBaseAPIMeanTextConf(api));
    // The page's images and results would otherwise stay until the next page, beside
    // its rendering.
    tess.TessBaseAPIClear(api);
    turn_back(page, image.tilt);
    return page;
}

}  // namespace

OcrEngine::OcrEngine(OcrOptions options) : options_(std::move(options)), slots_(std::make_unique<Slots>()) {
    slots_->all.emplace_back();
}
OcrEngine::OcrEngine(OcrEngine&&) noexcept = default;
OcrEngine& OcrEngine::operator=(OcrEngine&&) noexcept = default;
OcrEngine::~OcrEngine() = default;

Result<OcrEngine> OcrEngine::create(OcrOptions options) {
    if (options.languages.empty()) return fail(CoreError::ocr("no OCR language selected"));
    for (const std::string& code : options.languages) {
        if (!is_model_file(options.tessdata / (code + ".traineddata")))
            return fail(CoreError::model_not_installed(code));
    }
    return OcrEngine(std::move(options));
}

OcrEngine::Slot& OcrEngine::slot(std::size_t i) const {
    std::lock_guard lock(slots_->grow);
    while (slots_->all.size() <= i) slots_->all.emplace_back();
    return slots_->all[i];
}

std::size_t OcrEngine::started_instances() const {
    std::lock_guard lock(slots_->grow);
    std::size_t n = 0;
    for (Slot& s : slots_->all) {
        std::lock_guard slot_lock(s.mutex);
        if (s.tesseract) ++n;
    }
    return n;
}

std::uintmax_t OcrEngine::instance_bytes() const { return slots_->instance_bytes.load(); }

bool OcrEngine::start(Slot& slot) const {
    std::lock_guard lock(slot.mutex);
    if (slot.tesseract) return true;
    if (slot.poisoned) return false;
    auto started = start_measured(options_, slots_->instance_bytes);
    if (!started) return false;
    slot.tesseract = std::move(*started);
    return true;
}

Result<OcrPage> OcrEngine::recognize(const pdf::RgbaImage& image) const {
    KV_CHECK(ready_leptonica());
    auto grey = grey_page(image);
    if (!grey) return fail(std::move(grey.error()));
    return recognize_on(slot(0), std::move(*grey));
}

Result<OcrPage> OcrEngine::recognize_on(Slot& slot, GreyPage prepared) const {
    KV_CHECK(ready_leptonica());
    std::lock_guard lock(slot.mutex);
    if (slot.poisoned) return fail(CoreError::ocr("tesseract state is poisoned"));
    try {
        return run_locked(slot.tesseract, options_, prepared, slots_->instance_bytes);
    } catch (const std::exception& e) {
        slot.poisoned = true;
        return fail(CoreError::ocr(fmt::format("recognition was abandoned: {}", e.what())));
    } catch (...) {
        slot.poisoned = true;
        return fail(CoreError::ocr("recognition was abandoned"));
    }
}

}  // namespace kavrin_core::ocr
