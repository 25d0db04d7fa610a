// An open file as qpdf's input, read through a window of its own. qpdf asks its input
// where it is and moves about in it for every few bytes it parses; through a stdio
// file each of those asks the kernel, which made a streamed tool take twice the time
// of one holding the bytes.
#pragma once

#include <memory>
#include <string>

#include <qpdf/InputSource.hh>

#include "core/file_io.h"

namespace kavrin_core::ops {

// Owns `fd` and closes it with itself. Read faults throw QPDFSystemError, as qpdf's
// own file input does.
std::shared_ptr<InputSource> file_source(file_io::Fd fd, std::string name);

}  // namespace kavrin_core::ops
