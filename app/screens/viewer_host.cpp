/*
 * Prepares a routed file on a background job and shows it as a scrolling strip of pages, or an
 * empty card with recent files while there is no document. Opening a file starts the job; each
 * frame first takes a finished result, which replaces the page sizes, path and textures together,
 * and then draws. The textures decide which view appears: once they exist the strip is shown.
 * Picks from the empty card go out through the app context instead of starting a job here.
 */
#include "app/screens/viewer_host.h"

#include <algorithm>

#include <imgui.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/route.h"
#include "app/theme.h"
#include "app/text/context.h"
#include "app/viewer/chrome.h"
#include "app/viewer/layout.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/toast.h"
#include "app/widgets/widgets.h"
#include "core/document/kind/kind.h"

namespace kavrin_desktop::screens::viewer_host {

namespace layout = viewer::layout;
namespace renderer = viewer::renderer;
using kavrin_core::document::kind::DocumentKind;

// Only the first file is opened; the rest are ignored. Kind and required tool are checked before
// anything changes, so a refused file leaves a running preparation and the shown document as they
// were.
void ViewerHost::open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) {
    if (files.empty()) return;
    std::filesystem::path path = files.front();
    auto kind = DocumentKind::detect(path);
    if (!kind) {
        ctx.notify(widgets::toast::kInfo, "drop.unsupported");
        return;
    }
    kit::Kit kit = ctx.kit();
    switch (viewer::open::missing_tool(*kind, kit)) {
        case viewer::open::kNeedsLibreOffice:
            ctx.report(jobs::JobError::from(kavrin_core::CoreError::tool_unavailable("LibreOffice", "")));
            return;
        case viewer::open::kNeedsDjvuLibre:
            ctx.report(jobs::JobError::from(kavrin_core::CoreError::tool_unavailable("DjVuLibre", "")));
            return;
        default: break;
    }
    // The cancelled job's handle is overwritten below, so its result can't arrive in place of the
    // newer file's.
    if (job_) job_->cancel();
    // Becomes path_ only when the job succeeds; until then the shown document keeps its own path.
    opening_ = path;
    job_ = ctx.jobs.spawn<viewer::open::Prepared>(
        [kit = std::move(kit), path, kind = *kind](const kavrin_core::job::JobContext& job) {
            return viewer::open::prepare(kit, path, kind, job);
        });
}

// Does nothing until the job has a result. A failure is reported and the former document stays on
// screen, since its state is replaced only after that check.
void ViewerHost::take_job(context::AppCtx& ctx) {
    if (!job_) return;
    job_->poll();
    if (!job_->result) return;
    auto result = std::move(*job_->result);
    job_.reset();
    if (!result) {
        ctx.report(result.error());
        return;
    }
    path_ = opening_;
    sizes_ = std::move(result->page_sizes);
    view_only_ = result->view_only;
    page_ = 0;
    // Lets go of the old document's textures before the new source is set up.
    textures_.reset();
    textures_.emplace(renderer::PageTextures::with_source(text::Context::current().texture_sink(), ctx.kit(),
                                                          std::move(result->source), ctx.jobs.redraw()));
    if (path_) ctx.remember(*path_);
}

