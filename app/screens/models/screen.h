// The OCR model manager: the catalog's languages with the state of their model in the
// chosen variant, imports without internet, removal, batch downloads and the spelling
// dictionaries panel. Downloads belong to the application's queue; the screen only
// reads it and hands requests to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/context.h"
#include "app/downloads/queue.h"
#include "app/jobs.h"
#include "app/kit.h"
#include "app/screens.h"

namespace kavrin_desktop::screens::models {

using kavrin_core::models::CatalogEntry;
using kavrin_core::models::InstalledModel;

struct Snapshot {
    std::vector<CatalogEntry> catalog;
    std::vector<InstalledModel> installed;

    // The catalog, then the installed models; the first error unchanged.
    static kavrin_core::Result<Snapshot> load(const kit::Kit& kit);
    // Installed models whose code is no catalog entry's, in installed order.
    std::vector<const InstalledModel*> uncatalogued() const;
};

// What one row asks for in a frame.
struct RowAction {
    struct Download {};
    struct Update {};
    struct Remove {
        InstalledModel model;
    };
    std::variant<Download, Update, Remove> kind;
};

// Code and size in bytes when its source reported one.
using SizeList = std::vector<std::pair<std::string, std::optional<std::uint64_t>>>;

// A batch download waiting for the user's answer.
struct BatchConfirm {
    jobs::JobHandle<SizeList> job;  // the download sizes
    std::vector<downloads::ModelRequest> requests;
};

// "Total size: {size}", or the estimate wording when a size is unknown.
std::string batch_size_text(const i18n::I18n& i18n, const SizeList& sizes);

// The status card's bar: bytes when a total is known, else models; at most 1.
float batch_fraction(const downloads::BatchProgress& progress);

// The paths of the OCR model kind, in order.
std::vector<std::filesystem::path> model_files(std::vector<std::filesystem::path> paths);

// The import job's work: ".traineddata" files as custom models, everything else as packs,
// stopping at the first failure.
kavrin_core::Result<std::vector<InstalledModel>> import_paths(const kit::Kit& kit,
                                                              const std::vector<std::filesystem::path>& paths,
                                                              const kavrin_core::job::CancelToken& cancel);

class ModelsScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
    void open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) override;

    void refresh(context::AppCtx& ctx);
    void import_models(context::AppCtx& ctx, std::vector<std::filesystem::path> paths);
    void remove(context::AppCtx& ctx, const InstalledModel& model);
    // The batch confirmation for the plan's requests, replacing an older one.
    void ask_batch(context::AppCtx& ctx, std::vector<downloads::ModelRequest> requests);

    // Recommended catalog entries not installed in the variant.
    std::vector<const CatalogEntry*> recommended_entries(const context::AppCtx& ctx) const;

    std::optional<jobs::JobHandle<Snapshot>> snapshot_job;
    std::optional<std::pair<jobs::JobHandle<std::vector<InstalledModel>>, std::string>> pending;
    std::optional<BatchConfirm> batch;
    // A removal waiting for the user's yes: the model and the name it is shown by.
    struct RemoveConfirm {
        InstalledModel model;
        std::string name;
    };
    std::optional<RemoveConfirm> confirm_remove;
    // The list row under the pointer when its removal was asked: its code and where it was
    // on screen, kept there while the sections above it change.
    struct Anchor {
        std::string code;
        float screen_y = 0.0f;
    };
    std::optional<Anchor> anchor;
    Snapshot snapshot;
    std::string variant = "best";
    std::string search;
    std::uint64_t seen_generation = 0;

private:
    void poll(context::AppCtx& ctx);
    void offline_section(context::AppCtx& ctx);
    void recommended(context::AppCtx& ctx);
    void list(context::AppCtx& ctx);
    // `listed`: in the full list (not the recommended section), where the anchor is kept.
    void row(context::AppCtx& ctx, const CatalogEntry& entry, bool listed);
    void remove_dialog(context::AppCtx& ctx);
    std::optional<RowAction> row_state(context::AppCtx& ctx, const CatalogEntry& entry);
    void batch_dialog(context::AppCtx& ctx);
    // While the search field is being typed in, the page keeps at least the height it had,
    // so the field does not move under the cursor as the list shrinks.
    float search_floor = 0.0f;
    static void batch_status(context::AppCtx& ctx, const std::optional<downloads::BatchProgress>& progress,
                             std::size_t failures);
};

}  // namespace kavrin_desktop::screens::models
