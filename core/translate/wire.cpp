/*
 * Builds the JSON body of a translation request and turns the status and body of the reply into
 * text or an error. The status is judged before the "result" member is looked for, so an error
 * status fails even if a result came with it. Both failure paths log a long excerpt to stderr and
 * put the output of error::service_words in the returned error.
 */
#include "core/translate/wire.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/translate/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::translate::wire {

std::string request_body(std::string_view text, std::string_view lang_from, std::string_view lang_to,
                         std::string_view result_case) {
    // nlohmann::json objects are ordered maps, so the keys come out sorted.
    nlohmann::json inner = {
        {"lang_from", lang_from},
        {"lang_to", lang_to},
        {"resultCase", result_case},
        {"text", text},
    };
    nlohmann::json outer = {{"body", std::move(inner)}};
    // The -1 keeps the text on one line and `false` leaves non-ASCII unescaped. The replace
    // handler writes U+FFFD for ill-formed UTF-8, where the default handler would throw.
    return outer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The string member `key` of a top-level object, if there is one.
const std::string* string_member(const nlohmann::json& doc, const char* key) {
    // A failed parse gives a discarded value, which is no object and so ends here too. The pointer
    // returned below points into `doc` and is valid only while that lives.
    if (!doc.is_object()) return nullptr;
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

Result<std::string> read_answer(long status, std::string_view body) {
    // The JSON parser rejects ill-formed UTF-8, so without this step one bad byte would lose the
    // whole answer.
    const std::string text = utf8::lossy(body);
    // Not JSON counts as null.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);

    if (status < 200 || status > 299) {
        const std::string* error = string_member(doc, "error");
        // A line of the service's words is kept to show; the whole of them goes to the log.
        const std::string_view said = error ? std::string_view(*error) : std::string_view(text);
        // The size logged is the full one, but at most 65536 bytes are printed: 100000 bytes are
        // reported as such and cut. The cap also keeps the precision within int.
        std::fprintf(stderr, "translation failed (HTTP %ld, %zu bytes): %.*s\n", status, said.size(),
                     static_cast<int>(std::min<std::size_t>(said.size(), 64u << 10)), said.data());
        std::string message = error::service_words(said);
        // Must be formatted before `message` is moved into the error.
        std::string shown = fmt::format("translation failed (HTTP {}): {}", status, message);
        return fail(CoreError::service(std::move(shown), status, std::move(message)));
    }
    // A 2xx answer with an empty body, such as a 204, also lands in the error branch below.
    const std::string* result = string_member(doc, "result");
    if (result == nullptr) {
        std::fprintf(stderr, "unexpected translation response (%zu bytes): %.*s\n", text.size(),
                     static_cast<int>(std::min<std::size_t>(text.size(), 64u << 10)), text.data());
        std::string words = error::service_words(text);
        error::Network damaged{fmt::format("unexpected translation response: {}", words), 0, words, false,
                               error::NetFault::Damaged};
        return fail(CoreError(std::move(damaged)));
    }
    // Filtering comes first because a control character at the edge would shield the space behind
    // it: U+0001, space, "hi" becomes "hi", while trimming first would leave " hi".
    return std::string(unicode::trim_white_space(unicode::without_xml_forbidden(*result)));
}

}  // namespace kavrin_core::translate::wire
