/*
 * Carries the OCR screen from a chosen file to recognised pages. Requests to open, pick or close
 * pass through guard(), which holds them back while edits are unsaved until answer() lets them go
 * on to perform(). open() clears the old state and starts a read job, whose result poll_open()
 * turns into the document and the suggested settings. start_recognition() selects pages and
 * recognize() starts a run that sends each result through a channel. The jobs work on their own
 * copies; poll() brings their results into the screen's state, so it has to be called repeatedly
 * while a job is out.
 */
#include "app/screens/ocr/screen.h"

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

#include <fmt/format.h>
#include <imgui.h>

#include "app/files.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/widgets.h"
#include "core/ocr/image_file.h"
#include "core/pdf/engine.h"

namespace kavrin_desktop::screens::ocr {

namespace kc = kavrin_core;
namespace fs = std::filesystem;

namespace {

// Shared by open_files() and the picker, so both accept the same kinds.
constexpr std::array<files::FileKind, 2> kOpenKinds{files::FileKind::Pdf, files::FileKind::Image};

}  // namespace

// An image becomes a single page without a text layer. For a PDF, sizes and layers are added
// together, so both lists have one entry per page at the same index. An error on one page fails
// the whole file.
kc::Result<Opened> open_file(const kit::Kit& kit, const fs::path& path, const kc::job::JobContext& ctx) {
    if (kc::ocr::OcrInput::is_image(path)) {
        auto size = kc::ocr::read_image_size(path);
        if (!size) return std::unexpected(size.error());
        return Opened{kc::ocr::OcrInput{kc::ocr::ImageFile{path}}, {{size->width, size->height}}, {std::nullopt}};
    }
    auto engine = kit.pdf();
    if (!engine) return std::unexpected(engine.error());
    // The pages the viewer shows: a damaged file's copy when the file itself shows none.
    auto readable = kit.read_pdf(*engine, path, ctx);
    if (!readable) return std::unexpected(readable.error());
    const kc::pdf::PdfDocument& doc = readable->doc;
    const auto& sizes = readable->page_sizes;
    Opened opened{kc::ocr::OcrInput{doc}, {}, {}, readable->copy};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Checked between pages, while the callback below lets page_text() notice a cancel within
        // a page.
        if (auto stop = ctx.cancel.check(); !stop) return std::unexpected(stop.error());
        auto text = engine->page_text(doc, i, [&ctx] { return ctx.cancel.is_cancelled(); });
        if (!text) return std::unexpected(text.error());
        opened.page_sizes.emplace_back(sizes[i].width, sizes[i].height);
        // Text that is not usable is stored as no layer, so poll_open() does not fill the page
        // with it.
        opened.text_layers.push_back(kc::pdf::is_usable_text(*text) ? std::optional(std::move(*text)) : std::nullopt);
    }
    return opened;
}

// Only the first accepted file is opened; the rest are ignored, and nothing happens when none is
// accepted.
void OcrScreen::open_files(std::vector<fs::path> files, context::AppCtx& ctx) {
    auto kept = widgets::file_picker::accepted(std::move(files), kOpenKinds);
    if (kept.empty()) return;
    guard(PendingAction{PendingAction::Open{kept.front()}}, ctx);
}

// Holds a single action: a second request made while one is waiting takes its place.
void OcrScreen::guard(PendingAction action, context::AppCtx& ctx) {
    if (document.has_unsaved_changes()) {
        pending = std::move(action);
        return;
    }
    perform(std::move(action), ctx);
}

// None leaves the action waiting, and Cancel drops it with the document untouched. Other answers
// mark the document as saved and carry the action out.
void OcrScreen::answer(GuardAnswer given, context::AppCtx& ctx) {
    if (given == GuardAnswer::None || !pending) return;
    auto action = std::move(*pending);
    // Cleared before perform(), which may reach close() and reset `pending` itself; the action
    // lives on in the local variable.
    pending.reset();
    if (given == GuardAnswer::Cancel) return;
    document.mark_saved();
    perform(std::move(action), ctx);
}

