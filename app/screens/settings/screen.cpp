/*
 * Draws the settings page afresh each frame as a column of cards whose widgets edit the context's
 * settings directly or through short-lived copies written back in the same frame. Secret-store
 * work and the LibreOffice search run as jobs: a click or a provider change starts one and keeps
 * its handle in the screen, and the card that owns the handle polls it while drawing and acts once
 * it is done. The free functions carry out the store work inside those jobs, so they take all they
 * need as arguments and touch no screen state.
 */
#include "app/screens/settings/screen.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/i18n.h"
#include "app/icons.h"
#include "app/stores/recommend.h"
#include "app/theme.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/job_view.h"
#include "app/widgets/layout.h"
#include "app/widgets/page.h"
#include "app/widgets/toast.h"
#include "app/widgets/widgets.h"
#include "core/ai/provider.h"
#include "core/convert/soffice.h"
#include "core/document/unicode.h"

namespace kavrin_desktop::screens::settings {

namespace {

using kavrin_core::Result;
using widgets::glyph_label;

std::string_view trimmed(std::string_view text) { return kavrin_core::document::unicode::trim_white_space(text); }

// A return inside `body` leaves only the body: the closing gap still follows, which ai() relies on
// for its short local branch.
template <class Body>
void card(std::string_view title, Body&& body) {
    widgets::framed(widgets::BoxStyle{18.0f, 10.0f, theme::window_fill(), theme::outline(), 1.0f}, 0.0f, [&] {
        {
            // The inner block ends the font scope before the body runs, so only the title gets the
            // strong font.
            theme::FontScope font(theme::strong_font(18.0f));
            widgets::colored_text(theme::text_strong(), title);
        }
        widgets::gap(6.0f);
        body();
    });
    widgets::gap(12.0f);
}

void labeled_text(const context::AppCtx& ctx, std::string_view key, std::string& value) {
    ImGui::TextUnformatted(ctx.t(key).c_str());
    // Each field uses the same "##field" label, so the catalog key has to tell their ids apart.
    // Two fields with one key must not be drawn in the same frame; "settings.model" appears twice
    // in ai(), but in branches that exclude each other.
    ImGui::PushID(key.data(), key.data() + key.size());
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText("##field", &value);
    ImGui::PopID();
}

}  // namespace

// Gives false when the store has no entry, and an error when the provider text does not parse or
// the read fails. Like save_key and remove_key it addresses the store by the parsed kind's own
// name, so all three agree on the entry.
Result<bool> key_stored(const kavrin_core::secrets::SecretStore& store, std::string_view provider) {
    auto kind = kavrin_core::ai::ProviderKind::parse(provider);
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto found = store.get(kind->as_str());
    if (!found) return std::unexpected(std::move(found.error()));
    return found->has_value();
}

// On success the value is the new stored state, true here and false in remove_key. A blank key is
// not refused at this point; api_key_row keeps its button disabled for one.
Result<bool> save_key(const kavrin_core::secrets::SecretStore& store, std::string_view provider,
                      std::string_view key) {
    auto kind = kavrin_core::ai::ProviderKind::parse(provider);
    if (!kind) return std::unexpected(std::move(kind.error()));
    // Trimming keeps spaces or a line break picked up when pasting out of the stored key.
    if (auto done = store.set(kind->as_str(), trimmed(key)); !done) return std::unexpected(std::move(done.error()));
    return true;
}

// False is the success value, meaning no key is left; a failure arrives as the error instead.
// Callers must test has_value(), not the bool.
Result<bool> remove_key(const kavrin_core::secrets::SecretStore& store, std::string_view provider) {
    auto kind = kavrin_core::ai::ProviderKind::parse(provider);
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (auto done = store.remove(kind->as_str()); !done) return std::unexpected(std::move(done.error()));
    return false;
}

std::optional<std::string> soffice_setting(std::string_view text) {
    if (trimmed(text).empty()) return std::nullopt;
    return std::string(text);
}

void SettingsScreen::check_key(context::AppCtx& ctx, const std::string& provider) {
    // The job holds its own copies of the store handle and the provider, so later edits to the
    // settings do not affect a running lookup.
    key_check = ctx.jobs.spawn<bool>(
        [store = ctx.secrets, provider](const jobs::JobContext&) { return key_stored(*store, provider); });
}

void SettingsScreen::show(context::AppCtx& ctx) {
    // The loads and the first key lookup run once per screen object; later lookups come from ai()
    // and api_key_row().
    if (!started) {
        started = true;
        ocr_picker.load(ctx);
        languages.load(ctx);
        check_key(ctx, ctx.settings.ai.provider);
    }
    widgets::page([&] {
        widgets::gap(24.0f);
        widgets::heading(icons::kGear, ctx.t("nav.settings"), ctx.t("nav.settings_hint"));
        interface(ctx);
        ocr(ctx);
        translation(ctx);
        ai(ctx);
        tools(ctx);
        // Drawn after the cards, so a click also saves what they changed earlier in this frame.
        if (widgets::primary_button(glyph_label(icons::kFloppyDisk, ctx.t("settings.save")), true).clicked)
            ctx.save_settings();
        widgets::gap(24.0f);
    });
}

void SettingsScreen::interface(context::AppCtx& ctx) {
    card(ctx.t("settings.interface"), [&] {
        ImGui::TextUnformatted(ctx.t("settings.language").c_str());
        widgets::WrapRow row(ImGui::GetStyle().ItemSpacing.x);
        for (i18n::Locale locale : i18n::kLocales) {
            const std::string label(ctx.i18n.native_name(locale));
            // The row needs the width before the item is drawn: a label 50 wide with a frame
            // padding of 4 asks for 50 + 2 × 4 = 58.
            row.next(ImGui::CalcTextSize(label.c_str()).x + ImGui::GetStyle().FramePadding.x * 2);
            const bool current = ctx.i18n.locale == locale;
            if (ImGui::Selectable(label.c_str(), current, 0, ImGui::CalcTextSize(label.c_str()))) {
                ctx.i18n.locale = locale;
                // This code also decides the recommended recognition languages in ocr() while none
                // are chosen.
                ctx.settings.ui_language = std::string(i18n::code(locale));
                ctx.persist_settings();
            }
        }
        widgets::gap(6.0f);
        bool dark = ctx.ui.dark_mode;
        if (ImGui::Checkbox(ctx.t("settings.dark_mode").c_str(), &dark) && dark != ctx.ui.dark_mode) {
            ctx.ui.dark_mode = dark;
            theme::apply(dark);
            ctx.persist_ui();
        }
    });
}

void SettingsScreen::ocr(context::AppCtx& ctx) {
    card(ctx.t("settings.ocr"), [&] {
        widgets::section_title(ctx.t("settings.ocr_languages"));
        auto& ocr = ctx.settings.ocr;
        std::vector<std::string> selection = ocr.languages;
        if (selection.empty()) {
            const std::string ui[] = {ctx.settings.ui_language};
            selection = recommend::recommended_ocr(ui);
        }
        // Taken after the recommendation is filled in, so showing it does not count as a change.
        // If the picker hands back an empty list, that is stored, and the next frame shows the
        // recommendation again.
        const std::vector<std::string> before = selection;
        ocr_picker.ui(ctx, selection, ocr.variant);
        std::string variant = ocr.variant;
        std::uint32_t dpi = ocr.dpi;
        widgets::ocr_options::quality(ctx, variant, dpi);
        ocr.variant = std::move(variant);
        ocr.dpi = dpi;
        // An empty list keeps meaning "recommended" until the user changes the selection.
        if (selection != before) ocr.languages = std::move(selection);
    });
}

void SettingsScreen::translation(context::AppCtx& ctx) {
    card(ctx.t("settings.translation"), [&] {
        auto& translate = ctx.settings.translate;
        labeled_text(ctx, "settings.translate_url", translate.base_url);
        widgets::hint(ctx.t("common.needs_internet"));
        widgets::section_title(ctx.t("settings.default_languages"));
        // Until the list is ready the two combos are left out, and the rest of the card still
        // draws.
        if (auto list = languages.ready(ctx)) {
            widgets::language_combo::language_combo(ctx.i18n, "default-source", *list, translate.default_source,
                                                    source_search);
            ImGui::SameLine();
            ImGui::TextUnformatted(icons::kArrowRight);
            ImGui::SameLine();
            widgets::language_combo::language_combo(ctx.i18n, "default-target", *list, translate.default_target,
                                                    target_search);
        }
    });
}

void SettingsScreen::ai(context::AppCtx& ctx) {
    card(ctx.t("settings.ai"), [&] {
        auto& ai = ctx.settings.ai;
        const std::string before = ai.provider;
        static constexpr std::pair<std::string_view, std::string_view> kProviders[] = {
            {"local", "ai.provider_local"},
            {"anthropic", "ai.provider_anthropic"},
            {"openai_compatible", "ai.provider_openai"},
        };
        for (const auto& [value, key] : kProviders)
            if (ImGui::RadioButton(ctx.t(key).c_str(), ai.provider == value)) ai.provider = std::string(value);
        // The typed key belongs to the previous provider and must not be saved under the new one,
        // and the lookup's answer is for the old provider too, so both start over.
        if (ai.provider != before) {
            key_input.clear();
            check_key(ctx, ai.provider);
        }
        widgets::gap(6.0f);
        if (ai.provider == "local") {
            widgets::hint(ctx.t("ai.local_note"));
            labeled_text(ctx, "settings.local_url", ai.local_base_url);
            labeled_text(ctx, "settings.model", ai.local_model);
            // Without the key row, key_task is not polled while the local provider is selected; a
            // finished save or removal is announced when the row is next drawn.
            return;
        }
        widgets::hint(ctx.t("common.needs_internet"));
        labeled_text(ctx, "settings.base_url", ai.base_url);
        labeled_text(ctx, "settings.model", ai.model);
        api_key_row(ctx);
    });
}

void SettingsScreen::api_key_row(context::AppCtx& ctx) {
    const std::string provider = ctx.settings.ai.provider;
    ImGui::TextUnformatted(ctx.t("settings.api_key").c_str());
    if (key_check) key_check->poll();
    if (key_task) {
        key_task->poll();
        if (key_task->done) {
            if (key_task->result) {
                // Only success or failure counts here: remove_key's false is also an updated key.
                if (key_task->result->has_value()) ctx.notify(widgets::toast::kSuccess, "settings.key_updated");
                else ctx.report(key_task->result->error());
            }
            // Dropping the handle makes the outcome count once; kept, it would repeat the notice
            // every frame.
            key_task.reset();
            // The lookup starts only now that the store job has ended, since an earlier one could
            // still read the old state.
            check_key(ctx, provider);
            key_check->poll();
        }
    }
    // Checks in turn that a lookup exists, has ended, left a result and did not fail, then reads
    // its bool. A lookup still running or failed therefore shows as no stored key.
    const bool stored = key_check && key_check->done && key_check->result && key_check->result->has_value() &&
                        **key_check->result;

    ImGui::SetNextItemWidth(320.0f);
    ImGui::InputTextWithHint("##api-key", ctx.t("settings.api_key_hint").c_str(), &key_input,
                             ImGuiInputTextFlags_Password);
    ImGui::SameLine();
    ImGui::BeginDisabled(trimmed(key_input).empty());
    const bool save = ImGui::Button(ctx.t("settings.save_key").c_str());
    ImGui::EndDisabled();
    if (save) {
        // Moves the key into the job and empties the field in one step.
        std::string typed = std::exchange(key_input, std::string());
        key_task = ctx.jobs.spawn<bool>([store = ctx.secrets, provider, typed = std::move(typed)](
                                            const jobs::JobContext&) { return save_key(*store, provider, typed); });
    }
    if (stored) {
        ImGui::SameLine();
        if (ImGui::Button(ctx.t("settings.remove_key").c_str()))
            key_task = ctx.jobs.spawn<bool>(
                [store = ctx.secrets, provider](const jobs::JobContext&) { return remove_key(*store, provider); });
    }
    if (stored) widgets::colored_text(theme::kSuccessGreen, glyph_label(icons::kLockKey, ctx.t("settings.key_stored")));
    else widgets::colored_text(theme::text_weak(), glyph_label(icons::kWarning, ctx.t("settings.key_missing")));
}

void SettingsScreen::tools(context::AppCtx& ctx) {
    card(ctx.t("settings.tools"), [&] {
        auto& path = ctx.settings.tools.soffice_path;
        // A buffer for this frame only: typing, browsing and detection all write to it, and the
        // last line of the card turns it back into the setting.
        std::string text = path.value_or(std::string());
        ImGui::TextUnformatted(ctx.t("settings.soffice").c_str());
        ImGui::SetNextItemWidth(360.0f);
        ImGui::InputText("##soffice", &text);
        ImGui::SameLine();
        if (widgets::icon_button(icons::kMagnifyingGlass, ctx.t("settings.detect")).clicked)
            soffice_detect = ctx.jobs.spawn<std::optional<std::filesystem::path>>(
                [](const jobs::JobContext&) -> Result<std::optional<std::filesystem::path>> {
                    // The search gets no path, so what stands in the field has no influence on it.
                    return kavrin_core::convert::find_soffice(std::nullopt);
                });
        ImGui::SameLine();
        if (widgets::icon_button(icons::kFolderOpen, ctx.t("files.browse")).clicked) {
            auto chosen = widgets::file_picker::chooser().open(widgets::file_picker::Dialog{}, false);
            // An empty choice leaves the text as it was.
            if (!chosen.empty()) text = chosen.front().string();
        }
        if (soffice_detect) {
            soffice_detect->poll();
            if (soffice_detect->done) {
                // Three layers: the job's result, its success, and the optional path inside. A
                // found path replaces the text, while a search that finds nothing keeps it and
                // shows a notice.
                if (soffice_detect->result && soffice_detect->result->has_value()) {
                    if (const auto& found = **soffice_detect->result) text = found->string();
                    else ctx.notify(widgets::toast::kInfo, "settings.soffice_not_found");
                } else if (soffice_detect->result) {
                    ctx.report(soffice_detect->result->error());
                }
                // Without this the found path would overwrite the field again in every frame,
                // undoing what the user types.
                soffice_detect.reset();
            }
        }
        widgets::hint(ctx.t("settings.soffice_hint"));
        // Must come after every change to the text. A field of only spaces unsets the path, so the
        // next frame starts with an empty buffer.
        path = soffice_setting(text);
    });
}

}  // namespace kavrin_desktop::screens::settings
