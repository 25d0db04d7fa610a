// A libzip source over bytes in memory that writes a new archive straight
// into a byte vector: zip_close reads the old archive from `input` and
// leaves the new one in `output`, with no copy in between.
#pragma once

#include <zip.h>

#include <cstdint>
#include <span>

#include "core/document/document.h"

namespace kavrin_core::document::package {

class MemorySource {
public:
    MemorySource(std::span<const std::uint8_t> input, std::size_t expected_output);
    ~MemorySource();
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;

    // A new libzip source that calls back into this object, which must
    // outlive it; nullptr on failure (see `error()`).
    zip_source_t* make();

    // The archive written, once zip_close has committed it.
    Bytes take_output() { return std::move(output_); }
    bool committed() const { return committed_; }
    zip_error_t* error() { return &error_; }

private:
    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command);
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command);

    std::span<const std::uint8_t> input_;
    std::size_t read_at_ = 0;
    std::size_t expected_output_;
    Bytes output_;
    std::size_t write_at_ = 0;
    bool committed_ = false;
    zip_error_t error_;
};

}  // namespace kavrin_core::document::package
