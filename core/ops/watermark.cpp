#include "core/ops/watermark.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include <fmt/format.h>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include "core/utf8.h"

namespace kavrin_core::ops {

namespace {

// Helvetica advance widths of the WinAnsi codes 32 to 126.
constexpr unsigned short kWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,   // 32-47
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,   // 48-63
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,  // 64-79
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,   // 80-95
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,   // 96-111
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,        // 112-126
};
constexpr unsigned kOtherWidth = 556;
constexpr float kCapHeight = 0.718f;
constexpr double kA4Centre[2] = {297.638, 420.945};

// A PDF number: the shortest text that reads back as the same float, in fixed
// point (PDF has no exponents), without "-0".
std::string number(float value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of("eE") == std::string::npos) return text == "-0" ? "0" : text;
    text = fmt::format("{:.6f}", value);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

std::string literal_string(std::string_view bytes) {
    std::string out = "(";
    for (char c : bytes) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    out += ')';
    return out;
}

QPDFObjectHandle name(const char* text) { return QPDFObjectHandle::newName(text); }

QPDFObjectHandle with_entry(const std::optional<QPDFObjectHandle>& old, const char* key, QPDFObjectHandle value) {
    QPDFObjectHandle copy = resolved_dictionary(old);
    copy.replaceKey(key, value);
    return copy;
}

// The page's content streams in order: one stream or each stream of an array.
std::vector<QPDFObjectHandle> contents_of(QPDFObjectHandle page) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
        for (int i = 0; i < contents.getArrayNItems(); ++i) streams.push_back(contents.getArrayItem(i));
    } else if (!contents.isNull()) {
        streams.push_back(contents);
    }
    return streams;
}

// Reads a page's content as viewers do, all its streams as one, and gives what ends
// whatever it is left inside at its end: an array or a dictionary not closed, an
// inline image without its EI, a string cut off. Viewers read what follows the page's
// content (the stamp) as part of it otherwise: into the array, as image data.
class OpenAtEnd : public QPDFObjectHandle::TokenFilter {
public:
    void handleToken(QPDFTokenizer::Token const& token) override {
        using T = QPDFTokenizer;
        const auto type = token.getType();
        if (type == T::tt_space || type == T::tt_comment || type == T::tt_eof) return;
        cut_off_ = type == T::tt_bad;
        if (type == T::tt_inline_image || (image_ && type == T::tt_bad)) {
            image_ = type == T::tt_bad;  // the data ran to the end without its EI
            return;
        }
        image_ = type == T::tt_word && token.getValue() == "ID";  // the image data comes next
        switch (type) {
            case T::tt_array_open: open('['); break;
            case T::tt_dict_open: open('<'); break;
            case T::tt_array_close: close('['); break;
            case T::tt_dict_close: close('<'); break;
            default: item(); break;
        }
    }

    // Empty when the content ends in its base state.
    std::string closing() const {
        std::string out;
        if (image_) out += "EI\n";
        else if (cut_off_) out += ")\n";
        // A dictionary left after a key gets a value first, so it reads as one.
        bool odd = !open_.empty() && open_.back().odd;
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (it->kind == '[') {
                out += "]\n";
            } else {
                out += odd ? "null >>\n" : ">>\n";
            }
            if (std::next(it) != open_.rend()) odd = !std::next(it)->odd;  // the closed one is the parent's item
        }
        return out;
    }

private:
    // A hostile stream opens millions: a few dozen closers end any real page.
    static constexpr std::size_t kMostOpen = 64;
    struct Open {
        char kind;         // '[' or '<'
        bool odd = false;  // a dictionary holding a key without its value
    };

    void item() {
        if (!open_.empty() && open_.back().kind == '<') open_.back().odd = !open_.back().odd;
    }
    void open(char kind) {
        if (open_.size() < kMostOpen) open_.push_back({kind});
    }
    void close(char kind) {
        if (open_.empty() || open_.back().kind != kind) return;
        open_.pop_back();
        item();
    }

    std::vector<Open> open_;
    bool image_ = false;
    bool cut_off_ = false;
};

// What ends the page's content, read as one; empty when nothing is left open or it
// cannot be read (the stamp then goes after it as it is).
std::string closing_of(QPDFObjectHandle page) {
    OpenAtEnd scan;
    try {
        QPDFPageObjectHelper(page).filterContents(&scan);
    } catch (const std::exception&) {
        return {};
    }
    return scan.closing();
}

}  // namespace

Result<std::string> encode_latin1(std::string_view text) {
    std::string bytes;
    for (std::size_t pos = 0; pos < text.size();) {
        utf8::Decoded d = utf8::decode(text, pos);
        const bool allowed = d.valid && ((d.ch >= 0x20 && d.ch <= 0x7E) || (d.ch >= 0xA0 && d.ch <= 0xFF));
        if (!allowed)
            return fail(CoreError::pdf(fmt::format(
                "character '{}' is not supported by the standard watermark font (Latin-1 only)",
                d.valid ? text.substr(pos, d.len) : utf8::kReplacement)));
        bytes += static_cast<char>(d.ch);
        pos += d.len;
    }
    return bytes;
}

