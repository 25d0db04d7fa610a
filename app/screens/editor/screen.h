// The editor route's screen: at most one open document in the rich or the
// plain body, with its toolbar and ribbon, find bar, status bar, translation
// panel, prompts and the background jobs that open, save, print and
// transliterate it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>

#include "app/editor/dialogs.h"
#include "app/editor/find.h"
#include "app/editor/plain.h"
#include "app/editor/ribbon.h"
#include "app/editor/rich.h"
#include "app/editor/shortcuts.h"
#include "app/jobs.h"
#include "app/kit.h"
#include "app/screens.h"
#include "app/system.h"
#include "app/widgets/doc_translate_panel.h"
#include "core/atomic_file.h"
#include "core/document/doc_format.h"
#include "core/document/document.h"
#include "core/document/kind/kind.h"
#include "core/document/limits.h"
#include "core/document/text/decode.h"
#include "core/document/text/text_format.h"
#include "core/translate/transliteration.h"

namespace kavrin_desktop::text {
class Context;
class InputFrame;
}  // namespace kavrin_desktop::text

namespace kavrin_desktop::screens::editor {

namespace fs = std::filesystem;
using kavrin_core::document::DocFormat;
using kavrin_core::document::Document;
using kavrin_core::document::kind::DocumentKind;
using kavrin_core::document::kind::WordProcessorFormat;
using kavrin_core::document::text::Encoding;
using kavrin_core::translate::Transliteration;
using kavrin_desktop::editor::EditorBody;
using kavrin_desktop::editor::plain::PlainEditor;
using kavrin_desktop::editor::rich::RichEditor;
using kavrin_desktop::editor::ribbon::RibbonAction;
using kavrin_desktop::editor::shortcuts::ScreenAction;

// Text files above this open read-only.
inline constexpr std::size_t kReadOnlyAbove = 20u * 1024u * 1024u;
// A rich document of more paragraphs opens read only: each keystroke lays out and
// numbers the paragraphs of its flow again, about half a millisecond per thousand,
// so past this typing would lag behind the keys (a tenth of a second at this count,
// over half a second at the reader's limit of two million).
inline constexpr std::size_t kRichEditableParagraphs = 200'000;
// The same for one long paragraph: a keystroke lays the whole paragraph out again, so past
// these (UTF-8 bytes of its text, or its runs) a key costs more than in a document at the
// paragraph limit above (BM_LongParagraph beside BM_HugeKeystroke: about 65 ms a key at
// 200,000 paragraphs, 1.5 million characters or 100,000 one-letter runs).
inline constexpr std::size_t kRichEditableParagraphChars = 1'500'000;
inline constexpr std::size_t kRichEditableParagraphRuns = 100'000;
// Tool codes of the missing-tool page.
inline constexpr std::uint8_t kToolLibreOffice = 0;

// What a save writes; one byte: Docx..Text 0-6, Pdf 7, Doc 8, Plain 9.
struct SaveFormat {
    struct Document { DocFormat format; bool operator==(const Document&) const = default; };
    struct Pdf { bool operator==(const Pdf&) const = default; };
    // Word 97-2003, written through LibreOffice.
    struct Doc { bool operator==(const Doc&) const = default; };
    // The plain body's text in its own encoding.
    struct Plain { bool operator==(const Plain&) const = default; };
    using Kind = std::variant<Document, Pdf, Doc, Plain>;

    Kind kind;

    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, SaveFormat>)
    SaveFormat(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: SaveFormat f = SaveFormat::Pdf{};

    template <class V> bool is() const { return std::holds_alternative<V>(kind); }
    std::uint8_t byte() const;
    // The label and the extension offered: docx, odt, rtf, rtfd, html, md, txt, pdf, doc, txt.
    std::string_view label() const;
    // The model's format of a Document save.
    std::optional<DocFormat> document_format() const;
    // By the extension, compared lower-cased in ASCII; none for rtfd, unknown and empty.
    static std::optional<SaveFormat> from_extension(std::string_view extension);

    bool operator==(const SaveFormat&) const = default;
};

// The formats offered for a rich document, Word 97-2003 last and only with LibreOffice.
std::vector<SaveFormat> rich_targets(bool soffice);

// What the central area shows.
struct Body {
    struct Empty { bool operator==(const Empty&) const = default; };
    struct MissingTool { std::uint8_t tool = kToolLibreOffice; bool operator==(const MissingTool&) const = default; };
    using Kind = std::variant<Empty, MissingTool, std::unique_ptr<RichEditor>, std::unique_ptr<PlainEditor>>;

