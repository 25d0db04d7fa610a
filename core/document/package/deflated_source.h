// A libzip source holding a part already compressed with raw Deflate at level
// 6: libzip writes its data as is, so every new entry is compressed exactly
// that way, whatever the entry it replaces was compressed with.
#pragma once

#include <zip.h>

#include <cstdint>
#include <span>

#include "core/document/document.h"

namespace kavrin_core::document::package {

class DeflatedSource {
public:
    explicit DeflatedSource(std::span<const std::uint8_t> data);
    DeflatedSource(const DeflatedSource&) = delete;
    DeflatedSource& operator=(const DeflatedSource&) = delete;

    // A new libzip source reading this object, which must outlive it.
    zip_source_t* make(zip_t* archive);

private:
    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command);

    Bytes compressed_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    std::size_t read_at_ = 0;
};

}  // namespace kavrin_core::document::package
