// The rich body of the editor screen: owns the edited document and every
// piece of editing state around it. Everything that changes the document from
// outside the story widgets goes through `apply`; undo keeps whole snapshots
// of what editing can change (never picture bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <imgui.h>

#include "app/editor/body.h"
#include "app/editor/body_cache.h"
#include "app/editor/command.h"
#include "app/editor/note_cache.h"
#include "app/editor/layout.h"
#include "app/editor/page.h"
#include "app/editor/picture_queue.h"
#include "app/editor/rich_records.h"
#include "app/editor/shared_blocks.h"
#include "app/editor/spelling.h"
#include "app/editor/story_show.h"
#include "app/editor/story.h"
#include "app/text/texture.h"
#include "core/document/document.h"
#include "core/document/edit/history.h"

namespace kavrin_desktop::editor::rich {

using doc::Document;
using doc::Paragraph;
using doc::ParagraphFormat;
using doc::RunStyle;

// One undo state: what editing can change, picture bytes excepted. The page
// setup travels inside the section. Blocks are shared with the states before
// while they stay equal.
struct Snapshot {
    std::vector<SharedBlock> blocks;
    // A step typing made keeps only the blocks it changed: its state is then the
    // state after it (`after` blocks: the next step's, or the document's while it
    // is the latest), its first `head` and last `tail` blocks, with `blocks` between.
    struct Splice {
        std::size_t head = 0;
        std::size_t tail = 0;
        std::size_t after = 0;
    };
    std::optional<Splice> splice;
    doc::Section section;
    std::vector<doc::Note> notes;
    std::vector<std::pair<float, float>> image_sizes;  // (width, height) pt per picture
};

// The caret report the ribbon, status bar, context menu and dialogs read.
struct CaretInfo {
    std::string selected;
    std::optional<doc::Symbol> link;
    std::optional<StoryId> story;
    std::size_t page = 1;
    std::size_t page_count = 1;
    bool in_table = false;
};

struct StorySelection {
    StoryId story;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const StorySelection&) const = default;
};

struct PendingStyle {
    StoryId story;
    std::size_t at = 0;
    RunStyle style;
};

enum class Flag : std::uint8_t { Bold, Italic, Underline, Strike };

using ParagraphChange = std::variant<Command::Role, Command::List, Command::Align, Command::LineSpacing,
                                     Command::SpaceBefore, Command::SpaceAfter, Command::Indents, Command::Indent>;
using SectionChange = std::variant<Command::PageSetup, Command::DifferentFirstPage>;

// Table operations of Command::Table.
enum class TableOp : std::uint8_t {
    RowAbove = 0,
    RowBelow = 1,
    ColumnLeft = 2,
    ColumnRight = 3,
    DeleteRow = 4,
    DeleteColumn = 5,
    DeleteTable = 6,
    MergeRight = 7,
    Split = 8,
};

// Undo kinds, the history's coalescing keys.
using kavrin_core::document::edit::EditKind;

inline constexpr std::size_t kHistoryLimit = 200;
// Block places all undo steps may hold together: each step holds one for every block of
// the document, so a document of millions of paragraphs keeps a few steps, not 200.
inline constexpr std::size_t kHistoryBlocks = 16'000'000;

class RichEditor final : public EditorBody {
public:
    RichEditor(Document document, ImGuiID id);

    // ---- EditorBody ----
    // The frame: the pages in a scroll area with the body, bands and footnotes.
    void ui(text::Context& ui, context::AppCtx& app) override;
    bool is_dirty() const override { return revision != saved_revision; }
    void mark_saved() override { saved_revision = revision; }
    Stats stats() override;
    float zoom() const override { return zoom_; }
    void set_zoom(float value) override;
    std::pair<std::size_t, std::size_t> search(std::string_view query, const FindOptions& options) override;
    void step_search(bool forward) override;
    void reveal_current() override;
    void replace_current(std::string_view replacement) override;
    std::size_t replace_all(std::string_view replacement) override;
    void clear_search() override;
    std::string plain_text() const override { return document.plain_text(); }
    // The document's own state: a lock for a background job does not count.
    bool read_only() const override { return !unlocked_editable_.value_or(editable); }

