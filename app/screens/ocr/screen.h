// The OCR workspace: one scan or PDF at a time, opened in a background job, its
// pages recognised by a run that streams them back one by one, and the texts
// guarded against being dropped unsaved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/context.h"
#include "app/jobs.h"
#include "app/kit.h"
#include "app/screens.h"
#include "app/screens/ocr/image_preview.h"
#include "app/screens/ocr/panes.h"
#include "app/screens/ocr/rules.h"
#include "app/stores/ocr_document.h"
#include "app/viewer/renderer.h"
#include "app/widgets/ocr_start.h"
#include "app/widgets/script.h"
#include "core/ocr/input.h"
#include "core/ocr/ocr_page.h"
#include "core/pdf_read/pdf_read.h"

namespace kavrin_desktop::screens::ocr {

// What the open job hands back.
struct Opened {
    kavrin_core::ocr::OcrInput input;
    std::vector<std::pair<float, float>> page_sizes;        // one per page
    std::vector<std::optional<std::string>> text_layers;  // one per page
    // The folder of the copy `input` reads when the PDF itself shows no pages; every
    // job that reads `input` holds it too.
    std::shared_ptr<const kavrin_core::pdf_read::RemovedFolder> copy;
};

using PagePair = std::pair<std::size_t, kavrin_core::ocr::OcrPage>;

// The recognition run in progress.
struct Run {
    jobs::JobHandle<void> job;
    jobs::detail::Receiver<PagePair> pages;
    std::vector<std::size_t> targets;  // in recognition order
};

enum class Export : std::uint8_t { Txt = 0, Docx = 1, Pdf = 2 };

struct PendingAction {
    struct Open {
        std::filesystem::path path;
    };
    struct Pick {};
    struct Close {};
    std::variant<Open, Pick, Close> kind;
};

enum class GuardAnswer : std::uint8_t { None, Cancel, Discard };

// The open job's work: an image by its header alone, else the PDF with each page's
// usable own text.
kavrin_core::Result<Opened> open_file(const kit::Kit& kit, const std::filesystem::path& path,
                                      const kavrin_core::job::JobContext& ctx);

class OcrScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
    void open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) override;
    void apply_intent(context::Intent intent) override { (void)intent; }
    bool has_unsaved_changes() const override { return document.has_unsaved_changes(); }

    void open(const std::filesystem::path& path, context::AppCtx& ctx);
    void poll(context::AppCtx& ctx);
    void close();
    void perform(PendingAction action, context::AppCtx& ctx);
    // Runs the action at once when nothing is unsaved, else keeps it for the dialog
    // (a later action replaces it).
    void guard(PendingAction action, context::AppCtx& ctx);
    // The dialog's answer: cancel forgets the action, discard marks saved and runs it.
    void answer(GuardAnswer answer, context::AppCtx& ctx);

    std::vector<std::size_t> mismatched_layers(std::span<const std::string> languages);
    std::vector<std::size_t> needed(std::span<const std::string> languages);
    void start_recognition(context::AppCtx& ctx, bool all);
    void recognize(context::AppCtx& ctx, std::vector<std::size_t> pages);
    // The page being recognised while a run goes on; shared by every pane that marks it.
    std::optional<std::size_t> recognising() const;
    std::size_t page_count() const { return opened ? opened->page_sizes.size() : 0; }

    // Beside the open file: its stem, "_ocr" and the export's extension, numbered when taken.
    std::optional<std::filesystem::path> suggested_output(Export kind) const;
    // Asks where, then exports there.
    void save(Export kind, context::AppCtx& ctx);
    // Starts the export job writing `dest`.
    void export_to(Export kind, const std::filesystem::path& dest, context::AppCtx& ctx);
    // Every page carries OCR data and a run choice exists: the searchable PDF can be written.
    bool can_save_pdf() const;
    void transliterate(widgets::script::Transliteration choice, context::AppCtx& ctx);
    bool undo() { return document.undo(); }
    // Hands the whole text to the text translation screen.
    void translate(context::AppCtx& ctx) const;
    void copy_all(context::AppCtx& ctx) const;

    std::optional<std::size_t> preview_scroll_to;
    // The open PDF's page renders, made when its preview is first drawn.
    std::optional<viewer::renderer::PageTextures> textures;
    // An image file's picture.
    ImagePreview image_preview;
    std::size_t preview_page = 0;
    // Where the preview was drawn last frame; none while it is not shown.
    std::optional<ImRect> preview_rect;
    TextPane text_pane;
    std::optional<jobs::JobHandle<Opened>> open_job;
    widgets::ocr_start::LanguageStep step;
    std::optional<Run> run;
    std::optional<jobs::JobHandle<void>> save_job;
    // The page texts the running export writes: what a successful export marks saved.
    std::vector<std::string> save_texts;
    std::optional<jobs::JobHandle<std::vector<std::string>>> transliterate_job;
    std::optional<jobs::JobError> run_error;
    ocr_document::OcrDocument document{0};
    std::optional<std::filesystem::path> path;
    // The file the user chose: `path` itself, or the DjVu whose PDF copy `path` is.
    std::optional<std::filesystem::path> shown_path;
    std::optional<Opened> opened;
    MismatchCache mismatch_cache;
    std::optional<kit::OcrChoice> run_choice;
    std::optional<PendingAction> pending;
    std::size_t synced_page = 0;
    bool show_start = false;
    bool show_preview = true;
    std::optional<bool> redo_text_layers;

    // The frame's parts, public for the headless tests.
    void workspace(context::AppCtx& ctx);
    void preview_pane(context::AppCtx& ctx, const ImRect& area);
    void draw_text_pane(context::AppCtx& ctx, const ImRect& area);
    // The pane under the pointer leads: the other scrolls to the page its focus moved to.
    void follow_panes();

private:
    void poll_open(context::AppCtx& ctx);
    void poll_run(context::AppCtx& ctx);
    void take_pages();
    void poll_save(context::AppCtx& ctx);
    void poll_transliterate(context::AppCtx& ctx);
    void empty_state(context::AppCtx& ctx);
    void toolbar(context::AppCtx& ctx);
    void output_actions(context::AppCtx& ctx, bool wide, bool enabled, float y);
    void language_chips(context::AppCtx& ctx);
    void status_bar(context::AppCtx& ctx);
    // True when the step asks to start.
    bool language_panel(context::AppCtx& ctx);
    void confirm_dialog(context::AppCtx& ctx);
    void paint_preview_page(context::AppCtx& ctx, ImDrawList* draw, std::size_t page, ImVec2 min, ImVec2 max);
    // The panes' focus pages last frame: a pane leads only when its own has moved.
    std::optional<std::size_t> followed_preview_;
    std::optional<std::size_t> followed_text_;
    // The block the text pane was last asked to show, while the heights around it settle.
    std::optional<std::size_t> scrolled_to_;
};

}  // namespace kavrin_desktop::screens::ocr
