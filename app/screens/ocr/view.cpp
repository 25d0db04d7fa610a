// The OCR screen's drawing: empty card, toolbar, start panel, page blocks,
// status bar and the unsaved-changes dialog.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/files.h"
#include "app/icons.h"
#include "app/screens/ocr/screen.h"
#include "app/widgets/job_view.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens::ocr {

namespace {

const ImVec4 kErrorRed(220 / 255.0f, 38 / 255.0f, 38 / 255.0f, 1.0f);
constexpr float kRowHeight = 34.0f;
constexpr float kVisibleMargin = 400.0f;

std::string icon_label(const char* glyph, std::string_view text) { return fmt::format("{}  {}", glyph, text); }

// The ImGui text callback that grows a std::string buffer.
int resize_string(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* s = static_cast<std::string*>(data->UserData);
        s->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = s->data();
    }
    return 0;
}

}  // namespace

void OcrScreen::draw(context::AppCtx& ctx) {
    if (!opened) {
        const float width = std::min(ImGui::GetContentRegionAvail().x, 620.0f);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - width) / 2);
        ImGui::BeginChild("ocr-empty", ImVec2(width, 0), false);
        widgets::heading(icons::kScan, ctx.t("ocr.empty_title"), ctx.t("ocr.empty_hint"));
        if (open_job && path) {
            widgets::spinner(16.0f);
            ImGui::SameLine();
            ImGui::TextUnformatted(files::file_name(*path).c_str());
        } else if (widgets::primary_button(icon_label(icons::kFolderOpen, ctx.t("ocr.open")), true).clicked) {
            guard(PendingAction{PendingAction::Pick{}}, ctx);
        }
        ImGui::EndChild();
        unsaved_dialog(ctx);
        return;
    }
    toolbar(ctx);
    const float status_height = ImGui::GetFrameHeightWithSpacing() + 4;
    ImGui::BeginChild("ocr-body", ImVec2(0, -status_height), false);
    if (show_start) {
        if (start_panel(ctx)) start_recognition(ctx, false);
    } else {
        text_pane(ctx);
    }
    ImGui::EndChild();
    status_bar(ctx);
    unsaved_dialog(ctx);
}

void OcrScreen::toolbar(context::AppCtx& ctx) {
    const bool wide = toolbar_wide(ImGui::GetContentRegionAvail().x);
    const bool has_text = document.has_text();
    const bool idle = !save_job && !transliterate_job;
    if (ImGui::Button(icon_label(icons::kFolderOpen, ctx.t("ocr.open")).c_str(), ImVec2(0, kRowHeight)))
        guard(PendingAction{PendingAction::Pick{}}, ctx);
    ImGui::SameLine();
    if (ImGui::Button(icons::kX, ImVec2(0, kRowHeight))) guard(PendingAction{PendingAction::Close{}}, ctx);
    if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("ocr.close"));
    ImGui::SameLine();
    std::vector<std::string> labels;
    if (step.choice)
        for (const auto& code : step.choice->languages) labels.push_back(step.label(ctx, code));
    const std::string languages = fmt::format("{}  {}  {}", icons::kChatsLanguages,
                                              languages_text(labels, ctx.t("ocr.pick_languages")), icons::kGlobe);
    if (ImGui::Button(languages.c_str(), ImVec2(0, kRowHeight))) ImGui::OpenPopup("ocr-languages");
    if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("ocr.languages"));
    ImGui::SetNextWindowSize(ImVec2(380, 0));
    if (ImGui::BeginPopup("ocr-languages")) {
        if (step.ui(ctx, ctx.t("ocr.rerun"))) {
            ImGui::CloseCurrentPopup();
            start_recognition(ctx, true);
        }
        ImGui::EndPopup();
    }

    ImGui::SameLine();
    ImGui::BeginDisabled(!has_text);
    if (ImGui::Button(wide ? icon_label(icons::kCopy, ctx.t("ocr.copy_all")).c_str() : icons::kCopy,
                      ImVec2(0, kRowHeight)))
        copy_all(ctx);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!has_text || !idle);
    const std::string save_label = wide ? fmt::format("{}  {}  {}", icons::kDownloadSimple, ctx.t("ocr.save"), icons::kGlobe)
                                        : fmt::format("{}  {}", icons::kDownloadSimple, icons::kGlobe);
    if (ImGui::Button(save_label.c_str(), ImVec2(0, kRowHeight))) ImGui::OpenPopup("ocr-save");
    ImGui::SameLine();
    if (ImGui::Button(wide ? icon_label(icons::kTranslate, ctx.t("ocr.transliterate")).c_str() : icons::kTranslate,
                      ImVec2(0, kRowHeight)))
        ImGui::OpenPopup("ocr-script");
    if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("ocr.transliterate_hint"));
    ImGui::EndDisabled();
    if (!idle) {
        ImGui::SameLine();
        widgets::spinner(16.0f);
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!has_text);
    if (ImGui::Button(icon_label(icons::kTextAa, ctx.t("ocr.translate")).c_str(), ImVec2(0, kRowHeight)))
        translate(ctx);
    if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("ocr.translate_hint"));
    ImGui::EndDisabled();

    ImGui::SetNextWindowSizeConstraints(ImVec2(228, 0), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::BeginPopup("ocr-save")) {
        if (ImGui::Selectable(icon_label(icons::kFile, ctx.t("ocr.save_txt")).c_str())) save(Export::Txt, ctx);
        if (ImGui::Selectable(icon_label(icons::kFileDoc, ctx.t("ocr.save_docx")).c_str())) save(Export::Docx, ctx);
        if (ImGui::Selectable(icon_label(icons::kFilePdf, ctx.t("ocr.save_pdf")).c_str(), false,
                              can_save_pdf() ? 0 : ImGuiSelectableFlags_Disabled))
            save(Export::Pdf, ctx);
        ImGui::EndPopup();
    }
    ImGui::SetNextWindowSizeConstraints(ImVec2(266, 0), ImVec2(FLT_MAX, FLT_MAX));
    if (ImGui::BeginPopup("ocr-script")) {
        const auto& choice = run_choice ? run_choice : step.choice;
        const std::vector<std::string> none;
        for (const auto& t : widgets::script::transliteration_choices(choice ? choice->languages : none))
            if (ImGui::Selectable(widgets::script::direction_label(ctx.i18n, t).c_str())) transliterate(t, ctx);
        ImGui::Separator();
        if (ImGui::Selectable(icon_label(icons::kArrowUUpLeft, ctx.t("ocr.undo")).c_str(), false,
                              document.snapshot() ? 0 : ImGuiSelectableFlags_Disabled))
            undo();
        ImGui::EndPopup();
    }
}

