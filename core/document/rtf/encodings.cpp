/*
 * Turns the numbers an RTF file uses for its character sets into text encodings. A charset goes
 * through charset_codepage to a code page, and a code page through codepage_encoding to a label
 * that text::encoding_for_label looks up. Both are plain lookups with no shared state, and both
 * answer nullopt for a number they do not list. Charset 77, for example, gives 10000, which gives
 * "macintosh".
 */
#include "core/document/rtf/encodings.h"

#include <fmt/format.h>

#include "core/document/text/encoding.h"

namespace kavrin_core::document::rtf {

std::optional<text::Encoding> codepage_encoding(std::int32_t codepage) {
    std::string label;
    switch (codepage) {
        case 866: label = "IBM866"; break;
        case 932: label = "Shift_JIS"; break;
        case 936: label = "GBK"; break;
        case 949: label = "EUC-KR"; break;
        case 950: label = "Big5"; break;
        // The Mac code pages as the nearest encodings held: the Far East ones
        // are their Windows counterparts with Apple's few additions.
        case 10000: label = "macintosh"; break;
        case 10001: label = "Shift_JIS"; break;
        case 10002: label = "Big5"; break;
        case 10003: label = "EUC-KR"; break;
        case 10008: label = "GBK"; break;
        case 10006: label = "x-mac-greek"; break;
        case 10007: label = "x-mac-cyrillic"; break;
        case 10029: label = "x-mac-ce"; break;
        case 10081: label = "x-mac-turkish"; break;
        case 10021: label = "windows-874"; break;
        case 20866: label = "KOI8-R"; break;
        case 21866: label = "KOI8-U"; break;
        case 28595: label = "ISO-8859-5"; break;
        case 65001: label = "UTF-8"; break;
        default:
            // These code pages carry their own number in the label, so 1252 becomes
            // "windows-1252". Code page 10021 above ends in the same label as 874.
            if (codepage == 874 || (codepage >= 1250 && codepage <= 1258)) {
                label = fmt::format("windows-{}", codepage);
                break;
            }
            return std::nullopt;
    }
    return text::encoding_for_label(label);
}

std::optional<std::int32_t> charset_codepage(std::int32_t charset) {
    switch (charset) {
        case 0: return 1252;  // ANSI: Western whatever the document's code page
        case 2: return 1252;
        // Charsets from 77 to 89 give code pages that are mostly in the 10000 range, which
        // codepage_encoding must list too. Charset 78 gives 10001 and then Shift_JIS, the encoding
        // charset 128 reaches through 932.
        case 77: return 10000;
        case 78: return 10001;
        case 79: return 10003;
        case 80: return 10008;
        case 81: return 10002;
        case 83: return 1255;  // Mac Hebrew letters sit where Windows has them
        case 85: return 10006;
        case 86: return 10081;
        case 87: return 10021;
        case 88: return 10029;
        case 89: return 10007;
        case 128: return 932;
        case 129: return 949;
        case 134: return 936;
        case 136: return 950;
        case 161: return 1253;
        case 162: return 1254;
        case 163: return 1258;
        case 177: return 1255;
        case 178: return 1256;
        case 186: return 1257;
        case 204: return 1251;
        case 222: return 874;
        case 238: return 1250;
        default: return std::nullopt;
    }
}

}  // namespace kavrin_core::document::rtf
