#include <GL/gl.h>

#include <algorithm>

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
    GLuint tex = 0;
    glGenTextures(1, &tex);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    ++live_;
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
}

void GlTextureSink::release(ImTextureID id) {
    dropped_.push_back(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)));
}

void GlTextureSink::frame_rendered() {
    if (dropped_.empty()) return;
    glDeleteTextures(static_cast<GLsizei>(dropped_.size()), dropped_.data());
    live_ -= std::min(live_, dropped_.size());
    dropped_.clear();
}

}  // namespace kavrin_desktop::text