bool OcrScreen::start_panel(context::AppCtx& ctx) {
    const float width = std::min(ImGui::GetContentRegionAvail().x, 620.0f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - width) / 2);
    ImGui::BeginChild("ocr-start", ImVec2(width, 0), false);
    const std::size_t with_text = page_count() - document.missing().size();
    const bool start = step.ui_with(ctx, ctx.t("ocr_start.start"), [&](context::AppCtx& c) {
        if (with_text == 0) return;
        ImGui::Dummy(ImVec2(0, 6));
        const std::vector<std::string> none;
        const auto mismatched = mismatched_layers(step.choice ? step.choice->languages : none);
        const std::string note =
            !mismatched.empty() && !redo_text_layers
                ? fmt::format(fmt::runtime(c.t("ocr.text_layer_mismatch")), fmt::arg("count", mismatched.size()))
                : fmt::format(fmt::runtime(c.t("ocr.text_layer_found")), fmt::arg("count", with_text),
                              fmt::arg("total", page_count()));
        ImGui::TextWrapped("%s", note.c_str());
        // An untouched box follows the mismatch count.
        bool redo = redo_text_layers.value_or(!mismatched.empty());
        if (ImGui::Checkbox(c.t("ocr.redo_text_layer").c_str(), &redo)) redo_text_layers = redo;
        if (ImGui::IsItemHovered()) widgets::tooltip(c.t("ocr.redo_text_layer_hint"));
    });
    ImGui::EndChild();
    return start;
}

