/*
 * Writes a tar archive into a string through libarchive, whose write callback appends each block
 * of finished output to it.
 */
#include "tests/support/tgz.h"

#include <archive.h>
#include <archive_entry.h>

namespace kavrin_test {

std::string tgz(const std::vector<std::pair<std::string, std::string>>& entries, bool gzip) {
    std::string out;
    archive* a = archive_write_new();
    if (gzip) archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* client, const void* data, size_t n) -> la_ssize_t {
            static_cast<std::string*>(client)->append(static_cast<const char*>(data), n);
            // Returning n tells libarchive the whole block was taken.
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& [name, bytes] : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        // The size goes into the header, so it must be set before the header is written.
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0755);
        archive_write_header(a, e);
        archive_write_data(a, bytes.data(), bytes.size());
        archive_entry_free(e);
    }
    // Closing writes the end of the archive and flushes the compressor through the callback, so it
    // must come before `out` is returned.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace kavrin_test
