// The translation service's wire format: the JSON request body and the rules
// for reading its answer.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace kavrin_core::translate::wire {

// Compact JSON {"body":{"lang_from":…,"lang_to":…,"resultCase":…,"text":…}},
// keys in byte order, non-ASCII written as UTF-8.
std::string request_body(std::string_view text, std::string_view lang_from, std::string_view lang_to,
                         std::string_view result_case);

// The translation in an answer, or the Network error the answer stands for.
// The body is read as UTF-8 with U+FFFD for malformed bytes. A 2xx answer
// gives its string "result" with the surrounding whitespace trimmed and
// without the characters an XML document cannot hold.
Result<std::string> read_answer(long status, std::string_view body);

}  // namespace kavrin_core::translate::wire
