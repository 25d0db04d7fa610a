/*
 * Draws the whole window once per frame and decides which screen is in it. update() wraps draw(),
 * which takes its steps in a fixed order: theme and background results, dropped files, the panels,
 * the dialogs, the close guard and then navigation. route_ names the current screen, last_routes_
 * remembers the last route of a section, and screens_ keeps the screens once made, so they hold
 * their state while another is shown. Clicks on the rail and the tabs change route_ directly,
 * before the screen is drawn; requests made through ctx_ wait for the navigation step and show in
 * the next frame.
 */
#include "app/app.h"

#include <new>

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/brand.h"
#include "app/icons.h"
#include "app/kit.h"
#include "app/repaint.h"
#include "app/theme.h"
#include "app/updates/dialog.h"
#include "app/welcome.h"
#include "app/widgets/account_menu.h"
#include "app/widgets/job_view.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::app {

namespace {

// Also the left edge of the central area, so a change here moves both panels together.
constexpr float kRailWidth = 88.0f;
constexpr float kRailItemHeight = 64.0f;
constexpr float kSwitchSize = 34.0f;

// The panels are placed anew every frame, so there is nothing to save, and a click on one must not
// raise it above the others.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;

// ImGui adds ItemSpacing.y after the Dummy, so callers with a spacing in force subtract it. For a
// gap of 8 px at a spacing of 6, they pass 2.
void vspace(float px) { ImGui::Dummy(ImVec2(0, px)); }

// Text centred on a point.
void centred_text(ImDrawList* draw, ImFont* font, ImVec2 centre, ImU32 colour, std::string_view text) {
    // The position is rounded down to whole pixels below, which keeps the glyphs from blurring
    // between two pixels.
    ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
    draw->AddText(font, font->FontSize, ImVec2(std::floor(centre.x - size.x / 2), std::floor(centre.y - size.y / 2)),
                  colour, text.data(), text.data() + text.size());
}

// Whether a modal should close on its own: Escape, or a click outside it.
bool modal_should_close() {
    // The index is negative when the key is not mapped, and IsKeyPressed must not get that. The
    // `false` turns key repeat off, so holding Escape counts once.
    const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
    if (escape >= 0 && ImGui::IsKeyPressed(escape, false)) return true;
    // IsWindowHovered asks about the current window, so this has to be called between the modal's
    // begin and end. Child windows count as inside.
    return ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
           !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

bool begin_modal(const char* id) {
    // Opens the popup by itself, so a caller shows a dialog simply by calling this in each frame
    // that needs it. EndPopup is due only when this returns true.
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Set on every frame with the pivot in the middle, so the dialog stays centred when its
    // content or the main window changes size.
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    return ImGui::BeginPopupModal(id, nullptr,
                                  ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
}

}  // namespace

// pdfium_missing_ reads ctx_.paths, so ctx_ has to be declared before it in the class. The value
// is kept and looked up again only when a download ends, not in every frame.
KavrinApp::KavrinApp(context::AppCtx ctx)
    : ctx_(std::move(ctx)), pdfium_missing_(!kit::Kit::pdfium_dir(ctx_.paths)) {
    theme::install_fonts(ImGui::GetIO().Fonts);
}

// In the rail's own coordinates. For a rail 600 px high the centre is at y = 600 - 10 - 17 = 573,
// and the switch reaches from 556 to 590.
ImVec2 KavrinApp::theme_switch_centre(float height) {
    return ImVec2(kRailWidth / 2, height - 10.0f - kSwitchSize / 2);
}

screens::Screen& KavrinApp::screen(Route route) {
    // Indexing adds an empty slot for a new route, which is filled on the first visit; later
    // visits get the same screen back.
    auto& slot = screens_[route];
    if (!slot) slot = screens::create(route);
    return *slot;
}

void KavrinApp::adopt_screen(Route route, std::unique_ptr<screens::Screen> made) {
    // Does not replace a screen that is already there, so adopting works only before the route's
    // own screen has been made.
    screens_.try_emplace(route, std::move(made));
}

void KavrinApp::update(const frame::FrameInput& input, frame::WindowShell& shell) {
    try {
        draw(input, shell);
    } catch (const std::bad_alloc&) {
        // A frame that ran out of memory: what it left open is closed so the toolkit can end
        // the frame, the user hears of it, and the program goes on with what it holds.
        ImGui::ErrorCheckEndFrameRecover(nullptr);
        ctx_.notify(widgets::toast::kError, "job.out_of_memory");
        // Asks for another frame right away, so that the message appears without waiting for
        // input.
        shell.request_repaint_after(std::chrono::milliseconds(0));
    }
}

void KavrinApp::draw(const frame::FrameInput& input, frame::WindowShell& shell) {
    // 1. Theme.
    const bool dark = ctx_.ui.dark_mode;
    // The switch in the rail is drawn later in the frame, so a change made there is applied here
    // in the next one.
    if (applied_dark_ != dark) {
        theme::apply(dark);
        applied_dark_ = dark;
    }
    widgets::dismiss_popups();
    // 2. Background.
    ctx_.poll_background();
    // 3. Dropped files.
    handle_drops(input);

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float width = vp->Size.x;
    const float height = vp->Size.y;
    // 4. PDF engine banner.
    banner_height_ = 0.0f;
    // Has to run before the other panels, because it sets banner_height_, from which they take
    // their top and height. When it is skipped the height stays 0 and they fill the window.
    if (!pdfium_dismissed_ && (pdfium_job_ || pdfium_missing_)) pdfium_banner(width);
    // 5. Rail.
    sidebar(banner_height_, height - banner_height_);
    // 6. Central area.
    central(kRailWidth, banner_height_, width - kRailWidth, height - banner_height_);
    // 7. Welcome dialog, then the updates dialog once the welcome is done.
    if (!ctx_.ui.onboarded) welcome_dialog();
    update_dialog();
    // 8. Close guard.
    guard_quit(input, shell);
    // 9. Navigation.
    carry_out_navigation();
    // 10. Drop overlay.
    drop_overlay(input);
    // 11. Toasts.
    ctx_.toasts.show(input.now);

    // Read last, so that requests made in any of the steps above are included.
    if (auto delay = repaint::take()) shell.request_repaint_after(*delay);
}

void KavrinApp::handle_drops(const frame::FrameInput& input) {
    std::vector<std::filesystem::path> paths;
    for (const frame::DroppedItem& item : input.dropped) {
        if (item.path) paths.push_back(*item.path);
    }
    if (paths.empty()) return;
    const std::filesystem::path first = paths.front();
    if (!ctx_.ui.onboarded) {
        // Opened once the welcome dialog is done, like a file given at the start.
        ctx_.inbox.deliver({first});
        return;
    }
    // Only the first file decides. If the current tool is among its suggestions, that tool gets
    // all the files; otherwise the first one alone is opened as a document. Three files dropped on
    // a fitting tool all arrive there, but on Home, the viewer or the editor only one is opened.
    if (route_ != Route::Home && route_ != Route::Viewer && route_ != Route::Editor) {
        const auto suggestions = route::suggestions_for(first);
        if (std::find(suggestions.begin(), suggestions.end(), route_) != suggestions.end()) {
            ctx_.navigate(route_, std::move(paths));
            return;
        }
    }
    ctx_.open_document(first);
}

void KavrinApp::pdfium_banner(float width) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    // A height of 0 lets ImGui fit the banner to its content; the result is read back at the end.
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##pdf_banner", nullptr, kPanelFlags);
    vspace(8.0f - ImGui::GetStyle().ItemSpacing.y);
    bool row = true;
    if (pdfium_job_) {
        pdfium_job_->poll();
        // While the download runs, its progress takes the place of the row with the buttons. After
        // a failure the row is back, so the user can start again.
        if (!pdfium_job_->done) {
            ImGui::TextUnformatted(ctx_.t("pdf_component.downloading").c_str());
            widgets::job_view::progress(ctx_.i18n, *pdfium_job_);
            row = false;
        } else {
            // Moved out before the reset destroys the job that holds it.
            auto result = std::move(pdfium_job_->result);
            pdfium_job_.reset();
            // The lookup, not the job's result, decides whether the banner stays: with no job and
            // nothing missing, draw() leaves it out from the next frame on.
            pdfium_missing_ = !kit::Kit::pdfium_dir(ctx_.paths);
            if (result && result->has_value()) {
                ctx_.notify(widgets::toast::kSuccess, "pdf_component.ready");
            } else if (result) {
                ctx_.report(result->error());
            }
        }
    }
    if (row) {
        {
            theme::FontScope glyph(theme::font(theme::Family::Proportional, 20.0f));
            ImGui::AlignTextToFramePadding();
            widgets::colored_text(theme::accent(), icons::kInfo);
        }
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        {
            theme::FontScope strong(theme::strong_font(theme::kBody));
            ImGui::TextUnformatted(ctx_.t("pdf_component.missing").c_str());
        }
        ImGui::SameLine();
        widgets::colored_text(theme::text_weak(), ctx_.i18n.t("pdf_component.missing_hint"));
        ImGui::SameLine();
        // The click is kept for later because IsItemHovered refers to the last item, which must
        // still be this button.
        const bool start =
            ImGui::Button(widgets::glyph_label(icons::kDownloadSimple, ctx_.i18n.t("pdf_component.download")).c_str());
        if (ImGui::IsItemHovered()) widgets::tooltip(ctx_.i18n.t("common.needs_internet"));
        if (start) start_pdfium_download();
        ImGui::SameLine();
        if (ImGui::Button(ctx_.t("common.later").c_str())) pdfium_dismissed_ = true;
    }
    vspace(8.0f - ImGui::GetStyle().ItemSpacing.y);
    // ImGui fits the window from the content of the frame before, so a change in height reaches
    // the other panels one frame late.
    banner_height_ = ImGui::GetWindowSize().y;
    const ImVec2 pos = ImGui::GetWindowPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(pos.x, pos.y + banner_height_ - 0.5f),
                                        ImVec2(pos.x + width, pos.y + banner_height_ - 0.5f),
                                        ImGui::GetColorU32(theme::outline()));
    ImGui::End();
    ImGui::PopStyleVar(3);
}

