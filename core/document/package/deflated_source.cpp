/*
 * Compresses parts with raw Deflate, checks or undoes such compression, and serves the result to
 * libzip through a callback. Written bytes gather in a buffer, and each full 65,536-byte piece
 * passes through `drain` into the output, while size and CRC are counted on the uncompressed side.
 * `finish` or `finish_piece` ends the stream and moves the output out, so either is the last call
 * on a `Deflating`. A `DeflatedSource` then holds the compressed bytes, and its callback hands
 * them to libzip with the size and CRC.
 */
#include "core/document/package/deflated_source.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace kavrin_core::document::package {

namespace {

// zlib counts in 32 bits: it is fed and drained in pieces of at most this.
constexpr std::size_t kPiece = 1 << 16;

}  // namespace

Deflating::Deflating() {
    // Negative window bits select raw Deflate, with no zlib header or trailer, as ZIP entries
    // require. `open_` records that zlib holds state to be freed, `ok_` that the output is still
    // good; a later failure clears `ok_` alone.
    open_ = deflateInit2(&z_, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    ok_ = open_;
    pending_.reserve(kPiece);
}

Deflating::~Deflating() {
    if (open_) deflateEnd(&z_);
}

void Deflating::write(std::string_view text) {
    out_.size += text.size();
    out_.crc = static_cast<std::uint32_t>(
        crc32_z(out_.crc, reinterpret_cast<const Bytef*>(text.data()), text.size()));
    while (!text.empty()) {
        // With 65,530 bytes pending and 20 written, 6 fill the buffer and are drained, and the
        // other 14 start the next piece.
        const std::size_t n = std::min(text.size(), kPiece - pending_.size());
        pending_.append(text.substr(0, n));
        text.remove_prefix(n);
        if (pending_.size() == kPiece) drain(Z_NO_FLUSH);
    }
}

void Deflating::write(std::span<const std::uint8_t> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Hands all pending bytes to zlib and appends whatever comes out, in rounds of up to 65,536 bytes.
// A round that fills its room is followed by another, since zlib may hold more output; Z_FINISH
// goes on until the stream ends.
void Deflating::drain(int flush) {
    if (!ok_) {
        // After a failure the buffer is still emptied, so that `write` keeps making progress and
        // holds no more than one piece.
        pending_.clear();
        return;
    }
    z_.next_in = reinterpret_cast<Bytef*>(pending_.data());
    z_.avail_in = static_cast<uInt>(pending_.size());
    int status = Z_OK;
    do {
        const std::size_t done = out_.data.size();
        // Grown by what comes out, never sized for the input: the compressed part is small.
        out_.data.resize(done + kPiece);
        z_.next_out = out_.data.data() + done;
        z_.avail_out = static_cast<uInt>(kPiece);
        status = deflate(&z_, flush);
        out_.data.resize(done + kPiece - z_.avail_out);
        // Z_BUF_ERROR is no failure: it comes when the round before filled its room exactly and
        // nothing was left to put out.
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) ok_ = false;
    } while (ok_ && status != Z_STREAM_END && (z_.avail_out == 0 || flush == Z_FINISH));
    if (z_.avail_in != 0 || (flush == Z_FINISH && status != Z_STREAM_END)) ok_ = false;
    pending_.clear();
}

std::optional<Deflated> Deflating::finish_piece() && {
    // A sync flush closes the current block and adds an empty stored one, which brings the output
    // to a byte boundary without marking the end of the stream.
    if (ok_) drain(Z_SYNC_FLUSH);
    if (open_) deflateEnd(&z_);
    // Keeps the destructor from ending the same stream twice.
    open_ = false;
    if (!ok_) return std::nullopt;
    out_.data.shrink_to_fit();
    return std::move(out_);
}

void append(Deflated& into, const Deflated& piece) {
    into.data.insert(into.data.end(), piece.data.begin(), piece.data.end());
    // The joined checksum follows from both checksums and the second piece's uncompressed length,
    // so nothing is inflated here. Passing the compressed length would give a wrong CRC.
    into.crc = static_cast<std::uint32_t>(crc32_combine(into.crc, piece.crc, static_cast<z_off_t>(piece.size)));
    into.size += piece.size;
}

std::optional<Deflated> Deflating::finish() && {
    // Runs even with nothing pending: the final block still has to be written, for an empty part
    // too.
    if (ok_) drain(Z_FINISH);
    if (open_) deflateEnd(&z_);
    open_ = false;
    if (!ok_) return std::nullopt;
    out_.data.shrink_to_fit();
    return std::move(out_);
}

DeflatedSource::DeflatedSource(std::span<const std::uint8_t> data) {
    Deflating deflating;
    deflating.write(data);
    if (std::optional<Deflated> part = std::move(deflating).finish()) {
        compressed_ = std::move(part->data);
        size_ = part->size;
        crc_ = part->crc;
    } else {
        failed_ = true;
    }
}

// Size and checksum are taken as given; `intact` is the function that compares them with the data.
DeflatedSource::DeflatedSource(Deflated part)
    : compressed_(std::move(part.data)), size_(part.size), crc_(part.crc) {}

bool intact(const Deflated& part) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    // One window is reused for every round, so memory use does not grow with the part.
    std::vector<std::uint8_t> window(kPiece);
    z.next_in = const_cast<Bytef*>(part.data.data());
    std::size_t left_in = part.data.size();
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.avail_in == 0 && left_in > 0) {
            z.avail_in = static_cast<uInt>(std::min(kPiece, left_in));
            left_in -= z.avail_in;
        }
        z.next_out = window.data();
        z.avail_out = static_cast<uInt>(window.size());
        const uInt had = z.avail_in;
        status = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = window.size() - z.avail_out;
        size += made;
        crc = static_cast<std::uint32_t>(crc32_z(crc, window.data(), made));
        if (status == Z_OK && made == 0 && had == z.avail_in) break;  // the data ends early
    }
    inflateEnd(&z);
    // Bytes left over after the end of the stream count as damage too, as does a size or checksum
    // that differs.
    return status == Z_STREAM_END && z.avail_in == 0 && left_in == 0 && size == part.size && crc == part.crc;
}

