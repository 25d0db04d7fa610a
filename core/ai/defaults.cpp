/*
 * Pairs the file name of each built-in prompt with its embedded text. ensure_seeded writes the
 * rows in array order into a folder without templates, and load_template searches them by the id
 * parsed from the text, not by file name.
 */
#include "core/ai/defaults.h"

#include "core/embedded.h"

// Each symbol is "ai_prompt" followed directly by the file name without ".toml", so
// "_document_qa.toml" gives ai_prompt_document_qa.
KAVRIN_DECLARE_EMBEDDED(ai_prompt_document_qa);
KAVRIN_DECLARE_EMBEDDED(ai_promptofficial_letter);
KAVRIN_DECLARE_EMBEDDED(ai_promptapplication);
KAVRIN_DECLARE_EMBEDDED(ai_promptexplanatory_note);
KAVRIN_DECLARE_EMBEDDED(ai_promptcontract);
KAVRIN_DECLARE_EMBEDDED(ai_promptpower_of_attorney);
KAVRIN_DECLARE_EMBEDDED(ai_promptcv);
KAVRIN_DECLARE_EMBEDDED(ai_promptbusiness_proposal);
KAVRIN_DECLARE_EMBEDDED(ai_promptmeeting_minutes);
KAVRIN_DECLARE_EMBEDDED(ai_promptreport);
KAVRIN_DECLARE_EMBEDDED(ai_promptpress_release);

namespace kavrin_core::ai {

// The size is stated here and in the header, so a new row needs both changed. Removing a row but
// not lowering the size would leave a last entry with an empty name and text.
const std::array<DefaultTemplate, 11> DEFAULT_TEMPLATES{
    DefaultTemplate{"_document_qa.toml", KAVRIN_EMBEDDED(ai_prompt_document_qa)},
    DefaultTemplate{"official_letter.toml", KAVRIN_EMBEDDED(ai_promptofficial_letter)},
    DefaultTemplate{"application.toml", KAVRIN_EMBEDDED(ai_promptapplication)},
    DefaultTemplate{"explanatory_note.toml", KAVRIN_EMBEDDED(ai_promptexplanatory_note)},
    DefaultTemplate{"contract.toml", KAVRIN_EMBEDDED(ai_promptcontract)},
    DefaultTemplate{"power_of_attorney.toml", KAVRIN_EMBEDDED(ai_promptpower_of_attorney)},
    DefaultTemplate{"cv.toml", KAVRIN_EMBEDDED(ai_promptcv)},
    DefaultTemplate{"business_proposal.toml", KAVRIN_EMBEDDED(ai_promptbusiness_proposal)},
    DefaultTemplate{"meeting_minutes.toml", KAVRIN_EMBEDDED(ai_promptmeeting_minutes)},
    DefaultTemplate{"report.toml", KAVRIN_EMBEDDED(ai_promptreport)},
    DefaultTemplate{"press_release.toml", KAVRIN_EMBEDDED(ai_promptpress_release)},
};

}  // namespace kavrin_core::ai
