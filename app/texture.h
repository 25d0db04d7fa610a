// Pictures uploaded to the renderer: one owner per texture, freed with it.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include <imgui.h>

namespace kavrin_desktop::texture {

class Texture {
public:
    Texture() = default;
    Texture(Texture&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
    Texture& operator=(Texture&& o) noexcept {
        if (this != &o) {
            release();
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    ~Texture() { release(); }

    // RGBA rows with straight alpha, linear filtering. An empty texture when no renderer runs
    // or the picture is empty.
    static Texture upload(std::span<const std::uint8_t> rgba, int width, int height);

    explicit operator bool() const { return id_ != 0; }
    ImTextureID id() const { return reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(id_)); }

private:
    void release();
    unsigned int id_ = 0;
};

// Whether a renderer with a current context exists; the window sets it once its context is
// made. Headless frames upload nothing.
void set_renderer_ready(bool ready);
bool renderer_ready();

}  // namespace kavrin_desktop::texture
