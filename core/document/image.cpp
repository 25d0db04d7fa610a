/*
 * Wraps encoded picture bytes and a format name into an Image, taking its display size from the
 * picture data.
 */
#include <utility>

#include "core/document/document.h"
#include "core/document/picture.h"

namespace kavrin_core::document {

Image Image::from_data(Bytes data, std::string format) {
    Image image;
    // Measured before the move below empties data; 96 pixels become 72 points.
    if (std::optional<PictureSize> size = picture_size(data)) {
        // 96 pixels per inch to 72 points per inch.
        image.width = static_cast<float>(static_cast<double>(size->width) * 0.75);
        image.height = static_cast<float>(static_cast<double>(size->height) * 0.75);
    }
    image.data = std::move(data);
    image.format = std::move(format);
    return image;
}

}  // namespace kavrin_core::document