    // ---- Commands and undo ----
    void apply(Command command);
    CaretInfo caret() const;
    RunStyle selection_style() const;
    Snapshot snapshot_state() const;
    void restore(const Snapshot& snapshot);
    void after_history();
    void change_runs(const doc::edit::StyleChange& change);
    void toggle(Flag flag);
    void change_paragraphs(const ParagraphChange& change);
    void change_section(const SectionChange& change);
    void update_texts(const std::vector<std::string>& texts);
    // While a background job is to write into the runs: no edit reaches the
    // document, undo and redo included. Unlocking gives back the editable flag.
    void set_locked(bool locked);
    bool locked() const { return unlocked_editable_.has_value(); }
    void replace_document(Document other);
    // The document as a save writes it: without the empty paragraph given to a body
    // ending in a table or a picture for the caret, while nothing was typed into it.
    Document document_to_save() const;
    std::size_t page_count() const { return frame.page_count == 0 ? 1 : frame.page_count; }
    // What a page field shows on the page: its number as its section counts and writes it;
    // `count`: a page-count field's there (the document's pages, in that page's way).
    std::string page_label(std::size_t page, bool count = false) const;
    // What page fields painted over `grid`'s pages (at `origin` on screen) show on the page they stand on.
    text::FieldText page_fields(const page::PageGrid& grid, ImVec2 origin) const;

    // ---- Insertions, lists, tables ----
    void insert_text(std::string_view text);
    void insert_atom(const doc::Run& run);
    void insert_link(std::string_view text, std::string_view address);
    void insert_block(doc::Block block);
    void insert_image(doc::Bytes data, std::string format);
    void insert_footnote();
    void shift_level(std::int8_t delta);
    void table_command(std::uint8_t op);
    void move_cell(bool forward);

    // ---- Search ----
    std::vector<Hit> find_all(std::string_view query, const FindOptions& options) const;

    // ---- Keys: one frame's editing keys, before any story widget is drawn ----
    void shortcuts(text::Context& ctx);
    // Caret keys that leave the focused story for another of the body (ends of the
    // body, table edges); the others stay for the story's widget.
    void body_keys(text::InputFrame& input);

    // ---- Stories ----
    // Body flows and table cells in document order, then the footnotes.
    std::vector<StoryId> stories() const;
    std::string story_text(const StoryId& story) const;
    // Endnotes are numbered on their own (i, ii, iii), footnotes among footnotes: the label beside a note.
    std::string note_label(std::size_t note) const;
    void focus_start();
    // End (exclusive) of the flow segment starting at `block`, when one does.
    std::optional<std::size_t> flow_end(std::size_t block) const;
    // Runs `op` on the story's paragraphs; false (op not run) when the story does
    // not exist. A story left empty gets one empty paragraph.
    bool with_story(const StoryId& story, const std::function<void(std::vector<Paragraph>&)>& op);
    // The paragraphs of a story that is not a body flow; null for a flow or a missing story.
    const std::vector<Paragraph>* band_paragraphs(const StoryId& story) const;
    std::vector<Paragraph>* band_paragraphs(const StoryId& story);
    // A snapshot of the editor with the story's paragraphs as given, in pieces
    // (while a story is shown, the document holds only its emptied place).
    // `ends`: of a flow, the first and last paragraphs that stand in the document as they were, before and after `pieces`.
    Snapshot snapshot_with(const StoryId& story, const std::vector<std::span<const Paragraph>>& pieces,
                           std::pair<std::size_t, std::size_t> ends = {}) const;
    // One story's turn in a frame, after its paragraphs were taken out of the document.
    story::StoryInput story_input(text::Context& ui, const StoryId& story, float width, float zoom);
    void finish_story(text::Context& ui, const StoryId& story, story::StoryOutput& output);
    std::vector<Paragraph> commit_story(const StoryId& story, story::StoryOutput& output);
    void put_story(const StoryId& story, std::vector<Paragraph> paragraphs);
    // The search hits of a story with their colours, the current one stronger.
    std::vector<std::pair<CharSpan, ImU32>> highlights(const StoryId& story) const;

