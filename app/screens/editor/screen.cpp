/*
 * Runs the editor route frame by frame. Each frame polls the background jobs, handles the pending
 * prompt, and then draws one of three things: the missing-tool page, the empty page or the open
 * document. Jobs, prompts and keys can all put another body in place, so the code asks `body`
 * again at each stage instead of holding a pointer. The document's strips are sized from the
 * content heights measured in the previous frame and settle through a repaint.
 */
#include "app/screens/editor/screen.h"

#include <array>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/spell/editor_checker.h"
#include "app/text/context.h"
#include "app/text/input.h"
#include "app/text/panels.h"
#include "app/theme.h"
#include "app/viewer/chrome.h"
#include "app/widgets/job_view.h"
#include "app/widgets/tool_missing.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::editor {

namespace shortcuts = kavrin_desktop::editor::shortcuts;
using text::Key;

namespace {

// A factor, not an added amount, so zooming in and out again returns to the start: 1.0 to 1.1,
// then 1.1 / 1.1 = 1.0.
constexpr float kZoomStep = 1.1f;
constexpr std::size_t kRecentShown = 6;
const ImVec2 kStripPadding{8.0f, 6.0f};
constexpr float kPanelPadding = 14.0f;
constexpr float kPanelWidth = 400.0f;
constexpr float kPanelMinWidth = 280.0f;
constexpr float kPanelMaxWidth = 900.0f;

// The fills are functions because the theme can change while the program runs; each call picks the
// shade for the current one.
ImVec4 panel_fill() { return theme::is_dark() ? theme::rgb(18, 20, 25) : theme::rgb(245, 246, 248); }
ImVec4 card_fill() { return theme::is_dark() ? theme::rgb(24, 27, 34) : theme::rgb(255, 255, 255); }
ImVec4 card_outline() { return theme::is_dark() ? theme::rgb(42, 47, 57) : theme::rgb(225, 229, 235); }
ImVec4 canvas_fill() { return theme::is_dark() ? theme::rgb(14, 16, 20) : theme::rgb(238, 241, 245); }

// Begins a child region filled with `fill` and an inner margin of `padding`.
bool begin_filled(const char* name, const ImRect& rect, ImVec4 fill, ImVec2 padding,
                  ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse) {
    // These styles apply only to the region itself: they are popped right after it begins, so its
    // content doesn't inherit them. The caller must call ImGui::EndChild() even when this returns
    // false, which only means the content can be skipped.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    const bool shown = text::Panels::begin_region(name, rect, flags | ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    return shown;
}

// Runs `draw` in the current window; the height its content took.
template <class F>
float measured(F&& draw) {
    // Must run inside the region being measured. The window is taken before `draw`, and the result
    // is the distance from its content start to the lowest point reached, without the padding.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    draw();
    return window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
}

// Keeps a strip's height for the next frame; a change asks for another frame.
void keep_height(text::Context& ui, float& kept, float height) {
    // The half-pixel tolerance keeps tiny differences from asking for frames without end: 56.3
    // measured against 56 kept changes nothing, 57 is stored and drawn again.
    if (std::abs(kept - height) > 0.5f) {
        kept = height;
        ui.request_repaint();
    }
}

}  // namespace

// The hash is also the seed of the translation panel's id in `document_frame`.
EditorScreen::EditorScreen() : id(ImHashStr("editor_screen")) {}

// Null for the empty and missing-tool kinds. The pointer isn't owning and is valid only until
// `body` is given another kind.
EditorBody* Body::editor() const {
    if (auto* r = rich()) return r;
    return plain();
}
RichEditor* Body::rich() const {
    auto* p = std::get_if<std::unique_ptr<RichEditor>>(&kind);
    return p ? p->get() : nullptr;
}
PlainEditor* Body::plain() const {
    auto* p = std::get_if<std::unique_ptr<PlainEditor>>(&kind);
    return p ? p->get() : nullptr;
}

// The screen holds one document, so only the first path is used. It goes through `request`, which
// asks before unsaved edits are lost.
void EditorScreen::open_files(std::vector<fs::path> files, context::AppCtx& ctx) {
    if (files.empty()) return;
    request(std::move(files.front()), ctx);
}

void EditorScreen::apply_intent(context::Intent intent) { (void)intent; }

bool EditorScreen::has_unsaved_changes() const {
    const EditorBody* b = body.editor();
    return b != nullptr && b->is_dirty();
}

// True for as long as the job handle is kept, so the body stays frozen until the handle is
// cleared, not merely until the work ends.
bool EditorScreen::locked() const { return transliterate_job.has_value(); }

