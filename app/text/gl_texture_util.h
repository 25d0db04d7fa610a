// One OpenGL texture, filtered linearly and clamped at the edges, without
// mipmaps; the binding in use is left as it was. Needs a current GL context.
#pragma once

#include <GL/gl.h>

namespace kavrin_desktop::text {

// `pixels` may be null (contents to come); `swizzle` null keeps the channels.
GLuint make_texture(GLint internal_format, int width, int height, GLenum format, const void* pixels,
                    const GLint* swizzle = nullptr);

}  // namespace kavrin_desktop::text
