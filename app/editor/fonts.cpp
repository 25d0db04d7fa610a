#include "app/editor/fonts.h"

#include <algorithm>
#include <thread>

#include <imgui_internal.h>

#include "core/fonts/catalog.h"

namespace kavrin_desktop::editor::fonts {

namespace {

// The registry's fixed id in the context's temporary data.
const ImGuiID kRegistryId = ImHashStr("kavrin.editor.font_registry");

struct Shared {
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    std::shared_ptr<Registry> registry = std::make_shared<Registry>();
};

Shared& shared(text::Context& ctx) { return ctx.temp().get_or_default<Shared>(kRegistryId); }

std::optional<std::string> family_name(const FaceRequest& r) {
    if (r.family) return std::string(r.family->view());
    if (r.generic) return std::string(Generic(*r.generic).built_in_family());
    return std::nullopt;
}

// Defines the entry's family: its face, the built-in face of its kind, then the
// interface's proportional faces.
void define(text::FontDefinitions& defs, const Entry& e) {
    if (!defs.font_data.contains(e.key)) defs.font_data[e.key] = text::FontBytes{e.data, e.index};
    std::vector<std::string> names{e.key};
    if (!e.kind_key.empty()) {
        if (!defs.font_data.contains(e.kind_key)) defs.font_data[e.kind_key] = text::FontBytes{e.kind_data, 0};
        names.push_back(e.kind_key);
    }
    if (auto f = defs.families.find(text::kProportional); f != defs.families.end())
        for (const std::string& n : f->second)
            if (n != e.key) names.push_back(n);
    defs.families[e.family] = std::move(names);
}

}  // namespace

std::size_t FaceRequestHash::operator()(const FaceRequest& r) const {
    std::size_t h = r.family ? std::hash<std::uint32_t>()(r.family->id()) + 1 : 0;
    h = h * 31 + (r.generic ? static_cast<std::size_t>(*r.generic) + 1 : 0);
    return h * 4 + (r.bold ? 2 : 0) + (r.italic ? 1 : 0);
}

Registry& registry(text::Context& ctx) { return *shared(ctx).registry; }
std::mutex& registry_lock(text::Context& ctx) { return *shared(ctx).lock; }

bool is_installed(text::Context& ctx, std::string_view family) { return ctx.definitions().defines(family); }

Resolved resolve(text::Context& ctx, const FaceRequest& request) {
    std::lock_guard lock(registry_lock(ctx));
    Registry& reg = registry(ctx);
    auto it = reg.entries.find(request);
    if (it == reg.entries.end()) {
        const std::optional<std::string> name = family_name(request);
        const auto face = kavrin_core::fonts::FontCatalog::shared().face(
            name ? std::optional<std::string_view>(*name) : std::nullopt, request.bold, request.italic);
        Entry e;
        e.key = face.key();
        e.family = "doc:" + e.key;
        e.synthetic = face.synthetic_italic;
        e.data = face.data;
        e.index = face.index;
        // Letters a metric twin lacks (Cyrillic beside Caladea) keep the face's kind, as the export sets them.
        const Generic kind = request.generic ? Generic(*request.generic)
                             : name         ? Generic::guess(*name)
                                            : Generic(Generic::Sans);
        const auto built_in = kavrin_core::fonts::bundled(kind, request.bold, request.italic);
        if (built_in.key() != e.key) {
            e.kind_key = built_in.key();
            e.kind_data = built_in.data;
        }
        it = reg.entries.emplace(request, std::move(e)).first;
    }
    if (is_installed(ctx, it->second.family)) return {it->second.family, it->second.synthetic};
    // Defined now where the metrics can take it, so the text is laid out once, in its own face.
    // Not while another family waits: what was laid out with its stand-in must be laid out again.
    if (!reg.pending) {
        text::FontDefinitions defs = ctx.definitions();
        define(defs, it->second);
        if (ctx.extend_definitions(std::move(defs))) return {it->second.family, it->second.synthetic};
    }
    reg.pending = true;
    return {request.bold ? text::kStrong : text::kProportional, request.italic};
}

void install_pending(text::Context& ctx) {
    std::lock_guard lock(registry_lock(ctx));
    Registry& reg = registry(ctx);
    if (!std::exchange(reg.pending, false)) return;
    text::FontDefinitions defs = ctx.next_definitions();
    for (const auto& [request, e] : reg.entries)
        if (!defs.defines(e.family)) define(defs, e);
    ctx.set_definitions(std::move(defs));
    ctx.request_repaint();
}

void warm_up() {
    try {
        std::thread([] { (void)kavrin_core::fonts::FontCatalog::shared(); }).detach();
    } catch (const std::system_error&) {
        // No thread: the first request builds the catalog itself.
    }
}

}  // namespace kavrin_desktop::editor::fonts
