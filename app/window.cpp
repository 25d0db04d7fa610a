#include "app/window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>
#include <GL/glext.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/caret_blink.h"
#include "app/interface_glyphs.h"
#include "app/open_inbox.h"
#include "app/repaint.h"
#include "app/settle.h"
#include "app/text/context.h"
#include "app/text/gl_texture_util.h"
#include "app/text/glfw_window.h"
#include "app/texture.h"

namespace kavrin_desktop::window {

namespace {

using Clock = std::chrono::steady_clock;

// Set while GLFW is initialised, so wakers called from job threads after the
// window closed do nothing.
std::atomic<bool> g_alive{false};

// Drops arrive through a C callback; they wait here for the next frame.
std::mutex g_drop_mutex;
std::vector<frame::DroppedItem> g_drops;

void on_drop(GLFWwindow*, int count, const char** paths) {
    std::lock_guard lock(g_drop_mutex);
    for (int i = 0; i < count; ++i) {
        g_drops.push_back(frame::DroppedItem{paths[i] ? std::optional<std::filesystem::path>(paths[i]) : std::nullopt});
    }
}

std::vector<frame::DroppedItem> take_drops() {
    std::lock_guard lock(g_drop_mutex);
    return std::exchange(g_drops, {});
}

// Set by the input callbacks (the toolkit's backend chains to them), taken once per frame.
settle::Input g_input = settle::Input::none;
void note_input(settle::Input kind) { g_input = std::max(g_input, kind); }
void on_input(GLFWwindow*, double, double) { note_input(settle::Input::pointer); }
void on_button(GLFWwindow*, int, int, int) { note_input(settle::Input::pointer); }
void on_key(GLFWwindow*, int, int, int action, int) {
    note_input(action == GLFW_RELEASE ? settle::Input::key_release : settle::Input::keys);
}
void on_char(GLFWwindow*, unsigned int) { note_input(settle::Input::keys); }
void on_enter(GLFWwindow*, int) { note_input(settle::Input::pointer); }

// Set when the window system lost what the window showed (uncovered, restored).
bool g_damaged = false;
void on_refresh(GLFWwindow*) { g_damaged = true; }

// Set when a job or another instance wakes the loop: such a frame may change the layout.
std::atomic<bool> g_woken{false};

// The toolkit's backend uploads the font atlas as RGBA, four bytes for each byte of coverage,
// when it makes its objects at the first frame; on a software renderer that is most of what
// the first frame waits for. The backend is given a one-pixel stand-in, and the first atlas
// goes up as one channel read as white with that coverage, which draws the same. An atlas
// grown later is the backend's again. Returns the texture, for `drop_first_font_texture`.
GLuint make_device_objects_with_coverage_font(ImFontAtlas* atlas) {
    unsigned char* coverage = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsAlpha8(&coverage, &width, &height);
    unsigned int white = 0xFFFFFFFFu;
    unsigned int* const rgba = atlas->TexPixelsRGBA32;
    const int real_width = atlas->TexWidth, real_height = atlas->TexHeight;
    atlas->TexPixelsRGBA32 = &white;
    atlas->TexWidth = atlas->TexHeight = 1;
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    atlas->TexPixelsRGBA32 = rgba;
    atlas->TexWidth = real_width;
    atlas->TexHeight = real_height;
    const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    const GLuint texture = text::make_texture(GL_R8, width, height, GL_RED, coverage, swizzle);
    atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
    return texture;
}

void drop_first_font_texture(GLuint& texture) {
    if (texture != 0) glDeleteTextures(1, &texture);
    texture = 0;
}

void post_empty_event() {
    g_woken = true;
    if (g_alive.load()) glfwPostEmptyEvent();
}

// The window system's own reason goes to the log: "cannot initialise" alone says too little.
void on_glfw_error(int code, const char* description) {
    std::fprintf(stderr, "window system error %d: %s\n", code, description ? description : "");
}

struct GlfwSession {
    GlfwSession() {
        glfwSetErrorCallback(on_glfw_error);
        g_alive = glfwInit() == GLFW_TRUE;
    }
    ~GlfwSession() {
        if (g_alive.exchange(false)) glfwTerminate();
    }
    GlfwSession(const GlfwSession&) = delete;
    GlfwSession& operator=(const GlfwSession&) = delete;
};

struct WindowDeleter {
    void operator()(GLFWwindow* w) const { glfwDestroyWindow(w); }
};

struct ImGuiSession {
    ImGuiSession(GLFWwindow* window, ImFontAtlas* fonts) {
        IMGUI_CHECKVERSION();
        ImGui::CreateContext(fonts);
        ImGui::GetIO().IniFilename = nullptr;  // nothing of the toolkit's own is saved
        ImGui::GetIO().LogFilename = nullptr;
        ImGui_ImplGlfw_InitForOpenGL(window, true);
        ImGui_ImplOpenGL3_Init("#version 330 core");
        text::attach_window(window, text::Context::current());
    }
    ~ImGuiSession() {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
    }
    ImGuiSession(const ImGuiSession&) = delete;
    ImGuiSession& operator=(const ImGuiSession&) = delete;
};

class GlfwShell final : public frame::WindowShell {
public:
    explicit GlfwShell(GLFWwindow* window) : window_(window) {}

