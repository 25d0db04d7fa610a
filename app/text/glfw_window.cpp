/*
 * Connects a GLFW window to a Context. attach_window swaps in our callbacks and keeps the earlier
 * ones, with the context, in a map by window. From then on an event goes to the earlier callback
 * first and then into the context's InputFrame, where it waits for begin_frame. The map holds a
 * bare pointer, so the Context must outlive the window's event handling.
 */
#include "app/text/glfw_window.h"

#include <GLFW/glfw3.h>

#include <unordered_map>

#include "app/text/context.h"
#include "app/text/freetype_metrics.h"

namespace kavrin_desktop::text {

namespace {

class GlfwClipboard final : public Clipboard {
public:
    explicit GlfwClipboard(GLFWwindow* w) : window_(w) {}
    std::string get() override {
        // GLFW owns the returned string, so it is copied at once; null (no text to be had) becomes
        // an empty string.
        const char* s = glfwGetClipboardString(window_);
        return s ? std::string(s) : std::string();
    }
    // The view may lack a terminating zero, which GLFW's C call needs, hence the copy.
    void set(std::string_view text) override { glfwSetClipboardString(window_, std::string(text).c_str()); }

private:
    GLFWwindow* window_;
};

// The callbacks that were there before ours (the toolkit backend's), per window.
struct Chained {
    Context* ctx = nullptr;
    GLFWkeyfun key = nullptr;
    GLFWcharfun chr = nullptr;
    GLFWmousebuttonfun button = nullptr;
    GLFWcursorposfun cursor = nullptr;
    GLFWscrollfun scroll = nullptr;
};

std::unordered_map<GLFWwindow*, Chained>& chains() {
    static std::unordered_map<GLFWwindow*, Chained> map;
    return map;
}

Chained* chain(GLFWwindow* w) {
    // find rather than [], which would add an entry with a null ctx for an unknown window.
    auto it = chains().find(w);
    return it == chains().end() ? nullptr : &it->second;
}

void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    Chained* c = chain(w);
    if (!c) return;
    if (c->key) c->key(w, key, scancode, action, mods);
    // A repeat counts as pressed too, with its own flag set.
    c->ctx->input().key(key, action != GLFW_RELEASE, action == GLFW_REPEAT, modifiers_from_glfw(mods));
}

void on_char(GLFWwindow* w, unsigned int cp) {
    Chained* c = chain(w);
    if (!c) return;
    if (c->chr) c->chr(w, cp);
    std::string s;
    // Encodes the code point as UTF-8: U+20AC takes the three-byte branch and gives E2 82 AC.
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    c->ctx->input().text(s);
}

void on_button(GLFWwindow* w, int button, int action, int mods) {
    Chained* c = chain(w);
    if (!c) return;
    if (c->button) c->button(w, button, action, mods);
    double x = 0, y = 0;
    // GLFW's button callback carries no position, so the cursor is asked for it.
    glfwGetCursorPos(w, &x, &y);
    c->ctx->input().pointer_button(ImVec2(static_cast<float>(x), static_cast<float>(y)), button,
                                   action == GLFW_PRESS, modifiers_from_glfw(mods));
}

void on_cursor(GLFWwindow* w, double x, double y) {
    Chained* c = chain(w);
    if (!c) return;
    if (c->cursor) c->cursor(w, x, y);
    c->ctx->input().pointer_moved(ImVec2(static_cast<float>(x), static_cast<float>(y)));
}

void on_scroll(GLFWwindow* w, double dx, double dy) {
    Chained* c = chain(w);
    if (!c) return;
    if (c->scroll) c->scroll(w, dx, dy);
    c->ctx->input().scroll(ImVec2(static_cast<float>(dx), static_cast<float>(dy)));
}

}  // namespace

void attach_window(GLFWwindow* window, Context& ctx) {
    Chained c;
    c.ctx = &ctx;
    // Each setter returns the callback it replaces. On a second call for this window that would be
    // our own function, which would then call itself without end.
    c.key = glfwSetKeyCallback(window, on_key);
    c.chr = glfwSetCharCallback(window, on_char);
    c.button = glfwSetMouseButtonCallback(window, on_button);
    c.cursor = glfwSetCursorPosCallback(window, on_cursor);
    c.scroll = glfwSetScrollCallback(window, on_scroll);
    chains()[window] = c;
    ctx.input().set_clipboard(std::make_shared<GlfwClipboard>(window));
    ctx.set_metrics_factory([](const FontDefinitions& d) { return freetype_metrics(d); });
    ctx.set_definitions(interface_definitions());
    ctx.set_page_store(std::make_unique<GlPageStore>());
    ctx.set_texture_sink(std::make_shared<GlTextureSink>());
}

}  // namespace kavrin_desktop::text