std::optional<Bytes> inflate_part(const Deflated& part) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    // One byte of room past the size: data that inflates to more shows as such.
    Bytes out(part.size + 1);
    z.next_in = const_cast<Bytef*>(part.data.data());
    std::size_t left_in = part.data.size(), out_done = 0;
    int status = Z_OK;
    while (true) {
        if (z.avail_in == 0 && left_in > 0) {
            z.avail_in = static_cast<uInt>(std::min(kPiece, left_in));
            left_in -= z.avail_in;
        }
        z.next_out = out.data() + out_done;
        // For a size of 100 the buffer has 101 bytes: longer data fills the extra byte, `out_done`
        // becomes 101 and the part is refused.
        z.avail_out = static_cast<uInt>(std::min(kPiece, out.size() - out_done));
        const uInt room = z.avail_out, had = z.avail_in;
        status = inflate(&z, Z_NO_FLUSH);
        out_done += room - z.avail_out;
        if (status != Z_OK) break;
        // No progress: the data ends early or inflates past its size.
        if (room == z.avail_out && had == z.avail_in) break;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END || out_done != part.size) return std::nullopt;
    out.resize(part.size);
    if (static_cast<std::uint32_t>(crc32_z(0, out.data(), out.size())) != part.crc) return std::nullopt;
    return out;
}

zip_source_t* DeflatedSource::make(zip_t* archive) {
    if (failed_) return nullptr;
    return zip_source_function(archive, &DeflatedSource::callback, this);
}

zip_int64_t DeflatedSource::callback(void* self_ptr, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<DeflatedSource*>(self_ptr);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_OPEN:
            // Each open starts again from the first byte, so the source can be read more than
            // once.
            self->read_at_ = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // `read_at_` never passes the end, so the subtraction cannot wrap; at the end it gives
            // 0, which libzip takes as end of data.
            std::size_t n = std::min<std::size_t>(length, self->compressed_.size() - self->read_at_);
            if (n) std::memcpy(data, self->compressed_.data() + self->read_at_, n);
            self->read_at_ += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
        // Nothing to free: the object belongs to the caller, not to the libzip source.
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) return -1;
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = self->size_;
            st->comp_size = self->compressed_.size();
            // Naming Deflate as the method tells libzip that the bytes are already compressed;
            // `size` is the uncompressed length and `comp_size` that of the bytes served.
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = self->crc_;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: {
            zip_error_t error;
            // No error state is kept between calls, so any failure is reported as an internal
            // error.
            zip_error_init_with_code(&error, ZIP_ER_INTERNAL);
            zip_int64_t n = zip_error_to_data(&error, data, length);
            zip_error_fini(&error);
            return n;
        }
        default:
            return -1;
    }
}

}  // namespace kavrin_core::document::package