    // ---- Page canvas: the body laid out on the grid's pages and drawn ----
    layout::Pager body(text::Context& ui, ImVec2 origin, const page::PageGrid& grid,
                       std::shared_ptr<const std::vector<float>> note_heights);
    // The grid of this frame for an available width: zoom and columns by `fit`.
    page::PageGrid frame_grid(float width);
    // The grid with the body's top and bottom moved past bands taller than their margins.
    page::PageGrid pushed_by_bands(text::Context& ui, page::PageGrid grid);
    // The header (footer) story shown on a page of the grid: its section's, its first page's own where it has one.
    StoryId band_story(const page::PageGrid& grid, std::size_t page, bool header) const;
    // The uploaded picture of document image `index`; none when it does not decode.
    // The picture's texture; none while it is still being decoded (`pending` set) or when it
    // does not decode. Asked for only while the picture is in view.
    std::optional<ImTextureID> picture_texture(text::Context& ui, std::size_t index, bool* pending = nullptr);
    // Drops the decodes no frame asked for since the last call: pictures that left the view.
    void drop_unwanted_pictures();
    // ---- Context menu and comments ----
    ImGuiID menu_id() const;
    // Opens the context menu on a secondary click of the response.
    void canvas(const text::Response& response);
    void context_menu_ui(context::AppCtx& app);
    void comments_panel(context::AppCtx& app);
    // Asks the story anchoring comment `index` (cells aside) to scroll to it.
    void reveal_comment(std::size_t index);
    // The context target's word replaced by `suggestion` in its first character's style.
    void replace_word(std::string_view suggestion);
    // Removes picture `index` from the first paragraph holding it, as one undo step.
    void remove_image(std::size_t index);

    // ---- Fields (names shared with the canvas, stories and frame) ----
    Document document;
    ImGuiID id = 0;
    std::shared_ptr<const SpellChecker> speller;

    doc::edit::History<Snapshot> history{kHistoryLimit};
    std::uint64_t revision = 0;
    std::uint64_t saved_revision = 0;
    std::optional<std::pair<std::uint64_t, Stats>> stats_cache;
    // The counts of each block with the print of the block they were made from
    // (not a copy of it), so that after an edit only the blocks it changed are counted again.
    std::vector<std::uint64_t> counted_prints;
    std::vector<Stats> block_counts;
    // Typing replaced blocks [first, first + removed) by the `added` now there:
    // when the counts were those of revision `counted_at`, only those are
    // counted again and the counts are the current revision's.
    void recount(std::size_t first, std::size_t removed, std::size_t added, std::uint64_t counted_at);

    std::optional<StoryId> focus;
    CharSpan selection{0, 0};
    std::optional<StorySelection> select_request;
    std::optional<std::pair<StoryId, std::size_t>> reveal_request;
    std::optional<PendingStyle> pending_style;
    RunStyle caret_style;
    ParagraphFormat caret_format;
    std::optional<RunStyle> painter;
    std::optional<std::pair<std::string, std::vector<Paragraph>>> clipboard;
    std::optional<ContextTarget> context_target;

    Search search_state;
    // Misspelled ranges by digest of (dictionary code, paragraph text).
    std::unordered_map<std::uint64_t, std::vector<kavrin_core::document::edit::CharRange>> misspellings;

