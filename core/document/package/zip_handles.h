// Owners of libzip handles and the wording of its failures.
#pragma once

#include <zip.h>

#include <memory>
#include <string>

namespace kavrin_core::document::package {

struct ZipDiscard {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipSourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using ZipSourcePtr = std::unique_ptr<zip_source_t, ZipSourceFree>;

struct ZipFileClose {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileClose>;

// The text of a libzip error code.
std::string zip_error_text(int code);
std::string zip_error_text(zip_error_t* error);
// The last error of an archive.
std::string zip_error_text(zip_t* archive);

}  // namespace kavrin_core::document::package
