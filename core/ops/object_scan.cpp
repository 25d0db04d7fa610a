/*
 * Reads single PDF values and object dictionaries directly from text, falling back to an empty
 * result wherever the input departs from the plain forms it knows. Scanner is a cursor that parses
 * one value by recursive descent; scan_value wraps it for loose text, and ObjectScanner points it
 * at stored objects. ObjectScanner sorts the cross-reference table into plain offsets and object
 * stream places once, at construction, and dictionary() then picks the route for each id. Objects
 * in object streams go through unpacked(), which decodes a stream on first use and shares the
 * result between later calls through the mutable streams_ map.
 */
#include "core/ops/object_scan.h"

#include <algorithm>
#include <charconv>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFXRefEntry.hh>

namespace kavrin_core::ops {

namespace {

// Nesting deeper than this is left to qpdf.
constexpr int kMaxDepth = 32;

bool white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool delimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
           c == '%';
}
// The digit's value from 0 to 15, or -1 for anything else, which callers use as the test for a hex
// digit.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A cursor over text it does not own, so the text must outlive it. The position moves forward
// only, apart from the rewind in number_or_keyword. After a failed read both the position and the
// half-filled value are meaningless, and callers drop them.
class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}
    std::size_t at() const { return i_; }

    void skip_space() {
        while (i_ < s_.size()) {
            if (white(s_[i_])) {
                ++i_;
            } else if (s_[i_] == '%') {
                while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') ++i_;
            } else {
                return;
            }
        }
    }
    // A run of regular characters: a number or a keyword.
    std::string_view word() {
        // The word comes back empty at the end of the text or in front of a delimiter, and the
        // delimiter is left unread. Number parsing and keyword comparison then fail on the empty
        // word, so no caller needs a separate end check.
        skip_space();
        const std::size_t from = i_;
        while (i_ < s_.size() && !white(s_[i_]) && !delimiter(s_[i_])) ++i_;
        return s_.substr(from, i_ - from);
    }
    bool value(ScannedValue& out, int depth) {
        // Each array or dictionary level passes depth + 1, so the limit bounds the recursion and
        // with it the stack. Depths 0 to 32 are read; a value at depth 33 makes the whole read
        // fail.
        if (depth > kMaxDepth) return false;
        skip_space();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '/') return name(out);
        if (c == '(') return literal(out);
        if (c == '[') {
            ++i_;
            out.kind = ScannedValue::Array;
            for (;;) {
                skip_space();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ']') {
                    ++i_;
                    return true;
                }
                ScannedValue item;
                if (!value(item, depth + 1)) return false;
                out.items.push_back(std::move(item));
            }
        }
        if (c == '<') {
            // Both forms begin with '<', so the next character decides between a dictionary and a
            // hex string.
            if (i_ + 1 < s_.size() && s_[i_ + 1] == '<') return dictionary(out, depth);
            return hex_string(out);
        }
        return number_or_keyword(out);
    }

