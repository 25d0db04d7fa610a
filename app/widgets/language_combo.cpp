/*
 * Loads a list of languages through a background job and lets the user pick one code from it.
 * load() may be called on each frame: it starts a job only when the list is empty, nothing is
 * running and no pause after a failure is left. ready() then collects the result and hands out the
 * list, which language_combo() narrows with matches(). Once filled, the list is not loaded again.
 */
#include "app/widgets/language_combo.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/theme.h"
#include "app/widgets/job_view.h"
#include "app/widgets/widgets.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::widgets::language_combo {

namespace unicode = kavrin_core::document::unicode;

void LanguageList::load(const context::AppCtx& ctx) {
    if (!languages_.empty() || job_) return;
    // A failure at 10 s holds off new loads until 15 s, so a call on each frame does not restart a
    // failing job at once.
    if (failed_at_ && now() - *failed_at_ < kRetryAfter) return;
    failed_at_.reset();
    error_.reset();
    // The job gets its own copies of the kit and the function and does not reach back into this
    // object.
    job_ = ctx.jobs.spawn_async<std::vector<Language>>(
        [kit = ctx.kit(), fetch = fetch](const kavrin_core::job::JobContext&) { return fetch(kit); });
}

kavrin_core::Result<std::vector<Language>> LanguageList::fetch_languages(const kit::Kit& kit) {
    auto client = kit.translator();
    if (!client) return std::unexpected(std::move(client.error()));
    return client->languages();
}

std::optional<std::span<const Language>> LanguageList::ready(const context::AppCtx& ctx) {
    if (job_) {
        job_->poll();
        if (job_->result) {
            // Moved out first, because the reset destroys the handle that holds the result.
            auto result = std::move(*job_->result);
            job_.reset();
            if (result) {
                languages_ = std::move(*result);
                // An empty list gets the same pause as a failure; otherwise the next load() would
                // start another job straight away.
                if (languages_.empty()) failed_at_ = now();
            } else {
                error_ = std::move(result.error());
                failed_at_ = now();
            }
        } else {
            job_view::inline_status(ctx, *job_);
        }
    }
    if (error_) colored_text(theme::kErrorRed, ctx.error_text(*error_));
    if (languages_.empty()) return std::nullopt;
    return std::span<const Language>(languages_);
}

namespace {
constexpr float kComboWidth = 240.0f;
}  // namespace

void same_line_if_combo_fits() {
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // With right at 800 and spacing 8, an item ending at 540 leaves 252 and the combo stays on the
    // line; one ending at 560 leaves 232 and it wraps.
    if (right - ImGui::GetItemRectMax().x - ImGui::GetStyle().ItemSpacing.x >= kComboWidth) ImGui::SameLine();
}

void language_combo(const i18n::I18n& i18n, std::string_view id, std::span<const Language> languages,
                    std::string& code, std::string& search) {
    ImGui::PushID(id.data(), id.data() + id.size());
    ImGui::SetNextItemWidth(kComboWidth);
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 360.0f));
    const std::string shown = display_name(languages, code);
    if (ImGui::BeginCombo("##language", shown.c_str(), ImGuiComboFlags_HeightLargest)) {
        const std::string hint(i18n.t("common.search"));
        ImGui::SetNextItemWidth(-1.0f);
        ImGui::InputTextWithHint("##search", hint.c_str(), &search);
        for (size_t i = 0; i < languages.size(); ++i) {
            const Language& language = languages[i];
            if (!matches(language, search)) continue;
            // The ID is the index in the full list, so filtering does not change an entry's ID and
            // equal names do not clash.
            ImGui::PushID(static_cast<int>(i));
            const bool selected = code == language.code;
            if (ImGui::Selectable(language.name.c_str(), selected) && !selected) code = language.code;
            if (selected && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

std::string display_name(std::span<const Language> languages, std::string_view code) {
    for (const Language& language : languages)
        if (language.code == code) return language.name;
    return std::string(code);
}

std::vector<Language> source_options(std::span<const Language> languages, std::string auto_label) {
    std::vector<Language> options;
    options.reserve(languages.size() + 1);
    options.push_back(Language{"auto", std::move(auto_label)});
    options.insert(options.end(), languages.begin(), languages.end());
    return options;
}

bool matches(const Language& language, std::string_view query) {
    // A query of " DE " becomes "de", which is not in "german" but is found in the code "de", so
    // that entry stays.
    const std::string q = unicode::to_lower(unicode::trim_white_space(query));
    if (q.empty()) return true;
    return unicode::to_lower(language.name).find(q) != std::string::npos ||
           unicode::to_lower(language.code).find(q) != std::string::npos;
}

}  // namespace kavrin_desktop::widgets::language_combo
