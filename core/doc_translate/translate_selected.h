// The translation step of office-document translation: extract the file
// again, translate the chosen segments in one call, write them back and
// store the new package.
#pragma once

#include <filesystem>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "core/doc_translate/doc_translate.h"
#include "core/doc_translate/engine.h"
#include "core/doc_translate/fingerprint.h"
#include "core/error.h"
#include "core/job.h"

namespace kavrin_core::doc_translate {

using Selection = std::unordered_set<SegmentId, SegmentIdHash>;

// Leading whitespace, core and trailing whitespace (Unicode White_Space);
// together they are the text. A text of whitespace only is all leading.
std::tuple<std::string_view, std::string_view, std::string_view> split_edges(std::string_view text);

// Translates the selected segments of `source` and writes the new package to
// `output` in one piece. `listed` is the fingerprint of the extraction the
// selection was made on: when the file no longer has those bytes, the ids
// would point at other paragraphs, so nothing is translated. Nothing is
// written unless every step before succeeded.
Result<TranslationReport> translate_selected(const std::filesystem::path& source, const std::filesystem::path& output,
                                             const Selection& selection, const Fingerprint& listed,
                                             const engine::SegmentTranslator& translator,
                                             const job::JobContext& context);

}  // namespace kavrin_core::doc_translate
