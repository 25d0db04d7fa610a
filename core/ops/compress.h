// Making a PDF smaller without touching its look: duplicate streams merged, unused
// objects dropped, unfiltered streams packed, object and cross-reference streams.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/error.h"
#include "core/job.h"
#include "core/ops/document.h"

namespace kavrin_core::ops {

// The bytes saved; 0 when the rewritten file was not smaller and the input was
// copied to `output` unchanged.
Result<std::uint64_t> compress(const std::filesystem::path& input, const std::filesystem::path& output,
                               const job::JobContext& ctx);

// Points every reference to a stream at the first earlier stream with the same
// dictionary and the same stored bytes, and deletes the duplicates. One pass.
void dedup_streams(Document& document);

}  // namespace kavrin_core::ops