void EditorScreen::show(context::AppCtx& ctx) {
    text::Context& ui = text::Context::current();
    // Polled before anything below reads `body`, so the page drawn is chosen from the state the
    // jobs left.
    poll_open(ctx);
    poll_save(ctx);
    poll_print(ctx);
    poll_transliteration(ctx);
    // A prompt or dialog up at the start of the frame took this frame's keys,
    // also the one that closed it.
    const bool modal = prompt.has_value() || dialog.has_value();
    prompt_step(ui, ctx);

    if (const auto* missing = body.missing_tool()) {
        const auto tool = static_cast<widgets::tool_missing::MissingTool>(missing->tool);
        // A true result opens the same path again. That can replace `body`, which `missing` points
        // into, hence the return straight after.
        if (widgets::tool_missing::tool_missing(ctx, tool, path.value_or(fs::path{})) && path) open(*path, ctx);
        return;
    }
    if (body.editor() == nullptr) {
        empty_state(ctx);
        return;
    }
    document_frame(ui, ctx, modal);
}

void EditorScreen::document_frame(text::Context& ui, context::AppCtx& ctx, bool modal) {
    if (RichEditor* rich = body.rich()) rich->speller = spell::editor_checker(rich->speller, ctx.spell.current());
    // Comes before the keys, so a dialog opened by a shortcut below is first shown in the next
    // frame.
    host_dialog(ctx);
    // No shortcut and no key of the body under a prompt or dialog.
    if (modal || prompt || dialog) ui.input().drop_keys();
    handle_keys(ui.input(), ctx);
    // Runs after `handle_keys`, so the screen's own shortcuts take their keys first.
    if (RichEditor* rich = body.rich(); rich && !locked()) rich->shortcuts(ui);

    text::Panels panels(ui);

    // Toolbar and status bar come after the body, which handles this frame's keys: they show
    // what the keys changed in the same frame, so a typed letter needs no second frame.
    const float card_height = strip_heights_[0] + 2.0f * kStripPadding.y + 2.0f;
    // Only reserves the strip; it is filled at the end. Regions are claimed from the outside in,
    // and the body gets what is left, so the order of these calls decides the layout. With 56
    // kept, the card is 56 + 12 + 2 = 70 high and the strip 82.
    const ImRect toolbar_area = panels.top(card_height + 2.0f * kStripPadding.y);

    // Find bar.
    if (find.open && body.editor() != nullptr) {
        if (begin_filled("##editor_find", panels.top(strip_heights_[1] + 2.0f * kStripPadding.y), panel_fill(),
                         kStripPadding)) {
            // Empty when nothing was asked for; a replacement that reports 0 still shows its
            // message.
            std::optional<std::size_t> replaced;
            keep_height(ui, strip_heights_[1], measured([&] {
                            if (EditorBody* b = body.editor()) replaced = find.ui(ctx.i18n, *b);
                        }));
            if (replaced)
                ctx.toasts.push(widgets::toast::kInfo,
                                ctx.i18n.tf("editor.replaced", {{"count", std::to_string(*replaced)}}), ctx.now());
        }
        ImGui::EndChild();
    }

    std::optional<ImRect> status_area;
    if (body.editor() != nullptr) status_area = panels.bottom(strip_heights_[2] + 2.0f * kStripPadding.y);

    // Translation panel.
    if (panel) {
        const ImRect side = panels.side(ImHashStr("panel", 0, id), text::Side::Right, kPanelWidth, kPanelMinWidth,
                                        kPanelMaxWidth);
        // Passing 0 drops the default no-scroll flags, so a long panel can scroll; the body below
        // does the same.
        if (begin_filled("##editor_panel", side, theme::window_fill(), ImVec2(kPanelPadding, kPanelPadding), 0))
            host_panel(ui, ctx);
        ImGui::EndChild();
    }

    // Body.
    if (EditorBody* b = body.editor()) {
        if (begin_filled("##editor_body", panels.central(), canvas_fill(), ImVec2(0.0f, 0.0f), 0)) {
            // A transliteration writes into the body when it ends: no edits meanwhile.
            const bool frozen = locked();
            // `frozen` is read once so that BeginDisabled and EndDisabled stay paired even if the
            // lock changes while the body draws.
            if (frozen) ImGui::BeginDisabled();
            b->ui(ui, ctx);
            if (frozen) ImGui::EndDisabled();
        }
        ImGui::EndChild();
    }

    // Toolbar: a card inside the top strip.
    if (begin_filled("##editor_toolbar", toolbar_area, panel_fill(), kStripPadding)) {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, card_fill());
        ImGui::PushStyleColor(ImGuiCol_Border, card_outline());
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kStripPadding);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
        const bool card = ImGui::BeginChild("##card", ImVec2(0.0f, card_height), true,
                                            ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        // Popped before the toolbar is drawn, so menus and child regions inside it don't take on
        // the card's look.
        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor(2);
        if (card) keep_height(ui, strip_heights_[0], measured([&] { toolbar(ui, ctx); }));
        ImGui::EndChild();
    }
    ImGui::EndChild();

    // Status bar; a reopen request from its encoding menu comes back here.
    if (status_area && body.editor() != nullptr) {
        // Held until the region has ended, because reopening can replace the text the status bar
        // is being drawn from.
        std::optional<Encoding> reopen;
        if (begin_filled("##editor_status", *status_area, panel_fill(), kStripPadding))
            keep_height(ui, strip_heights_[2], measured([&] { reopen = status_bar(ui, ctx); }));
        ImGui::EndChild();
        if (reopen) request_reopen(*reopen, ctx);
    }
}

