/*
 * Offers the script conversions and runs the chosen one. `transliteration_choices` fixes the
 * order, `choice_buttons` draws that list with the texts of `direction_label`, and
 * `transliterate_texts` takes the picked choice to the translation client. The functions share
 * only the two constant tables, whose order is the order the user sees.
 */
#include "app/widgets/script.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include <imgui.h>

#include "app/icons.h"

namespace kavrin_desktop::widgets::script {

namespace tr = kavrin_core::translate;

namespace {

// OCR codes that name a language and the script of the page.
constexpr std::pair<std::string_view, Transliteration> kByOcrCode[] = {
    {"kaa_cyrl", {tr::ScriptLanguage::Karakalpak, tr::Script::Cyrillic}},
    {"kaa_Latn", {tr::ScriptLanguage::Karakalpak, tr::Script::Latin}},
    {"uzb_cyrl", {tr::ScriptLanguage::Uzbek, tr::Script::Cyrillic}},
    {"uzb", {tr::ScriptLanguage::Uzbek, tr::Script::Latin}},
};

constexpr Transliteration kFallback[] = {
    {tr::ScriptLanguage::Uzbek, tr::Script::Latin},
    {tr::ScriptLanguage::Uzbek, tr::Script::Cyrillic},
    {tr::ScriptLanguage::Karakalpak, tr::Script::Latin},
    {tr::ScriptLanguage::Karakalpak, tr::Script::Cyrillic},
};

std::string script_text(const i18n::I18n& i18n, tr::Script s) {
    return std::string(i18n.t(s == tr::Script::Latin ? "script.latin" : "script.cyrillic"));
}

}  // namespace

// The outer loop runs over the table, so the order of `ocr_codes` has no effect. With {"uzb",
// "kaa_cyrl"} the result is Karakalpak Cyrillic, Uzbek Latin, then from the fallback Uzbek
// Cyrillic and Karakalpak Latin. An empty span gives the plain fallback order.
std::vector<Transliteration> transliteration_choices(std::span<const std::string> ocr_codes) {
    std::vector<Transliteration> result;
    const auto add = [&result](Transliteration t) {
        // Skipping what is already listed lets the whole fallback table be added afterwards
        // without repeats.
        if (std::find(result.begin(), result.end(), t) == result.end()) result.push_back(t);
    };
    for (const auto& [code, choice] : kByOcrCode)
        if (std::find(ocr_codes.begin(), ocr_codes.end(), code) != ocr_codes.end()) add(choice);
    for (const Transliteration& t : kFallback) add(t);
    return result;
}

std::string direction_label(const i18n::I18n& i18n, Transliteration choice) {
    std::string key = "script.language_";
    key += tr::script_language_prefix(choice.language);
    std::string label(i18n.t(key));
    label += ": ";
    label += script_text(i18n, choice.from);
    label += ' ';
    label += icons::kArrowRight;
    label += ' ';
    label += script_text(i18n, choice.to());
    return label;
}

std::optional<Transliteration> choice_buttons(const i18n::I18n& i18n) {
    std::optional<Transliteration> picked;
    // The loop goes on after a click, so the remaining buttons are still drawn in that frame.
    for (const Transliteration& choice : transliteration_choices({})) {
        if (ImGui::Button(direction_label(i18n, choice).c_str())) {
            picked = choice;
            ImGui::CloseCurrentPopup();
        }
    }
    return picked;
}

kavrin_core::Result<std::vector<std::string>> transliterate_texts(const kit::Kit& kit, std::vector<std::string> texts,
                                                                  Transliteration choice,
                                                                  const kavrin_core::job::JobContext& ctx) {
    const auto [from, to] = choice.codes();
    auto client = kit.translator();
    // Without a client nothing is converted, and its error becomes the result.
    if (!client) return std::unexpected(std::move(client.error()));
    // The span points into `texts`, which this function owns and which lives until the call
    // returns.
    return client->translate_many(std::span<const std::string>(texts), from, to, ctx);
}

}  // namespace kavrin_desktop::widgets::script
