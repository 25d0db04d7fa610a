/*
 * Writes UTF-8 text with LF line ends back out as bytes in a given TextFormat. encode_reporting()
 * does the work in a fixed order: line ends, then byte-order mark, then characters. The other
 * encoding functions go through it and differ in where the format comes from and in what becomes
 * of the report on lost characters. The label functions only build display names.
 */
#include "core/document/text/encode.h"

#include <fmt/format.h>

#include "core/document/document.h"
#include "core/document/text/encoding.h"
#include "core/utf8.h"

namespace kavrin_core::document::text {

std::string Unmappable::display() const {
    return fmt::format("{} character(s) cannot be encoded, first: '{}'", count, utf8::encode(first));
}

Encoded encode_reporting(std::string_view text, const TextFormat& format) {
    // Lives at function scope because text may be pointed at it below and is read again after that
    // block.
    std::string converted;
    if (format.newline != Newline::Lf && text.find('\n') != std::string_view::npos) {
        std::string_view end = format.newline == Newline::CrLf ? "\r\n" : "\r";
        converted.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n') converted += end;
            else converted += c;
        }
        text = converted;
    }
    Encoded out;
    // The mark goes in first because encode_into() appends behind it. For encodings other than
    // these three the flag writes nothing.
    if (format.bom) {
        if (format.encoding == Encoding::utf8()) out.bytes = {0xEF, 0xBB, 0xBF};
        else if (format.encoding == Encoding::utf16le()) out.bytes = {0xFF, 0xFE};
        else if (format.encoding == Encoding::utf16be()) out.bytes = {0xFE, 0xFF};
    }
    EncodeReport report;
    encode_into(format.encoding, text, out.bytes, report);
    if (report.count > 0) out.unmappable = Unmappable{report.count, report.first};
    return out;
}

Bytes encode(std::string_view text, const TextFormat& format) { return encode_reporting(text, format).bytes; }

std::expected<Bytes, Unmappable> encode_checked(std::string_view text, const TextFormat& format) {
    Encoded out = encode_reporting(text, format);
    if (out.unmappable) return std::unexpected(*out.unmappable);
    // Returning a member does not move it implicitly, so without the move the bytes would be
    // copied.
    return std::move(out.bytes);
}

Bytes encode_like(std::string_view text, const Document& document) {
    return encode(text, document.text.value_or(TextFormat{}));
}

std::string encoding_label(Encoding encoding) {
    if (encoding == Encoding::utf16le()) return "UTF-16 LE";
    if (encoding == Encoding::utf16be()) return "UTF-16 BE";
    if (encoding == Encoding::ibm866()) return "CP866";
    std::string_view name = encoding.name();
    // The prefix is eight characters long, so "windows-1251" keeps "1251" and becomes
    // "Windows-1251".
    if (name.starts_with("windows-")) return "Windows-" + std::string(name.substr(8));
    return std::string(name);
}

std::string label(const TextFormat& format) {
    std::string out = encoding_label(format.encoding);
    if (format.encoding == Encoding::utf8() && format.bom) out += " BOM";
    return out;
}

}  // namespace kavrin_core::document::text
