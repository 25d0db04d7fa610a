/*
 * Runs the viewer frame by frame: show polls the background jobs, then draws the open document, a
 * notice about a missing tool or the empty card. Opening a file resets the screen and starts a
 * job; once poll_open finds its result, the page sizes and source move into the document and
 * document_frame takes over. That frame lays out the toolbar, status bar and side columns before
 * the page view, which gets the room that is left. The parts steer each other through shared
 * members such as current_page, scroll_to and zoom, so the order of drawing decides whether a
 * change shows in the same frame.
 */
#include "app/screens/viewer/screen.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/text/context.h"
#include "app/text/panels.h"
#include "app/theme.h"
#include "app/viewer/chrome.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/toast.h"
#include "app/widgets/tool_missing.h"
#include "app/widgets/widgets.h"
#include "core/document/kind/kind.h"

namespace kavrin_desktop::screens::viewer {

namespace {

namespace vopen = ::kavrin_desktop::viewer::open;
namespace chrome = ::kavrin_desktop::viewer::chrome;
using kavrin_core::document::kind::DocumentKind;

constexpr float kToolbarHeight = 6 + 6 + 34 + 6 + 6;
// Least width of both right-hand panels. It also bounds their maximum from below, so std::clamp
// never receives a lower limit above its upper one.
constexpr float kSideMin = 300.0f;

bool shown_here(const DocumentKind& kind) {
    using K = DocumentKind;
    return kind.is<K::Pdf>() || kind.is<K::Djvu>() || kind.is<K::Image>() || kind.is<K::Spreadsheet>() ||
           kind.is<K::Presentation>();
}

// A child window over `rect` filled with `fill` and `margin` inside; end it with ImGui::EndChild.
void begin_panel(const char* name, const ImRect& rect, ImVec4 fill, ImVec2 margin, ImGuiWindowFlags flags = 0) {
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    // ImGui ignores the padding of a borderless child window unless this flag is set, and the
    // margin would be lost.
    text::Panels::begin_region(name, rect, flags | ImGuiWindowFlags_AlwaysUseWindowPadding);
    // The window has taken over these values when it began, so they are popped at once and do not
    // leak into the panel's contents or nested areas.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

void edge_line(ImVec2 a, ImVec2 b) {
    ImGui::GetWindowDrawList()->AddLine(a, b, ImGui::GetColorU32(theme::outline()), 1.0f);
}

ImVec4 panel_fill() { return theme::page_background(theme::is_dark()); }

}  // namespace

void ViewerScreen::open_files(std::vector<fs::path> files, context::AppCtx& ctx) {
    if (files.empty()) return;
    const fs::path first = std::move(files.front());
    auto kind = DocumentKind::detect(first);
    // A file whose kind cannot be detected goes to the context too, unlike in open, which then
    // assumes a PDF.
    if (kind && shown_here(*kind)) {
        open(first, ctx);
    } else {
        ctx.open_document(first);
    }
}

void ViewerScreen::open(const fs::path& file, context::AppCtx& ctx) {
    kit::Kit kit = ctx.kit();

    // A fresh screen replaces this one, so whatever is not copied here returns to its default:
    // jobs, search, textures, zoom and rotation. A new member that should outlast a change of
    // document has to be carried over here.
    ViewerScreen next;
    next.show_thumbnails = show_thumbnails;
    next.side_by_side = side_by_side;
    next.nav_width = nav_width;
    next.document_actions = std::move(document_actions);
    // The panel is carried over, so it must drop what belongs to the old document before it moves.
    translate_panel.forget_document();
    next.translate_panel = std::move(translate_panel);
    *this = std::move(next);

    path = file;
    pdf_path.reset();
    // A file that vanished since it was chosen is tried as a PDF, so its error shows.
    const DocumentKind kind = DocumentKind::detect(file).value_or(DocumentKind::Pdf{});
    missing_tool = vopen::missing_tool(kind, kit);
    // No job starts without the tool; show then draws the notice and calls open again when asked
    // to retry.
    if (missing_tool != vopen::kNothingMissing) return;
    if (kind.is<DocumentKind::Djvu>()) {
        // A DjVu gets a second job that makes a PDF copy, independent of the one that opens the
        // pages. The kit is copied here because the open job below moves it away.
        companion_job = ctx.jobs.spawn<fs::path>([kit, file](const kavrin_core::job::JobContext& job) {
            return vopen::companion_pdf(kit, file, job);
        });
    }
    // The messages are looked up here and moved into the job, so the job can word its errors
    // without touching the context.
    vopen::OpenTexts texts{ctx.t("viewer.password_protected"), ctx.t("viewer.djvu_damaged"),
                           ctx.t("viewer.pdf_damaged"), ctx.t("viewer.pdf_no_pages"), ctx.t("viewer.pdf_unreadable")};
    open_job = ctx.jobs.spawn<vopen::Prepared>([kit = std::move(kit), file, kind, texts = std::move(texts)](
                                                   const kavrin_core::job::JobContext& job) -> kavrin_core::Result<vopen::Prepared> {
        auto prepared = vopen::prepare(kit, file, kind, job);
        if (!prepared) return std::unexpected(vopen::plain_error(std::move(prepared.error()), kind, texts));
        return prepared;
    });
}

// Counts from the source itself: zero without a document, and one for any source that is neither
// PDF nor DjVu.
std::size_t ViewerScreen::page_count() const {
    if (!document) return 0;
    return std::visit(
        [](const auto& s) -> std::size_t {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, vrender::PdfSource>) return s.doc.pages;
            else if constexpr (std::is_same_v<S, vrender::DjvuSource>) return s.doc.pages.size();
            else return 1;
        },
        document->source.kind);
}

// The pointer leads into the document member and is valid only until that is replaced or cleared.
// It is null for sources other than PDF, even when pdf_path names a PDF copy.
const kavrin_core::pdf::PdfDocument* ViewerScreen::pdf_document() const {
    if (!document) return nullptr;
    const auto* pdf = std::get_if<vrender::PdfSource>(&document->source.kind);
    return pdf ? &pdf->doc : nullptr;
}

void ViewerScreen::jump_to(std::size_t page) {
    const std::size_t count = page_count();
    // Without this check, count - 1 below would wrap around to a huge index.
    if (count == 0) return;
    // In a document of 10 pages, a request for index 25 ends at index 9.
    current_page = std::min(page, count - 1);
    scroll_to = current_page;
}

void ViewerScreen::poll_open(context::AppCtx& ctx) {
    if (!open_job) return;
    open_job->poll();
    // A failure stays in the handle: the empty card shows it.
    if (!open_job->result || !open_job->result->has_value()) return;
    vopen::Prepared prepared = std::move(**open_job->result);
    textures.reset();
    // The source is handed to the textures before the document takes it by move below; swapping
    // the two would pass on a moved-from source.
    textures.emplace(vrender::PageTextures::with_source(text::Context::current().texture_sink(), ctx.kit(),
                                                        prepared.source, ctx.jobs.redraw()));
    // Assigned only when the job produced a work file, so a path already set by poll_companion is
    // kept.
    if (prepared.work_file) pdf_path = std::move(prepared.work_file);
    view_only = prepared.view_only;
    document = OpenedDocument{std::move(prepared.page_sizes), std::move(prepared.source)};
    open_job.reset();
    // The scroll areas keep their offsets across documents: a new one starts at its top.
    scroll_to.reset();
    view_to_top = thumbs_to_top = true;
    // Only a file that opened joins the recent list.
    if (path) ctx.remember(*path);
}

void ViewerScreen::poll_companion(context::AppCtx& ctx) {
    if (!companion_job) return;
    companion_job->poll();
    if (!companion_job->result) return;
    // Without the copy the document simply stays without actions.
    if (companion_job->result->has_value()) {
        pdf_path = std::move(**companion_job->result);
        // Where the copy goes on, it is named and saved as the DjVu.
        if (path) ctx.stand_in(*pdf_path, *path);
    }
    // Dropped after success and failure alike, so the result is handled once.
    companion_job.reset();
}

void ViewerScreen::show(context::AppCtx& ctx) {
    // Polling comes before the choice below, so a document that has just finished opening is drawn
    // in this very frame.
    poll_open(ctx);
    poll_companion(ctx);
    document_actions.poll(ctx);
    if (document) {
        document_frame(ctx);
    } else if (missing_tool == vopen::kNothingMissing) {
        empty_state(ctx);
    } else {
        namespace tm = widgets::tool_missing;
        if (tm::tool_missing(ctx, static_cast<tm::MissingTool>(missing_tool), path.value_or(fs::path())) && path) {
            // open assigns a new screen over this one and would overwrite path while still reading
            // it through its reference, hence the copy.
            const fs::path again = *path;
            open(again, ctx);
        }
    }
}

void ViewerScreen::document_frame(context::AppCtx& ctx) {
    if (textures) {
        textures->receive();
        if (textures->take_omitted_images_notice()) ctx.notify(widgets::toast::kInfo, "viewer.content_left_out");
    }
    poll_search(ctx);
    poll_copy(ctx);
    text::Context& ui = text::Context::current();
    // Keys are handled before anything is drawn, so their effect on zoom, page or panels shows in
    // this frame.
    handle_keys(ui.input());

    text::Panels panels(ui);
    // Taken before any panel claims room, so the limits of the right-hand panels depend on the
    // full width and not on which columns are open.
    const float width = panels.central().GetWidth();

    const ImRect top = panels.top(kToolbarHeight);
    begin_panel("##viewer-toolbar", top, panel_fill(), ImVec2(8, 6), ImGuiWindowFlags_NoScrollbar);
    toolbar(ctx);
    ImGui::EndChild();
    edge_line(ImVec2(top.Min.x, top.Max.y - 0.5f), ImVec2(top.Max.x, top.Max.y - 0.5f));

    const ImRect bottom = panels.bottom(ImGui::GetFrameHeight() + 12);
    begin_panel("##viewer-status", bottom, panel_fill(), ImVec2(8, 6), ImGuiWindowFlags_NoScrollbar);
    chrome::StatusInfo status;
    status.path = path ? &*path : nullptr;
    status.page = current_page;
    status.pages = page_count();
    status.zoom = zoom;
    status.view_only = view_only;
    chrome::status_bar(ctx.i18n, status);
    ImGui::EndChild();
    edge_line(ImVec2(bottom.Min.x, bottom.Min.y + 0.5f), ImVec2(bottom.Max.x, bottom.Min.y + 0.5f));

    if (show_thumbnails) {
        const ImRect left = panels.left(kThumbColumn);
        begin_panel("##viewer-thumbs-panel", left, panel_fill(), ImVec2(8, 6), ImGuiWindowFlags_NoScrollbar);
        thumbnails_host();
        ImGui::EndChild();
        edge_line(ImVec2(left.Max.x - 0.5f, left.Min.y), ImVec2(left.Max.x - 0.5f, left.Max.y));
    }
    // side_panel dereferences both the PDF document and pdf_path without checking, so this
    // condition has to cover them.
    if (side_by_side && pdf_document() && pdf_path) {
        // At a width of 1000 the panel starts at 400 and may range from 300 to 700. At 400 the
        // upper limit of 280 is raised to 300, which fixes the panel at 300.
        const float max_width = std::max(0.7f * width, kSideMin);
        const ImRect side = panels.side(ImGui::GetID("##viewer-side-split"), text::Side::Right,
                                        std::clamp(0.4f * width, kSideMin, max_width), kSideMin, max_width);
        begin_panel("##viewer-side", side, theme::window_fill(), ImVec2(14, 14));
        side_panel(ctx);
        ImGui::EndChild();
    }
    if (doc_translate) {
        const float max_width = std::max(0.7f * width, kSideMin);
        const ImRect side = panels.side(ImGui::GetID("##viewer-doc-split"), text::Side::Right,
                                        std::clamp(0.4f * width, kSideMin, max_width), kSideMin, max_width);
        begin_panel("##viewer-doc-translate", side, theme::window_fill(), ImVec2(14, 14));
        const bool keep = doc_translate->ui(ctx, false);
        ImGui::EndChild();
        // A panel that asks to close is kept while it still holds a translate job, since resetting
        // it would destroy the job's handle as well.
        if (!keep && !doc_translate->translate_job) doc_translate.reset();
    }
    const ImVec4 canvas = theme::is_dark() ? theme::rgb(14, 16, 20) : theme::rgb(238, 241, 245);
    // This outer area must not scroll itself: the child that pages_host opens inside it owns the
    // scrollbars and the offset.
    begin_panel("##viewer-view", panels.central(), canvas, ImVec2(0, 0),
                ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    pages_host();
    ImGui::EndChild();
}

void ViewerScreen::side_panel(context::AppCtx& ctx) {
    const kavrin_core::pdf::PdfDocument doc = *pdf_document();
    // A false answer closes the panel from the next frame on. The page view, drawn later in this
    // frame, picks up scroll_to and goes to the top of the current page.
    if (!translate_panel.ui(ctx, doc, current_page, *pdf_path)) {
        side_by_side = false;
        scroll_to = current_page;
    }
}

void ViewerScreen::empty_state(context::AppCtx& ctx) {
    ImGui::BeginChild("##viewer-empty");
    static constexpr files::FileKind kRecentKinds[] = {files::FileKind::Pdf, files::FileKind::Office,
                                                       files::FileKind::Text, files::FileKind::Image};
    // recent_of yields pointers, so the paths are copied into a list that belongs to this frame.
    std::vector<fs::path> recent;
    for (const auto* p : files::recent_of(ctx.ui.recent, kRecentKinds, 6)) recent.push_back(*p);
    const std::string title = ctx.t("viewer.empty_title");
    const std::string hint = ctx.t("viewer.empty_hint");
    const std::string open_label = ctx.t("viewer.open");
    const std::string recent_title = ctx.t("viewer.recent");
    const chrome::EmptyTexts texts{icons::kFilePdf, title, hint, open_label, recent_title};
    // Draws nothing until a job exists. A failed job stays in open_job, so its error remains on
    // the card until another open replaces the screen; an unfinished one shows its progress.
    auto status = [&] {
        if (!open_job) return;
        {
            theme::FontScope font(theme::strong_font(theme::kBody));
            widgets::colored_text(theme::text_strong(), path ? files::file_name(*path) : std::string());
        }
        if (open_job->result && !open_job->result->has_value()) {
            widgets::job_view::detail::error_line(ctx, open_job->result->error());
        } else {
            widgets::job_view::progress(ctx.i18n, *open_job);
        }
        ImGui::Dummy(ImVec2(0, 12));
    };
    auto pick = chrome::empty_card(ctx.i18n, texts, recent, status);
    ImGui::EndChild();
    // The choice is acted on only after EndChild, so the child window is closed before a file
    // dialog opens or the context is asked for another document.
    if (!pick) return;
    if (std::holds_alternative<chrome::EmptyPick::Open>(pick->kind)) {
        // A dialog closed without a choice returns nothing and leaves the card as it was.
        if (auto chosen = widgets::file_picker::pick_document(ctx.i18n)) ctx.open_document(*chosen);
    } else {
        ctx.open_document(std::get<chrome::EmptyPick::Recent>(pick->kind).path);
    }
}

}  // namespace kavrin_desktop::screens::viewer