    Kind kind;

    // The rich or plain body; null otherwise.
    EditorBody* editor() const;
    RichEditor* rich() const;
    PlainEditor* plain() const;
    bool empty() const { return std::holds_alternative<Empty>(kind); }
    const MissingTool* missing_tool() const { return std::get_if<MissingTool>(&kind); }
};

// How the document on screen was read.
struct Origin {
    struct Native { DocFormat format; bool operator==(const Native&) const = default; };
    struct Imported { WordProcessorFormat format; bool operator==(const Imported&) const = default; };
    struct Plain { bool operator==(const Plain&) const = default; };
    using Kind = std::variant<Native, Imported, Plain>;

    Kind kind;

    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Origin>)
    Origin(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT
    template <class V> bool is() const { return std::holds_alternative<V>(kind); }
    bool operator==(const Origin&) const = default;
};

// The one pending modal question.
struct Prompt {
    // Another document was asked for over unsaved edits; none: the open dialog picks it.
    struct Unsaved { std::optional<fs::path> next; bool operator==(const Unsaved&) const = default; };
    // What the format would drop, named in the prompt.
    struct Lossy {
        SaveFormat format;
        fs::path path;
        std::vector<kavrin_core::document::Loss> losses;
        bool operator==(const Lossy&) const = default;
    };
    struct Unmappable {
        std::size_t count = 0;
        fs::path path;
        SaveFormat format = SaveFormat::Plain{};
        bool operator==(const Unmappable&) const = default;
    };
    // Decoding the file again with another encoding would drop unsaved edits.
    struct Reopen { Encoding encoding; bool operator==(const Reopen&) const = default; };
    // The file at the save's path is no longer the one opened: nothing was written.
    struct Changed {
        kavrin_core::atomic_file::Drift drift = kavrin_core::atomic_file::Drift::Rewritten;
        fs::path path;
        SaveFormat format;
        bool confirmed = false;  // the save's own answer to the lossy or unmappable question
        bool operator==(const Changed&) const = default;
    };
    using Kind = std::variant<Unsaved, Lossy, Unmappable, Reopen, Changed>;

    Kind kind;