    void cancel_close() override { glfwSetWindowShouldClose(window_, GLFW_FALSE); }
    void close() override { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
    void request_repaint_after(std::chrono::milliseconds delay) override {
        const Clock::time_point at = Clock::now() + delay;
        if (!deadline_ || at < *deadline_) deadline_ = at;
    }
    // Seconds until the earliest requested frame; none when nothing was asked for.
    std::optional<double> wait_seconds() const {
        if (!deadline_) return std::nullopt;
        return std::max(0.0, std::chrono::duration<double>(*deadline_ - Clock::now()).count());
    }
    // True when a requested frame fell due.
    bool clear_deadline_if_due() {
        if (!deadline_ || *deadline_ > Clock::now()) return false;
        deadline_.reset();
        return true;
    }

private:
    GLFWwindow* window_;
    std::optional<Clock::time_point> deadline_;
};

}  // namespace

Fitted fit_to_work_area(const Options& options, std::optional<Size> area, Size frame) {
    Fitted out{{options.width, options.height}, {options.min_width, options.min_height}};
    if (!area || area->width <= 0 || area->height <= 0) return out;
    const int room_w = std::max(1, area->width - frame.width);
    const int room_h = std::max(1, area->height - frame.height);
    out.size = {std::min(out.size.width, room_w), std::min(out.size.height, room_h)};
    out.min = {std::min(out.min.width, out.size.width), std::min(out.min.height, out.size.height)};
    return out;
}

kavrin_core::Result<void> run(const Options& options, const Create& create) {
    GlfwSession glfw;
    if (!g_alive) return kavrin_core::fail(kavrin_core::CoreError::other("cannot initialise the window system"));

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    // Made hidden, so that it can be fitted to the screen before it shows.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    std::unique_ptr<GLFWwindow, WindowDeleter> window(
        glfwCreateWindow(options.width, options.height, "", nullptr, nullptr));
    if (!window) {
        const char* why = nullptr;
        glfwGetError(&why);
        return kavrin_core::fail(kavrin_core::CoreError::other(
            std::string("cannot open the window: ") + (why ? why : "no OpenGL 3.3 context")));
    }
    GLFWwindow* win = window.get();
    // A screen smaller than the default size (a 1024 x 768 laptop less its panels) gets a
    // window that fits its work area, placed inside it.
    std::optional<Size> area;
    int area_x = 0, area_y = 0;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        Size got;
        glfwGetMonitorWorkarea(monitor, &area_x, &area_y, &got.width, &got.height);
        if (got.width > 0 && got.height > 0) area = got;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    glfwGetWindowFrameSize(win, &left, &top, &right, &bottom);
    const Fitted fitted = fit_to_work_area(options, area, {left + right, top + bottom});
    glfwSetWindowSizeLimits(win, fitted.min.width, fitted.min.height, GLFW_DONT_CARE, GLFW_DONT_CARE);
    if (fitted.size != Size{options.width, options.height}) {
        glfwSetWindowSize(win, fitted.size.width, fitted.size.height);
        glfwSetWindowPos(win, area_x + left + (area->width - left - right - fitted.size.width) / 2,
                         area_y + top + (area->height - top - bottom - fitted.size.height) / 2);
    }
    glfwShowWindow(win);
    glfwSetDropCallback(win, on_drop);
    // Installed before the toolkit's backend, which calls them after its own.
    glfwSetCursorPosCallback(win, on_input);
    glfwSetScrollCallback(win, on_input);
    glfwSetMouseButtonCallback(win, on_button);
    glfwSetKeyCallback(win, on_key);
    glfwSetCharCallback(win, on_char);
    glfwSetCursorEnterCallback(win, on_enter);
    glfwSetWindowRefreshCallback(win, on_refresh);
    glfwMakeContextCurrent(win);
    glfwSwapInterval(1);

