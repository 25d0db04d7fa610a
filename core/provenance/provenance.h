// The ".meta.json" sidecar beside every file the program downloads for itself: where the
// file came from, the server's ETag, its SHA-256, its size and when it arrived.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::provenance {

struct Provenance {
    std::string url;
    std::optional<std::string> etag;    // normalised (normalize_etag)
    std::optional<std::string> sha256;  // 64 lower-case hexadecimal digits
    std::optional<uint64_t> size;
    std::optional<uint64_t> downloaded_at;  // seconds since 1970-01-01 UTC

    bool operator==(const Provenance&) const = default;

    // The file's path with ".meta.json" appended to its whole name.
    static std::filesystem::path sidecar(const std::filesystem::path& file);
    // The record beside `file`; none when the sidecar is missing or not one we accept.
    static std::optional<Provenance> read(const std::filesystem::path& file);
    // Writes the sidecar through "<sidecar>.tmp" and a rename, so readers see the old
    // record or the new one. Io names the temporary file, or the sidecar when the rename fails.
    Result<void> write(const std::filesystem::path& file) const;
    // Deletes the sidecar; every failure, its absence included, is ignored.
    static void remove(const std::filesystem::path& file);
    // The recorded digest while the file still has the recorded length.
    std::optional<std::string> cached_sha(uint64_t current_size) const;

    // The sidecar's text: seven lines, every key written, absent values as null. Config
    // "model provenance: {e}" for text that is not UTF-8.
    Result<std::string> to_json() const;
    // The lenient reading of a sidecar's text.
    static std::optional<Provenance> from_json(std::string_view text);
};

// An ETag header value in one form: trimmed, without the weak prefix "W/" and without
// quotation marks at either end; none when nothing is left.
std::optional<std::string> normalize_etag(std::string_view value);

// Whole seconds since 1970-01-01 UTC; 0 when the clock reads earlier.
uint64_t unix_now();

}  // namespace kavrin_core::provenance
