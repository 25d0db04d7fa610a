// Helpers of the office-document translation tests: running LibreOffice and
// poppler with an argument vector, reading ZIP entries in compressed form and
// making small packages in memory.
#pragma once

#include <zip.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace doc_translate_test {

namespace fs = std::filesystem;

// The exit status, or -1 when the program could not start or ran too long.
// `out` receives standard output when given.
int run(const std::vector<std::string>& args, std::string* out = nullptr,
        std::chrono::seconds limit = std::chrono::seconds(180));

bool on_path(const std::string& tool);

fs::path fixture(std::string_view name);

// LibreOffice headless with a profile of its own: `input` converted to
// `target` ("docx", "pdf" ...) into `out_dir`; the path of the result.
std::optional<fs::path> soffice_convert(const fs::path& input, std::string_view target, const fs::path& out_dir,
                                        const fs::path& profile);

// pdftotext of a PDF file.
std::string pdf_text(const fs::path& pdf);

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view bytes);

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
