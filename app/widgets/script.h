// Latin/Cyrillic conversion as every place offering it shares it: the order of
// the choices, their menu texts and the batch conversion through the service.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/i18n.h"
#include "app/kit.h"
#include "core/error.h"
#include "core/job.h"
#include "core/translate/transliteration.h"

namespace kavrin_desktop::widgets::script {

using kavrin_core::translate::Transliteration;

// All four conversions once each: those named by the OCR model codes first (in a
// fixed order), then the rest in the fallback order. Codes compare exactly.
std::vector<Transliteration> transliteration_choices(std::span<const std::string> ocr_codes);

// "Uzbek: Latin → Cyrillic" in the UI language (the arrow is the icon glyph).
std::string direction_label(const i18n::I18n& i18n, Transliteration choice);

// Inside an open pop-up: the four choices as plain buttons in the fallback order;
// a click closes the pop-up and is returned.
std::optional<Transliteration> choice_buttons(const i18n::I18n& i18n);

// One converted text per input, in order: a single batch through the translation client.
kavrin_core::Result<std::vector<std::string>> transliterate_texts(const kit::Kit& kit, std::vector<std::string> texts,
                                                                  Transliteration choice,
                                                                  const kavrin_core::job::JobContext& ctx);

}  // namespace kavrin_desktop::widgets::script
