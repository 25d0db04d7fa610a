/*
 * Keeps one text context per toolkit context and drives it through that context's own hooks: a new
 * frame runs begin_frame, rendering uploads the atlas, shutdown erases the entry. New definitions
 * wait in `pending_` until begin_frame swaps them in, unless extend_definitions can add them in
 * place. Metrics, galleys and atlas change together, because laid-out text and stored glyphs come
 * from the metrics in effect.
 */
#include "app/text/context.h"

#include <unordered_map>

#include <imgui_internal.h>

#include "app/repaint.h"

namespace kavrin_desktop::text {

namespace {

std::unordered_map<ImGuiContext*, std::unique_ptr<Context>>& contexts() {
    static std::unordered_map<ImGuiContext*, std::unique_ptr<Context>> map;
    return map;
}

// Looks the entry up instead of calling current(), which would create one.
void on_new_frame(ImGuiContext* gui, ImGuiContextHook*) {
    auto it = contexts().find(gui);
    if (it != contexts().end()) it->second->begin_frame();
}

void on_render(ImGuiContext* gui, ImGuiContextHook*) {
    auto it = contexts().find(gui);
    if (it != contexts().end()) it->second->before_render();
}

void on_shutdown(ImGuiContext* gui, ImGuiContextHook*) { contexts().erase(gui); }

// Empty font lists are enough for defines() to answer true for the built-in families.
FontDefinitions bare_interface_families() {
    FontDefinitions d;
    for (const char* f : {kProportional, kStrong, kMonospace, kIcons}) d.families[f] = {};
    return d;
}

}  // namespace

// The members initialise in the order they are declared: `metrics_` calls `factory_` on `active_`,
// so those two must stay declared before it.
Context::Context()
    : active_(bare_interface_families()),
      factory_([](const FontDefinitions&) { return std::make_unique<FakeMetrics>(); }),
      metrics_(factory_(active_)),
      atlas_(std::make_unique<GlyphAtlas>(std::make_unique<FakePageStore>())),
      textures_(std::make_shared<FakeTextureSink>()) {}

void Context::set_page_store(std::unique_ptr<PageStore> store) {
    atlas_ = std::make_unique<GlyphAtlas>(std::move(store));
}

Context& Context::current() {
    ImGuiContext* gui = ImGui::GetCurrentContext();
    auto& map = contexts();
    auto it = map.find(gui);
    if (it != map.end()) return *it->second;
    auto& slot = map[gui];
    slot = std::make_unique<Context>();
    // Without a toolkit context the entry sits under the null key and has no hooks, so its frames
    // start only if begin_frame is called directly.
    if (gui) {
        ImGuiContextHook hook;
        hook.Type = ImGuiContextHookType_NewFramePre;
        hook.Callback = on_new_frame;
        ImGui::AddContextHook(gui, &hook);
        hook.Type = ImGuiContextHookType_RenderPre;
        hook.Callback = on_render;
        ImGui::AddContextHook(gui, &hook);
        hook.Type = ImGuiContextHookType_Shutdown;
        hook.Callback = on_shutdown;
        ImGui::AddContextHook(gui, &hook);
    }
    return *slot;
}

void Context::request_repaint() {
    repaint_ = true;
    if (ImGui::GetCurrentContext()) repaint::request_after(std::chrono::milliseconds(0));
}

void Context::request_repaint_after(std::chrono::milliseconds delay) {
    if (ImGui::GetCurrentContext()) repaint::request_after(delay);
}

void Context::set_definitions(FontDefinitions definitions) { pending_ = std::move(definitions); }

bool Context::extend_definitions(FontDefinitions definitions) {
    if (pending_) return false;
    // Every present name must survive with an equal value: a new family passes, but a font added
    // to an existing family's list fails.
    auto keeps = [](const auto& now, const auto& next) {
        for (const auto& [name, value] : now)
            if (auto it = next.find(name); it == next.end() || it->second != value) return false;
        return true;
    };
    if (!keeps(active_.families, definitions.families) || !keeps(active_.font_data, definitions.font_data)) return false;
    // Asked before `active_` is replaced, so a refusal leaves the definitions as they were.
    if (!metrics_->extend(definitions)) return false;
    active_ = std::move(definitions);
    return true;
}

void Context::set_metrics_factory(MetricsFactory factory) {
    factory_ = std::move(factory);
    metrics_ = factory_(active_);
    galleys_.clear();
    atlas_->clear();
}

void Context::begin_frame() {
    ++frame_;
    textures_->frame_rendered();
    atlas_->begin_frame();
    input_.begin_frame();
    if (pending_) {
        // Compared before the move empties `pending_`; setting equal definitions again keeps the
        // metrics and caches.
        const bool changed = *pending_ != active_;
        active_ = std::move(*pending_);
        pending_.reset();
        if (changed) {
            metrics_ = factory_(active_);
            galleys_.clear();
            atlas_->clear();
        }
    }
    galleys_.end_frame();
}

}  // namespace kavrin_desktop::text