    float zoom_ = 1.0f;
    std::uint8_t fit = 0;  // 0 none, 1 page width, 2 multiple pages
    bool web_view = false;
    bool editable = true;
    bool show_comments = true;
    bool show_ruler = true;
    bool copy_selection = false;
    // Ctrl+A in the body selected all of it, every flow and table: a copy takes the whole body.
    bool whole_body = false;
    std::optional<std::size_t> page_request;
    std::optional<std::size_t> header_footer_page;
    std::optional<std::size_t> open_note;
    std::optional<std::size_t> selected_image;
    std::optional<std::pair<float, float>> image_drag;
    std::optional<std::pair<float, float>> column_drag;
    std::optional<ImVec2> handle_press;  // where a column boundary was pressed
    // Uploaded pictures by image index (with the byte count they were made from);
    // an empty texture remembers a picture that does not decode.
    std::unordered_map<std::size_t, std::pair<std::size_t, text::Texture>> textures;
    // Pictures being decoded off the UI thread, with the byte count they are made
    // from; one no frame asked for since the last is dropped.
    struct PictureWait {
        std::size_t bytes = 0;
        std::shared_ptr<PictureQueue::Job> job;
        bool wanted = true;
    };
    std::unordered_map<std::size_t, PictureWait> decoding;
    std::shared_ptr<PictureQueue> picture_queue;  // made with the first picture shown
    FrameInfo frame;
    BodyCache body_cache;
    std::unordered_map<std::size_t, FlowMemoEntry> flow_memos;  // by first block
    // Paragraphs frames took out of the document as a list and put back: a key inside one paragraph takes none.
    std::size_t paragraphs_taken = 0;
    // Texts of a whole body flow made (each reads every paragraph of it).
    mutable std::size_t flow_texts_made = 0;
    // Reads of every block for the body's segments or its section breaks.
    std::size_t body_scans = 0;
    NoteCache note_cache;

private:
    std::size_t flow_step(text::Context& ui, std::size_t start, std::size_t end, layout::Pager& pager,
                          ImVec2 origin, const std::shared_ptr<const std::vector<float>>& note_heights);
    // Blocks from `from` on moved by `by`: their measured heights and flow memos go with them; a
    // flow laid out at revision `laid_at` keeps its layout when this edit is the only one since.
    void move_measures(std::size_t from, std::ptrdiff_t by, std::uint64_t laid_at);
    // A block that is not a paragraph: table, picture, page break, rule or native source.
    void block_step(text::Context& ui, std::size_t block, layout::Pager& pager, ImVec2 origin);
    void table_step(text::Context& ui, std::size_t block, layout::Pager& pager, ImVec2 origin);
    // `under`: the rule below the row, which stays on the page with each piece of it.
    // Returns where the row stands: its first page and top there, its last page and foot.
    // `least`: the height the merges ending in it need (the least measured for it); `merge_end`: where
    // their text ended this frame, (page, px), when they were laid over pages.
    FrameInfo::RowPlace split_row(text::Context& ui, std::size_t block, std::size_t row, const std::vector<float>& widths,
                                  std::size_t heads, float heads_height, float under, layout::Pager& pager,
                                  ImVec2 origin, float least = 0.0f,
                                  std::optional<std::pair<std::size_t, float>> merge_end = std::nullopt);
    void repeat_heads(text::Context& ui, std::size_t block, std::size_t heads, const std::vector<float>& widths,
                      layout::Pager& pager, ImVec2 origin);
    // The story at `block` (any row of a table unless `row`) must take its turn
    // even out of view: it holds the keyboard, a selection or a reveal request.
    bool wants_turn(std::size_t block, std::optional<std::size_t> row) const;
    // The blocks of the stories that want their turn: focus, selection and reveal requests.
    std::vector<std::size_t> turn_blocks() const;
    BodyKey body_key(text::Context& ui, const page::PageGrid& grid, const std::vector<float>& note_heights) const;
    void picture_step(text::Context& ui, std::size_t block, layout::Pager& pager, ImVec2 origin);
    void image_handles(text::Context& ui, std::size_t index, const ImRect& rect, float fit);
    void native_step(text::Context& ui, std::size_t block, layout::Pager& pager, ImVec2 origin);
    void scroll_content(text::Context& ui, context::AppCtx& app, const page::PageGrid& grid);
    // A click on a page that no widget took puts the caret at the nearest place of the body.
    void blank_click(const page::PageGrid& grid, ImVec2 origin);
    // The caret at the place of the shown stories nearest the point.
    void caret_near(ImVec2 mouse);
    // Follows Ctrl+A in the body and what ends it; true for a copy of the whole body this frame.
    bool select_whole_body(text::Context& ui);
    void paint_whole_body();
    void bands(text::Context& ui, context::AppCtx& app, std::size_t page, ImVec2 origin,
               const std::vector<std::size_t>& visible);
    void paint_margin(text::Context& ui, const StoryId& story, ImVec2 at, float width, float zoom, std::size_t page,
                      bool bottom);
    void edit_margin(text::Context& ui, const StoryId& story, ImVec2 at, float width, float zoom, bool bottom);
    // A band's paragraphs laid at that width, painted from `paint_at` when given, its
    // pictures at their size in their lines. Their height in pixels.
    float band_flow(text::Context& ui, const std::vector<Paragraph>& paragraphs, float width, float zoom,
                    const ImVec2* paint_at);
    // Every picture's size in a line `width` wide, by image index, and the band's inline
    // pictures painted into the rooms its laid-out text (at `pos`) holds for them.
    std::shared_ptr<const std::vector<ImVec2>> picture_rooms(float width, float zoom) const;
    void paint_inline_pictures(text::Context& ui, const std::vector<Paragraph>& paragraphs, const text::Galley& galley,
                               ImVec2 pos, const std::vector<ImVec2>& rooms, float zoom);
    void paint_picture(text::Context& ui, std::size_t image, ImVec2 min, ImVec2 max, float zoom);
    void paint_notes(text::Context& ui, std::size_t page, ImVec2 origin, const layout::Pager& pager,
                     const LaidNotes& laid);
    // Notes drawn one below the other from `y` on page `p`, `width` wide, an open one as its editable story.
    void note_list(text::Context& ui, std::size_t p, float x, float y, const std::vector<std::size_t>& notes,
                   const LaidNotes& laid, float width);
    float note_height(text::Context& ui, std::size_t note, const LaidNotes& laid) const;
    // The marks in the text while the numbering is not plain, labelled as note_label says;
    // true when they changed.
    bool renumber_notes();
    // Each note's place in its count (from 0): among its kind, footnotes by page where so numbered.
    std::vector<std::size_t> note_counts() const;
    std::shared_ptr<const std::vector<std::string>> note_marks_;
    // A snapshot of these blocks and the rest of the document as it is; the next one shares them.
    Snapshot snapshot_of(std::vector<SharedBlock> blocks) const;
    // The section, notes and picture sizes as they are now, into `s`.
    void snapshot_rest(Snapshot& s) const;
    // The step before a frame's typing in the flow at block `start`, kept as the
    // blocks it changed; null when the edit does not fit the document. `now`: the
    // flow's paragraphs after it; `slots`: the places the flow holds in the document.
    std::optional<Snapshot> flow_splice(std::size_t start, const layout::Paragraphs& now, std::size_t slots,
                                        const story::EditJournal::Parts& before) const;
    // Typing folded into the latest step, kept as a splice of the document before
    // it: the step is made a splice of the document after it. False when it cannot be.
    bool fold_into_splice(std::size_t start, const layout::Paragraphs& now, std::size_t slots,
                          const story::EditJournal::Parts& before, Snapshot& latest) const;
    // The paragraphs of the focused body flow that [from, to] reaches: the flow's first block and
    // length, and where `from` and `to` are; none for another story.
    struct FlowReach {
        std::size_t start = 0;
        std::size_t count = 0;
        doc::edit::Location a;
        doc::edit::Location b;
    };
    std::optional<FlowReach> flow_reach(std::size_t from, std::size_t to) const;
    // Runs `op` on the paragraphs of the focused body flow that [from, to] reaches, where
    // they stand (`op` gets them and the first one's start): the undo step keeps those
    // blocks alone and the next layout lays out only them. False, nothing done, for
    // another story.
    bool change_flow(std::size_t from, std::size_t to,
                     const std::function<void(std::vector<Paragraph>&, std::size_t)>& op);
    // Undo or redo of a step kept as a splice; false when the step to take is not one.
    bool splice_step(bool undo);
    void record_first();
    void record(Snapshot snapshot);
    void history_step(bool undo);
    // The caret to the end of what the last undo or redo changed in the focused story, `before` its text.
    void caret_to_change(const std::string& before);
    void reveal(const Hit& hit);
    // `paragraph(k)` is the story's paragraph k of `count`, wherever it is kept this frame.
    void spelling_marks(const story::StoryOutput& output, std::size_t count,
                        const std::function<const Paragraph&(std::size_t)>& paragraph);
    // A story's turn that left its paragraphs in place still needs them for what follows.
    bool turn_needs_paragraphs(const StoryId& story, const story::StoryOutput& output) const;
    // The caret's or the selection's style and format read in a flow left in place at blocks
    // [first, end), so that moving the caret or selecting takes no paragraph out. False when the
    // frame needs the story as a list all the same.
    bool caret_style_in_place(const story::StoryOutput& output, std::size_t first, std::size_t end);

