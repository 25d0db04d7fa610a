// Office packages locked with a password: an OOXML file encrypted into a
// compound file, or an OpenDocument package whose manifest encrypts its content.
// They cannot be read without the password, which the program never asks for.
#pragma once

#include <filesystem>

namespace kavrin_core::document::kind {

// Reads the compound file's directory or the package's manifest only; any
// read failure counts as not locked (the readers then say what is wrong).
bool is_password_protected(const std::filesystem::path& path);

}  // namespace kavrin_core::document::kind
