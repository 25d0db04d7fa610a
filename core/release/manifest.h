// The release manifest the maker publishes: the newest version and its download per
// platform, fetched over HTTP and turned into an offer when it is newer than this program.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::release {

// The version this program reports.
inline constexpr std::string_view CURRENT_VERSION = "0.1.9";
inline constexpr int MANIFEST_TIMEOUT_SECS = 20;
// A manifest is a few hundred bytes; a longer answer is not one.
inline constexpr size_t MAX_MANIFEST_BYTES = 1024 * 1024;

struct ReleaseAsset {
    std::string url;
    std::optional<uint64_t> size;
    std::optional<std::string> sha256;

    bool operator==(const ReleaseAsset&) const = default;
};

struct AppRelease {
    std::string version;  // as the manifest wrote it
    std::string url;
    std::optional<uint64_t> size;

    bool operator==(const AppRelease&) const = default;
};

struct ReleaseManifest {
    std::string version;  // verbatim; a valid version
    std::optional<std::string> published_at;
    std::map<std::string, ReleaseAsset> assets;

    bool operator==(const ReleaseManifest&) const = default;

    // Config "invalid release manifest: {reason}", or "invalid release manifest version '{v}'".
    static Result<ReleaseManifest> parse(std::string_view text);

    // The release to offer a program at `current`: none unless the manifest's version is newer
    // (a current text that is no version is always older). The platform's asset when it has
    // an address, else the fallback page.
    std::optional<AppRelease> offer(std::string_view current, const std::optional<std::string>& platform,
                                    std::string_view fallback) const;
};

// "{os}-{arch}" of this build, when it has one.
std::optional<std::string> platform_key();

// GET with the usual client and a 20 s limit; bodies past MAX_MANIFEST_BYTES are refused.
Result<ReleaseManifest> fetch_manifest(std::string_view url);

}  // namespace kavrin_core::release