std::optional<std::array<double, 4>> page_box(Document& document, ObjectId page) {
    for (const char* key : {"/CropBox", "/MediaBox"}) {
        auto value = inherited(document, page, key);
        if (!value || !value->isArray()) continue;
        std::vector<double> numbers;
        for (int i = 0; i < value->getArrayNItems(); ++i) {
            QPDFObjectHandle item = value->getArrayItem(i);
            if (item.isNumber()) numbers.push_back(item.getNumericValue());
        }
        if (numbers.size() == 4) return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
    }
    return std::nullopt;
}

unsigned helvetica_width(std::string_view latin1) {
    unsigned sum = 0;
    for (unsigned char c : latin1) sum += c >= 32 && c <= 126 ? kWidths[c - 32] : kOtherWidth;
    return sum;
}

std::string watermark_content(std::string_view latin1, const WatermarkOptions& options, double cx, double cy) {
    const float radians = options.angle * 0.017453292f;
    const float s = std::sin(radians), c = std::cos(radians);
    const float h = kCapHeight * options.font_size * 0.5f;
    const float w = static_cast<float>(helvetica_width(latin1)) / 1000.0f * options.font_size * 0.5f;
    const float e = static_cast<float>(cx) - (w * c - h * s);
    const float f = static_cast<float>(cy) - (w * s + h * c);
    return fmt::format("Q\nq\n/KvWmState gs\n0.5 g\nBT\n/KvWmFont {} Tf\n{} {} {} {} {} {} Tm\n{} Tj\nET\nQ\n",
                       number(options.font_size), number(c), number(s), number(-s), number(c), number(e), number(f),
                       literal_string(latin1));
}

Result<void> watermark(const std::filesystem::path& input, const WatermarkOptions& options,
                       const std::filesystem::path& output, const job::JobContext& ctx) {
    const std::string text = KV_TRY(encode_latin1(options.text));
    if (text.empty()) return fail(CoreError::pdf("watermark text is empty"));
    if (!(options.font_size > 0)) return fail(CoreError::pdf("watermark font size must be positive"));
    // NaN or infinity would be written into the file as words, not numbers.
    if (!std::isfinite(options.opacity)) return fail(CoreError::pdf("watermark opacity must be a number"));
    if (!std::isfinite(options.angle)) return fail(CoreError::pdf("watermark angle must be a number"));

    // Pages get new entries and streams; qpdf reads the rest from the file as it writes.
    Document document = KV_TRY(load_streamed(input));
    const std::vector<ObjectId> pages = KV_TRY(tool_pages(document));
    KV_CHECK(guarded([&]() -> Result<void> {
        QPDF& pdf = *document.pdf;

        QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
        font.replaceKey("/Type", name("/Font"));
        font.replaceKey("/Subtype", name("/Type1"));
        font.replaceKey("/BaseFont", name("/Helvetica"));
        font.replaceKey("/Encoding", name("/WinAnsiEncoding"));
        font = pdf.makeIndirectObject(font);
        const double opacity = std::clamp(options.opacity, 0.0f, 1.0f);
        QPDFObjectHandle state = QPDFObjectHandle::newDictionary();
        state.replaceKey("/Type", name("/ExtGState"));
        state.replaceKey("/ca", QPDFObjectHandle::newReal(opacity, 4));
        state.replaceKey("/CA", QPDFObjectHandle::newReal(opacity, 4));
        state = pdf.makeIndirectObject(state);
        QPDFObjectHandle save_state = QPDFObjectHandle::newStream(&pdf, "q\n");

        std::map<std::string, QPDFObjectHandle> streams;  // shared by pages whose content is equal
        for (std::size_t k = 1; k <= pages.size(); ++k) {
            KV_CHECK(ctx.cancel.check());
            const ObjectId id = pages[k - 1];
            auto box = page_box(document, id);
            const double cx = box ? ((*box)[0] + (*box)[2]) / 2 : kA4Centre[0];
            const double cy = box ? ((*box)[1] + (*box)[3]) / 2 : kA4Centre[1];
            std::string content = watermark_content(text, options, cx, cy);
            auto found = streams.find(content);
            if (found == streams.end())
                found = streams.emplace(content, QPDFObjectHandle::newStream(&pdf, content)).first;

            QPDFObjectHandle page = pdf.getObject(id);
            auto resources = inherited(document, id, "/Resources");
            QPDFObjectHandle own = resolved_dictionary(resources);
            own.replaceKey("/Font", with_entry(own.hasKey("/Font") ? std::optional(own.getKey("/Font")) : std::nullopt,
                                               "/KvWmFont", font));
            own.replaceKey("/ExtGState",
                           with_entry(own.hasKey("/ExtGState") ? std::optional(own.getKey("/ExtGState")) : std::nullopt,
                                      "/KvWmState", state));
            page.replaceKey("/Resources", own);

            QPDFObjectHandle contents = QPDFObjectHandle::newArray();
            contents.appendItem(save_state);
            for (QPDFObjectHandle& stream : contents_of(page)) contents.appendItem(stream);
            if (const std::string closing = closing_of(page); !closing.empty())
                contents.appendItem(QPDFObjectHandle::newStream(&pdf, "\n" + closing));
            contents.appendItem(found->second);
            page.replaceKey("/Contents", contents);
            ctx.report(k, pages.size(), fmt::format("page {}", k));
        }
        compress_unfiltered_streams(document);
        return {};
    }));
    return save(std::move(document), output);
}

}  // namespace kavrin_core::ops
