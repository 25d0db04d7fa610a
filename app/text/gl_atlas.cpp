#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "app/text/atlas.h"
#include "app/text/gl_texture_util.h"

namespace kavrin_desktop::text {

namespace {

// Writes a box of pixels into a page, leaving the bound texture as it was. Rows are
// `stride` pixels apart and start on any byte.
void upload(ImTextureID page, int x, int y, int w, int h, GLenum format, const std::uint8_t* pixels, int stride) {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(page)));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    count_texture_write();
}

}  // namespace

GlPageStore::~GlPageStore() {
    if (!pages_.empty()) glDeleteTextures(static_cast<GLsizei>(pages_.size()), pages_.data());
}

ImTextureID GlPageStore::create_page(int side) {
    // White with the coverage as alpha: the toolkit's shader draws it like its own font.
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    const GLuint tex = make_texture(GL_R8, side, side, GL_RED, nullptr, swizzle);
    pages_.push_back(tex);
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
}

void GlPageStore::update(ImTextureID page, int x, int y, int w, int h, const std::uint8_t* alpha, int stride) {
    upload(page, x, y, w, h, GL_RED, alpha, stride);
}

ImTextureID GlPageStore::create_colour_page(int side) {
    const GLuint tex = make_texture(GL_RGBA8, side, side, GL_RGBA, nullptr);
    pages_.push_back(tex);
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex));
}

void GlPageStore::update_colour(ImTextureID page, int x, int y, int w, int h, const std::uint8_t* rgba, int stride) {
    upload(page, x, y, w, h, GL_RGBA, rgba, stride);
}

void GlPageStore::destroy_page(ImTextureID page) {
    const auto tex = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(page));
    glDeleteTextures(1, &tex);
    std::erase(pages_, tex);
}

}  // namespace kavrin_desktop::text
