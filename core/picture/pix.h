// The one owner of a Leptonica image.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace kavrin_core::picture {

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

}  // namespace kavrin_core::picture
