// Counting characters of valid UTF-8 quickly: every editing call walks the run
// texts before its offset, so this is the hot loop of typing in a long flow.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/document/document.h"

namespace kavrin_core::document::edit {

// Characters (Unicode scalar values) of valid UTF-8.
std::size_t count_chars(std::string_view text);
// Characters of a run, of a paragraph (an atomic run holds one character).
inline std::size_t run_len(const Run& run) { return count_chars(run.text); }
std::size_t paragraph_len(const Paragraph& paragraph);
// Byte position of the character at a character offset (the text's size when
// the offset is at or past its end).
std::size_t byte_of(std::string_view text, std::size_t chars);

}  // namespace kavrin_core::document::edit
