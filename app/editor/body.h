// What the editor screen and the find bar know of an editor body: the rich
// editor or the plain-text editor, driven through the same fourteen operations.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/document/edit/stats.h"
#include "core/document/search/find.h"

namespace kavrin_desktop::context {
class AppCtx;
}
namespace kavrin_desktop::text {
class Context;
}

namespace kavrin_desktop::editor {

using kavrin_core::document::edit::FindOptions;
using kavrin_core::document::edit::Stats;

// The zoom both bodies keep to: 0.5 to 3.
inline constexpr float kMinZoom = 0.5f;
inline constexpr float kMaxZoom = 3.0f;
float clamp_zoom(float zoom);

class EditorBody {
public:
    virtual ~EditorBody() = default;
    // Draws the body for one frame and handles its input.
    virtual void ui(text::Context& ui, context::AppCtx& app) = 0;
    virtual bool is_dirty() const = 0;
    virtual void mark_saved() = 0;
    virtual Stats stats() = 0;
    virtual float zoom() const = 0;
    virtual void set_zoom(float zoom) = 0;
    // (current, total) for the query; cheap when nothing changed since the last call.
    virtual std::pair<std::size_t, std::size_t> search(std::string_view query, const FindOptions& options) = 0;
    virtual void step_search(bool forward) = 0;
    virtual void reveal_current() = 0;
    virtual void replace_current(std::string_view replacement) = 0;
    virtual std::size_t replace_all(std::string_view replacement) = 0;
    virtual void clear_search() = 0;
    virtual std::string plain_text() const = 0;
    virtual bool read_only() const = 0;
};

}  // namespace kavrin_desktop::editor
