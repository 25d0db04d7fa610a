/*
 * Converts between bytes and UTF-8 for every encoding listed in one table, kSpecs, whose positions
 * serve as Encoding indices. decode_into() and encode_into() look up the entry and branch on its
 * kind: UTF-8 and UTF-16 are handled by hand, single-byte encodings through 256-entry tables,
 * multi-byte ones by streaming through ICU. The single-byte tables and their reverse maps are
 * built once on first use, shared between threads and kept for the life of the process.
 * Conversions append to the caller's buffer, so whatever it already holds stays in front.
 */
#include "core/document/text/encoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <mutex>

#include "core/utf8.h"

namespace kavrin_core::document::text {

namespace {

// Selects the conversion path of an encoding. A new value needs a case in both decode_into() and
// encode_into(), and single_byte_table() must know of it if it is to have a table.
enum class Kind { Utf8, Utf16Le, Utf16Be, SingleByte, MultiByte, Replacement, UserDefined };

// One row of kSpecs. The row's position is the index stored in an Encoding, so moving a row
// changes what existing indices mean.
struct Spec {
    std::string_view name;    // the standard's canonical name
    // Empty for the kinds that are converted without ICU, apart from UTF-8, whose name is not used
    // to open a converter here.
    std::string_view icu;     // ICU converter
    Kind kind;
    // encoding_for_label() splits on single spaces and lowers only its input, so a capital letter
    // here would make a label unreachable.
    std::string_view labels;  // space-separated, lower case
};

// Order matters: the first eight are the fixed indices of Encoding.
constexpr std::array kSpecs = {
    Spec{"UTF-8", "UTF-8", Kind::Utf8, "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    Spec{"UTF-16LE", "", Kind::Utf16Le, "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    Spec{"UTF-16BE", "", Kind::Utf16Be, "unicodefffe utf-16be"},
    Spec{"windows-1251", "ibm-5347_P100-1998", Kind::SingleByte, "cp1251 windows-1251 x-cp1251"},
    Spec{"KOI8-R", "ibm-878_P100-1996", Kind::SingleByte, "cskoi8r koi koi8 koi8-r koi8_r"},
    Spec{"IBM866", "ibm-866_P100-1995", Kind::SingleByte, "866 cp866 csibm866 ibm866"},
    Spec{"windows-1252", "ibm-5348_P100-1997", Kind::SingleByte,
         "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
         "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    Spec{"ISO-8859-5", "ibm-915_P100-1995", Kind::SingleByte,
         "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    Spec{"ISO-8859-2", "ibm-912_P100-1995", Kind::SingleByte,
         "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    Spec{"ISO-8859-3", "ibm-913_P100-2000", Kind::SingleByte,
         "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    Spec{"ISO-8859-4", "ibm-914_P100-1995", Kind::SingleByte,
         "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    Spec{"ISO-8859-6", "ibm-1089_P100-1995", Kind::SingleByte,
         "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
         "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    Spec{"ISO-8859-7", "ibm-9005_X110-2007", Kind::SingleByte,
         "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
         "iso_8859-7:1987 sun_eu_greek"},
    Spec{"ISO-8859-8", "ibm-5012_P100-1999", Kind::SingleByte,
         "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
         "iso_8859-8:1988 visual"},
    Spec{"ISO-8859-8-I", "ibm-5012_P100-1999", Kind::SingleByte, "csiso88598i iso-8859-8-i logical"},
    Spec{"ISO-8859-10", "iso-8859_10-1998", Kind::SingleByte,
         "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    Spec{"ISO-8859-13", "ibm-921_P100-1995", Kind::SingleByte, "iso-8859-13 iso8859-13 iso885913"},
    Spec{"ISO-8859-14", "iso-8859_14-1998", Kind::SingleByte, "iso-8859-14 iso8859-14 iso885914"},
    Spec{"ISO-8859-15", "ibm-923_P100-1998", Kind::SingleByte,
         "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    Spec{"ISO-8859-16", "iso-8859_16-2001", Kind::SingleByte, "iso-8859-16"},
    Spec{"KOI8-U", "ibm-1168_P100-2002", Kind::SingleByte, "koi8-ru koi8-u"},
    Spec{"macintosh", "macos-0_2-10.2", Kind::SingleByte, "csmacintosh mac macintosh x-mac-roman"},
    Spec{"windows-874", "windows-874-2000", Kind::SingleByte,
         "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    Spec{"windows-1250", "ibm-5346_P100-1998", Kind::SingleByte, "cp1250 windows-1250 x-cp1250"},
    Spec{"windows-1253", "ibm-5349_P100-1998", Kind::SingleByte, "cp1253 windows-1253 x-cp1253"},
    Spec{"windows-1254", "ibm-5350_P100-1998", Kind::SingleByte,
         "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
         "windows-1254 x-cp1254"},
    Spec{"windows-1255", "ibm-9447_P100-2002", Kind::SingleByte, "cp1255 windows-1255 x-cp1255"},
    Spec{"windows-1256", "ibm-9448_X100-2005", Kind::SingleByte, "cp1256 windows-1256 x-cp1256"},
    Spec{"windows-1257", "ibm-9449_P100-2002", Kind::SingleByte, "cp1257 windows-1257 x-cp1257"},
    Spec{"windows-1258", "ibm-5354_P100-1998", Kind::SingleByte, "cp1258 windows-1258 x-cp1258"},
    Spec{"x-mac-cyrillic", "macos-7_3-10.2", Kind::SingleByte, "x-mac-cyrillic x-mac-ukrainian"},
    // Mac code pages beyond the standard, for RTF's Mac character sets.
    Spec{"x-mac-greek", "macos-6_2-10.4", Kind::SingleByte, "x-mac-greek"},
    Spec{"x-mac-ce", "macos-29-10.2", Kind::SingleByte, "x-mac-ce x-mac-centraleurroman"},
    Spec{"x-mac-turkish", "macos-35-10.2", Kind::SingleByte, "x-mac-turkish"},
    Spec{"GBK", "windows-936-2000", Kind::MultiByte,
         "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    Spec{"gb18030", "gb18030", Kind::MultiByte, "gb18030"},
    Spec{"Big5", "windows-950-2000", Kind::MultiByte, "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    Spec{"EUC-JP", "euc-jp-2007", Kind::MultiByte, "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    Spec{"ISO-2022-JP", "ISO_2022,locale=ja,version=0", Kind::MultiByte, "csiso2022jp iso-2022-jp"},
    Spec{"Shift_JIS", "ibm-943_P15A-2003", Kind::MultiByte,
         "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    Spec{"EUC-KR", "windows-949-2000", Kind::MultiByte,
         "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
         "windows-949"},
    Spec{"replacement", "", Kind::Replacement,
         "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    Spec{"x-user-defined", "", Kind::UserDefined, "x-user-defined"},
};

// Also sizes the per-encoding arrays of flags and tables below, so they grow together with kSpecs.
constexpr std::size_t kCount = kSpecs.size();
constexpr char32_t kReplacement = 0xFFFD;

// An index past the end of the table falls back to entry 0, UTF-8.
const Spec& spec(Encoding e) { return kSpecs[e.index() < kCount ? e.index() : 0]; }

struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterDeleter>;

// Gives null when ICU cannot open the converter, and each caller has its own fallback for that.
// The name is copied into a std::string because ucnv_open() needs a terminated C string, which a
// string_view does not promise.
ConverterPtr open_converter(std::string_view icu_name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr c(ucnv_open(std::string(icu_name).c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    return c;
}

// ---- single-byte tables, built from ICU once per encoding ----

struct SingleByteTables {
    // One flag per encoding, so building one table does not hold up threads that want another.
    std::array<std::once_flag, kCount> once;
    std::array<std::array<char32_t, 256>, kCount> decode{};
};

// The initialisation of a local static is thread-safe, so the first callers may arrive at the same
// time.
SingleByteTables& tables() {
    static auto* t = new SingleByteTables;  // never destroyed: used from job threads
    return *t;
}

// Fills the table in layers, and the order matters: U+FFFD everywhere, then what ICU maps, then
// the general rules of the standard, then single corrections. A byte that no layer touches stays
// U+FFFD, which both the C1 fill below and reverse_table() take to mean unassigned.
void build_table(const Spec& s, std::array<char32_t, 256>& table) {
    table.fill(kReplacement);
    if (s.kind == Kind::UserDefined) {
        // Bytes from 0x80 go to a private-use block: 0x80 becomes U+F780 and 0xFF becomes U+F7FF.
        for (unsigned b = 0; b < 256; ++b) table[b] = b < 0x80 ? b : 0xF780 + (b - 0x80);
        return;
    }
    ConverterPtr conv = open_converter(s.icu);
    if (!conv) {
        // A table this ICU build lacks (ISO-8859-16 on Debian): every encoding of
        // the standard is ASCII below 0x80, and the ISO-8859 ones C1 up to 0x9F.
        for (unsigned b = 0; b < 0x80; ++b) table[b] = b;
        if (s.name.starts_with("ISO-8859-"))
            for (unsigned b = 0x80; b < 0xA0; ++b) table[b] = b;
        return;
    }
    for (unsigned b = 0; b < 256; ++b) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(conv.get());
        // With the stop callback an unmapped byte makes the conversion fail, so its entry keeps
        // U+FFFD. ICU's default would write a substitution character that looks like a real
        // mapping.
        ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        char in = static_cast<char>(b);
        UChar out[4];
        int32_t n = ucnv_toUChars(conv.get(), out, 4, &in, 1, &status);
        if (U_SUCCESS(status) && n >= 1) {
            UChar32 c;
            int32_t i = 0;
            // Joins a surrogate pair if there is one. Only the first code point is kept, since a
            // table entry holds just one.
            U16_NEXT(out, i, n, c);
            table[b] = static_cast<char32_t>(c);
        }
    }
    // Every single-byte encoding of the standard reads bytes below 0x80 as ASCII;
    // some IBM tables of ICU swap 0x1A, 0x1C and 0x7F (IBM866).
    for (unsigned b = 0; b < 0x80; ++b) table[b] = b;
    // The Windows code pages of the standard give their unassigned bytes
    // 0x80-0x9F the C1 control of the same value.
    if (s.name.starts_with("windows-"))
        for (unsigned b = 0x80; b < 0xA0; ++b)
            if (table[b] == kReplacement) table[b] = b;
    // Where the standard's table differs from the one ICU ships.
    struct Fix {
        std::string_view encoding;
        std::uint8_t byte;
        char32_t code_point;
    };
    static constexpr Fix kFixes[] = {
        {"KOI8-U", 0xAE, 0x045E},       {"KOI8-U", 0xBE, 0x040E},       // the standard's KOI8-U is KOI8-RU
        {"windows-1253", 0xAA, kReplacement},                               // unassigned in the standard
        {"windows-1255", 0xCA, 0x05BA},                                     // HOLAM HASER FOR VAV
        {"windows-874", 0xDB, kReplacement}, {"windows-874", 0xDC, kReplacement},  // ICU maps these
        {"windows-874", 0xDD, kReplacement}, {"windows-874", 0xDE, kReplacement},  // to private use
        {"windows-874", 0xFC, kReplacement}, {"windows-874", 0xFD, kReplacement},
        {"windows-874", 0xFE, kReplacement}, {"windows-874", 0xFF, kReplacement},
    };
    // Comes last, so a correction overrides both ICU's mapping and the fills above.
    for (const Fix& f : kFixes)
        if (f.encoding == s.name) table[f.byte] = f.code_point;
}

// ---- ICU callbacks of our own ----

// Every malformed or unmapped input sequence becomes one U+FFFD (ICU's own
// substitution is U+001A for many single-byte tables).
void to_unicode_replacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                            UErrorCode* status) {
    // The reasons above UCNV_IRREGULAR are reset, close and clone notices. They carry no bad
    // input, so writing a character for them would add text that has no source.
    if (reason > UCNV_IRREGULAR) return;
    *status = U_ZERO_ERROR;
    const UChar fffd = 0xFFFD;
    // The status was cleared before this call because ICU enters the callback with the error set
    // and would stop converting if it stayed. Offset 0 ties the output to the start of the bad
    // sequence.
    ucnv_cbToUWriteUChars(args, &fffd, 1, 0, status);
}

// Every character the encoding lacks becomes "?" and is counted.
void from_unicode_question(const void* context, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                           UChar32 code_point, UConverterCallbackReason reason, UErrorCode* status) {
    // Reset, close and clone notices are not characters and must not be counted.
    if (reason > UCNV_IRREGULAR) return;
    // The context is the EncodeReport that encode_icu() registered along with this callback. ICU
    // hands it back as a pointer to const, hence the const_cast; the object itself is not const.
    auto* report = static_cast<EncodeReport*>(const_cast<void*>(context));
    // The old count is tested, so first is stored for the first lost character only and later ones
    // just raise the count.
    if (report->count++ == 0) report->first = static_cast<char32_t>(code_point);
    *status = U_ZERO_ERROR;
    const UChar question = u'?';
    const UChar* source = &question;
    // The question mark goes through the converter rather than straight into the output, so a
    // stateful encoding such as ISO-2022-JP can switch back to ASCII before it.
    ucnv_cbFromUWriteUChars(args, &source, source + 1, 0, status);
}

// ---- per-kind conversions ----

void decode_utf8(std::span<const std::uint8_t> bytes, std::string& out) {
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    out.reserve(out.size() + s.size());
    utf8::append_lossy(out, s);
}

// Calls `emit` with each character of UTF-16 bytes in order; an unpaired
// surrogate or a trailing odd byte gives U+FFFD. False when any was malformed.
template <class Emit>
bool each_utf16_char(std::span<const std::uint8_t> bytes, bool little, Emit emit) {
    bool clean = true;
    std::size_t n = bytes.size() / 2;
    // Builds the k-th unit from two bytes, so neither the alignment of the input nor the byte
    // order of the machine matters.
    auto unit = [&](std::size_t k) -> char32_t {
        std::uint8_t a = bytes[2 * k], b = bytes[2 * k + 1];
        return little ? (char32_t{b} << 8 | a) : (char32_t{a} << 8 | b);
    };
    for (std::size_t k = 0; k < n; ++k) {
        char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < n) {
            char32_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                // A worked pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
                // The extra step of k then skips the low half.
                emit(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        // Reached by a high surrogate without a low one after it and by a low one on its own. Just
        // this unit is consumed, so the next one is still read for itself: D83D 0041 gives U+FFFD
        // and then "A".
        if (u >= 0xD800 && u <= 0xDFFF) {
            clean = false;
            emit(kReplacement);
        } else {
            emit(u);
        }
    }
    // The odd byte can only be the last, so its U+FFFD comes after all whole units.
    if (bytes.size() % 2 != 0) {
        clean = false;
        emit(kReplacement);
    }
    return clean;
}

void decode_utf16(std::span<const std::uint8_t> bytes, bool little, std::string& out) {
    // Only an estimate: ASCII needs half of this, while characters that take three bytes in UTF-8
    // make the string grow further.
    out.reserve(out.size() + bytes.size());
    each_utf16_char(bytes, little, [&](char32_t c) { utf8::append(out, c); });
}

void decode_single_byte(const char32_t* table, std::span<const std::uint8_t> bytes, std::string& out) {
    out.reserve(out.size() + bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        // The shortcut skips the UTF-8 encoder for bytes that stand for themselves, which is the
        // bulk of mostly ASCII text.
        if (b < 0x80 && table[b] == b) out += static_cast<char>(b);
        else utf8::append(out, table[b]);
    }
}

// Streams the input through ICU into a fixed buffer of UTF-16 units and turns each filled buffer
// into UTF-8. ICU advances src by itself, and the loop repeats only while it reports that the
// buffer was too small.
void decode_icu(const Spec& s, std::span<const std::uint8_t> bytes, std::string& out) {
    ConverterPtr conv = open_converter(s.icu);
    if (!conv) {
        // Without a converter the whole input becomes a single U+FFFD, as for the replacement
        // encoding, and empty input still gives empty text.
        if (!bytes.empty()) utf8::append(out, kReplacement);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(conv.get(), to_unicode_replacement, nullptr, nullptr, nullptr, &status);
    const char* src = reinterpret_cast<const char*>(bytes.data());
    const char* src_end = src + bytes.size();
    std::array<UChar, 16384> buffer;
    UChar32 pending_high = -1;  // a lead surrogate split across buffers
    for (;;) {
        UChar* dst = buffer.data();
        status = U_ZERO_ERROR;
        // The flush argument is true on every round because all the input is already in hand. A
        // sequence cut off at the end is therefore reported as malformed instead of being kept for
        // a later call.
        ucnv_toUnicode(conv.get(), &dst, buffer.data() + buffer.size(), &src, src_end, nullptr, true, &status);
        auto n = static_cast<int32_t>(dst - buffer.data());
        int32_t i = 0;
        // Finishes the pair left over from the previous round. If the first unit is its low half,
        // that unit is used up and reading starts at index 1; otherwise the held half becomes
        // U+FFFD and the unit is read normally.
        if (pending_high >= 0 && n > 0) {
            UChar low = buffer[0];
            if (U16_IS_TRAIL(low)) {
                utf8::append(out, static_cast<char32_t>(U16_GET_SUPPLEMENTARY(pending_high, low)));
                i = 1;
            } else {
                utf8::append(out, kReplacement);
            }
            pending_high = -1;
        }
        while (i < n) {
            // A high surrogate in the last slot is held back only when more output is to come.
            // With D83D in slot 16383 and DE00 first in the next round, reading on at once would
            // give two U+FFFD instead of U+1F600.
            if (U16_IS_LEAD(buffer[i]) && i + 1 == n && status == U_BUFFER_OVERFLOW_ERROR) {
                pending_high = buffer[i];
                break;
            }
            UChar32 c;
            U16_NEXT(buffer.data(), i, n, c);
            // A surrogate that is still unpaired here has no valid UTF-8 form, so it is replaced.
            utf8::append(out, U_IS_SURROGATE(c) ? kReplacement : static_cast<char32_t>(c));
        }
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
    if (pending_high >= 0) utf8::append(out, kReplacement);
}

// Reverse table of a single-byte encoding for characters of the BMP.
struct ReverseTables {
    std::array<std::once_flag, kCount> once;
    // Indexed by code point, giving the byte or -1. A filled map has 65536 entries of two bytes,
    // 128 KiB, so it is built only for encodings that are actually written.
    std::array<std::vector<std::int16_t>, kCount> map;
};

ReverseTables& reverse_tables() {
    static auto* t = new ReverseTables;  // never destroyed
    return *t;
}

// Only for encodings that have a single-byte table, because the pointer from single_byte_table()
// is read without a null check. encode_into() ensures this by calling it for the SingleByte and
// UserDefined kinds alone.
const std::vector<std::int16_t>& reverse_table(Encoding e) {
    ReverseTables& r = reverse_tables();
    std::call_once(r.once[e.index()], [&] {
        const char32_t* table = single_byte_table(e);
        std::vector<std::int16_t>& m = r.map[e.index()];
        // Starts with every character unmappable. Bytes that decode to U+FFFD are left out below,
        // so U+FFFD in a text is written as "?" and reported rather than becoming some unassigned
        // byte.
        m.assign(0x10000, -1);
        // Later bytes never override earlier ones, so the encoder picks the first byte of a character.
        for (int b = 255; b >= 0; --b)
            if (table[b] != kReplacement && table[b] < 0x10000) m[table[b]] = static_cast<std::int16_t>(b);
    });
    return r.map[e.index()];
}

// The counterpart of from_unicode_question() for the table path, with the same counting, so a
// report means the same whichever path filled it.
void unmappable(EncodeReport& report, char32_t c, std::vector<std::uint8_t>& out) {
    if (report.count++ == 0) report.first = c;
    out.push_back('?');
}

void encode_single_byte(Encoding e, std::string_view text, std::vector<std::uint8_t>& out, EncodeReport& report) {
    const std::vector<std::int16_t>& map = reverse_table(e);
    // Each character gives exactly one byte and takes at least one in UTF-8, so this is enough for
    // the whole text.
    out.reserve(out.size() + text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = utf8::next(text, pos);
        // The map ends at U+FFFF, so anything above it must be turned away before indexing.
        std::int16_t b = c < 0x10000 ? map[c] : -1;
        if (b >= 0) out.push_back(static_cast<std::uint8_t>(b));
        else unmappable(report, c, out);
    }
}

// Works in two stages, since ICU converts from UTF-16: the whole text is widened first and then
// streamed through the converter in buffers of 16 KiB. Lost characters reach the report through
// the callback, not through a return value.
void encode_icu(const Spec& s, std::string_view text, std::vector<std::uint8_t>& out, EncodeReport& report) {
    ConverterPtr conv = open_converter(s.icu);
    if (!conv) return;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(conv.get(), from_unicode_question, &report, nullptr, nullptr, &status);
    // UTF-8 to UTF-16 for ICU.
    std::u16string wide;
    int32_t wide_len = 0;
    status = U_ZERO_ERROR;
    // A first call without a destination only measures the length. It reports a buffer overflow as
    // its normal result, which is why the status is cleared before the real conversion.
    u_strFromUTF8(nullptr, 0, &wide_len, text.data(), static_cast<int32_t>(text.size()), &status);
    wide.resize(static_cast<std::size_t>(wide_len));
    status = U_ZERO_ERROR;
    // The buffer has no room for a terminator. ICU answers that with a warning, which U_FAILURE
    // does not treat as an error.
    u_strFromUTF8(wide.data(), wide_len, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return;
    const UChar* src = wide.data();
    const UChar* src_end = src + wide.size();
    std::array<char, 16384> buffer;
    for (;;) {
        char* dst = buffer.data();
        status = U_ZERO_ERROR;
        // Flushing at the end of input also lets a stateful encoding write its closing escape
        // sequence, so ISO-2022-JP output ends in ASCII mode.
        ucnv_fromUnicode(conv.get(), &dst, buffer.data() + buffer.size(), &src, src_end, nullptr, true, &status);
        // Appends only what this round wrote; dst marks its end.
        out.insert(out.end(), buffer.data(), dst);
        if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
}

void encode_utf16(std::string_view text, bool little, std::vector<std::uint8_t>& out) {
    // ASCII doubles in size, and longer UTF-8 sequences need no more than two bytes out per byte
    // in, so this covers the worst case.
    out.reserve(out.size() + text.size() * 2);
    // Takes one 16-bit unit, so characters above U+FFFF must be split before they get here.
    auto put = [&](char32_t u) {
        auto hi = static_cast<std::uint8_t>(u >> 8), lo = static_cast<std::uint8_t>(u & 0xFF);
        out.push_back(little ? lo : hi);
        out.push_back(little ? hi : lo);
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = utf8::next(text, pos);
        if (c >= 0x10000) {
            // The reverse of the pairing in each_utf16_char(): U+1F600 becomes 0xF600, whose upper
            // bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
}

// A fixed set instead of isspace(), which depends on the locale and also accepts vertical tab.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::string_view Encoding::name() const { return spec(*this).name; }

std::span<const Encoding> all_encodings() {
    // Built once, in the order of kSpecs. The returned span points into this static array, so it
    // stays valid for the rest of the program.
    static const auto list = [] {
        std::array<Encoding, kCount> l{};
        for (std::size_t i = 0; i < kCount; ++i) l[i] = Encoding::from_index(static_cast<std::uint8_t>(i));
        return l;
    }();
    return list;
}

// Trims, lowers and then compares whole labels: " CP1251 " becomes "cp1251" and finds
// windows-1251, whereas "utf" finds nothing because it only begins a label. Blank or unknown input
// gives no encoding.
std::optional<Encoding> encoding_for_label(std::string_view label) {
    while (!label.empty() && is_ascii_space(label.front())) label.remove_prefix(1);
    while (!label.empty() && is_ascii_space(label.back())) label.remove_suffix(1);
    if (label.empty()) return std::nullopt;
    std::string lower(label);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::size_t i = 0; i < kCount; ++i) {
        std::string_view labels = kSpecs[i].labels;
        while (!labels.empty()) {
            std::size_t space = labels.find(' ');
            // For the last label space is npos and substr() takes the rest, so the final word is
            // compared before the loop breaks.
            std::string_view one = labels.substr(0, space);
            if (one == lower) return Encoding::from_index(static_cast<std::uint8_t>(i));
            if (space == std::string_view::npos) break;
            labels.remove_prefix(space + 1);
        }
    }
    return std::nullopt;
}

const char32_t* single_byte_table(Encoding e) {
    const Spec& s = spec(e);
    // Null tells callers that there is no table; candidate_scores() then decodes the text instead.
    if (s.kind != Kind::SingleByte && s.kind != Kind::UserDefined) return nullptr;
    SingleByteTables& t = tables();
    // Threads that ask for the same table wait here until it is complete. It does not change
    // afterwards, so reading it needs no lock.
    std::call_once(t.once[e.index()], [&] { build_table(s, t.decode[e.index()]); });
    return t.decode[e.index()].data();
}

void decode_into(Encoding e, std::span<const std::uint8_t> bytes, std::string& out) {
    const Spec& s = spec(e);
    switch (s.kind) {
        case Kind::Utf8: decode_utf8(bytes, out); return;
        case Kind::Utf16Le: decode_utf16(bytes, true, out); return;
        case Kind::Utf16Be: decode_utf16(bytes, false, out); return;
        case Kind::SingleByte:
        case Kind::UserDefined: decode_single_byte(single_byte_table(e), bytes, out); return;
        case Kind::MultiByte: decode_icu(s, bytes, out); return;
        case Kind::Replacement:
            // The input is not looked at: any amount of it gives one U+FFFD, and none gives none.
            if (!bytes.empty()) utf8::append(out, kReplacement);
            return;
    }
}

std::optional<std::u32string> decode_utf16_strict(std::span<const std::uint8_t> bytes, bool little) {
    std::u32string out;
    out.reserve(bytes.size() / 2);
    // One malformed unit rejects the whole input, which is what sniff_utf16() relies on to turn
    // down bytes that merely resemble UTF-16.
    if (!each_utf16_char(bytes, little, [&](char32_t c) { out += c; })) return std::nullopt;
    return out;
}

// Appends to out, so a byte-order mark already written there is kept. The report is only ever
// added to, so the caller passes a fresh one; the UTF-8, UTF-16 and replacement kinds leave it
// untouched.
void encode_into(Encoding e, std::string_view text, std::vector<std::uint8_t>& out, EncodeReport& report) {
    const Spec& s = spec(e);
    switch (s.kind) {
        case Kind::Utf8:
        // The replacement encoding exists for decoding only, so text under that name is written as
        // UTF-8.
        case Kind::Replacement: out.insert(out.end(), text.begin(), text.end()); return;
        case Kind::Utf16Le: encode_utf16(text, true, out); return;
        case Kind::Utf16Be: encode_utf16(text, false, out); return;
        case Kind::SingleByte:
        case Kind::UserDefined: encode_single_byte(e, text, out, report); return;
        case Kind::MultiByte: encode_icu(s, text, out, report); return;
    }
}

}  // namespace kavrin_core::document::text
