// The viewer route's screen: one document at a time as a continuous column of
// pages, with the toolbar (document actions and navigation), the status bar,
// the thumbnails column and the translation panels around it. Opening and
// searching run on jobs polled while the screen is shown; pages are rendered
// by the document's own render thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/i18n.h"
#include "app/jobs.h"
#include "app/screens.h"
#include "app/text/input.h"
#include "app/viewer/actions.h"
#include "app/viewer/layout.h"
#include "app/viewer/open.h"
#include "app/viewer/renderer.h"
#include "app/viewer/translate_panel.h"
#include "app/widgets/doc_translate_panel.h"
#include "core/pdf/engine.h"

namespace kavrin_desktop::screens::viewer {

namespace fs = std::filesystem;
namespace vlayout = ::kavrin_desktop::viewer::layout;
namespace vrender = ::kavrin_desktop::viewer::renderer;
using kavrin_core::pdf::SearchHit;

struct OpenedDocument {
    std::vector<std::pair<float, float>> page_sizes;  // points, unrotated
    vrender::PageSource source;
};

struct Search {
    std::optional<jobs::JobHandle<std::vector<SearchHit>>> job;
    std::string query;
    std::vector<SearchHit> hits;  // one per page with matches
    std::size_t current = 0;
    bool open = false;
    bool focus_request = false;
    bool ran = false;     // the hits are the answer to the query as it stands
    bool reveal = false;  // the next frame scrolls the current hit into view
};

// Pages [first, end) that a scroll area shows, and the one at its vertical middle.
struct Visible {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t middle = 0;
};

inline constexpr float kZoomStep = 1.2f;
inline constexpr float kThumbWidth = 120.0f;
inline constexpr float kThumbColumn = 168.0f;

// The highlight of one match rectangle (points from the unrotated page's top-left
// corner) on a page whose unrotated size is `page` points, drawn at `zoom` and
// turned by `rotation`; relative to the drawn page's top-left corner.
vlayout::RectF highlight_rect(const kavrin_core::pdf::Rect& rect, std::pair<float, float> page, float zoom,
                              vlayout::Rotation rotation);

// The keys under which the screen's controls report their rectangles to a
// watching test: a control's catalog key, and each thumbnail by its page.
using ::kavrin_desktop::viewer::actions::probe_id;
ImGuiID thumb_probe_id(std::size_t page);

class ViewerScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
    // The first file only: the viewer's kinds open here, any other goes to the context.
    void open_files(std::vector<fs::path> files, context::AppCtx& ctx) override;
    void apply_intent(context::Intent) override {}
    bool has_unsaved_changes() const override { return false; }

    // Replaces the open document by `path`, carrying over the view choices.
    void open(const fs::path& path, context::AppCtx& ctx);

    std::size_t page_count() const;
    // The current page becomes `page` (cut to the document) and the view scrolls to it.
    void jump_to(std::size_t page);
    const kavrin_core::pdf::PdfDocument* pdf_document() const;

    void zoom_in();
    void zoom_out();
    void zoom_reset();
    void toggle_fit_width();
    void rotate();
    void close_search();
    void start_search(context::AppCtx& ctx);
    void copy_page_text(context::AppCtx& ctx);
    // Applies the page field's text when it is a page number.
    void take_page_text();
    // The weak text right of the search field: the hit position or "no matches";
    // none while a search runs or before one ran for the query as it stands.
    std::optional<std::string> search_label(const i18n::I18n& i18n) const;
    // Makes hit `index` the current one and scrolls it into view.
    void show_hit(std::size_t index);

    std::optional<fs::path> path;
    std::optional<jobs::JobHandle<::kavrin_desktop::viewer::open::Prepared>> open_job;
    std::optional<jobs::JobHandle<fs::path>> companion_job;
    std::optional<fs::path> pdf_path;
    std::optional<OpenedDocument> document;
    std::optional<vrender::PageTextures> textures;
    std::uint8_t missing_tool = ::kavrin_desktop::viewer::open::kNothingMissing;
    bool view_only = false;
    std::size_t current_page = 0;
    std::optional<std::size_t> scroll_to;
    // The page view and the thumbnails scroll to their top-left corner when next drawn.
    bool view_to_top = false;
    bool thumbs_to_top = false;
    float zoom = 1.0f;
    bool fit_width = true;
    vlayout::Rotation rotation = vlayout::Rotation::R0;
    bool show_thumbnails = true;
    bool side_by_side = false;
    std::string page_text;
    float nav_width = 0.0f;
    // The page, zoom and turn groups of the navigation as last drawn, with their separators.
    float page_group_width = 0.0f;
    float zoom_group_width = 0.0f;
    float turn_group_width = 0.0f;
    Search search;
    std::optional<jobs::JobHandle<std::string>> copy_job;
    ::kavrin_desktop::viewer::actions::DocumentActions document_actions;
    ::kavrin_desktop::viewer::translate_panel::TranslatePanel translate_panel;
    std::optional<widgets::doc_translate_panel::DocTranslatePanel> doc_translate;

private:
    void poll_open(context::AppCtx& ctx);
    void poll_companion(context::AppCtx& ctx);
    void poll_search(context::AppCtx& ctx);
    void poll_copy(context::AppCtx& ctx);
    void handle_keys(text::InputFrame& input);
    void document_frame(context::AppCtx& ctx);
    void empty_state(context::AppCtx& ctx);

    void toolbar(context::AppCtx& ctx);
    // `right`: where the room left of the actions ends, in the toolbar's local x.
    void navigation(context::AppCtx& ctx, float right);
    void page_controls(context::AppCtx& ctx);
    void search_bar(context::AppCtx& ctx, float right);
    static float search_slot_width(context::AppCtx& ctx);
    // The search toggle and bar with the field at its full width, separator included.
    static float search_width(context::AppCtx& ctx);
    // The search toggle alone, separator included.
    static float search_toggle_width();
    void translate_button(context::AppCtx& ctx, bool compact = false);
    void side_panel(context::AppCtx& ctx);

    void pages_host();
    // The scroll that brings the current hit's boxes into a view this high; none without one.
    std::optional<float> hit_scroll(const vlayout::PageLayout& layout, float view_height) const;
    Visible pages_view(const vlayout::PageLayout& layout, float top, float bottom);
    void highlights(ImDrawList* draw, std::size_t page, ImVec2 page_min);
    void thumbnails_host();
    std::pair<Visible, std::optional<std::size_t>> thumbnails(const vlayout::PageLayout& layout, float top,
                                                              float bottom);
};

}  // namespace kavrin_desktop::screens::viewer