void OcrScreen::perform(PendingAction action, context::AppCtx& ctx) {
    if (auto* o = std::get_if<PendingAction::Open>(&action.kind)) {
        open(o->path, ctx);
    } else if (std::holds_alternative<PendingAction::Pick>(action.kind)) {
        // The current file is closed only once another has been picked, so leaving the picker
        // empty-handed keeps it open.
        auto picked = widgets::file_picker::pick_files(ctx.i18n, kOpenKinds, false);
        if (!picked.empty()) open(picked.front(), ctx);
    } else {
        close();
    }
}

// Puts the screen back to having no file. A run is cancelled explicitly before it is dropped. The
// mismatch cache has to go too, because its key does not include the file. `step` is left as it
// is.
void OcrScreen::close() {
    if (run) {
        run->job.cancel();
        run.reset();
    }
    preview_scroll_to.reset();
    textures.reset();
    image_preview.clear();
    preview_page = 0;
    preview_rect.reset();
    text_pane = TextPane();
    scrolled_to_.reset();
    open_job.reset();
    save_job.reset();
    save_texts.clear();
    transliterate_job.reset();
    run_error.reset();
    document = ocr_document::OcrDocument(0);
    path.reset();
    shown_path.reset();
    opened.reset();
    mismatch_cache = {};
    run_choice.reset();
    pending.reset();
    synced_page = 0;
    show_start = false;
    redo_text_layers.reset();
}

// `file` must not refer to `path`, `shown_path` or anything inside `pending`, since close() resets
// those before it is read.
void OcrScreen::open(const fs::path& file, context::AppCtx& ctx) {
    close();
    // Remembered before reading, so a file that fails to open stays in the list.
    shown_path = ctx.shown(file);
    ctx.remember(*shown_path);
    path = file;
    open_job = ctx.jobs.spawn<Opened>(
        [kit = ctx.kit(), file](const kc::job::JobContext& job) { return open_file(kit, file, job); });
}

// Each of the four returns at once when its job is absent, so this can be called in any state.
void OcrScreen::poll(context::AppCtx& ctx) {
    poll_open(ctx);
    poll_run(ctx);
    poll_save(ctx);
    poll_transliterate(ctx);
}

void OcrScreen::poll_open(context::AppCtx& ctx) {
    if (!open_job) return;
    open_job->poll();
    if (!open_job->result) return;
    auto result = std::move(*open_job->result);
    open_job.reset();
    if (!result) {
        ctx.report(result.error());
        // open() set both paths before the file was read, so they are taken back here; otherwise
        // suggested_output() would offer a name for a file that is not open.
        path.reset();
        shown_path.reset();
        return;
    }
    opened = std::move(*result);
    // Sized to the file before the layers go in, so each layer's index has its page.
    document = ocr_document::OcrDocument(opened->page_sizes.size());
    for (std::size_t i = 0; i < opened->text_layers.size(); ++i)
        if (opened->text_layers[i]) document.receive_text_layer(i, *opened->text_layers[i]);
    step.preset(ctx.ocr_choice());
    const std::vector<std::string> languages = step.choice ? step.choice->languages : std::vector<std::string>{};
    // The start panel is wanted when a page has no text yet or a layer does not fit the languages.
    // preset() runs first because the test reads the choice it prepares; without a choice the
    // language list is empty.
    show_start = !document.missing().empty() || !mismatched_layers(languages).empty();
}

// Empties the channel without waiting and stops at the first receive that yields no page.
void OcrScreen::take_pages() {
    if (!run) return;
    for (;;) {
        std::optional<PagePair> pair;
        if (run->pages.try_receive(pair) != jobs::detail::Channel<PagePair>::Status::Got) return;
        document.receive(pair->first, std::move(pair->second));
    }
}

void OcrScreen::poll_run(context::AppCtx& ctx) {
    if (!run) return;
    take_pages();
    run->job.poll();
    if (!run->job.result) return;
    // Pages may have been sent between the first call and the end of the job. They are collected
    // here, because run.reset() drops the receiver and they would be lost with it.
    take_pages();
    auto result = std::move(*run->job.result);
    document.settle();
    run.reset();
    if (!result) {
        // A cancelled run is not reported to the user, but `run_error` records it like other
        // errors.
        if (!result.error().is<jobs::JobError::Cancelled>()) ctx.report(result.error());
        run_error = result.error();
    }
}