    // The page's colour at once, while the first frame is being prepared.
    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(win, &fb_w, &fb_h);
    glViewport(0, 0, fb_w, fb_h);
    glClearColor(options.background.x, options.background.y, options.background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(win);
    if (options.title.valid()) glfwSetWindowTitle(win, options.title.get().c_str());
    // The icon (megabytes of window property for the X server to take in) once the first
    // frame is shown.
    bool icon_pending = options.icon.valid();

    ImGuiSession gui(win, options.fonts);
    open_inbox::FocusRequest focus;
    Wakers wakers{post_empty_event, [waker = focus.waker(post_empty_event)] { waker(); }};
    auto created = create(wakers);
    if (!created) return kavrin_core::fail(std::move(created.error()));
    std::unique_ptr<app::KavrinApp> application = std::move(*created);

    GLuint first_font_texture = make_device_objects_with_coverage_font(ImGui::GetIO().Fonts);
    texture::set_renderer_ready(true);
    const brand::Pixels mark = brand::logo();
    const texture::Texture logo = texture::Texture::upload(mark.rgba, mark.width, mark.height);
    brand::set_mark_texture(logo ? logo.id() : nullptr);

    GlfwShell shell(win);
    interface_glyphs::set_waker(post_empty_event);
    settle::Tracker tracker;
    settle::Pacer pacer;
    settle::Screen screen;
    // Since when frames have been held back for glyphs on their way.
    bool holding = false;
    Clock::time_point held_since{};
    while (!glfwWindowShouldClose(win)) {
        const bool waited = pacer.may_wait();
        if (!waited) {
            glfwPollEvents();
        } else if (auto wait = shell.wait_seconds()) {
            glfwWaitEventsTimeout(*wait);
        } else {
            glfwWaitEvents();
        }
        const bool due = shell.clear_deadline_if_due();
        // Drawn for a timer alone: no input, no wake-up from a job. The wake-up is taken every
        // frame, so one that came while frames were still being drawn is not held for later.
        const bool woken = g_woken.exchange(false);
        const bool timed = waited && due && g_input == settle::Input::none && !woken;
        // A job's wake-up with keys let go is paced as a wake-up.
        if (woken && g_input == settle::Input::key_release) g_input = settle::Input::none;

        frame::FrameInput input;
        input.dropped = take_drops();
        input.close_requested = glfwWindowShouldClose(win) == GLFW_TRUE;
        input.now = Clock::now();
        if (focus.take()) {
            glfwShowWindow(win);
            glfwFocusWindow(win);
        }

        // Characters met last frame that the font lacked: their atlas, once baked, takes over
        // here, and the frame after shows them.
        if (interface_glyphs::refresh()) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
            drop_first_font_texture(first_font_texture);
            screen.damaged();
            shell.request_repaint_after(std::chrono::milliseconds(0));
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        application->update(input, shell);
        ImGui::Render();
        // The toolkit's own text field blinks its cursor: a frame when it shows or hides.
        if (auto blink = caret_blink::field_blink()) shell.request_repaint_after(*blink);

        // A frame with letters whose glyphs are being baked is not shown (they would be the
        // font's fallback picture for as long as the bake takes); the screen keeps the last
        // frame until the bake's frame, for two seconds at most.
        if (interface_glyphs::frame_awaits_glyphs()) {
            if (!holding) holding = true, held_since = input.now;
            constexpr auto kLongestHold = std::chrono::seconds(2);
            if (input.now - held_since < kLongestHold) {
                shell.request_repaint_after(
                    std::chrono::duration_cast<std::chrono::milliseconds>(kLongestHold - (input.now - held_since)));
                pacer.after_frame(tracker.after_frame(timed), std::exchange(g_input, settle::Input::none), timed);
                continue;
            }
        } else {
            holding = false;
        }

        const bool settling = tracker.after_frame(timed);
        if (std::exchange(g_damaged, false)) screen.damaged();
        glfwGetFramebufferSize(win, &fb_w, &fb_h);
        const ImVec2 fb(static_cast<float>(fb_w), static_cast<float>(fb_h));
        // A frame built only to see that nothing moved is not drawn again: the upload
        // and the swap are most of a frame's cost on a software renderer.
        if (screen.needs_drawing(tracker.picture(), fb, text::texture_writes())) {
            glViewport(0, 0, fb_w, fb_h);
            glClearColor(12 / 255.0f, 12 / 255.0f, 12 / 255.0f, 180 / 255.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(win);
            screen.drawn(tracker.picture(), fb, text::texture_writes());
        }
        if (std::exchange(icon_pending, false) && !options.icon.get().rgba.empty()) {
            const brand::Pixels& icon = options.icon.get();
            GLFWimage image{icon.width, icon.height, const_cast<unsigned char*>(icon.rgba.data())};
            glfwSetWindowIcon(win, 1, &image);
        }
        pacer.after_frame(settling, std::exchange(g_input, settle::Input::none), timed);
    }
    brand::set_mark_texture(nullptr);
    drop_first_font_texture(first_font_texture);
    interface_glyphs::set_waker(nullptr);
    interface_glyphs::wait_for_bake();
    return {};
}

}  // namespace kavrin_desktop::window
