// The section records of the settings file. Plain values: a key is the field name, the
// fields are in the order in which a saved file writes them, and nothing is validated
// when read; each user of a value trims or clamps it where it uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavrin_core::config {

// [ocr]
struct OcrSettings {
    std::vector<std::string> languages;  // empty: the recommended languages of the UI language
    std::string variant;                 // "best" or "fast": the model data in use
    uint32_t dpi = 0;                    // render resolution for recognition

    bool operator==(const OcrSettings&) const = default;
};

// One [[models.sources]] entry: where models of one variant are downloaded from.
struct ModelSource {
    std::string name;
    std::string variant;
    std::string url_template;  // "{code}" stands for the model code

    bool operator==(const ModelSource&) const = default;
};

// [models]
struct ModelSettings {
    std::optional<std::string> catalog_url;  // set (to anything): use the cached catalog file
    std::vector<ModelSource> sources;
    std::string pdfium_release_url;
    // SHA-256 of the engine archive of this platform; the download is refused while empty.
    std::string pdfium_sha256;

    bool operator==(const ModelSettings&) const = default;
};

// [ai]
struct AiSettings {
    std::string provider;  // "anthropic", "openai_compatible" or "local"
    std::string base_url;
    std::string model;
    uint32_t max_tokens = 0;
    float temperature = 0;
    std::string local_base_url;
    std::string local_model;

    bool operator==(const AiSettings&) const = default;
};

// [translate]
struct TranslateSettings {
    std::string base_url;
    std::string translate_path;
    std::string default_source;
    std::string default_target;
    std::string result_case;  // "latin" or "cyrill", sent as is
    uint64_t chunk_chars = 0;
    uint64_t parallel_requests = 0;
    uint64_t timeout_secs = 0;

    bool operator==(const TranslateSettings&) const = default;
};

// [account]
struct AccountSettings {
    std::string api_base_url;
    std::string login_page;   // "{locale}" is replaced by the UI language code
    std::string manage_page;  // likewise
    uint64_t login_timeout_secs = 0;
    uint64_t timeout_secs = 0;

    bool operator==(const AccountSettings&) const = default;
};

// [tools]
struct ToolSettings {
    std::optional<std::string> soffice_path;
    std::optional<std::string> djvu_dir;
    std::string libreoffice_download;
    std::string djvulibre_download;

    bool operator==(const ToolSettings&) const = default;
};

// [updates]
struct UpdateSettings {
    std::string manifest_url;
    std::string download_page;
    uint64_t check_interval_hours = 0;

    bool operator==(const UpdateSettings&) const = default;
};

// [spelling]
struct SpellingSettings {
    bool enabled = false;
    std::optional<std::string> language;  // unset: follow the UI language

    bool operator==(const SpellingSettings&) const = default;
};

}  // namespace kavrin_core::config
