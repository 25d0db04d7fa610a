/*
 * Serves libzip's read and write commands from memory, with a separate buffer and position for
 * each side. Reads come from `input_`, which is never modified, while writes build `output_`, so
 * the old archive stays readable while the new one grows. A write begins by clearing the output
 * and ends in a commit, which sets the flag, or a rollback, which discards the bytes. Failures are
 * kept in `error_` for libzip to fetch with a later command.
 */
#include "core/document/package/memory_source.h"

#include <algorithm>
#include <cstring>

namespace kavrin_core::document::package {

MemorySource::MemorySource(std::span<const std::uint8_t> input, std::size_t expected_output)
    : input_(input), expected_output_(expected_output) {
    zip_error_init(&error_);
}

MemorySource::~MemorySource() { zip_error_fini(&error_); }

zip_source_t* MemorySource::make() { return zip_source_function_create(&MemorySource::callback, this, &error_); }

zip_int64_t MemorySource::callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<MemorySource*>(self)->handle(data, length, command);
}

zip_int64_t MemorySource::handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
                ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE,
                ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
        case ZIP_SOURCE_OPEN:
            read_at_ = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // `read_at_` stays within the input, so the subtraction cannot wrap, and a read at the
            // end returns 0.
            std::size_t n = std::min<std::size_t>(length, input_.size() - read_at_);
            if (n) std::memcpy(data, input_.data() + read_at_, n);
            read_at_ += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            if (length < sizeof(zip_stat_t)) {
                zip_error_set(&error_, ZIP_ER_INVAL, 0);
                return -1;
            }
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = input_.size();
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE:
            // The caller owns this object, so releasing the libzip source frees nothing here.
            return 0;
        case ZIP_SOURCE_SEEK: {
            // libzip works out the new position from the seek arguments and refuses one outside
            // the input, setting `error_`; the old position then stays.
            zip_int64_t at = zip_source_seek_compute_offset(read_at_, input_.size(), data, length, &error_);
            if (at < 0) return -1;
            read_at_ = static_cast<std::size_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(read_at_);
        case ZIP_SOURCE_BEGIN_WRITE:
            output_.clear();
            // The expected size is only a hint that spares reallocations: the output still grows
            // past it when needed.
            output_.reserve(expected_output_);
            write_at_ = 0;
            committed_ = false;
            return 0;
        case ZIP_SOURCE_WRITE: {
            auto* bytes = static_cast<const std::uint8_t*>(data);
            // After a seek back, a write first replaces existing bytes and then appends the rest.
            // With 10 bytes written and the position at 4, a write of 8 replaces 6, appends 2 and
            // leaves the position at 12.
            std::size_t overlap = std::min<std::size_t>(length, output_.size() - write_at_);
            if (overlap) std::memcpy(output_.data() + write_at_, bytes, overlap);
            output_.insert(output_.end(), bytes + overlap, bytes + length);
            write_at_ += length;
            return static_cast<zip_int64_t>(length);
        }
        case ZIP_SOURCE_SEEK_WRITE: {
            // Bounded by what has been written so far, which keeps `write_at_` within the output,
            // as the overlap computed for a write requires.
            zip_int64_t at = zip_source_seek_compute_offset(write_at_, output_.size(), data, length, &error_);
            if (at < 0) return -1;
            write_at_ = static_cast<std::size_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return static_cast<zip_int64_t>(write_at_);
        case ZIP_SOURCE_COMMIT_WRITE:
            committed_ = true;
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            output_.clear();
            write_at_ = 0;
            return 0;
        default:
            zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace kavrin_core::document::package