void OcrScreen::text_pane(context::AppCtx& ctx) {
    auto pages = document.pages();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float paper = std::min(avail, 812.0f) - 32.0f;
    heights_.resize(pages.size(), 0.0f);
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (heights_[i] <= 0) heights_[i] = block_height(pages[i].text, paper - 88.0f);
    const auto tops = tops_of(heights_);
    const float total = tops.empty() ? 0 : tops.back() + heights_.back() + 16.0f;
    const float view_top = ImGui::GetScrollY();
    const float view_bottom = view_top + ImGui::GetWindowHeight();
    const ImVec2 origin = ImGui::GetCursorPos();
    const auto running = recognising();
    std::optional<std::size_t> rerun;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Only blocks near the view are laid out.
        if (tops[i] + heights_[i] < view_top - kVisibleMargin || tops[i] > view_bottom + kVisibleMargin) continue;
        ImGui::SetCursorPos(ImVec2(origin.x + (avail - paper) / 2, origin.y + tops[i]));
        ImGui::PushID(static_cast<int>(i));
        ImGui::BeginGroup();
        const std::string title = fmt::format(fmt::runtime(ctx.t("ocr.page")), fmt::arg("number", i + 1));
        widgets::section_title(title);
        if (has_kept_layer(pages[i])) {
            ImGui::SameLine();
            widgets::hint(ctx.t("ocr.text_layer"));
        }
        if (pages[i].text != pages[i].saved) {
            ImGui::SameLine();
            widgets::hint(icon_label(icons::kPencilLine, ctx.t("ocr.edited")));
        }
        ImGui::SameLine();
        if (ImGui::SmallButton(icons::kArrowsClockwise)) rerun = i;
        if (ImGui::IsItemHovered()) widgets::tooltip(ctx.t("ocr.rerun_page"));
        if (pages[i].result) {
            std::string& text = pages[i].text;
            const float rows_height = std::max(estimate_text_height(text, paper - 88.0f), 180.0f);
            ImGui::InputTextMultiline("##ocr-text", text.data(), text.capacity() + 1, ImVec2(paper, rows_height),
                                      ImGuiInputTextFlags_CallbackResize, resize_string, &text);
            if (ImGui::IsItemActivated()) synced_page = i;
        } else {
            widgets::hint(ctx.t(pages[i].status == ocr_document::PageStatus::Running
                                    ? (running == i ? "ocr.page_running" : "ocr.page_waiting")
                                    : "ocr.page_pending"));
        }
        ImGui::EndGroup();
        const float used = ImGui::GetItemRectSize().y + 24.0f;
        if (std::fabs(used - heights_[i]) > 0.5f) heights_[i] = used;
        ImGui::PopID();
    }
    ImGui::SetCursorPos(ImVec2(origin.x, origin.y + total));
    ImGui::Dummy(ImVec2(1, 1));
    if (rerun) recognize(ctx, {*rerun});
}

void OcrScreen::status_bar(context::AppCtx& ctx) {
    ImGui::TextDisabled("%s", icon_label(icons::kFile, path ? files::file_name(*path) : "").c_str());
    ImGui::SameLine();
    const std::string pages = fmt::format(fmt::runtime(ctx.t("ocr.page_status")), fmt::arg("current", synced_page + 1),
                                          fmt::arg("total", page_count()), fmt::arg("done", document.done_count()));
    ImGui::TextDisabled("%s", pages.c_str());
    if (document.has_unsaved_changes()) {
        ImGui::SameLine();
        ImGui::TextDisabled("·  %s", icon_label(icons::kPencilLine, ctx.t("ocr.unsaved")).c_str());
    }
    if (run) {
        ImGui::SameLine();
        const auto& progress = run->job.progress;
        std::string text;
        if (progress && progress->is_download) {
            text = widgets::job_view::progress_text(ctx.i18n, *progress);
        } else {
            const auto page = recognising();
            text = fmt::format(fmt::runtime(ctx.t("ocr.recognizing")), fmt::arg("page", page ? *page + 1 : 0),
                               fmt::arg("total", page_count()));
        }
        ImGui::TextDisabled("·  %s", text.c_str());
        ImGui::SameLine();
        if (ImGui::SmallButton(icon_label(icons::kX, ctx.t("job.cancel")).c_str())) run->job.cancel();
    } else if (run_error) {
        ImGui::SameLine();
        widgets::colored_text(kErrorRed, ctx.error_text(*run_error));
        if (!run_error->is<jobs::JobError::Cancelled>()) {
            ImGui::SameLine();
            if (ImGui::SmallButton(ctx.t("common.retry").c_str())) recognize(ctx, document.missing());
            if (run_error->is<jobs::JobError::Offline>()) {
                ImGui::SameLine();
                ImGui::TextDisabled("%s", ctx.t("common.needs_internet").c_str());
            }
        }
    }
}

void OcrScreen::unsaved_dialog(context::AppCtx& ctx) {
    if (!pending) return;
    const char* id = "##ocr-unsaved";
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    GuardAnswer given = GuardAnswer::None;
    bool open = true;
    if (ImGui::BeginPopupModal(id, &open, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) {
        widgets::section_title(ctx.t("ocr.unsaved_title"));
        ImGui::TextWrapped("%s", ctx.t("ocr.unsaved_hint").c_str());
        if (ImGui::Button(ctx.t("common.cancel").c_str()) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) given = GuardAnswer::Cancel;
        ImGui::SameLine();
        if (ImGui::Button(ctx.t("ocr.discard").c_str())) given = GuardAnswer::Discard;
        // A click outside keeps editing.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow))
            given = GuardAnswer::Cancel;
        if (given != GuardAnswer::None) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (!open) given = GuardAnswer::Cancel;
    if (given != GuardAnswer::None) answer(given, ctx);
}

}  // namespace kavrin_desktop::screens::ocr
