// The writing assistant (route "ai"): pick a prompt template, fill in its fields and
// have the configured AI provider write the text, then edit, copy or save it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/context.h"
#include "app/jobs.h"
#include "app/screens.h"
#include "core/ai/template.h"

namespace kavrin_desktop::screens::ai {

using kavrin_core::ai::PromptTemplate;
using kavrin_core::ai::TemplateField;
using FieldValues = std::vector<std::pair<std::string, std::string>>;

// Per field in order: its key and its default, else its first option, else "".
FieldValues initial_values(std::span<const TemplateField> fields);
// "<id>.md" for the save dialog, with "/", "\" and a leading "." of the id made "_"
// (the id comes from a user's file); ".md" without a template.
std::string suggested_name(const PromptTemplate* tmpl);

class AiScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;

    void choose_step(context::AppCtx& ctx);
    void details_step(context::AppCtx& ctx);
    void result_step(context::AppCtx& ctx);

    // The list once the template job has it; none while it runs or after it failed.
    const std::vector<PromptTemplate>* template_list() const;
    // The selected template, when the selection is in the list.
    const PromptTemplate* selected_template() const;
    // A card click: selects it and resets the values from its fields.
    void select(std::size_t index);
    // Starts a generation from the selected template and the values; to the result step.
    void generate(context::AppCtx& ctx);
    void copy_result(context::AppCtx& ctx) const;
    // Asks for a path and writes the result there.
    void save_result(context::AppCtx& ctx);
    // Writes the result's bytes to `path` through a temporary file; true when written.
    bool save_to(const std::filesystem::path& path, context::AppCtx& ctx);

    std::optional<std::size_t> selected;
    std::optional<jobs::JobHandle<std::vector<PromptTemplate>>> templates;
    std::optional<jobs::JobHandle<std::string>> generation;
    FieldValues values;
    std::string result;
    std::size_t step = 0;

private:
    // The step's content scrolls in a child as tall as the page shows above the action
    // row, so the row (Next, Generate) is always in view.
    void begin_step_body();
    void end_step_body();

    std::size_t shown_step = static_cast<std::size_t>(-1);
    bool opened = false;  // the step shown this frame was not shown the frame before
};

}  // namespace kavrin_desktop::screens::ai
