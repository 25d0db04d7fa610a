/*
 * Creates RGBA textures and deletes them late: release only queues a name, and frame_rendered,
 * which the destructor also calls, deletes the queue, so that a texture can be released while draw
 * lists of the frame still name it.
 */
#include <GL/gl.h>

#include <algorithm>

#include "app/text/gl_texture_util.h"
#include "app/text/texture.h"

namespace kavrin_desktop::text {

namespace {
constexpr int kSideCap = 8192;
}

GlTextureSink::GlTextureSink() {
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    max_side_ = std::min(max > 0 ? max : 2048, kSideCap);
}

GlTextureSink::~GlTextureSink() { frame_rendered(); }

ImTextureID GlTextureSink::create(std::string_view, int width, int height, std::span<const std::uint8_t> rgba) {
    const GLuint tex = make_texture(GL_RGBA8, width, height, GL_RGBA, rgba.data());
    ++live_;
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
}

void GlTextureSink::release(ImTextureID id) {
    dropped_.push_back(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)));
}

void GlTextureSink::frame_rendered() {
    if (dropped_.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(dropped_.size()), dropped_.data());
    // Capped at live_, so the unsigned count stops at zero.
    live_ -= std::min(live_, dropped_.size());
    dropped_.clear();
}

}  // namespace kavrin_desktop::text
