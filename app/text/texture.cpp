/*
 * Checks pictures before upload and ties each texture id to the one owner that gives it back.
 * upload() refuses bad input, has the concrete sink create the texture and wraps the id in a
 * Texture that shares ownership of the sink, so the sink outlives it. In the fake sink release()
 * only marks a record; frame_rendered() then erases it.
 */
#include "app/text/texture.h"

#include <algorithm>

#include <fmt/format.h>

namespace kavrin_desktop::text {

Texture::~Texture() { reset(); }

Texture::Texture(Texture&& o) noexcept
    : sink_(std::move(o.sink_)), id_(std::exchange(o.id_, ImTextureID{})), width_(o.width_), height_(o.height_) {}

Texture& Texture::operator=(Texture&& o) noexcept {
    if (this != &o) {
        // Gives the old texture back to its own sink before sink_ is overwritten; a self-move
        // would free the texture being kept, hence the check.
        reset();
        sink_ = std::move(o.sink_);
        id_ = std::exchange(o.id_, ImTextureID{});
        width_ = o.width_;
        height_ = o.height_;
    }
    return *this;
}

void Texture::reset() {
    if (sink_ && id_ != ImTextureID{}) sink_->release(id_);
    id_ = ImTextureID{};
    sink_.reset();
}

kavrin_core::Result<Texture> TextureSink::upload(std::string_view name, int width, int height,
                                                 std::span<const std::uint8_t> rgba) {
    using kavrin_core::CoreError;
    if (width <= 0 || height <= 0)
        return std::unexpected(CoreError::conversion(fmt::format("image {} is empty ({}x{})", name, width, height)));
    if (width > max_side() || height > max_side())
        return std::unexpected(CoreError::conversion(
            fmt::format("image {} is too large to show ({}x{}, at most {} px a side)", name, width, height, max_side())));
    // Widened before multiplying, as 32768 x 32768 x 4 is 2^32 and overflows a 32-bit int.
    if (rgba.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return std::unexpected(CoreError::conversion(fmt::format("image {} has too few pixels", name)));
    // The sink must be held by a shared_ptr, or shared_from_this() throws.
    return Texture(shared_from_this(), create(name, width, height, rgba), width, height);
}

// ---- Fake ----

ImTextureID FakeTextureSink::create(std::string_view name, int width, int height, std::span<const std::uint8_t>) {
    // Counts from 1, so no id equals the zero that means no texture.
    const std::uintptr_t id = next_++;
    records_.push_back({id, Record{std::string(name), width, height, false}});
    return reinterpret_cast<ImTextureID>(id);
}

void FakeTextureSink::release(ImTextureID id) {
    for (auto& [key, r] : records_)
        if (key == reinterpret_cast<std::uintptr_t>(id)) r.dropped = true;
}

void FakeTextureSink::frame_rendered() {
    std::erase_if(records_, [](const auto& kv) { return kv.second.dropped; });
}

// Finds dropped records too, until frame_rendered() erases them; the pointer is into records_, so
// a later create() can invalidate it.
const FakeTextureSink::Record* FakeTextureSink::find(ImTextureID id) const {
    for (const auto& [key, r] : records_)
        if (key == reinterpret_cast<std::uintptr_t>(id)) return &r;
    return nullptr;
}

std::vector<FakeTextureSink::Record> FakeTextureSink::records() const {
    std::vector<Record> out;
    for (const auto& kv : records_) out.push_back(kv.second);
    return out;
}

}  // namespace kavrin_desktop::text