    // An empty paragraph after the body's last table or picture, for the caret;
    // remembers that this editor added it (the file did not have it).
    void ensure_tail();
    bool added_tail_ = false;

    // Set while locked: the editable flag to give back.
    std::optional<bool> unlocked_editable_;
    // An emptied paragraph list whose room the next flow's turn takes.
    std::vector<Paragraph> flow_room_;
    // The revision a flow's own edit moved the document to, when it left every
    // block a paragraph without a picture where it was: the body's segments stand
    // (those after a flow it grew or shrank move along).
    std::optional<std::uint64_t> segments_stand_at_;
    // (from, to): a command moved the revision on without changing the body's segments.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> segments_kept_;
    // The setups the breaks closing sections hold, as of (revision, block stamp): read again only after a change.
    std::pair<std::uint64_t, std::uint64_t> closed_at_{~0ull, 0};
    std::vector<doc::page::PageSetup> closed_;
    std::vector<std::size_t> closing_blocks_;  // where those breaks stand
    bool banded_ = false;                       // and one holds its section's headers and footers
    // The break holding the bands of the grid's section `section`; none: the document's.
    std::optional<std::size_t> band_block(std::size_t section, bool banded) const;
    // The blocks of the last snapshot made or restored, for the next to share.
    mutable std::vector<SharedBlock> last_blocks_;
};

}  // namespace kavrin_desktop::editor::rich
