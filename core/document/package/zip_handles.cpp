/*
 * Turns libzip errors into text the caller owns, whether given as a code, an error object or an
 * archive's last error.
 */
#include "core/document/package/zip_handles.h"

namespace kavrin_core::document::package {

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // Copied before zip_error_fini, which may free the message.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

std::string zip_error_text(zip_t* archive) { return zip_error_strerror(zip_get_error(archive)); }

}  // namespace kavrin_core::document::package
