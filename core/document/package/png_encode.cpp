// Re-encoding a picture of a type no office program names as PNG.
#include <cstdint>
#include <limits>
#include <memory>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "core/document/package/media.h"

namespace kavrin_core::document::package {

namespace {

struct PixelsDeleter {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};

// The PNG writer may call this several times, so each chunk goes on the end of the Bytes that
// to_png passes as context.
void append_bytes(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

}  // namespace

std::optional<Bytes> to_png(const Bytes& data) {
    // stb takes lengths as int, so a longer input would be cut by the casts below.
    if (data.empty() || data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    // Refuse pictures whose pixels would not fit comfortably in memory.
    if (!stbi_info_from_memory(data.data(), static_cast<int>(data.size()), &width, &height, &channels)) {
        return std::nullopt;
    }
    // Checked from the header alone, before any pixels are decoded. The product is taken in 64
    // bits so it cannot overflow: 16384 x 16384 is exactly 1 << 28 and passes.
    if (width <= 0 || height <= 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > (1ull << 28)) {
        return std::nullopt;
    }
    // The final 0 keeps the picture's own channel count, so `channels` matches the buffer.
    std::unique_ptr<unsigned char, PixelsDeleter> pixels(
        stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &width, &height, &channels, 0));
    if (!pixels) return std::nullopt;
    Bytes out;
    // Rows are packed without padding, one byte a channel.
    if (!stbi_write_png_to_func(append_bytes, &out, width, height, channels, pixels.get(), width * channels)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace kavrin_core::document::package
