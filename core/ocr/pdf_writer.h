// A small PDF serializer for documents built object by object: fixed object numbers,
// dictionary keys in the order they were set, streams kept as given, and a
// cross-reference stream. (qpdf renumbers objects and sorts keys on writing.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace kavrin_core::ocr {

// A failure of the writer itself (compression); pdf_error turns it into a Pdf error.
struct PdfWriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace pdf_syntax {
std::string name(std::string_view n);                  // "/Name"
std::string ref(std::uint32_t id);                     // "7 0 R"
std::string literal(std::string_view text);            // "(text)"
std::string real(float v);                             // a decimal point, no exponent
std::string array(const std::vector<std::string>& items);
}  // namespace pdf_syntax

// A dictionary whose values are already written in PDF syntax.
class PdfDict {
public:
    PdfDict() = default;
    PdfDict(std::initializer_list<std::pair<std::string, std::string>> entries) : entries_(entries) {}

    // Replaces the value of an existing key in place, else appends the key.
    PdfDict& set(std::string_view key, std::string value);
    bool has(std::string_view key) const;
    std::string write() const;

private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

struct PdfObject {
    PdfDict dict;
    std::optional<std::string> stream;  // the bytes as they go into the file
};

class PdfWriter {
public:
    PdfWriter();
    PdfWriter(PdfWriter&&) noexcept;
    PdfWriter& operator=(PdfWriter&&) noexcept;
    ~PdfWriter();

    // The next object number, whose object is set later.
    std::uint32_t reserve();
    std::uint32_t add(PdfObject object);
    void set(std::uint32_t id, PdfObject object);
    std::uint32_t last_id() const { return static_cast<std::uint32_t>(objects_.size()); }

    // Starts the file at `path` ("%PDF-1.7" and its binary comment). From then on
    // `write_ready` writes every object whose lower numbers are all written, frees it
    // and flushes the buffer, so a long document never sits whole in memory.
    Result<void> open(const std::filesystem::path& path);
    Result<void> write_ready();

    // Writes every object in number order, a cross-reference stream whose dictionary
    // is `trailer` (a /Root), startxref and "%%EOF", through an 8 KiB buffer, to the file
    // `open` started, or else to `path`, created now.
    Result<void> save(const std::filesystem::path& path, PdfDict trailer);

private:
    struct File;
    std::vector<std::optional<PdfObject>> objects_;  // number - 1; written ones are emptied
    std::vector<std::uint64_t> offsets_;             // of the objects written, in number order
    std::unique_ptr<File> file_;
};

// A stream with /Length appended, then zlib-compressed at level 9 when that saves more
// than 19 bytes (adding /Filter /FlateDecode after /Length).
std::expected<PdfObject, PdfWriteError> compressed_stream(PdfDict dict, std::string bytes);

}  // namespace kavrin_core::ocr