    template <class V>
        requires std::is_constructible_v<Kind, V&&> && (!std::is_same_v<std::remove_cvref_t<V>, Prompt>)
    Prompt(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT
    template <class V> bool is() const { return std::holds_alternative<V>(kind); }
    template <class V> const V* get_if() const { return std::get_if<V>(&kind); }
    bool operator==(const Prompt&) const = default;
};

// Choice codes of the prompts.
inline constexpr std::uint8_t kChoiceSave = 0;
inline constexpr std::uint8_t kChoiceDiscard = 1;
inline constexpr std::uint8_t kChoiceConfirm = 2;
inline constexpr std::uint8_t kChoiceSaveAs = 3;
inline constexpr std::uint8_t kChoiceCancel = 4;

// What to open once the next save has finished.
struct ChooseFile { bool operator==(const ChooseFile&) const = default; };
using AfterSave = std::variant<std::monostate, ChooseFile, fs::path>;

// The print job's value: the exported PDF, and why neither printing nor opening took it.
struct Printed {
    fs::path file;
    std::optional<std::string> failure;
};

// The open job's value.
struct Loaded {
    struct Rich {
        std::unique_ptr<Document> document;
        bool imported = false;
        // The DocFormat read, or the WordProcessorFormat of an imported file.
        std::uint8_t format = 0;
        std::size_t paragraphs = 0;  // in every story
        kavrin_core::document::LongestParagraph longest;
    };
    struct Plain {
        kavrin_core::document::text::Decoded decoded;
        kavrin_core::document::Bytes bytes;
        bool read_only = false;
    };
    std::variant<Rich, Plain> kind;
    // The file as it was read, for the save to compare against.
    std::optional<kavrin_core::atomic_file::FileStamp> stamp;
};

// The open job's work: the file read into a document or decoded text; a
// word-processor file is first converted to a DOCX in `imported`.
kavrin_core::Result<Loaded> load(const fs::path& path, const DocumentKind& kind,
                                 const std::optional<fs::path>& soffice, const fs::path& imported,
                                 const kavrin_core::job::JobContext& ctx);

// The plain body for decoded file bytes: monospace and table delimiter by the
// path's extension.
std::unique_ptr<PlainEditor> plain_body(kavrin_core::document::text::Decoded decoded,
                                        kavrin_core::document::Bytes bytes, bool read_only, const fs::path& path,
                                        ImGuiID id);

// The rich save job's work; for a PDF, the ISO 15924 codes of the scripts whose
// characters no font has (drawn as boxes), else none. Source parts a DOCX or ODT
// save left out as unreadable go to `left_out` when given.
kavrin_core::Result<std::vector<std::string>> save_document(const Document& document, const fs::path& path,
                                                            SaveFormat format, const kit::Kit& kit,
                                                            const kavrin_core::job::JobContext& ctx,
                                                            std::vector<std::string>* left_out = nullptr,
                                                            const kavrin_core::atomic_file::Guard* guard = nullptr);

// A save job's outcome: the file written, or, when `unmappable` is not zero, nothing written
// because that many characters do not exist in the document's text encoding; and the
// scripts no font had (for a PDF).
struct Saved {
    fs::path target;
    SaveFormat format;
    std::size_t unmappable = 0;
    std::vector<std::string> missing_scripts;
    std::vector<std::string> left_out;  // source parts left out as unreadable
    // Not Same: nothing written, as the file at the target is no longer the one opened.
    kavrin_core::atomic_file::Drift drift = kavrin_core::atomic_file::Drift::Same;
    std::optional<kavrin_core::atomic_file::FileStamp> stamp;  // the file as written
};

// What a save to `target` may replace, from the file opened there (none for another path):
// the opened file, or with `overwrite` (the user's answer), whatever stands there now, a link
// replaced itself. `drift` is set and no guard given when the file changed and nobody said
// to overwrite. Run in the save job, just before writing.
std::optional<kavrin_core::atomic_file::Guard> save_guard(
    const std::optional<std::pair<fs::path, kavrin_core::atomic_file::FileStamp>>& opened, const fs::path& target,
    bool overwrite, kavrin_core::atomic_file::Drift& drift);

// The scripts (ISO 15924 codes) by their names in the UI language, joined by commas.
std::string script_names(const std::vector<std::string>& codes, const i18n::I18n& i18n);
// Part names of a package joined for a message: "word/media/image1.png, word/styles.xml".
std::string part_names(const std::vector<std::string>& parts);

// A prompt's title in the strong family at 20 px; its hint dimmed with 12 px below.
void title(text::Context& ui, std::string_view text);
void hint(text::Context& ui, std::string_view text);

// The zoom and view controls of a rich body in the status bar.
void rich_zoom_status(text::Context& ui, context::AppCtx& ctx, RichEditor& body);

// The encoding menu of the status bar: a pick of the first section fills `reopen`;
// the second section sets the save encoding and clears `bom`.
void encoding_menu(text::Context& ui, context::AppCtx& ctx, std::string_view button_text,
                   std::optional<Encoding>& reopen, Encoding& save_encoding, bool& bom);

class EditorScreen final : public Screen {
public:
    EditorScreen();

    // ---- Screen ----
    void show(context::AppCtx& ctx) override;
    void open_files(std::vector<fs::path> files, context::AppCtx& ctx) override;
    void apply_intent(context::Intent intent) override;
    bool has_unsaved_changes() const override;

    // ---- Frame ----
    // The screen's shortcuts of this frame, consumed in their fixed order.
    void handle_keys(text::InputFrame& input, context::AppCtx& ctx);
    void empty_state(context::AppCtx& ctx);
    // Whether the body takes no edits now (a transliteration is writing into it).
    bool locked() const;

    // ---- Opening ----
    // Asks first over unsaved edits; none lets the user pick a file.
    void request(std::optional<fs::path> path, context::AppCtx& ctx);
    // Opens now, without asking.
    void open(const fs::path& path, context::AppCtx& ctx);

    // ---- Saving and prompts ----
    // Save: to the save target, else through the save dialog.
    void save(context::AppCtx& ctx);
    void save_as(context::AppCtx& ctx);
    void save_to(const fs::path& path, SaveFormat format, context::AppCtx& ctx, bool confirmed);
    // Whether a save job is running; Save and Save as start nothing meanwhile.
    bool saving() const;
    // Draws the pending prompt for one frame; the choice code once given.
    std::optional<std::uint8_t> prompts(text::Context& ui, context::AppCtx& ctx, const Prompt& prompt);
    void answer(const Prompt& prompt, std::uint8_t code, context::AppCtx& ctx);
    // The encoding menu's reopen request: asks first when the plain body has unsaved edits.
    void request_reopen(Encoding encoding, context::AppCtx& ctx);

    // ---- Printing ----
    void print(context::AppCtx& ctx);

