// A libzip source holding a part already compressed with raw Deflate at level
// 6: libzip writes its data as is, so every new entry is compressed exactly
// that way, whatever the entry it replaces was compressed with.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/document/document.h"

namespace kavrin_core::document::package {

// A part's raw Deflate data with the size and checksum of what it inflates to.
struct Deflated {
    Bytes data;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// A part compressed as it is written, at the level of every new entry: a long
// document's markup goes into the package piece by piece and never stands
// whole in memory, neither as text nor at its uncompressed size.
class Deflating {
public:
    Deflating();
    Deflating(const Deflating&) = delete;
    Deflating& operator=(const Deflating&) = delete;
    ~Deflating();

    void write(std::string_view text);
    void write(std::span<const std::uint8_t> bytes);
    // Ends the stream: every byte written, compressed; none when zlib failed.
    std::optional<Deflated> finish() &&;
    // The same for a piece that others follow (see `append`): it ends on a byte, no block
    // of it the last.
    std::optional<Deflated> finish_piece() &&;

private:
    void drain(int flush);

    z_stream z_{};
    std::string pending_;  // small writes gathered before zlib sees them
    Deflated out_;
    bool open_ = false;
    bool ok_ = false;
};

class DeflatedSource {
public:
    explicit DeflatedSource(std::span<const std::uint8_t> data);
    explicit DeflatedSource(Deflated part);
    DeflatedSource(const DeflatedSource&) = delete;
    DeflatedSource& operator=(const DeflatedSource&) = delete;

    // A new libzip source reading this object, which must outlive it; null when the data
    // could not be compressed.
    zip_source_t* make(zip_t* archive);

private:
    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command);

    Bytes compressed_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
    std::size_t read_at_ = 0;
    bool failed_ = false;
};

// Puts `piece` after what `into` holds: deflated pieces from streams of their own, all
// but the last made by `finish_piece`, join into one part (none reaches back into another).
void append(Deflated& into, const Deflated& piece);

// The data inflates, all of it, to the size and checksum it claims: checked in pieces,
// the part never inflated whole.
bool intact(const Deflated& part);
// What a deflated part inflates to, or none when its data is broken.
std::optional<Bytes> inflate_part(const Deflated& part);

}  // namespace kavrin_core::document::package
