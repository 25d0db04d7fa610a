// A strict JSON pull reader for the account service's answers and the stored session.
//
// It reads records field by field straight from the text: a key given twice is an error, a
// value of the wrong type fails naming its JSON type only (never its text, which may be a
// token), and unknown values are skipped without recursion, so no nesting depth can exhaust
// the stack. Text that is not well-formed UTF-8 is refused wherever it stands, so nothing read
// can later fail to be written back. Every failure reads "<reason> at line L column C".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kavrin_core::account::json {

enum class Kind { Null, Bool, Number, String, Object, Array };

// The JSON type of a value as failures name it.
std::string_view kind_name(Kind kind);

struct Number {
    std::string_view text;
    bool integer = false;  // written without fraction or exponent
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // The kind of the next value, after white space; fails at the end of the text.
    Result<Kind> peek();
    Result<std::string> string();
    Result<bool> boolean();
    Result<void> null();
    Result<Number> number();
    // Reads past one whole value of any kind.
    Result<void> skip();

    // Objects: `begin_object`, then `next_key` until it gives none (the closing brace read).
    Result<void> begin_object();
    Result<std::optional<std::string>> next_key(bool& first);
    // Arrays: `begin_array`, then `next_item` while it gives true.
    Result<void> begin_array();
    Result<bool> next_item(bool& first);

    // Only white space may follow the document.
    Result<void> finish();

    // Skips the next value and fails: "invalid type: <kind>, expected <expected>".
    CoreError type_error(std::string_view expected);
    // `reason` at the place just before byte `end` (the current place when none).
    CoreError error(std::string_view reason, std::optional<size_t> end = std::nullopt) const;

private:
    void skip_white();
    Result<void> literal(std::string_view word);
    Result<void> expect(char c, std::string_view reason);
    Result<uint32_t> hex4();

    std::string_view text_;
    size_t pos_ = 0;
};

// Field readers of the account records.
Result<void> read(Reader& r, std::string& out);
Result<void> read(Reader& r, std::optional<std::string>& out);
Result<void> read(Reader& r, bool& out);
Result<void> read(Reader& r, std::vector<std::string>& out);
// Tolerant integers: any well-formed value; what is no whole number in range reads as 0 / none.
Result<int64_t> int64(Reader& r);
Result<std::optional<int64_t>> optional_int64(Reader& r);
Result<void> read(Reader& r, int64_t& out);
Result<void> read(Reader& r, std::optional<int64_t>& out);

// The tolerant reading of a number or string text, with no JSON around it.
std::optional<int64_t> tolerant_number(const Number& n);
std::optional<int64_t> tolerant_string(std::string_view s);

// A record that may be null (none).
template <class T>
Result<void> read(Reader& r, std::optional<T>& out) {
    auto kind = r.peek();
    if (!kind) return fail(kind.error());
    if (*kind == Kind::Null) {
        out.reset();
        return r.null();
    }
    T value{};
    KV_CHECK(read(r, value));
    out = std::move(value);
    return {};
}

// One member of a record: its key and how its value is read.
struct Field {
    std::string_view key;
    std::function<Result<void>(Reader&)> read;
};

// Reads into a target with the `read` overload for its type (records provide their own).
template <class T>
Field field(std::string_view key, T& target) {
    return Field{key, [&target](Reader& r) { return read(r, target); }};
}

// A record: an object whose known keys are read once each and whose other keys are skipped,
// or an array holding the field values in field order. `name` is what a type failure expects.
Result<void> record(Reader& r, std::string_view name, std::span<const Field> fields);

// A whole document of record T: the record, then only white space.
template <class T>
Result<T> parse(std::string_view text) {
    Reader r(text);
    T value{};
    KV_CHECK(read(r, value));
    KV_CHECK(r.finish());
    return value;
}

}  // namespace kavrin_core::account::json