    // ---- Fields ----
    std::optional<fs::path> path;
    std::optional<std::pair<fs::path, SaveFormat>> save_target;
    // The file the document was read from (or last saved to), as it was then.
    std::optional<std::pair<fs::path, kavrin_core::atomic_file::FileStamp>> opened;
    // The user chose to overwrite whatever now stands at this path: the next save there does.
    std::optional<fs::path> overwrite;
    std::optional<jobs::JobHandle<Loaded>> open_job;
    std::optional<jobs::JobHandle<Saved>> save_job;
    std::optional<jobs::JobHandle<std::vector<std::string>>> transliterate_job;
    std::optional<jobs::JobHandle<Printed>> print_job;
    // How long lp may take before the print falls back to opening the PDF.
    std::chrono::milliseconds lp_limit = print::LP_TIME_LIMIT;
    Body body;
    kavrin_desktop::editor::find::FindBar find;
    kavrin_desktop::editor::ribbon::Ribbon ribbon;
    std::optional<kavrin_desktop::editor::dialogs::Dialog> dialog;
    std::optional<Prompt> prompt;
    AfterSave after_save;
    std::optional<widgets::doc_translate_panel::DocTranslatePanel> panel;
    std::optional<Origin> origin;
    ImGuiID id;
    // The body's revision copied into the running save: only that one is marked saved.
    std::uint64_t save_revision = 0;

private:
    void poll_open(context::AppCtx& ctx);
    void poll_save(context::AppCtx& ctx);
    void poll_print(context::AppCtx& ctx);
    void apply_loaded(Loaded loaded);
    // Puts another body (or none) in place; no history of the old one carries over.
    void replace_body(Body::Kind next);
    void prompt_step(text::Context& ui, context::AppCtx& ctx);
    // `modal`: a prompt or dialog was up when the frame began.
    void document_frame(text::Context& ui, context::AppCtx& ctx, bool modal);
    // The open dialog; a pick goes through the application's routing.
    void pick_and_open(context::AppCtx& ctx);
    void start_rich_save(const fs::path& target, SaveFormat format, context::AppCtx& ctx);
    // Whether the user chose to overwrite `target` for this save (asked once, then forgotten).
    bool take_overwrite(const fs::path& target);
    // A save that found its file changed: the changed-file prompt instead; false otherwise.
    bool ask_if_changed(const Saved& saved);
    // The file as this save left it, to compare the next save against.
    void remember_written(const Saved& saved);
    void answer_changed(const Prompt::Changed& asked, std::uint8_t code, context::AppCtx& ctx);
    // The save's answer so far (lossy or unmappable confirmed), for a changed-file prompt.
    bool save_confirmed_ = false;
    void start_plain_save(const fs::path& target, std::vector<std::uint8_t> bytes, context::AppCtx& ctx);
    void mark_saved_revision();
    // After a save answer: clears `after_save` when neither a save nor a prompt followed.
    void drop_unstarted_follow_up();
    // Top, find and bottom strips: their content heights of the last frame.
    float strip_heights_[3] = {56.0f, 44.0f, 34.0f};

public:
    // Toolbar, ribbon actions, dialog hosting, encoding menu and status bar.
    void toolbar(text::Context& ui, context::AppCtx& ctx);
    void rich_toolbar(text::Context& ui, context::AppCtx& ctx, bool in_table);
    void file_controls(text::Context& ui, context::AppCtx& ctx);
    void find_button(text::Context& ui, context::AppCtx& ctx);
    void apply_ribbon(std::vector<RibbonAction> actions, context::AppCtx& ctx);
    void screen_action(ScreenAction action, context::AppCtx& ctx);
    // Shows the open dialog for one frame and applies its outcome.
    void host_dialog(context::AppCtx& ctx);
    // The bottom panel's content; the encoding picked to decode the file again with.
    std::optional<Encoding> status_bar(text::Context& ui, context::AppCtx& ctx);
    // Decodes the plain body's file bytes again with `encoding`, dropping edits.
    void reopen_with(Encoding encoding);

    // Document actions: translation panel and transliteration; `compact`: the
    // transliteration menu shows its icon alone (its name in the tooltip).
    void document_actions(text::Context& ui, context::AppCtx& ctx, bool compact = false);
    // Their width with the transliteration menu's name shown.
    static float document_actions_width(const context::AppCtx& ctx);
    void transliterate(context::AppCtx& ctx, Transliteration choice);
    // Polls the transliteration job and writes a finished result back.
    void poll_transliteration(context::AppCtx& ctx);
    // The translation panel in the right side panel's region.
    void host_panel(text::Context& ui, context::AppCtx& ctx);
};

}  // namespace kavrin_desktop::screens::editor
