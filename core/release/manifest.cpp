/*
 * Fetches a JSON release manifest over HTTP, checks it and decides whether it offers something
 * newer than the running program. fetch_manifest gathers the body under a size cap and hands it to
 * ReleaseManifest::parse, which goes over the text twice: once to build a tree, once as a stream
 * of events to catch repeated keys that the tree no longer shows. Unknown keys are ignored, while
 * a known key of the wrong type fails the whole manifest. offer works on the parsed value alone
 * and needs no network.
 */
#include "core/release/manifest.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "core/http.h"
#include "core/release/version.h"
#include "core/utf8.h"

namespace kavrin_core::release {

namespace {

using json = nlohmann::json;

CoreError invalid(std::string_view reason) {
    return CoreError::config(fmt::format("invalid release manifest: {}", reason));
}

// Where a JSON object sits: the manifest itself, its "assets", one asset, or elsewhere.
enum class Place { Root, Assets, Asset, Other };

// Finds a listed key given twice in the same object by a walk over the text's events;
// the reader itself keeps the last of two equal keys. It builds nothing.
class DuplicateFinder : public json::json_sax_t {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        // The place is worked out before the push, while the top frame is still the parent.
        frames_.push_back({place_of_new(), {}, {}});
        return true;
    }
    // Arrays get a frame too: it keeps the pops in end() balanced, and objects inside an array
    // then find a parent that is Other, so their keys go unchecked.
    bool start_array(std::size_t) override {
        frames_.push_back({Place::Other, {}, {}});
        return true;
    }
    bool end_object() override { return end(); }
    bool end_array() override { return end(); }
    bool key(string_t& key) override {
        on_key(key);
        return true;
    }
    // Stops the walk. parse() starts it only on text that the tree parser has already accepted.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    const std::optional<std::string>& duplicate() const { return duplicate_; }

private:
    struct Frame {
        Place place;
        std::set<std::string> seen;
        std::string last_key;
    };

    bool end() {
        if (!frames_.empty()) frames_.pop_back();
        return true;
    }
    // Relies on a key being reported just before its value. In
    // {"assets":{"linux-x64":{"url":"u"}}} the three objects become Root, Assets and Asset; an
    // object nested inside an asset is Other.
    Place place_of_new() const {
        if (frames_.empty()) return Place::Root;
        const Frame& parent = frames_.back();
        if (parent.place == Place::Root && parent.last_key == "assets") return Place::Assets;
        if (parent.place == Place::Assets) return Place::Asset;
        return Place::Other;
    }
    void on_key(const std::string& key) {
        if (frames_.empty()) return;
        Frame& f = frames_.back();
        static const std::set<std::string> root_keys = {"version", "published_at", "assets"};
        static const std::set<std::string> asset_keys = {"url", "size", "sha256"};
        const bool listed = (f.place == Place::Root && root_keys.contains(key)) ||
                            (f.place == Place::Asset && asset_keys.contains(key));
        // The first repeat found is the one reported. Asset names are not listed keys, so a
        // repeated name passes and the later entry stands.
        if (listed && !f.seen.insert(key).second && !duplicate_) duplicate_ = key;
        // Recorded for unlisted keys as well; otherwise an object under an unknown key that
        // follows "assets" would be taken for the asset table.
        f.last_key = key;
    }

    std::vector<Frame> frames_;
    std::optional<std::string> duplicate_;
};

// An absent key and an explicit null both give an empty optional, while an empty string is kept as
// a value.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return fail(invalid(fmt::format("`{}` must be a string", key)));
    return std::optional<std::string>(it->get<std::string>());
}

Result<ReleaseAsset> read_asset(const std::string& key, const json& value) {
    if (!value.is_object()) return fail(invalid(fmt::format("asset `{}` must be an object", key)));
    ReleaseAsset asset;
    auto url = value.find("url");
    if (url == value.end()) return fail(invalid(fmt::format("asset `{}`: missing field `url`", key)));
    if (!url->is_string()) return fail(invalid(fmt::format("asset `{}`: `url` must be a string", key)));
    asset.url = url->get<std::string>();
    if (auto size = value.find("size"); size != value.end() && !size->is_null()) {
        // The parser stores 5 as unsigned, and -0 as a signed zero that the second test admits. It
        // stores 5.0 and integers past 64 bits as floating point, so those are refused, as is -1.
        if (!size->is_number_unsigned() && !(size->is_number_integer() && size->get<int64_t>() >= 0))
            return fail(invalid(fmt::format("asset `{}`: `size` must be an integer from 0 to 18446744073709551615", key)));
        asset.size = size->get<uint64_t>();
    }
    asset.sha256 = KV_TRY(optional_text(value, "sha256"));
    return asset;
}

}  // namespace

