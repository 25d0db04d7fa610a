// A page tool's outcome as bytes: what a tool child writes on its standard output
// and the program reads back. The error keeps what the interface words it by (the
// fault, the file, the page numbers).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace kavrin_core::ops {

using ToolOutcome = Result<std::vector<std::filesystem::path>>;

std::string encode_outcome(const ToolOutcome& outcome);
// None when the bytes are not a whole outcome.
std::optional<ToolOutcome> decode_outcome(std::string_view bytes);

}  // namespace kavrin_core::ops
