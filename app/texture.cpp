#include "app/texture.h"

#include <GL/gl.h>

#include <atomic>

namespace kavrin_desktop::texture {

namespace {
std::atomic<bool> g_ready{false};
}  // namespace

void set_renderer_ready(bool ready) { g_ready = ready; }
bool renderer_ready() { return g_ready; }

Texture Texture::upload(std::span<const std::uint8_t> rgba, int width, int height) {
    Texture t;
    if (!renderer_ready() || rgba.empty() || width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return t;
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    t.id_ = id;
    return t;
}

void Texture::release() {
    if (id_) {
        const GLuint id = id_;
        glDeleteTextures(1, &id);
        id_ = 0;
    }
}

}  // namespace kavrin_desktop::texture
