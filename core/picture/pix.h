// The one owner of a Leptonica image.
#pragma once

#include <memory>

#include "core/picture/lept_library.h"

namespace kavrin_core::picture {

struct PixDeleter {
    void operator()(PIX* p) const { lept().pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

}  // namespace kavrin_core::picture
