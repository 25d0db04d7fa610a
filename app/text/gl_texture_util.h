// One OpenGL texture, filtered linearly and clamped at the edges, without
// mipmaps; the binding in use is left as it was. Needs a current GL context.
#pragma once

#include <GL/gl.h>

#include <cstdint>

namespace kavrin_desktop::text {

// `pixels` may be null (contents to come); `swizzle` null keeps the channels.
GLuint make_texture(GLint internal_format, int width, int height, GLenum format, const void* pixels,
                    const GLint* swizzle = nullptr);

// Texture contents written so far (made, or a box written into one): the same
// draw lists over other contents draw another picture.
std::uint64_t texture_writes();
void count_texture_write();

}  // namespace kavrin_desktop::text
