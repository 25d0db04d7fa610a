// libarchive, loaded when the PDF engine's download is unpacked rather than with the
// program: it brings XML, ACL and several compression libraries the start does not need.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include "core/error.h"

namespace kavrin_core::models {

// The functions of libarchive the program calls.
#define KAVRIN_ARCHIVE_FUNCTIONS(X)                                                                 \
    X(archive_read_new) X(archive_read_free) X(archive_read_support_filter_gzip)                   \
    X(archive_read_support_format_tar) X(archive_read_open_filename) X(archive_read_next_header)   \
    X(archive_read_data) X(archive_error_string) X(archive_entry_pathname) X(archive_entry_filetype)

struct ArchiveLibrary {
#define KAVRIN_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    KAVRIN_ARCHIVE_FUNCTIONS(KAVRIN_ARCHIVE_MEMBER)
#undef KAVRIN_ARCHIVE_MEMBER
};

// Loads libarchive once (the first call; later calls return the same). An Other error when
// the library or one of its functions is missing.
Result<const ArchiveLibrary*> load_libarchive();

}  // namespace kavrin_core::models
