/*
 * Creates and fills a 2D texture, and counts each such write in one process-wide counter that
 * other texture writers can raise too.
 */
#include "app/text/gl_texture_util.h"

#include <GL/glext.h>

namespace kavrin_desktop::text {

namespace {
std::uint64_t g_writes = 0;  // GL runs on the window's thread only
}  // namespace

std::uint64_t texture_writes() { return g_writes; }
void count_texture_write() { ++g_writes; }

GLuint make_texture(GLint internal_format, int width, int height, GLenum format, const void* pixels,
                    const GLint* swizzle) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    // Read before our bind, so that the caller's binding can be put back below.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (swizzle) glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    // Rows come without padding: under GL's default alignment of 4, a 5-byte row would be read as
    // 8.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    count_texture_write();
    return tex;
}

}  // namespace kavrin_desktop::text
