/*
 * Uploads RGBA pictures as OpenGL textures while the renderer flag is set and deletes them on
 * release, so both need the context current.
 */
#include "app/texture.h"

#include <GL/gl.h>

#include "app/text/gl_texture_util.h"

#include <atomic>

namespace kavrin_desktop::texture {

namespace {
std::atomic<bool> g_ready{false};
}  // namespace

void set_renderer_ready(bool ready) { g_ready = ready; }
bool renderer_ready() { return g_ready; }

Texture Texture::upload(std::span<const std::uint8_t> rgba, int width, int height) {
    Texture t;
    // A 3x2 picture needs 24 bytes; a shorter buffer gives an empty texture.
    if (!renderer_ready() || rgba.empty() || width <= 0 || height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return t;
    // Row length is context-wide state; 0 means tightly packed rows, whatever an earlier upload
    // set.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    t.id_ = text::make_texture(GL_RGBA, width, height, GL_RGBA, rgba.data());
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