// Goes through the cache, so repeated calls with the same languages do not test the layers again.
std::vector<std::size_t> OcrScreen::mismatched_layers(std::span<const std::string> languages) {
    if (!opened) return {};
    return mismatch_cache.get(opened->text_layers, languages);
}

std::vector<std::size_t> OcrScreen::needed(std::span<const std::string> languages) {
    const auto mismatched = mismatched_layers(languages);
    return needed_pages(document.pages(), mismatched, redo_text_layers);
}

// Does nothing without a language. With `all`, three pages give the targets 0, 1, 2; otherwise
// needed() chooses them, and an empty list makes recognize() return without starting a run.
void OcrScreen::start_recognition(context::AppCtx& ctx, bool all) {
    if (!step.choice || step.choice->languages.empty()) return;
    const kit::OcrChoice choice = *step.choice;
    ctx.confirm_ocr(kc::config::OcrSettings{choice.languages, choice.variant, choice.dpi});
    show_start = false;
    std::vector<std::size_t> targets;
    if (all) {
        targets.resize(page_count());
        std::iota(targets.begin(), targets.end(), std::size_t{0});
    } else {
        targets = needed(choice.languages);
    }
    recognize(ctx, std::move(targets));
}

void OcrScreen::recognize(context::AppCtx& ctx, std::vector<std::size_t> pages) {
    if (!opened || pages.empty()) return;
    kc::ocr::OcrInput input = opened->input;
    auto copy = opened->copy;
    if (run) {
        // The old run is stopped and its pages settled before new ones are marked, so settling
        // cannot touch the marks of the new run.
        run->job.cancel();
        document.settle();
        run.reset();
    }
    kit::OcrChoice choice = step.choice ? *step.choice : ctx.ocr_choice();
    if (choice.languages.empty()) return;
    auto doc_pages = document.pages();
    // Marked before the job starts, so block_look() can show pages without a result as waiting.
    // Indexes past the document are skipped.
    for (std::size_t i : pages)
        if (i < doc_pages.size()) doc_pages[i].status = ocr_document::PageStatus::Running;

    // The sender moves into the job and the receiver into `run`; both share ownership of the
    // channel, so neither side depends on the other's lifetime.
    auto channel = std::make_shared<jobs::detail::Channel<PagePair>>();
    jobs::detail::Sender<PagePair> sender(channel);
    jobs::detail::Receiver<PagePair> receiver(channel);
    auto job = ctx.jobs.spawn_async<void>(
        [kit = ctx.kit(), choice, targets = pages, input = std::move(input), copy = std::move(copy),
         sender = std::move(sender)](const kc::job::JobContext& job) -> kc::Result<void> {
            auto engine = kit.ocr(choice, job);
            if (!engine) return std::unexpected(engine.error());
            auto pdf = kit.pdf();
            if (!pdf) return std::unexpected(pdf.error());
            // A dropped receiver drops the page on this thread; the run goes on until cancelled.
            return engine->recognize_pages(*pdf, input, targets, job,
                                           [&sender](std::size_t page, kc::ocr::OcrPage result) {
                                               sender.send(PagePair{page, std::move(result)});
                                           });
        });
    run_error.reset();
    // Kept apart from `step.choice`, which can change later: export_to() uses it to build the PDF
    // with the settings of this run.
    run_choice = choice;
    // `pages` is moved only now, after the job has taken its own copy as `targets`; both lists
    // must match for recognising() to name the right page.
    run.emplace(Run{std::move(job), std::move(receiver), std::move(pages)});
}

// Before the first progress arrives the count is unset, and the first target is taken as the page
// being recognised.
std::optional<std::size_t> OcrScreen::recognising() const {
    if (!run) return std::nullopt;
    std::optional<std::size_t> done;
    if (run->job.progress) done = static_cast<std::size_t>(run->job.progress->done);
    return recognising_page(run->targets, done);
}

}  // namespace kavrin_desktop::screens::ocr
