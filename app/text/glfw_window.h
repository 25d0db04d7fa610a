// Puts the text engine on a real window: its input events come from the
// window's callbacks (chained with the toolkit backend's, installed before),
// its metrics from FreeType over the interface fonts, its glyph pages and
// textures from OpenGL, its clipboard from the window system.
#pragma once

struct GLFWwindow;

namespace kavrin_desktop::text {

class Context;

// Call once, with the window's GL context current and the toolkit's GLFW backend initialised.
void attach_window(GLFWwindow* window, Context& ctx);

}  // namespace kavrin_desktop::text