private:
    bool name(ScannedValue& out) {
        out.kind = ScannedValue::Name;
        out.text.assign(1, '/');
        ++i_;
        while (i_ < s_.size() && !white(s_[i_]) && !delimiter(s_[i_])) {
            // The bounds test makes sure both digits exist before they are read. "/A#20B" becomes
            // "/A B", since 2 * 16 + 0 is 32, a space. A '#' without two hex digits after it stays
            // in the name as it is.
            if (s_[i_] == '#' && i_ + 2 < s_.size() && hex(s_[i_ + 1]) >= 0 && hex(s_[i_ + 2]) >= 0) {
                out.text.push_back(static_cast<char>(hex(s_[i_ + 1]) * 16 + hex(s_[i_ + 2])));
                i_ += 3;
            } else {
                out.text.push_back(s_[i_++]);
            }
        }
        return true;
    }
    bool literal(ScannedValue& out) {
        out.kind = ScannedValue::String;
        ++i_;
        // Counts unclosed parentheses. Balanced inner ones belong to the text, so "(a(b)c)" yields
        // "a(b)c" and only the last ')' ends the string. Escaped ones go through the backslash
        // branch and leave the count alone.
        int open = 1;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '(') {
                ++open;
            } else if (c == ')') {
                if (--open == 0) return true;
            } else if (c == '\\') {
                if (i_ >= s_.size()) return false;
                c = s_[i_++];
                switch (c) {
                    case 'n': c = '\n'; break;
                    case 'r': c = '\r'; break;
                    case 't': c = '\t'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    // A backslash before an end of line joins the two lines. The `continue`
                    // resumes the while loop and so skips the push_back below; CR followed by LF
                    // counts as one end of line.
                    case '\r':
                        if (i_ < s_.size() && s_[i_] == '\n') ++i_;
                        continue;
                    case '\n': continue;
                    default:
                        // One to three octal digits give a byte: "\101" is 65, 'A'. The mask keeps
                        // the low eight bits, so "\777", which is 511, becomes 255. Any other
                        // escaped character, including a parenthesis or backslash, stands for
                        // itself.
                        if (c >= '0' && c <= '7') {
                            int v = c - '0';
                            for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k)
                                v = v * 8 + (s_[i_++] - '0');
                            c = static_cast<char>(v & 0xFF);
                        }
                        break;
                }
            } else if (c == '\r') {
                // An end of line inside a string reads as one line feed.
                if (i_ < s_.size() && s_[i_] == '\n') ++i_;
                c = '\n';
            }
            out.text.push_back(c);
        }
        return false;
    }
    bool hex_string(ScannedValue& out) {
        out.kind = ScannedValue::String;
        ++i_;
        int high = -1;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '>') {
                // With an odd number of digits the last one counts as if a 0 followed it: "<414>"
                // gives the bytes 0x41 and 0x40.
                if (high >= 0) out.text.push_back(static_cast<char>(high * 16));
                return true;
            }
            if (white(c)) continue;
            const int v = hex(c);
            if (v < 0) return false;
            if (high < 0) {
                high = v;
            } else {
                out.text.push_back(static_cast<char>(high * 16 + v));
                high = -1;
            }
        }
        return false;
    }
    bool dictionary(ScannedValue& out, int depth) {
        out.kind = ScannedValue::Dictionary;
        i_ += 2;
        for (;;) {
            skip_space();
            if (i_ + 1 < s_.size() && s_[i_] == '>' && s_[i_ + 1] == '>') {
                i_ += 2;
                return true;
            }
            // Keys must be names. A key without a value, as in "/A >>", fails too: value() meets
            // '>' and number_or_keyword gets an empty word.
            if (i_ >= s_.size() || s_[i_] != '/') return false;
            ScannedValue key;
            name(key);
            ScannedValue item;
            if (!value(item, depth + 1)) return false;
            // The last of repeated keys counts, as qpdf reads them.
            auto same = std::find_if(out.entries.begin(), out.entries.end(),
                                     [&](const auto& entry) { return entry.first == key.text; });
            if (same != out.entries.end()) same->second = std::move(item);
            else out.entries.emplace_back(std::move(key.text), std::move(item));
        }
    }
    // True only when the whole word is an integer that fits, so "12.5" and "12x" are refused
    // instead of being read as 12.
    static bool integer(std::string_view w, long long& v) {
        if (w.empty()) return false;
        auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
        return ec == std::errc() && end == w.data() + w.size();
    }
    bool number_or_keyword(ScannedValue& out) {
        const std::string_view w = word();
        if (w.empty()) return false;
        // Nothing is set here because Null is the default kind. This relies on callers passing a
        // fresh ScannedValue.
        if (w == "null") return true;
        if (w == "true" || w == "false") {
            out.kind = ScannedValue::Bool;
            out.text = w;
            return true;
        }
        long long number = 0;
        // In "[1 0 2 0 R]" the 1 is followed by 0 and then 2, not R, so the cursor goes back and 1
        // is a plain number. The 0 cannot be an object number and is a number as well; "2 0 R"
        // then reads as a reference.
        if (integer(w, number) && number > 0 && number <= 0x7fffffff && w.front() != '+' && w.front() != '-') {
            // "n g R" is a reference; anything else after n leaves n a number.
            const std::size_t back = i_;
            long long generation = 0;
            if (integer(word(), generation) && generation >= 0 && generation <= 65535 && word() == "R") {
                out.kind = ScannedValue::Reference;
                out.reference = ObjectId(static_cast<int>(number), static_cast<int>(generation));
                return true;
            }
            i_ = back;
        }
        // Turns away keywords such as "endobj" that stand where a value should be. The number
        // stays as text, and converting it is left to the user of the value.
        for (char c : w)
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
        out.kind = ScannedValue::Number;
        out.text = w;
        return true;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

// A linear search over the entries. The pointer refers into this value, so it holds only while the
// value lives and its entries stay unchanged.
const ScannedValue* ScannedValue::find(std::string_view key) const {
    for (const auto& [name, value] : entries)
        if (name == key) return &value;
    return nullptr;
}

// Text after the value is not examined: "12 x" gives the number 12 with `used` set to 2. On
// failure `used` is left untouched.
std::optional<ScannedValue> scan_value(std::string_view text, std::size_t* used) {
    Scanner scanner(text);
    ScannedValue value;
    if (!scanner.value(value, 0)) return std::nullopt;
    if (used) *used = scanner.at();
    return value;
}

// Type 1 entries are objects at a byte offset and type 2 entries sit in an object stream; other
// entries are left out, so looking them up finds nothing. Only a pointer and a view are kept, so
// the document's QPDF and bytes must outlive the scanner.
ObjectScanner::ObjectScanner(Document& document) : pdf_(document.pdf.get()), bytes_(*document.bytes) {
    for (const auto& [id, entry] : document.pdf->getXRefTable()) {
        if (entry.getType() == 1) offsets_.emplace(id, entry.getOffset());
        if (entry.getType() == 2) packed_.emplace(id, std::pair(entry.getObjStreamNumber(), entry.getObjStreamIndex()));
    }
}

const ObjectScanner::Unpacked* ObjectScanner::unpacked(int stream) const {
    // The empty slot goes in before any work, so every early return below leaves it as the record
    // of a failure and the stream is not tried again. Map nodes do not move, so returned pointers
    // stay valid as further streams are added.
    auto [at, fresh] = streams_.try_emplace(stream);
    if (!fresh) return at->second ? &*at->second : nullptr;
    try {
        QPDFObjectHandle object = pdf_->getObjectByID(stream, 0);
        if (!object.isStream()) return nullptr;
        QPDFObjectHandle dict = object.getDict();
        QPDFObjectHandle count = dict.getKey("/N"), first = dict.getKey("/First");
        if (!dict.getKey("/Type").isNameAndEquals("/ObjStm") || !count.isInteger() || !first.isInteger() ||
            count.getIntValue() < 0 || first.getIntValue() < 0)
            return nullptr;
        std::shared_ptr<Buffer> data = object.getStreamData(qpdf_dl_generalized);
        Unpacked out{std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), {}};
        const auto start = static_cast<std::size_t>(first.getIntValue());
        // This must come before the loop, where `out.data.size() - start` would wrap around if
        // start were the larger.
        if (start > out.data.size()) return nullptr;
        // The header: a number and an offset from /First for each object.
        Scanner header(std::string_view(out.data).substr(0, start));
        // If /N promises more pairs than the header holds, an empty word fails to parse and the
        // stream is refused. With /First 10 and the header "11 0 12 25", object 11 starts at byte
        // 10 and object 12 at 35.
        for (long long i = 0; i < count.getIntValue(); ++i) {
            const std::string_view n = header.word(), o = header.word();
            int number = 0;
            std::size_t offset = 0;
            if (std::from_chars(n.data(), n.data() + n.size(), number).ec != std::errc() ||
                std::from_chars(o.data(), o.data() + o.size(), offset).ec != std::errc() ||
                offset > out.data.size() - start)
                return nullptr;
            out.objects.emplace_back(number, start + offset);
        }
        at->second = std::move(out);
        return &*at->second;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::optional<ScannedValue> ObjectScanner::packed_dictionary(ObjectId id, int stream, int index) const {
    const Unpacked* unpacked_stream = unpacked(stream);
    if (!unpacked_stream || index < 0 || static_cast<std::size_t>(index) >= unpacked_stream->objects.size())
        return std::nullopt;
    // The stream must hold the object under its own number at the recorded index.
    const auto [number, offset] = unpacked_stream->objects[static_cast<std::size_t>(index)];
    // Objects in object streams have generation 0 by definition, so an id with any other
    // generation cannot be meant.
    if (number != id.getObj() || id.getGen() != 0) return std::nullopt;
    // unpacked() has checked that the offset lies within the data, so substr cannot throw here. No
    // "endobj" is expected after the value, unlike in dictionary().
    Scanner scanner(std::string_view(unpacked_stream->data).substr(offset));
    ScannedValue value;
    if (!scanner.value(value, 0) || value.kind != ScannedValue::Dictionary) return std::nullopt;
    return value;
}

// An id has one table entry, so it is in at most one of the two maps. Although const, this can
// fill streams_, so threads sharing a scanner need a lock around it.
std::optional<ScannedValue> ObjectScanner::dictionary(ObjectId id) const {
    if (auto packed = packed_.find(id); packed != packed_.end())
        return packed_dictionary(id, packed->second.first, packed->second.second);
    auto found = offsets_.find(id);
    if (found == offsets_.end() || found->second < 0 || static_cast<std::size_t>(found->second) >= bytes_.size())
        return std::nullopt;
    Scanner scanner(bytes_.substr(static_cast<std::size_t>(found->second)));
    // The object must start where the table says, under its own number.
    long long number = -1, generation = -1;
    // The separate words let any white space or comment stand between the parts of "12 0 obj".
    // Both numbers start at -1, which no valid id matches.
    const std::string_view n = scanner.word(), g = scanner.word();
    if (std::from_chars(n.data(), n.data() + n.size(), number).ec != std::errc() ||
        std::from_chars(g.data(), g.data() + g.size(), generation).ec != std::errc() || number != id.getObj() ||
        generation != id.getGen() || scanner.word() != "obj")
        return std::nullopt;
    ScannedValue value;
    if (!scanner.value(value, 0) || value.kind != ScannedValue::Dictionary) return std::nullopt;
    // A stream's dictionary is followed by its data; such objects are left to qpdf.
    if (scanner.word() != "endobj") return std::nullopt;
    return value;
}

}  // namespace kavrin_core::ops