// Needs textures_ to be set; show() checks that.
void ViewerHost::show_document(context::AppCtx& ctx) {
    textures_->receive();
    const float status_height = ImGui::GetFrameHeightWithSpacing();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Zero or negative child sizes have a special meaning in ImGui, hence the minimum height of 1.
    // The scrollbar is always there, so its coming and going can't change the width the zoom is
    // fitted to.
    ImGui::BeginChild("##viewer_pages", ImVec2(avail.x, std::max(avail.y - status_height, 1.0f)), false,
                      ImGuiWindowFlags_AlwaysVerticalScrollbar);
    const float width = ImGui::GetContentRegionAvail().x;
    // Laid out twice: at zoom 1 to learn the widest page, then at the zoom that fits it to the
    // window.
    const float widest = layout::PageLayout::make(sizes_, 1, layout::Rotation::R0, layout::kGap).width;
    zoom_ = layout::fit_width_zoom(widest, width);
    const auto strip = layout::PageLayout::make(sizes_, zoom_, layout::Rotation::R0, layout::kGap);
    const float content_width = std::max(strip.width + 32, width);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Claims the strip's full height, so the scroll range is right although just the visible pages
    // are painted.
    ImGui::Dummy(ImVec2(content_width, strip.total_height));
    const float top = ImGui::GetScrollY();
    const float bottom = top + ImGui::GetWindowHeight();
    const auto [first, end] = strip.visible(top, bottom);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (std::size_t i = first; i < end && i < sizes_.size(); ++i) {
        const auto [w, h] = strip.sizes[i];
        // Centres each page: an 800 px page in 1000 px of content starts 100 px in.
        const ImVec2 min(origin.x + (content_width - w) / 2, origin.y + strip.tops[i]);
        const text::Texture* texture = textures_->get(renderer::Surface::Page, i);
        // Stays empty until the page has a texture; the page is painted at its place all the same.
        std::optional<ImTextureID> id;
        if (texture) id = texture->id();
        viewer::chrome::paint_page(draw, id, min, ImVec2(min.x + w, min.y + h), layout::Rotation::R0, false);
    }
    // Textures are asked for in framebuffer pixels, so they stay sharp on scaled displays; an
    // unset scale counts as 1.
    const float scale = ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1;
    textures_->request_visible(renderer::Surface::Page, first, end, renderer::texture_zoom(zoom_, scale));
    page_ = strip.page_at(top + layout::kGap);
    ImGui::EndChild();

    viewer::chrome::StatusInfo status;
    status.path = path_ ? &*path_ : nullptr;
    status.page = page_;
    status.pages = sizes_.size();
    status.zoom = zoom_;
    status.view_only = view_only_;
    viewer::chrome::status_bar(ctx.i18n, status);
}

// The job is taken first, so a document that has just become ready is drawn in this same frame.
void ViewerHost::show(context::AppCtx& ctx) {
    take_job(ctx);
    if (textures_) {
        show_document(ctx);
        return;
    }
    ImGui::BeginChild("##viewer_empty");
    const auto kinds = route::accepts(route::Route::Viewer);
    std::vector<std::filesystem::path> recent;
    for (const auto* p : files::recent_of(ctx.ui.recent, kinds, 12)) recent.push_back(*p);
    viewer::chrome::EmptyTexts texts{icons::kFilePdf, ctx.i18n.t("viewer.empty_title"), ctx.i18n.t("viewer.empty_hint"),
                                     ctx.i18n.t("viewer.open"), ctx.i18n.t("viewer.recent")};
    // Handed to the empty card, which gives the file name and progress their place; it draws
    // nothing when no job is running.
    auto status = [&] {
        if (!job_ || !opening_) return;
        {
            theme::FontScope font(theme::strong_font(theme::kBody));
            widgets::colored_text(theme::text_strong(), files::file_name(*opening_));
        }
        widgets::job_view::progress(ctx.i18n, *job_);
        ImGui::Dummy(ImVec2(0, 12));
    };
    auto pick = viewer::chrome::empty_card(ctx.i18n, texts, recent, status);
    ImGui::EndChild();
    if (!pick) return;
    if (std::holds_alternative<viewer::chrome::EmptyPick::Open>(pick->kind)) {
        auto chosen = widgets::file_picker::pick_files(ctx.i18n, kinds, false);
        // An empty choice, as after cancelling the dialog, changes nothing.
        if (!chosen.empty()) ctx.open_document(chosen.front());
    } else {
        ctx.open_document(std::get<viewer::chrome::EmptyPick::Recent>(pick->kind).path);
    }
}

}  // namespace kavrin_desktop::screens::viewer_host
