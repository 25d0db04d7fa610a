/*
 * Keeps a record of where a downloaded file came from in a JSON sidecar next to it, and helps
 * compare that record with the present. write turns the fields into text with to_json and puts it
 * in place by a rename; read loads the text and hands it to from_json, which accepts a whole
 * record or none. The reader takes an object with named fields or an array with the same fields by
 * position, so the order of kKeys and the cases of take_field must stay in step.
 */
#include "core/provenance/provenance.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <set>

#include "core/file_io.h"

namespace kavrin_core::provenance {

namespace {

using nlohmann::json;

// A JSON string; fails on text that is not UTF-8.
std::string json_string(std::string_view s) { return json(std::string(s)).dump(); }

std::string optional_text(const std::optional<std::string>& s) { return s ? json_string(*s) : "null"; }

std::string optional_number(const std::optional<uint64_t>& n) { return n ? fmt::format("{}", *n) : "null"; }

// The five fields in file order; a value of the wrong type makes the record unreadable.
constexpr std::string_view kKeys[] = {"url", "etag", "sha256", "size", "downloaded_at"};

// null is a valid way to say "not known": it succeeds and leaves `into` as it was.
bool take_text(const json& v, std::optional<std::string>& into) {
    if (v.is_null()) return true;
    if (!v.is_string()) return false;
    into = v.get<std::string>();
    return true;
}

bool take_number(const json& v, std::optional<uint64_t>& into) {
    if (v.is_null()) return true;
    if (v.is_number_unsigned()) {
        into = v.get<uint64_t>();
        return true;
    }
    // Reached by numbers held as signed, such as "-0", which counts as 0; -5 falls through and is
    // refused.
    if (v.is_number_integer() && v.get<int64_t>() >= 0) {
        into = static_cast<uint64_t>(v.get<int64_t>());
        return true;
    }
    return false;  // negative, fractional, exponent, or not a number
}

bool take_field(Provenance& p, size_t index, const json& v) {
    switch (index) {
        case 0:
            if (!v.is_string()) return false;  // url may not be null
            p.url = v.get<std::string>();
            return true;
        case 1: return take_text(v, p.etag);
        case 2: return take_text(v, p.sha256);
        case 3: return take_number(v, p.size);
        default: return take_number(v, p.downloaded_at);
    }
}

}  // namespace

std::filesystem::path Provenance::sidecar(const std::filesystem::path& file) {
    std::filesystem::path out = file;
    // += appends to the name and keeps the extension: "m.bin" gets "m.bin.meta.json".
    out += ".meta.json";
    return out;
}

Result<std::string> Provenance::to_json() const {
    try {
        return fmt::format("{{\n  \"url\": {},\n  \"etag\": {},\n  \"sha256\": {},\n  \"size\": {},\n  \"downloaded_at\": {}\n}}",
                           json_string(url), optional_text(etag), optional_text(sha256), optional_number(size),
                           optional_number(downloaded_at));
    } catch (const json::exception& e) {
        // dump() throws on text that is not UTF-8, which becomes a Config error here.
        return fail(CoreError::config(fmt::format("model provenance: {}", e.what())));
    }
}

std::optional<Provenance> Provenance::from_json(std::string_view text) {
    // The parser keeps the last of two equal keys without a word, so the keys of the
    // top-level object are watched as they are parsed.
    bool top_is_object = false;
    bool duplicate = false;
    std::set<std::string> seen;
    json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 0 && event == json::parse_event_t::object_start) top_is_object = true;
        // Depth 1 limits this to the keys of the outermost object; nested ones may repeat. A
        // repeated key spoils the record even if it is not one of the five.
        if (top_is_object && depth == 1 && event == json::parse_event_t::key &&
            !seen.insert(parsed.get<std::string>()).second) {
            duplicate = true;
        }
        // Returning true keeps the parsed value; the callback only watches.
        return true;
    };
    json root;
    try {
        root = json::parse(text.begin(), text.end(), watch);
    } catch (const json::exception&) {
        return std::nullopt;
    }
    if (duplicate) return std::nullopt;
    Provenance p;
    if (root.is_object()) {
        for (size_t i = 0; i < std::size(kKeys); ++i) {
            auto it = root.find(std::string(kKeys[i]));
            // Unknown keys are passed over and missing ones leave their field at its default; a
            // known key with a wrong type rejects everything.
            if (it != root.end() && !take_field(p, i, *it)) return std::nullopt;
        }
        return p;
    }
    if (root.is_array()) {
        // Elements fill the fields in kKeys order, and a short array leaves the rest at their
        // defaults: ["u", null, "ab"] sets url and sha256 but no etag. More than five elements are
        // refused.
        if (root.size() > std::size(kKeys)) return std::nullopt;
        for (size_t i = 0; i < root.size(); ++i) {
            if (!take_field(p, i, root[i])) return std::nullopt;
        }
        return p;
    }
    return std::nullopt;
}

std::optional<Provenance> Provenance::read(const std::filesystem::path& file) {
    auto text = file_io::read_file(sidecar(file));
    // A missing or unreadable sidecar gives the same none as a malformed one.
    if (!text) return std::nullopt;
    return from_json(*text);
}

Result<void> Provenance::write(const std::filesystem::path& file) const {
    const std::filesystem::path target = sidecar(file);
    std::filesystem::path temporary = target;
    // Written in full under another name in the same folder, then renamed over the target, so a
    // reader finds the old record or the new one but not half of one.
    temporary += ".tmp";
    const std::string text = KV_TRY(to_json());
    KV_CHECK(file_io::write_file(temporary, text));
    std::error_code ec;
    std::filesystem::rename(temporary, target, ec);
    if (ec) return fail(CoreError::io(target, ec));
    return {};
}

void Provenance::remove(const std::filesystem::path& file) {
    // The error is dropped: having no sidecar to remove is fine.
    std::error_code ec;
    std::filesystem::remove(sidecar(file), ec);
}

std::optional<std::string> Provenance::cached_sha(uint64_t current_size) const {
    // The recorded digest is reused only while the file still has the recorded size; without a
    // recorded size there is nothing to compare, so the result is none.
    if (size && *size == current_size && sha256) return sha256;
    return std::nullopt;
}

std::optional<std::string> normalize_etag(std::string_view value) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!value.empty() && is_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
    // The order matters: blanks hide the weak mark, and the mark hides the opening quote. W/"abc"
    // and "abc" both become abc, and a pair of quotes with nothing inside gives none.
    if (value.starts_with("W/")) value.remove_prefix(2);
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

uint64_t unix_now() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A clock set before 1970 counts as 0; the cast would otherwise turn a negative value into a
    // huge one.
    return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

}  // namespace kavrin_core::provenance
