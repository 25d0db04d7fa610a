// Helpers of the office-document translation tests: the fixtures, poppler's
// view of a PDF, ZIP entries read in compressed form and small packages made in
// memory. Tools, files and LibreOffice come from tests/support.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace doc_translate_test {

namespace fs = std::filesystem;

fs::path fixture(std::string_view name);

// pdftotext of a PDF file.
std::string pdf_text(const fs::path& pdf);

// One entry as the archive stores it.
struct RawEntry {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t size = 0;
    time_t mtime = 0;
    uint8_t opsys = 0;
    uint32_t attributes = 0;
    std::string compressed;  // the entry's data as stored

    bool operator==(const RawEntry&) const = default;
};

std::vector<RawEntry> raw_entries(std::string_view zip_bytes);

struct NewEntry {
    std::string name;
    std::string content;
    bool store = false;
    time_t mtime = 1700000000;
};

// A ZIP package of the entries, in order.
std::string make_zip(const std::vector<NewEntry>& entries);

inline std::span<const uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace doc_translate_test
