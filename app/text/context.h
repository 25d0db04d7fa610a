// The text engine's state for one toolkit context: the font definitions in
// effect and those waiting for the next frame, the metrics over them, the
// galley cache, temporary data by id and the frame's input events.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/text/atlas.h"
#include "app/text/families.h"
#include "app/text/galley_cache.h"
#include "app/text/input.h"
#include "app/text/metrics.h"
#include "app/text/temp_data.h"
#include "app/text/texture.h"

namespace kavrin_desktop::text {

// Makes the metrics for a set of definitions.
using MetricsFactory = std::function<std::unique_ptr<TextMetrics>(const FontDefinitions&)>;

class Context {
public:
    // Fake metrics and the interface families (without font data) until told otherwise.
    Context();

    // The context of the current toolkit context, made on first use and
    // dropped with it; it starts each of that context's frames itself.
    static Context& current();

    TextMetrics& metrics() { return *metrics_; }
    const FontDefinitions& definitions() const { return active_; }
    // The definitions that will be active next frame (the active ones when none wait).
    const FontDefinitions& next_definitions() const { return pending_ ? *pending_ : active_; }
    // Takes effect at the start of the next frame.
    void set_definitions(FontDefinitions definitions);
    // Takes effect now, nothing laid out dropped: `definitions` are the active ones with more
    // families and faces, none changed, no others wait and the metrics take them in place.
    // False: nothing changed (set_definitions is the way then).
    bool extend_definitions(FontDefinitions definitions);
    // Replaces the metrics source now (the window: FreeType; tests: the fake).
    void set_metrics_factory(MetricsFactory factory);

    GalleyCache& galleys() { return galleys_; }
    GlyphAtlas& atlas() { return *atlas_; }
    // The window's GL pages; an in-memory store until then.
    void set_page_store(std::unique_ptr<PageStore> store);
    TextureSink& textures() { return *textures_; }
    const std::shared_ptr<TextureSink>& texture_sink() { return textures_; }
    void set_texture_sink(std::shared_ptr<TextureSink> sink) { textures_ = std::move(sink); }
    TempData& temp() { return temp_; }
    InputFrame& input() { return input_; }

    // Lays out through the cache with this context's metrics.
    std::shared_ptr<const Galley> layout(LayoutJob job, bool lean = false) {
        return galleys_.layout(*metrics_, std::move(job), lean ? metrics_ : nullptr);
    }

    // Widgets of the engine report their id and rectangle here when a test watches.
    std::function<void(ImGuiID, const ImRect&)> item_observer;
    void note_item(ImGuiID id, const ImRect& rect) {
        if (item_observer) item_observer(id, rect);
    }

    // Asks the window for another frame soon.
    void request_repaint();
    // Asks for a frame within `delay` (a caret's next blink).
    void request_repaint_after(std::chrono::milliseconds delay);
    bool take_repaint() { return std::exchange(repaint_, false); }

    // Start of a frame: the last frame has been rendered, so textures dropped
    // before it are freed; pending definitions become active; the caches drop
    // what the last frame did not use.
    void begin_frame();
    // The frame is built and about to render: changed glyph regions go up.
    void before_render() { atlas_->upload(); }
    std::uint64_t frame() const { return frame_; }

private:
    FontDefinitions active_;
    std::optional<FontDefinitions> pending_;
    MetricsFactory factory_;
    std::shared_ptr<TextMetrics> metrics_;  // shared with the lean galleys laid out with it
    GalleyCache galleys_;
    std::unique_ptr<GlyphAtlas> atlas_;
    std::shared_ptr<TextureSink> textures_;
    TempData temp_;
    InputFrame input_;
    bool repaint_ = false;
    std::uint64_t frame_ = 0;
};

}  // namespace kavrin_desktop::text