Result<ReleaseManifest> ReleaseManifest::parse(std::string_view text) {
    // The reader would skip a byte-order mark silently; the format allows none.
    if (text.starts_with("\xEF\xBB\xBF")) return fail(invalid("byte-order mark before the manifest"));
    // A plain parse, then a walk for repeated keys: the parser's own callbacks would
    // rescan each object's parent at every object end.
    json root;
    try {
        // The arguments mean no callback, errors thrown as exceptions, and comments in the text
        // refused.
        root = json::parse(text, nullptr, true, false);
    } catch (const json::exception& e) {
        return fail(invalid(e.what()));
    }
    DuplicateFinder finder;
    json::sax_parse(text, &finder, json::input_format_t::json, true, false);
    if (finder.duplicate()) return fail(invalid(fmt::format("duplicate field `{}`", *finder.duplicate())));
    if (!root.is_object()) return fail(invalid("the manifest must be a JSON object"));

    ReleaseManifest m;
    auto version = root.find("version");
    if (version == root.end()) return fail(invalid("missing field `version`"));
    if (!version->is_string()) return fail(invalid("`version` must be a string"));
    m.version = version->get<std::string>();
    m.published_at = KV_TRY(optional_text(root, "published_at"));
    // A manifest without `assets` is valid and leaves the map empty, but an explicit null is
    // refused here, unlike in the optional fields.
    if (auto assets = root.find("assets"); assets != root.end()) {
        if (!assets->is_object()) return fail(invalid("`assets` must be an object"));
        for (auto& [key, value] : assets->items()) m.assets[key] = KV_TRY(read_asset(key, value));
    }
    // Checked last, so a field of the wrong type is reported before a malformed version. Only
    // validity matters here: the text stays as written, for example "v1.2.0".
    if (!Version::parse(m.version))
        return fail(CoreError::config(fmt::format("invalid release manifest version '{}'", m.version)));
    return m;
}

std::optional<AppRelease> ReleaseManifest::offer(std::string_view current, const std::optional<std::string>& platform,
                                                 std::string_view fallback) const {
    // The fields are public, so a manifest filled in without parse() may hold a text that is no
    // version; it offers nothing.
    auto offered = Version::parse(version);
    if (!offered) return std::nullopt;
    if (auto own = Version::parse(current); own && !(*offered > *own)) return std::nullopt;
    const ReleaseAsset* asset = nullptr;
    if (platform) {
        if (auto it = assets.find(*platform); it != assets.end()) {
            // An address of blanks alone counts as no asset, which leads to the fallback without a
            // size.
            if (it->second.url.find_first_not_of(" \t\r\n\f\v") != std::string::npos) asset = &it->second;
        }
    }
    if (asset) return AppRelease{version, asset->url, asset->size};
    return AppRelease{version, std::string(fallback), std::nullopt};
}

// The text has to equal a key under `assets` for offer() to find a download; a build without one
// gets the fallback.
std::optional<std::string> platform_key() {
#if defined(__linux__) && defined(__x86_64__)
    return std::string("linux-x64");
#else
    return std::nullopt;
#endif
}

Result<ReleaseManifest> fetch_manifest(std::string_view url) {
    http::Client client = KV_TRY(http::client(http::timeout_secs(MANIFEST_TIMEOUT_SECS)));
    std::string body;
    bool too_long = false;
    http::Request request = http::Request::get(std::string(url));
    // An error page is not read: its status says what happened, however large the page.
    request.on_head = [](const http::Response& head) { return head.status < 400 || head.status > 599; };
    request.on_data = [&](std::string_view chunk, uint64_t) {
        // Tested before appending, so the body never grows past the limit: with 1048000 bytes
        // held, a chunk of 576 still fits and one of 577 ends the transfer.
        if (body.size() + chunk.size() > MAX_MANIFEST_BYTES) {
            too_long = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    auto response = client.send(request);
    // The flag comes before the response, so an overlong body is reported as such whatever send()
    // returned for the transfer that was cut off.
    if (too_long)
        return fail(CoreError::answer_too_large(fmt::format("{}: answer longer than {} bytes", url, MAX_MANIFEST_BYTES)));
    if (!response) return fail(response.error());
    KV_CHECK(http::error_for_status(*response));
    return ReleaseManifest::parse(utf8::lossy(body));
}

}  // namespace kavrin_core::release
