// The settings page: interface, text recognition, translation, AI assistant and tools.
// Edits go into the context's settings at once; the interface language writes the whole
// file at once, dark mode only the UI state, API keys only the secret store (by jobs);
// everything else waits for "Save settings".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/context.h"
#include "app/jobs.h"
#include "app/screens.h"
#include "app/widgets/language_combo.h"
#include "app/widgets/ocr_options.h"

namespace kavrin_desktop::screens::settings {

// The secret-store work of the key block, each for a provider text.
kavrin_core::Result<bool> key_stored(const kavrin_core::secrets::SecretStore& store, std::string_view provider);
kavrin_core::Result<bool> save_key(const kavrin_core::secrets::SecretStore& store, std::string_view provider,
                                   std::string_view key);
kavrin_core::Result<bool> remove_key(const kavrin_core::secrets::SecretStore& store, std::string_view provider);

// The LibreOffice path a field's text stands for: blank is unset, else the text as typed.
std::optional<std::string> soffice_setting(std::string_view text);

class SettingsScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;

    // Starts the stored-key lookup for `provider`, dropping an older one.
    void check_key(context::AppCtx& ctx, const std::string& provider);

    widgets::ocr_options::LanguagePicker ocr_picker;
    widgets::language_combo::LanguageList languages;
    std::string source_search;
    std::string target_search;
    std::string key_input;
    std::optional<jobs::JobHandle<bool>> key_check;
    std::optional<jobs::JobHandle<bool>> key_task;
    std::optional<jobs::JobHandle<std::optional<std::filesystem::path>>> soffice_detect;
    bool started = false;

private:
    void interface(context::AppCtx& ctx);
    void ocr(context::AppCtx& ctx);
    void translation(context::AppCtx& ctx);
    void ai(context::AppCtx& ctx);
    void api_key_row(context::AppCtx& ctx);
    void tools(context::AppCtx& ctx);
};

}  // namespace kavrin_desktop::screens::settings
