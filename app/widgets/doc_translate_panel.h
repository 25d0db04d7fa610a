// The side panel that writes a translated or transliterated copy of an office
// document beside it, from the paragraphs and cells the user keeps selected.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "app/context.h"
#include "app/i18n.h"
#include "app/jobs.h"
#include "app/widgets/language_combo.h"
#include "core/doc_translate/doc_translate.h"
#include "core/doc_translate/translate_selected.h"
#include "core/translate/transliteration.h"

namespace kavrin_desktop::widgets::doc_translate_panel {

namespace dt = kavrin_core::doc_translate;
using kavrin_core::translate::Transliteration;

struct Translate {
    bool operator==(const Translate&) const = default;
};
// Translate from source to target, or convert into the other script.
using Mode = std::variant<Translate, Transliteration>;

using Outcome = std::pair<std::filesystem::path, dt::TranslationReport>;

class DocTranslatePanel {
public:
    // A panel for `path` with its extraction job started.
    static DocTranslatePanel create(std::filesystem::path path, const context::AppCtx& ctx);

    // One frame; false when the close button was clicked.
    bool ui(context::AppCtx& ctx, bool unsaved);
    // Starts a run over the current selection; the output name is fixed here.
    void start(context::AppCtx& ctx);
    // The per-frame poll of both jobs.
    void poll(context::AppCtx& ctx);

    // What a successful extraction does: every segment selected, the lookups made.
    void arrived(dt::Extraction value);

    void select_all();
    void select_none();
    // Ticks or unticks the shown segments of a group (as drawn in the last frame), or one segment.
    void set_group(std::size_t group, bool on);
    void set_segment(std::size_t group, std::size_t segment, bool on);
    // The segment indices of a group the last drawn tree showed.
    const std::vector<std::size_t>& shown(std::size_t group) const { return shown_[group]; }
    // The run button's rule.
    bool can_run() const;

    std::filesystem::path path;
    std::optional<jobs::JobHandle<dt::Extraction>> extraction_job;
    std::optional<dt::Extraction> extraction;
    dt::Selection selected;
    std::string search;
    Mode mode = Translate{};
    std::string source = "auto";
    std::string target;
    std::string source_search;
    std::string target_search;
    language_combo::LanguageList languages;
    std::optional<jobs::JobHandle<Outcome>> translate_job;
    std::optional<Outcome> result;

private:
    // One line of the tree: a group header, or a segment of an open group.
    struct Row {
        std::size_t group;
        std::size_t segment;  // kHeader for the group's own line
    };
    static constexpr std::size_t kHeader = static_cast<std::size_t>(-1);

    void header(context::AppCtx& ctx, bool& keep_open);
    void mode_row(context::AppCtx& ctx);
    void selection_row(context::AppCtx& ctx);
    void tree(context::AppCtx& ctx);
    void footer(context::AppCtx& ctx, const std::filesystem::path& output, const dt::TranslationReport& report);
    // Brings the shown segments, the selected counts and the rows up to date.
    void refresh(const std::string& query, const std::vector<bool>& open);

    // Made when the extraction arrives: segment index by id, lower-cased texts.
    std::unordered_map<std::uint32_t, std::size_t> index_of_;
    std::vector<std::string> lowered_;
    // Per group, for the current query: shown segment indices and how many of them are selected.
    std::vector<std::vector<std::size_t>> shown_;
    std::vector<std::size_t> shown_selected_;
    std::vector<Row> rows_;
    std::optional<std::string> shown_for_;  // the query shown_ holds
    std::vector<bool> rows_for_;            // the open states rows_ holds
    bool counts_stale_ = true;
};

// docx, pptx, xlsx, OpenDocument and their relatives, any ASCII case.
bool supports(const std::filesystem::path& path);
// The free output name beside `path` for `code`: "Report.eng_Latn.docx", then " (2)".
std::filesystem::path output_for(const std::filesystem::path& path, std::string_view code);
// The code that names a run's output: the target, or the service code of the script converted into.
std::string output_code(const Mode& mode, std::string_view target);
std::string section_label(const i18n::I18n& i18n, const dt::locate::Section& section);
// White space collapsed; beyond 90 characters cut there and ended with "…".
std::string preview(std::string_view text);

}  // namespace kavrin_desktop::widgets::doc_translate_panel
