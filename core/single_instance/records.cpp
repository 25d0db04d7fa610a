/*
 * Turns the endpoint and message records into JSON text and back. Both parsers go through
 * parse_object(), which yields a JSON object with no repeated top-level key, then fetch each
 * required value with field() and check its type before converting it. A failure comes back as
 * nothing, and the parsers leave the reason in `why` when the caller gave one. A path is a string
 * of bytes, which JSON text cannot always carry, so encode() and parse_message() must agree on the
 * second, Base64 form.
 */
#include "core/single_instance/records.h"

#include <nlohmann/json.hpp>

#include <set>

#include "core/base64.h"
#include "core/utf8.h"

namespace kavrin_core::single_instance {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Parses one JSON object, refusing a key that appears twice at the top level.
std::optional<json> parse_object(std::string_view text, std::string* why) {
    std::set<std::string> seen;
    bool repeated = false;
    auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
        // The finished object keeps one value per key, so a repeat has to be caught while parsing:
        // {"port":1,"port":2} would otherwise read as port 2. Depth 1 is a key of the outermost
        // object; keys of nested values come deeper and may repeat.
        if (depth == 1 && event == json::parse_event_t::key && !seen.insert(parsed.get<std::string>()).second) {
            repeated = true;
        }
        return true;
    };
    json value;
    try {
        value = json::parse(text.begin(), text.end(), watch);
    } catch (const json::exception& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
    if (!value.is_object()) {
        if (why) *why = "not a JSON object";
        return std::nullopt;
    }
    if (repeated) {
        if (why) *why = "a key appears twice";
        return std::nullopt;
    }
    return value;
}

// The pointer returned leads into `object` and is good for as long as that object lives unchanged.
const json* field(const json& object, const char* key, std::string* why) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (why) *why = std::string("missing field `") + key + "`";
        return nullptr;
    }
    return &*it;
}

// The parsers call this before a comma and drop its false, so one statement both sets the reason
// and returns nothing.
bool wrong_type(const char* key, std::string* why) {
    if (why) *why = std::string("invalid type for `") + key + "`";
    return false;
}

}  // namespace

std::optional<std::string> encode(const Endpoint& endpoint) {
    ordered_json j;
    j["port"] = endpoint.port;
    j["token"] = endpoint.token;
    try {
        return j.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> encode(const Message& message) {
    ordered_json j;
    j["token"] = message.token;
    // Set before the loop so that an empty list still goes out as an array: parse_message()
    // refuses a record without "paths".
    j["paths"] = ordered_json::array();
    bool all_text = true;
    for (const auto& p : message.paths) {
        if (p.native().find('\0') != std::string::npos) return std::nullopt;  // the receiver refuses it
        // One path that is not UTF-8 turns this false for the whole message. With "a" and one
        // Latin-1 name, both paths go out in both arrays, which keeps the two lists in step by
        // index.
        all_text = all_text && utf8::valid(p.native());
        j["paths"].push_back(utf8::lossy(p.native()));
    }
    // A name that is not UTF-8 (a Latin-1 name off an old archive) cannot be JSON text: every
    // path then also goes as its bytes, which the receiver prefers to the readable form.
    if (!all_text) {
        j[kPathBytesKey] = ordered_json::array();
        for (const auto& p : message.paths) {
            const std::string& raw = p.native();
            j[kPathBytesKey].push_back(base64_encode({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()}));
        }
    }
    try {
        return j.dump();  // throws on text that is not UTF-8
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<Endpoint> parse_endpoint(std::string_view text, std::string* why) {
    auto object = parse_object(text, why);
    if (!object) return std::nullopt;
    const json* port = field(*object, "port", why);
    const json* token = field(*object, "token", why);
    if (!port || !token) return std::nullopt;
    // Negative numbers and fractions are not unsigned in the parsed JSON, so -1 and 80.0 fail the
    // first test. The range is checked on 64 bits before narrowing: 65535 passes, while 65536 is
    // refused instead of wrapping to 0.
    if (!port->is_number_unsigned() || port->get<uint64_t>() > 65535) return wrong_type("port", why), std::nullopt;
    if (!token->is_string()) return wrong_type("token", why), std::nullopt;
    return Endpoint{static_cast<uint16_t>(port->get<uint64_t>()), token->get<std::string>()};
}

std::optional<Message> parse_message(std::string_view text, std::string* why) {
    auto object = parse_object(text, why);
    if (!object) return std::nullopt;
    const json* token = field(*object, "token", why);
    const json* paths = field(*object, "paths", why);
    if (!token || !paths) return std::nullopt;
    if (!token->is_string()) return wrong_type("token", why), std::nullopt;
    if (!paths->is_array()) return wrong_type("paths", why), std::nullopt;
    Message message{token->get<std::string>(), {}};
    message.paths.reserve(paths->size());
    for (const json& p : *paths) {
        if (!p.is_string()) return wrong_type("paths", why), std::nullopt;
        std::string path = p.get<std::string>();
        // No path can hold a NUL: opening one would open the file named by the text before it.
        if (path.find('\0') != std::string::npos) {
            if (why) *why = "a path holds a NUL byte";
            return std::nullopt;
        }
        message.paths.emplace_back(std::move(path));
    }
    if (auto it = object->find(kPathBytesKey); it != object->end()) {
        // Entry i replaces path i below, so a count that differs, such as two entries for three
        // paths, makes the whole record invalid rather than mixing the two forms.
        if (!it->is_array() || it->size() != message.paths.size()) return wrong_type(kPathBytesKey, why), std::nullopt;
        for (size_t i = 0; i < it->size(); ++i) {
            const json& item = (*it)[i];
            auto bytes = item.is_string() ? base64_decode(item.get<std::string>()) : std::nullopt;
            if (!bytes) return wrong_type(kPathBytesKey, why), std::nullopt;
            std::string raw(bytes->begin(), bytes->end());
            // Base64 can carry any byte, so the check made on the text form says nothing about
            // these bytes and is made again.
            if (raw.find('\0') != std::string::npos) {
                if (why) *why = "a path holds a NUL byte";
                return std::nullopt;
            }
            message.paths[i] = std::filesystem::path(std::move(raw));
        }
    }
    return message;
}

}  // namespace kavrin_core::single_instance