void KavrinApp::start_pdfium_download() {
    pdfium_job_.reset();
    pdfium_job_ = ctx_.jobs.spawn_async<std::filesystem::path>(
        [kit = ctx_.kit()](const jobs::JobContext& job) -> kavrin_core::Result<std::filesystem::path> {
            auto library = kit.models().ensure_pdfium(kit.paths.pdfium(), job);
            if (!library) return kavrin_core::fail(std::move(library.error()));
            // The download yields the library file, but the job's value is the folder that holds
            // it.
            return library->parent_path();
        });
}

void KavrinApp::switch_to_section(Section section) {
    auto remembered = last_routes_.find(section);
    // A section visited before reopens on its last route, a new one on its first, so routes_of
    // must not return an empty list.
    route_ = remembered != last_routes_.end() ? remembered->second : route::routes_of(section).front();
    last_routes_[section] = route_;
}

void KavrinApp::sidebar(float top, float height) {
    const theme::Frame frame = theme::rail_frame();
    ImGui::SetNextWindowPos(ImVec2(0, top));
    ImGui::SetNextWindowSize(ImVec2(kRailWidth, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // Without item spacing, the vspace values and positions below are exact pixels.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, frame.fill);
    ImGui::Begin("##rail", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddLine(ImVec2(kRailWidth - 0.5f, top), ImVec2(kRailWidth - 0.5f, top + height),
                  ImGui::GetColorU32(frame.stroke));

    // Remembered and acted on after the rail is finished, so that every item in this frame is
    // compared with the same route_.
    std::optional<Section> clicked;
    vspace(14.0f);
    ImGui::SetCursorPosX((kRailWidth - 30.0f) / 2);
    brand::mark();
    if (ImGui::IsItemHovered()) widgets::tooltip(ctx_.i18n.t("app.title"));
    vspace(14.0f);
    for (Section s : {Section::Home, Section::Document, Section::Tools, Section::Translate, Section::Assistant}) {
        if (rail_item(s)) clicked = s;
        vspace(2.0f);
    }
    // From the bottom up: 10 px, the light/dark switch, 4 px, the settings entry.
    const ImVec2 centre = theme_switch_centre(height);
    ImGui::SetCursorPos(ImVec2(centre.x - kSwitchSize / 2, centre.y - kSwitchSize / 2));
    const bool dark = theme::is_dark();
    if (widgets::tool_button(dark ? icons::kSun : icons::kMoon, ctx_.t(dark ? "app.light_mode" : "app.dark_mode"),
                             false)
            .clicked) {
        ctx_.ui.dark_mode = !ctx_.ui.dark_mode;
        ctx_.persist_ui();
    }
    // In the 600 px example this is 573 - 17 - 4 - 64 = 488, so the entry ends at 552, 4 px above
    // the switch.
    ImGui::SetCursorPos(ImVec2(0, centre.y - kSwitchSize / 2 - 4.0f - kRailItemHeight));
    if (rail_item(Section::Settings)) clicked = Section::Settings;
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(4);

    if (clicked) switch_to_section(*clicked);
}

bool KavrinApp::rail_item(Section section) {
    const bool selected = route::section_of(route_) == section;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // All items share one button label, and the section's id is what tells them apart.
    ImGui::PushID(static_cast<int>(section));
    const bool clicked = ImGui::InvisibleButton("##rail_item", ImVec2(kRailWidth, kRailItemHeight));
    ImGui::PopID();
    const bool hovered = ImGui::IsItemHovered();
    // The painted plate is 88 - 20 = 68 px wide and 64 - 8 = 56 px high, but the whole 88 by 64
    // cell reacts to the mouse.
    const ImVec2 pmin(min.x + 10.0f, min.y + 4.0f);
    const ImVec2 pmax(min.x + kRailWidth - 10.0f, min.y + kRailItemHeight - 4.0f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImVec4 colour = theme::text_normal();
    if (selected) {
        draw->AddRectFilled(pmin, pmax, ImGui::GetColorU32(theme::fade(theme::accent(), 0.14f)), 8.0f);
        colour = theme::accent();
    } else if (hovered) {
        draw->AddRectFilled(pmin, pmax, ImGui::GetColorU32(theme::hovered_fill()), 8.0f);
    }
    const ImU32 c = ImGui::ColorConvertFloat4ToU32(colour);
    const float cx = (pmin.x + pmax.x) / 2;
    centred_text(draw, theme::font(theme::Family::Proportional, 22.0f), ImVec2(cx, pmin.y + 18.0f), c,
                 route::icon(section));
    ImFont* label_font = selected ? theme::strong_font(theme::kSmall)
                                  : theme::font(theme::Family::Proportional, theme::kSmall);
    centred_text(draw, label_font, ImVec2(cx, pmax.y - 13.0f), c, ctx_.i18n.t(route::title_key(section)));
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return clicked;
}

void KavrinApp::central(float left, float top, float width, float height) {
    ImGui::SetNextWindowPos(ImVec2(left, top));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##central", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Begin has already taken these values for this window. Popping them here keeps them from
    // windows that a screen opens inside it.
    ImGui::PopStyleVar(3);
    vspace(10.0f - ImGui::GetStyle().ItemSpacing.y);
    top_bar();
    vspace(2.0f - ImGui::GetStyle().ItemSpacing.y);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();
    // A scope per route, so that screens sharing the page frame keep their own scroll positions.
    ImGui::PushID(static_cast<int>(route_));
    // Compares with the screen drawn last, so left() is called once per change, whether the rail,
    // a tab or a request caused it. Using find() avoids adding a slot for a screen that was never
    // made.
    if (shown_ && *shown_ != route_) {
        if (auto before = screens_.find(*shown_); before != screens_.end() && before->second)
            before->second->left(ctx_);
    }
    shown_ = route_;
    screen(route_).show(ctx_);
    ImGui::PopID();
    ImGui::End();
}

void KavrinApp::top_bar() {
    const Section section = route::section_of(route_);
    const auto routes = route::routes_of(section);
    std::vector<widgets::TabItem> items;
    // One past the end means that no tab is selected, until the loop finds the current route.
    std::size_t selected = routes.size();
    for (std::size_t i = 0; i < routes.size(); ++i) {
        items.push_back({route::icon(routes[i]), ctx_.t(route::tab_key(routes[i]))});
        if (routes[i] == route_) selected = i;
    }
    const float row_top = ImGui::GetCursorPosY();
    std::optional<std::size_t> clicked;
    if (routes.size() > 1) clicked = widgets::tab_bar(items, selected);
    if (const float w = widgets::account_menu::width(ctx_); w > 0.0f) {
        const float right = ImGui::GetWindowContentRegionMax().x;
        const float h = widgets::account_menu::height(ctx_);
        // Centres the menu in the 34 px row: a height of 24 moves it down by 5, and one above 34
        // starts at the top of the row.
        ImGui::SetCursorPos(ImVec2(right - w, row_top + std::max(0.0f, (34.0f - h) / 2)));
        widgets::account_menu::account_menu(ctx_);
    }
    // The row takes at least 34 px even without tabs or menu, so the screen below does not jump
    // between sections.
    const float row_bottom = std::max(ImGui::GetCursorPosY(), row_top + 34.0f + ImGui::GetStyle().ItemSpacing.y);
    ImGui::SetCursorPosY(row_bottom);
    // central() reads route_ after this returns, so the chosen tab's screen is drawn in this same
    // frame.
    if (clicked) {
        route_ = routes[*clicked];
        last_routes_[section] = route_;
    }
}

void KavrinApp::welcome_dialog() {
    constexpr const char* kId = "##welcome";
    std::optional<Route> picked;
    if (begin_modal(kId)) {
        // Should-close is ignored: the dialog stays until a route is picked.
        picked = welcome::body(ctx_);
        if (picked) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (picked) {
        ctx_.ui.onboarded = true;
        ctx_.persist_ui();
        // The request is carried out later in this frame, by the navigation step.
        ctx_.navigate(*picked, {});
        // A file that came during the welcome opens in the next frame.
        repaint::request_after(std::chrono::milliseconds(0));
    }
}

void KavrinApp::update_dialog() {
    // Waiting for the welcome to be done keeps the two modals from being open together.
    if (!ctx_.updates.prompt || !ctx_.ui.onboarded) return;
    constexpr const char* kId = "##updates";
    std::optional<updates::DialogAnswer> answer;
    if (begin_modal(kId)) {
        answer = updates::dialog_body(ctx_.i18n, *ctx_.updates.prompt);
        // An answer from the body comes first; Escape or a click outside counts as Later.
        if (!answer && modal_should_close()) answer = updates::DialogAnswer{updates::DialogAnswer::Later{}};
        // Opening the download page keeps both the dialog and the prompt, so the user can still
        // answer afterwards.
        const bool closes = answer && !std::holds_alternative<updates::DialogAnswer::OpenDownloadPage>(answer->kind);
        if (closes) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (!answer) return;
    using A = updates::DialogAnswer;
    if (const auto* open = std::get_if<A::OpenDownloadPage>(&answer->kind)) {
        ctx_.open_url(open->address);
    } else if (std::holds_alternative<A::UpdateAll>(answer->kind)) {
        // The report is moved out first, because its models are still needed after the prompt is
        // cleared.
        const updates::UpdateReport taken = std::move(*ctx_.updates.prompt);
        ctx_.updates.prompt.reset();
        ctx_.update_models(taken.models);
        ctx_.navigate(Route::Models, {});
    } else if (std::holds_alternative<A::Later>(answer->kind)) {
        ctx_.updates.prompt.reset();
    } else {
        ctx_.dismiss_updates();
    }
}

void KavrinApp::guard_quit(const frame::FrameInput& input, frame::WindowShell& shell) {
    // quit_confirmed_ stays set after the user chose Quit, so the close that follows passes here
    // without a second question.
    if (input.close_requested && !quit_confirmed_) {
        for (const auto& [r, s] : screens_) {
            if (s->has_unsaved_changes()) {
                shell.cancel_close();
                quit_prompt_ = true;
                break;
            }
        }
    }
    // The close request lasts one frame, while this flag keeps the dialog up until it is answered.
    if (!quit_prompt_) return;

    constexpr const char* kId = "##unsaved";
    enum : std::uint8_t { Stay = 0, Quit = 1, None = 2 } choice = None;
    if (begin_modal(kId)) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
        {
            theme::FontScope title(theme::strong_font(20.0f));
            ImGui::TextUnformatted(ctx_.t("app.unsaved_title").c_str());
        }
        widgets::colored_text(theme::text_weak(), ctx_.i18n.t("app.unsaved_hint"));
        ImGui::PopTextWrapPos();
        // Gives the auto-sized dialog the same 460 px width at which the text wraps.
        ImGui::Dummy(ImVec2(460.0f, 12.0f - ImGui::GetStyle().ItemSpacing.y));
        ImGui::PushStyleColor(ImGuiCol_Text, theme::kErrorRed);
        if (ImGui::Button(ctx_.t("app.quit").c_str(), ImVec2(0, 36.0f))) choice = Quit;
        ImGui::PopStyleColor();
        ImGui::SameLine();
        if (widgets::primary_button(ctx_.i18n.t("common.cancel"), true).clicked) choice = Stay;
        // Looked at only when neither button was pressed; Escape or a click outside keeps the
        // program open, so nothing is lost by accident.
        if (choice == None && modal_should_close()) choice = Stay;
        if (choice != None) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (choice == Stay) {
        quit_prompt_ = false;
    } else if (choice == Quit) {
        quit_prompt_ = false;
        quit_confirmed_ = true;
        shell.close();
    }
}

void KavrinApp::carry_out_navigation() {
    // Takes requests until none is left, so the last one decides the route shown, while files and
    // intents of earlier ones still reach their own screens.
    while (auto request = ctx_.take_pending()) {
        route_ = request->route;
        last_routes_[route::section_of(route_)] = route_;
        // A plain change of route makes no screen here; central() makes it when it is first shown.
        if (request->files.empty() && !request->intent) continue;
        screens::Screen& target = screen(route_);
        // Handed over before the files, so the screen already has the intent when they arrive.
        if (request->intent) target.apply_intent(std::move(*request->intent));
        if (!request->files.empty()) target.open_files(std::move(request->files), ctx_);
    }
}

void KavrinApp::drop_overlay(const frame::FrameInput& input) {
    if (!input.files_hovered) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 min = vp->Pos;
    const ImVec2 max(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
    // The foreground list is painted over all windows, open dialogs included.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    draw->AddRectFilled(min, max, IM_COL32(0, 0, 0, 120));
    // The 3 px stroke lies inside the rectangle inset by 24.
    draw->AddRect(ImVec2(min.x + 25.5f, min.y + 25.5f), ImVec2(max.x - 25.5f, max.y - 25.5f),
                  ImGui::ColorConvertFloat4ToU32(theme::accent()), 16.0f, 0, 3.0f);
    const std::string text = widgets::glyph_label(icons::kFileArrowUp, ctx_.i18n.t("drop.release"));
    centred_text(draw, theme::strong_font(24.0f), vp->GetCenter(), IM_COL32_WHITE, text);
}

}  // namespace kavrin_desktop::app
