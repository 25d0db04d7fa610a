/*
 * Draws the panel one frame at a time from state that background jobs fill in. `ui` first takes in
 * finished jobs, then starts reading a page whose text is not held, and then draws what the state
 * allows: an error, a waiting line, the OCR step or the translation view. The jobs work on copies
 * and touch no panel state; `poll` files their results under the page or key they were started
 * for, even when the user has moved on. `reading` and `translating` hold at most one job apiece.
 */
#include "app/viewer/translate_panel.h"

#include <algorithm>

#include <imgui.h>

#include "app/icons.h"
#include "app/repaint.h"
#include "app/text/context.h"
#include "app/text/story_edit.h"
#include "app/theme.h"
#include "app/widgets/job_view.h"
#include "app/widgets/widgets.h"
#include "core/document/unicode.h"
#include "core/ocr/input.h"

namespace kavrin_desktop::viewer::translate_panel {

namespace lc = widgets::language_combo;
using kavrin_core::pdf::PdfDocument;

// Each step mixes the hash so far, shifted, into the next code, so the order counts: en to de and
// de to en normally hash apart, which a plain xor of the two would not give.
std::size_t TranslationKeyHash::operator()(const TranslationKey& key) const {
    std::size_t h = std::hash<std::size_t>{}(key.page);
    for (const std::string* code : {&key.source, &key.target})
        h ^= std::hash<std::string>{}(*code) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// The pointer leads into the map: it survives inserts of other keys, but not `clear`.
const std::string* TranslationCache::get(const TranslationKey& key) const {
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

void TranslationCache::insert(TranslationKey key, std::string text) { entries_.insert_or_assign(std::move(key), std::move(text)); }

namespace {

void coloured(ImVec4 colour, std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// A shared text shown in the text engine's edit widget: selectable, never changed.
class ReadOnlyBuffer final : public text::TextBuffer {
public:
    // Keeps only a view, so the text must outlive the buffer; here the buffer lasts for one
    // `selectable_text` call.
    explicit ReadOnlyBuffer(std::string_view text) : text_(text) {}
    bool is_mutable() const override { return false; }
    std::string_view as_str() const override { return text_; }
    std::size_t insert_text(std::string_view, std::size_t) override { return 0; }
    void delete_char_range(std::size_t, std::size_t) override {}

private:
    std::string_view text_;
};

// Measuring and drawing both build their layout here, so the height from `text_height` fits what
// `selectable_text` shows at the same width.
text::LayoutJob wrapped_job(std::string_view text, ImVec4 colour, float wrap) {
    text::LayoutJob job;
    text::TextFormat format;
    format.size = theme::kBody;
    format.color = ImGui::GetColorU32(colour);
    job.append(text, 0.0f, format);
    job.wrap_width = wrap;
    return job;
}

// The text wrapped at `width` in the current area; `min_height` keeps the widget
// answering clicks below a short text.
void selectable_text(const char* id, std::string_view text, ImVec4 colour, float width, float min_height = 0.0f) {
    text::Context& engine = text::Context::current();
    ReadOnlyBuffer buffer(text);
    text::StoryEditOptions options;
    options.id = ImGui::GetID(id);
    options.width = width;
    options.min_height = min_height;
    text::story_edit(engine, buffer, [&](float wrap) { return engine.layout(wrapped_job(text, colour, wrap)); },
                     options);
}

// The height of the text wrapped at `width`.
float text_height(std::string_view text, float width) {
    return text::Context::current().layout(wrapped_job(text, theme::text_weak(), width))->rect.GetHeight();
}

}  // namespace

std::optional<std::string_view> unusable_reason(std::string_view text) {
    // Blank text is tested first, so that a page without text is told apart from one with broken
    // glyph codes. The keys are string literals, so the returned view does not depend on `text`.
    if (kavrin_core::document::unicode::trim_white_space(text).empty()) return "viewer.no_text_layer";
    if (!kavrin_core::pdf::is_usable_text(text)) return "viewer.garbled_text";
    return std::nullopt;
}

void loading(std::string_view text) {
    widgets::spinner(ImGui::GetTextLineHeight());
    ImGui::SameLine();
    coloured(theme::text_weak(), text);
}

std::string waiting_text(const i18n::I18n& i18n, const std::optional<kavrin_core::job::Progress>& progress) {
    // With 30 of 100 done the download is shown; at 100 of 100, or at 0 of 0, the general line is.
    if (progress && progress->is_download && progress->done < progress->total)
        return widgets::job_view::progress_text(i18n, *progress);
    return std::string(i18n.t("viewer.loading_text"));
}

bool header(context::AppCtx& app, std::size_t page) {
    bool open = true;
    const float top = ImGui::GetCursorPosY();
    {
        theme::FontScope strong(theme::strong_font(16.0f));
        // Centres the title in the 34-high row: a 16-high line starts 9 below the top.
        ImGui::SetCursorPosY(top + (34.0f - ImGui::GetTextLineHeight()) / 2);
        ImGui::TextUnformatted(app.i18n.tf("viewer.panel_title", {{"page", std::to_string(page + 1)}}).c_str());
    }
    // The `max` keeps the button from starting left of the line when the panel is narrower than
    // the button.
    ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - 34.0f, ImGui::GetCursorPosX()));
    // `SameLine` goes back to the title's lowered position, so the button has to be lifted to the
    // top of the row again.
    ImGui::SetCursorPosY(top);
    if (widgets::sized_tool_button(icons::kX, app.i18n.t("viewer.panel_close"), false, 34.0f, 34.0f, 18.0f).clicked)
        open = false;
    return open;
}

void TranslatePanel::poll(context::AppCtx& app) {
    if (reading) {
        reading->second.poll();
        if (reading->second.result) {
            const std::size_t page = reading->first;
            // Page and outcome are taken out first, because the reset destroys the handle that
            // holds them.
            auto outcome = std::move(*reading->second.result);
            reading.reset();
            // A text is filed under its own page and is there when the user returns. Only the
            // latest failure is kept, so a page that failed earlier is read again on its next
            // visit.
            if (outcome) page_texts.insert_or_assign(page, std::make_shared<const std::string>(std::move(*outcome)));
            else failure.emplace(page, std::move(outcome.error()));
        }
    }
    if (translating) {
        translating->second.poll();
        if (translating->second.result) {
            TranslationKey key = std::move(translating->first);
            auto outcome = std::move(*translating->second.result);
            translating.reset();
            if (outcome) {
                cache.insert(std::move(key), std::move(*outcome));
            } else {
                // Remembering the pair stops `settled` from starting the same translation again on
                // the following frames.
                failed.insert(std::move(key));
                app.report(outcome.error());
            }
        }
    }
}

bool TranslatePanel::ui(context::AppCtx& app, const PdfDocument& doc, std::size_t page, const std::filesystem::path& path) {
    if (target.empty()) target = app.settings.translate.default_target;
    languages.load(app);
    // Polled before the test below, so a text that has just arrived is shown in this frame and not
    // read a second time.
    poll(app);
    // Holds back while a page job runs, even one for another page. A page whose job failed is left
    // alone until the retry button clears the failure.
    if (!page_texts.contains(page) && !reading && (!failure || failure->first != page)) read_page(app, doc, page);

    const bool open = header(app, page);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
    ImGui::Separator();
    ImGui::PopStyleVar();

    if (failure && failure->first == page) {
        ImGui::PushStyleColor(ImGuiCol_Text, theme::kErrorRed);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(app.error_text(failure->second).c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
        if (widgets::job_view::retry_button(app, failure->second)) failure.reset();
        return open;
    }
    const auto found = page_texts.find(page);
    if (found == page_texts.end()) {
        loading(waiting_text(app.i18n, reading ? reading->second.progress : std::nullopt));
        return open;
    }
    // This copy of the shared pointer keeps the string alive for the rest of the frame, although
    // `needs_language` may erase the map entry.
    const PageText text = found->second;
    if (const auto reason = unusable_reason(*text)) needs_language(app, doc, page, path, *reason);
    else translation_view(app, page, text);
    return open;
}

void TranslatePanel::language_row(context::AppCtx& app, std::span<const lc::Language> list) {
    const auto sources = lc::source_options(list, app.t("text_translate.auto"));
    lc::language_combo(app.i18n, "viewer-translate-source", sources, source, source_search);
    ImGui::SameLine();
    ImGui::TextUnformatted(icons::kArrowRight);
    lc::same_line_if_combo_fits();
    lc::language_combo(app.i18n, "viewer-translate-target", list, target, target_search);
}

void TranslatePanel::translation_view(context::AppCtx& app, std::size_t page, const PageText& text) {
    const auto list = languages.ready(app);
    if (!list) return;
    if (source.empty()) source = "auto";
    language_row(app, *list);
    // Built after the language row, so a language picked in this frame already counts.
    TranslationKey key = TranslationKey::make(page, source, target);

    widgets::vspace(6.0f);
    coloured(theme::text_strong(), app.t("viewer.original"));
    const float width = ImGui::GetContentRegionAvail().x;
    const float padding = ImGui::GetStyle().WindowPadding.x;
    const float inner = std::max(width - 2 * padding, 24.0f);
    const float content = text_height(*text, inner) + 2 * ImGui::GetStyle().WindowPadding.y;
    // The box fits a short text and is capped for a long one: with 500 left below the heading the
    // cap is 190, so a 120-high text with a padding of 8 takes 136 and a 400-high one scrolls
    // within 190.
    const float height = std::min(content, 0.38f * ImGui::GetContentRegionAvail().y);
    // ImGui reads a height of 0 as "all the space left" and a negative one as an offset from the
    // end, hence the floor of 1.
    ImGui::BeginChild("##viewer-translate-original", ImVec2(width, std::max(height, 1.0f)), false,
                      ImGuiWindowFlags_AlwaysUseWindowPadding);
    selectable_text("original", *text, theme::text_weak(), inner);
    ImGui::EndChild();

    widgets::vspace(6.0f);
    coloured(theme::text_strong(), app.t("viewer.translation"));

    // Looked up before anything else, so a finished pair shows at once, without the settle wait.
    if (const std::string* done = cache.get(key)) {
        if (ImGui::Button(widgets::glyph_label(icons::kCopy, app.i18n.t("common.copy")).c_str())) {
            ImGui::SetClipboardText(done->c_str());
            app.notify(1, "common.copied");
        }
        ImGui::BeginChild("##viewer-translate-result", ImVec2(width, 0), false);
        selectable_text("translation", *done, theme::text_normal(), std::max(ImGui::GetContentRegionAvail().x, 24.0f),
                        ImGui::GetContentRegionAvail().y);
        ImGui::EndChild();
        return;
    }
    if (translating && translating->first == key) {
        loading(app.t("viewer.translating"));
        return;
    }
    if (source.empty() || target.empty() || source == target) {
        widgets::hint(app.t("viewer.same_language"));
        return;
    }
    // While another translation runs, `settled` is not even asked, so a newly opened page starts
    // its wait only after that job has ended.
    if (!translating && settled(key)) {
        translate(app, std::move(key), text);
        loading(app.t("viewer.translating"));
        return;
    }
    if (failed.contains(key)) {
        if (widgets::primary_button(widgets::glyph_label(icons::kTextAa, app.i18n.t("viewer.translate_page")), true)
                .clicked) {
            // The mark goes before the key is moved away; if this attempt fails too, `poll` sets
            // it again.
            failed.erase(key);
            translate(app, std::move(key), text);
        }
        return;
    }
    loading(app.t("viewer.translating"));
    // The wait ends by the clock and not by any input, so a further frame has to be asked for.
    repaint::request_after(kWaitRedraw);
}

// The first call for a page starts its clock and says no. Seen at 1000 ms, the page is still held
// at 1590 and let through at 1600. The clock belongs to the page and not to the language pair, so
// changing a language on a page already settled translates without a new wait.
bool TranslatePanel::settled(const TranslationKey& key) {
    const Clock::time_point at = now();
    if (!settle || settle->first != key.page) {
        settle.emplace(key.page, at);
        return false;
    }
    // Only the current pair's failure holds the page back; another pair's failure
    // (on this page) must not leave it waiting for ever.
    if (failed.contains(key)) return false;
    return at - settle->second >= kSettle;
}

void TranslatePanel::needs_language(context::AppCtx& app, const PdfDocument& doc, std::size_t page,
                                    const std::filesystem::path& path, std::string_view reason) {
    // Recognition was already started once for this page and its text is still unusable, so the
    // OCR screen is offered. Without this test a confirmed choice would recognise the page over
    // and over.
    if (ocr_pages.contains(page)) {
        widgets::vspace(12.0f);
        {
            theme::FontScope big(theme::font(theme::Family::Proportional, 26.0f));
            coloured(theme::accent(), icons::kScan);
        }
        widgets::hint(app.t(reason));
        widgets::vspace(6.0f);
        if (widgets::primary_button(widgets::glyph_label(icons::kScan, app.i18n.t("viewer.run_ocr")), true).clicked)
            app.navigate(context::Route::Ocr, {path});
        return;
    }
    if (app.confirmed_ocr) {
        recognize_page(app, doc, page);
        loading(app.t("viewer.loading_text"));
        return;
    }
    widgets::hint(app.t(reason));
    widgets::vspace(6.0f);
    // Filled only while empty, so what the user changes in the step is not overwritten on the next
    // frame.
    if (!ocr_step.choice) {
        ocr_step.choice = app.ocr_choice();
        ocr_step.search.clear();
        ocr_step.show_others = false;
    }
    if (ocr_step.ui(app, app.t("ocr_start.recognize_page")) && ocr_step.choice) {
        const kit::OcrChoice& choice = *ocr_step.choice;
        (void)app.confirm_ocr(kavrin_core::config::OcrSettings{choice.languages, choice.variant, choice.dpi});
        // `recognize_page` is not handed this choice but asks `app.ocr_choice()` itself, so the
        // confirmation has to come first.
        recognize_page(app, doc, page);
    }
}

// The caller makes sure that `reading` is empty, since the `emplace` below would replace a running
// job's handle.
void TranslatePanel::read_page(const context::AppCtx& app, const PdfDocument& doc, std::size_t page) {
    auto handle = app.jobs.spawn<std::string>(
        [kit = app.kit(), doc, page](const kavrin_core::job::JobContext& job) -> kavrin_core::Result<std::string> {
            auto engine = kit.pdf();
            if (!engine) return std::unexpected(std::move(engine.error()));
            // The engine can ask this callback during the reading, so a cancelled job need not
            // finish the page.
            return engine->page_text(doc, page, [&job] { return job.cancel.is_cancelled(); });
        });
    reading.emplace(page, std::move(handle));
}

void TranslatePanel::recognize_page(const context::AppCtx& app, const PdfDocument& doc, std::size_t page) {
    // Leaves before the page is marked, so it does not count as recognised when nothing was
    // started. With a confirmed choice, `needs_language` asks again on the next frame.
    if (reading) return;
    ocr_pages.insert(page);
    // Without the unusable text `ui` shows the waiting line until `poll` stores the recognised
    // one.
    page_texts.erase(page);
    auto handle = app.jobs.spawn_async<std::string>(
        [kit = app.kit(), choice = app.ocr_choice(), doc, page](
            const kavrin_core::job::JobContext& ctx) -> kavrin_core::Result<std::string> {
            auto ocr = kit.ocr(choice, ctx);
            if (!ocr) return std::unexpected(std::move(ocr.error()));
            auto engine = kit.pdf();
            if (!engine) return std::unexpected(std::move(engine.error()));
            auto recognised = ocr->recognize_page(*engine, kavrin_core::ocr::OcrInput{doc}, page);
            if (!recognised) return std::unexpected(std::move(recognised.error()));
            return std::move(recognised->text);
        });
    reading.emplace(page, std::move(handle));
}

void TranslatePanel::translate(const context::AppCtx& app, TranslationKey key, PageText text) {
    // The job shares ownership of the text, which therefore outlives a `forget_document`. The
    // languages are copied because `key` is moved into `translating` below.
    auto handle = app.jobs.spawn_async<std::string>(
        [kit = app.kit(), text = std::move(text), source = key.source, target = key.target](
            const kavrin_core::job::JobContext&) -> kavrin_core::Result<std::string> {
            auto client = kit.translator();
            if (!client) return std::unexpected(std::move(client.error()));
            return client->translate(*text, source, target);
        });
    translating.emplace(std::move(key), std::move(handle));
}

void TranslatePanel::forget_document() {
    page_texts.clear();
    failure.reset();
    cache.clear();
    ocr_pages.clear();
    // Results are taken only from handles held here, so dropping them keeps a late text of the old
    // document from being filed under a page of the new one.
    reading.reset();
    translating.reset();
    // A failure of a page with the same index in the last document says nothing of this one.
    failed.clear();
}

}  // namespace kavrin_desktop::viewer::translate_panel
