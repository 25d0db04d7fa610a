#include "core/document/package/deflated_source.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace kavrin_core::document::package {

namespace {

constexpr std::size_t chunk = std::numeric_limits<uInt>::max() / 2;

}  // namespace

DeflatedSource::DeflatedSource(std::span<const std::uint8_t> data) : size_(data.size()) {
    crc_ = static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    compressed_.resize(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    std::size_t left_in = data.size();
    std::size_t out_done = 0;
    int status = Z_OK;
    do {
        // zlib counts in 32 bits: feed and drain it in pieces.
        if (z.avail_in == 0 && left_in > 0) {
            z.avail_in = static_cast<uInt>(std::min(chunk, left_in));
            left_in -= z.avail_in;
        }
        if (out_done == compressed_.size()) compressed_.resize(compressed_.size() * 2 + 64);
        z.next_out = compressed_.data() + out_done;
        z.avail_out = static_cast<uInt>(std::min(chunk, compressed_.size() - out_done));
        uInt room = z.avail_out;
        status = deflate(&z, left_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        out_done += room - z.avail_out;
    } while (status == Z_OK || status == Z_BUF_ERROR);
    compressed_.resize(out_done);
    deflateEnd(&z);
}

zip_source_t* DeflatedSource::make(zip_t* archive) {
    return zip_source_function(archive, &DeflatedSource::callback, this);
}

zip_int64_t DeflatedSource::callback(void* self_ptr, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* self = static_cast<DeflatedSource*>(self_ptr);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_OPEN:
            self->read_at_ = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            std::size_t n = std::min<std::size_t>(length, self->compressed_.size() - self->read_at_);
            if (n) std::memcpy(data, self->compressed_.data() + self->read_at_, n);
            self->read_at_ += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) return -1;
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = self->size_;
            st->comp_size = self->compressed_.size();
            st->comp_method = ZIP_CM_DEFLATE;
            st->crc = self->crc_;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: {
            zip_error_t error;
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
