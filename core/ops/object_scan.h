// Small objects read straight from a file's bytes, without the object library's
// parser: an outline of thousands of items costs a tenth of what qpdf needs to
// read it object by object. Anything unusual reads as nothing, and the caller asks
// qpdf instead.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ops/document.h"

namespace kavrin_core::ops {

// One parsed value. Names keep their leading "/" and have #xx decoded; strings hold
// their decoded bytes.
struct ScannedValue {
    enum Kind { Null, Bool, Number, Name, String, Reference, Array, Dictionary } kind = Null;
    std::string text;  // Name, String, Number (as written)
    ObjectId reference;
    std::vector<ScannedValue> items;                           // Array
    std::vector<std::pair<std::string, ScannedValue>> entries;  // Dictionary, keys with "/"

    const ScannedValue* find(std::string_view key) const;
};

// Parses one value from the start of `text`; nothing when it is not one the scanner
// reads in full (streams included). `used` receives the bytes taken.
std::optional<ScannedValue> scan_value(std::string_view text, std::size_t* used = nullptr);

// The objects of a document that sit uncompressed in its bytes or in its object
// streams, by number.
class ObjectScanner {
public:
    explicit ObjectScanner(Document& document);
    // The dictionary of object `id` as stored; nothing when the object is not stored
    // plainly at its recorded place, nor in the object stream its table names at its
    // recorded index, or is not a dictionary.
    std::optional<ScannedValue> dictionary(ObjectId id) const;

private:
    // An object stream's decoded bytes and where each of its objects starts in them.
    struct Unpacked {
        std::string data;
        std::vector<std::pair<int, std::size_t>> objects;  // (number, offset) by index
    };
    std::optional<ScannedValue> packed_dictionary(ObjectId id, int stream, int index) const;
    const Unpacked* unpacked(int stream) const;

    QPDF* pdf_;
    std::string_view bytes_;
    std::map<ObjectId, long long> offsets_;
    std::map<ObjectId, std::pair<int, int>> packed_;  // object -> (stream, index)
    // Each stream is decoded once, the first time one of its objects is asked for; a
    // stream that cannot be read is held as none.
    mutable std::map<int, std::optional<Unpacked>> streams_;
};

}  // namespace kavrin_core::ops
