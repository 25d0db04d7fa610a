// Pictures uploaded for drawing (viewer pages, OCR previews, editor pictures,
// the avatar). An upload gives an owner of the texture; dropping the owner
// frees the texture once the frame that last drew it has been rendered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "core/error.h"

namespace kavrin_desktop::text {

class TextureSink;

// Owns one uploaded texture. Move-only; UI thread only.
class Texture {
public:
    Texture() = default;
    Texture(std::shared_ptr<TextureSink> sink, ImTextureID id, int width, int height)
        : sink_(std::move(sink)), id_(id), width_(width), height_(height) {}
    ~Texture();
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    ImTextureID id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    explicit operator bool() const { return id_ != ImTextureID{}; }

private:
    void reset();
    std::shared_ptr<TextureSink> sink_;
    ImTextureID id_{};
    int width_ = 0;
    int height_ = 0;
};

class TextureSink : public std::enable_shared_from_this<TextureSink> {
public:
    virtual ~TextureSink() = default;
    // Straight-alpha RGBA, width x height x 4 bytes; linear filtering, clamped, no
    // mipmaps. A side above max_side(), an empty image or a short buffer is refused.
    kavrin_core::Result<Texture> upload(std::string_view name, int width, int height,
                                        std::span<const std::uint8_t> rgba);
    virtual int max_side() const = 0;
    virtual std::size_t live() const = 0;
    // After a frame has been rendered: frees what was dropped before it.
    virtual void frame_rendered() = 0;

protected:
    friend class Texture;
    virtual ImTextureID create(std::string_view name, int width, int height, std::span<const std::uint8_t> rgba) = 0;
    virtual void release(ImTextureID id) = 0;
};

// Keeps names and sizes in memory, for headless tests.
class FakeTextureSink final : public TextureSink {
public:
    struct Record {
        std::string name;
        int width = 0;
        int height = 0;
        bool dropped = false;  // released, waiting for the frame to be rendered
    };
    explicit FakeTextureSink(int max_side = 8192) : max_side_(max_side) {}
    int max_side() const override { return max_side_; }
    std::size_t live() const override { return records_.size(); }
    void frame_rendered() override;
    const Record* find(ImTextureID id) const;
    std::vector<Record> records() const;

protected:
    ImTextureID create(std::string_view name, int width, int height, std::span<const std::uint8_t> rgba) override;
    void release(ImTextureID id) override;

private:
    int max_side_;
    std::uintptr_t next_ = 1;
    std::vector<std::pair<std::uintptr_t, Record>> records_;
};

// OpenGL textures; made by the window with its context current.
class GlTextureSink final : public TextureSink {
public:
    GlTextureSink();
    ~GlTextureSink() override;
    int max_side() const override { return max_side_; }
    std::size_t live() const override { return live_; }
    void frame_rendered() override;

protected:
    ImTextureID create(std::string_view name, int width, int height, std::span<const std::uint8_t> rgba) override;
    void release(ImTextureID id) override;

private:
    int max_side_ = 0;
    std::size_t live_ = 0;
    std::vector<unsigned> dropped_;
};

}  // namespace kavrin_desktop::text