void EditorScreen::handle_keys(text::InputFrame& input, context::AppCtx& ctx) {
    if (body.editor() == nullptr) return;
    // All shortcuts are read before any is acted on, so an action can't affect which others are
    // seen this frame. Save as wins if both save keys arrive together.
    const bool save_as_pressed = input.consume(shortcuts::kCmdShift, Key::S);
    const bool save_pressed = input.consume(shortcuts::kCmd, Key::S);
    // Either key gives a single step, even if both are down in one frame.
    const bool zoom_in = input.consume(shortcuts::kCmd, Key::Equals) || input.consume(shortcuts::kCmd, Key::Plus);
    const bool zoom_out = input.consume(shortcuts::kCmd, Key::Minus);
    const bool escape = input.pressed(text::kNone, Key::Escape);
    const std::vector<ScreenAction> actions = shortcuts::screen_actions(input);

    if (save_as_pressed) {
        save_as(ctx);
    } else if (save_pressed) {
        save(ctx);
    }
    for (ScreenAction action : actions) screen_action(action, ctx);
    // `dialog` is checked after the actions: if one of them has just opened a dialog, Escape
    // leaves the find bar alone.
    if (escape && !dialog && find.open) {
        if (EditorBody* b = body.editor()) find.close(*b);
    }
    // Asked again because a save or action above may have changed the body.
    if (EditorBody* b = body.editor()) {
        if (zoom_in) b->set_zoom(b->zoom() * kZoomStep);
        if (zoom_out) b->set_zoom(b->zoom() / kZoomStep);
    }
}

void EditorScreen::empty_state(context::AppCtx& ctx) {
    static constexpr std::array kinds{files::FileKind::Pdf, files::FileKind::Office, files::FileKind::Text,
                                      files::FileKind::Image};
    std::vector<fs::path> recent;
    for (const fs::path* p : files::recent_of(ctx.ui.recent, kinds, kRecentShown)) recent.push_back(*p);
    const std::string title_text = ctx.t("editor.empty_title");
    const std::string hint_text = ctx.t("editor.empty_hint");
    const std::string open_text = ctx.t("viewer.open");
    const std::string recent_text = ctx.t("editor.recent");
    const viewer::chrome::EmptyTexts texts{icons::kFileDoc, title_text, hint_text, open_text, recent_text};
    // Drawn inside the card while a file is being read; without a job or a path it adds nothing.
    // The inner block ends the strong font before the progress display.
    auto loading = [&] {
        if (!open_job || !path) return;
        {
            theme::FontScope font(theme::strong_font(theme::kBody));
            widgets::colored_text(theme::text_strong(), files::file_name(*path));
        }
        widgets::job_view::progress(ctx.i18n, *open_job);
        ImGui::Dummy(ImVec2(0, 12));
    };
    ImGui::BeginChild("##editor_empty");
    auto pick = viewer::chrome::empty_card(ctx.i18n, texts, recent, loading);
    ImGui::EndChild();
    if (!pick) return;
    // The open button goes through `request` without a path, which lets the user choose a file; a
    // recent file goes through the application's own routing instead.
    if (std::holds_alternative<viewer::chrome::EmptyPick::Open>(pick->kind)) {
        request(std::nullopt, ctx);
    } else {
        ctx.open_document(std::get<viewer::chrome::EmptyPick::Recent>(pick->kind).path);
    }
}

}  // namespace kavrin_desktop::screens::editor
