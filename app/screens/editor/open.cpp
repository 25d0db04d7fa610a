/*
 * Opens a file in the editor screen, from the request to the finished body. The checks and the
 * clearing of the previous document's state happen first, then a job reads the file through load
 * and hands back a Loaded value. poll_open collects that value and apply_loaded turns it into a
 * rich or plain body, along with its origin and save target. The job works on its own copies and
 * never touches the screen, so the screen's fields change only in the EditorScreen methods.
 * Between the two halves, path already names the new file while the body is still empty.
 */
#include <malloc.h>

#include <algorithm>
#include <system_error>

#include "app/files.h"
#include "app/screens/editor/screen.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/toast.h"
#include "core/convert/soffice.h"
#include "core/document/io/io.h"
#include "core/document/kind/locked.h"
#include "core/document/limits.h"
#include "core/file_io.h"
#include "core/utf8.h"

namespace kavrin_desktop::screens::editor {

namespace text_codec = kavrin_core::document::text;
using kavrin_core::CoreError;

namespace {

// The extension as text, lower-cased in ASCII; empty when missing or not UTF-8.
std::string lower_extension(const fs::path& path) {
    // "Notes.TXT" gives "txt". An extension that is not valid UTF-8 counts as none, and bytes
    // outside A to Z pass unchanged, so the result stays valid UTF-8.
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    if (!kavrin_core::utf8::valid(extension)) return {};
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Either limit alone is enough. A paragraph exactly at a limit still passes, since both
// comparisons are strict.
bool paragraph_too_long(const kavrin_core::document::LongestParagraph& longest) {
    return longest.chars > kRichEditableParagraphChars || longest.runs > kRichEditableParagraphRuns;
}

// These must stay the kinds that load can handle: load treats whatever is neither Document nor
// WordProcessor as plain text.
bool editor_kind(const DocumentKind& kind) {
    return kind.is<DocumentKind::Document>() || kind.is<DocumentKind::Text>() ||
           kind.is<DocumentKind::WordProcessor>();
}

// Goes through a docx copy made by LibreOffice. The result is marked as imported and carries the
// format of the file the user chose, not Docx. It has no file stamp, so apply_loaded leaves opened
// unset for it.
kavrin_core::Result<Loaded> load_converted(const fs::path& path, WordProcessorFormat format,
                                           const std::optional<fs::path>& soffice, const fs::path& imported,
                                           const kavrin_core::job::JobContext& ctx) {
    if (!soffice) return kavrin_core::fail(CoreError::tool_unavailable("LibreOffice", ""));
    std::error_code ec;
    // A folder that already exists is not an error here; ec is set only when the folder could not
    // be made.
    fs::create_directories(imported, ec);
    if (ec) return kavrin_core::fail(CoreError::io(imported, ec));
    // The copy goes into the imported folder, so nothing is written beside the user's file.
    const fs::path copy = files::output_in(imported, path, "", "docx");
    const fs::path converted =
        KV_TRY(kavrin_core::convert::soffice_convert(*soffice, path, kavrin_core::convert::Format::Docx, copy, ctx));
    Document document = KV_TRY(kavrin_core::document::read_path(converted, DocFormat::Docx));
    // A later save builds a new package instead of writing into the converted one.
    document.source.reset();
    // Counted before the document is moved into the Loaded value on the next line.
    const std::size_t paragraphs = kavrin_core::document::paragraph_count(document);
    return Loaded{Loaded::Rich{std::make_unique<Document>(std::move(document)), true,
                               static_cast<std::uint8_t>(format), paragraphs}};
}

}  // namespace

// Runs inside the job, so it takes what it needs as arguments and reports failure through its
// result. The kind picks one of three paths: a direct read, a conversion, or a decode as text.
kavrin_core::Result<Loaded> load(const fs::path& path, const DocumentKind& kind, const std::optional<fs::path>& soffice,
                                 const fs::path& imported, const kavrin_core::job::JobContext& ctx) {
    // Taken before reading: a change made while the file is read shows at the save.
    std::optional<kavrin_core::atomic_file::FileStamp> stamp = kavrin_core::atomic_file::stamp(path);
    if (const auto* rich = std::get_if<DocumentKind::Document>(&kind.kind)) {
        Document document = KV_TRY(kavrin_core::document::read_path(path, rich->format));
        // Both measurements walk the whole document, so they are taken here in the job and travel
        // with it; poll_open and apply_loaded only compare them with the limits.
        const std::size_t paragraphs = kavrin_core::document::paragraph_count(document);
        const kavrin_core::document::LongestParagraph longest = kavrin_core::document::longest_paragraph(document);
        return Loaded{Loaded::Rich{std::make_unique<Document>(std::move(document)), false,
                                   static_cast<std::uint8_t>(rich->format), paragraphs, longest},
                      stamp};
    }
    if (const auto* word = std::get_if<DocumentKind::WordProcessor>(&kind.kind))
        return load_converted(path, word->format, soffice, imported, ctx);
    // The raw bytes are kept next to the decoded text because reopen_with decodes them again when
    // another encoding is chosen.
    kavrin_core::document::Bytes bytes = KV_TRY(kavrin_core::file_io::read_file_bytes(path));
    text_codec::Decoded decoded = text_codec::decode(bytes);
    const bool read_only = bytes.size() > kReadOnlyAbove;
    return Loaded{Loaded::Plain{std::move(decoded), std::move(bytes), read_only}, stamp};
}

std::unique_ptr<PlainEditor> plain_body(text_codec::Decoded decoded, kavrin_core::document::Bytes bytes,
                                        bool read_only, const fs::path& path, ImGuiID id) {
    // make_unique takes its arguments by reference, so decoded.format() is worked out before the
    // constructor can move the text out of decoded.
    auto body = std::make_unique<PlainEditor>(std::move(decoded.text), decoded.format(), std::move(bytes), read_only,
                                              id);
    const std::string extension = lower_extension(path);
    body->monospace = kavrin_desktop::editor::plain::monospace_for_extension(extension);
    body->delimiter = kavrin_desktop::editor::plain::delimiter_for_extension(extension);
    return body;
}

// No path means that the user is to be asked for one. With unsaved changes nothing opens yet: the
// prompt holds the wanted path, or its absence, so the request is not lost.
void EditorScreen::request(std::optional<fs::path> wanted, context::AppCtx& ctx) {
    if (const EditorBody* b = body.editor(); b && b->is_dirty()) {
        prompt = Prompt::Unsaved{std::move(wanted)};
        return;
    }
    if (!wanted) {
        pick_and_open(ctx);
        return;
    }
    open(*wanted, ctx);
}

void EditorScreen::pick_and_open(context::AppCtx& ctx) {
    // A cancelled picker returns nothing, and the open document stays as it is.
    if (auto picked = widgets::file_picker::pick_document(ctx.i18n)) ctx.open_document(*picked);
}

void EditorScreen::open(const fs::path& file, context::AppCtx& ctx) {
    // The tests up to the password check change none of the screen's fields, so a file turned away
    // here costs the user nothing of the open document. Unsaved changes are not looked at: request
    // does that before calling.
    const std::optional<DocumentKind> kind = DocumentKind::detect(file);
    if (!kind || !editor_kind(*kind)) {
        ctx.open_document(file);
        return;
    }
    // Without the password nothing in it can be read: said plainly, and the open document stays.
    if (kavrin_core::document::kind::is_password_protected(file)) {
        ctx.notify(widgets::toast::kError, "drop.password_protected");
        return;
    }

    // From here on the old document is given up. Each field below describes it, and one left
    // standing would be applied to the new file: an old save_target, for example, would still
    // point a save at the previous path.
    find = {};
    panel.reset();
    dialog.reset();
    prompt.reset();
    save_target.reset();
    opened.reset();
    overwrite.reset();
    origin.reset();
    save_job.reset();
    // A conversion still held here would have its texts written by poll_transliteration into
    // whichever body is current by then.
    transliterate_job.reset();
    path = file;

    std::optional<fs::path> soffice = kavrin_core::convert::find_soffice(ctx.settings.tools.soffice_path);
    // Only word processor files need LibreOffice; for other kinds a missing one is passed on as an
    // empty optional that load does not use.
    if (kind->is<DocumentKind::WordProcessor>() && !soffice) {
        replace_body(Body::MissingTool{kToolLibreOffice});
        // Lets go of an earlier open still running, so its result cannot replace the missing tool
        // body.
        open_job.reset();
        return;
    }
    replace_body(Body::Empty{});
    // Assigning the new handle also drops an earlier one, so when two files are opened in quick
    // succession only the later result is collected. The captures are copies because the job may
    // outlast this call and its arguments.
    open_job = ctx.jobs.spawn<Loaded>(
        [file, kind = *kind, soffice = std::move(soffice), imported = ctx.paths.cache / "imported"](
            const kavrin_core::job::JobContext& job) {
            auto loaded = load(file, kind, soffice, imported, job);
            // What the reader built and dropped on the way (the file's markup tree among it) goes
            // back to the system, not kept in the allocator's arenas.
            ::malloc_trim(0);
            return loaded;
        });
}

void EditorScreen::poll_open(context::AppCtx& ctx) {
    std::optional<jobs::JobResult<Loaded>> finished = jobs::take_finished(open_job);
    if (!finished) return;
    jobs::JobResult<Loaded>& result = *finished;
    // After a failed read the body stays Empty, as open left it, and the file is not remembered.
    if (!result) {
        ctx.report(result.error());
        return;
    }
    if (!path) return;
    // rich_loaded points into the result, which apply_loaded consumes, so the figures needed for
    // the messages are copied out first.
    const auto* rich_loaded = std::get_if<Loaded::Rich>(&result->kind);
    const std::size_t paragraphs = rich_loaded ? rich_loaded->paragraphs : 0;
    const bool long_paragraph = rich_loaded && paragraph_too_long(rich_loaded->longest);
    apply_loaded(std::move(*result));
    // At most one of the two length messages appears: a document with too many paragraphs gets
    // only the one below, even if one paragraph is also too long.
    if (long_paragraph && paragraphs <= kRichEditableParagraphs) {
        ctx.toasts.push(widgets::toast::kInfo, ctx.t("editor.paragraph_too_long_to_edit"), ctx.now());
    }
    if (paragraphs > kRichEditableParagraphs) {
        ctx.toasts.push(widgets::toast::kInfo,
                        ctx.i18n.tf("editor.too_long_to_edit", {{"count", std::to_string(paragraphs)},
                                                                {"limit", std::to_string(kRichEditableParagraphs)}}),
                        ctx.now());
    }
    // Parts of the file that did not read back were left out: said once, here.
    if (const RichEditor* rich = body.rich(); rich && !rich->document.damaged_parts.empty()) {
        ctx.toasts.push(widgets::toast::kInfo,
                        ctx.i18n.tf("editor.parts_damaged", {{"parts", part_names(rich->document.damaged_parts)}}),
                        ctx.now());
    }
    // Only a document that opened goes on the recent list.
    ctx.remember(*path);
}

// Expects open to have cleared save_target, origin and opened: it sets only those that apply, and
// path must hold the file that was read.
void EditorScreen::apply_loaded(Loaded loaded) {
    if (loaded.stamp && path) opened = std::pair{*path, *loaded.stamp};
    if (auto* rich = std::get_if<Loaded::Rich>(&loaded.kind)) {
        // The format number is cast according to this flag: a WordProcessorFormat when imported, a
        // DocFormat otherwise. An imported file gets no save_target, so the original is not set as
        // the place to save.
        if (rich->imported) {
            origin = Origin::Imported{static_cast<WordProcessorFormat>(rich->format)};
        } else {
            const auto format = static_cast<DocFormat>(rich->format);
            origin = Origin::Native{format};
            if (format != DocFormat::Rtfd) save_target = std::pair{*path, SaveFormat(SaveFormat::Document{format})};
        }
        auto editor = std::make_unique<RichEditor>(std::move(*rich->document), ImHashStr("rich", 0, id));
        // The same limits as in poll_open, so the messages there match what happens here. The
        // document is still shown, but it cannot be edited and loses the save_target set just
        // above.
        if (rich->paragraphs > kRichEditableParagraphs || paragraph_too_long(rich->longest)) {
            editor->editable = false;
            save_target.reset();
        }
        replace_body(std::move(editor));
        return;
    }
    auto& plain = std::get<Loaded::Plain>(loaded.kind);
    origin = Origin::Plain{};
    // A file above the read-only size gets no save target.
    if (!plain.read_only) save_target = std::pair{*path, SaveFormat(SaveFormat::Plain{})};
    replace_body(plain_body(std::move(plain.decoded), std::move(plain.bytes), plain.read_only, *path,
                            ImHashStr("plain", 0, id)));
}

// The history has to be cleared before the assignment, which destroys the plain editor that knows
// its widget id.
void EditorScreen::replace_body(Body::Kind next) {
    // The widget state under the plain body's id (caret, undo and redo steps)
    // belongs to the document leaving; the next one starts with none.
    if (PlainEditor* plain = body.plain()) plain->forget_history();
    body.kind = std::move(next);
}

}  // namespace kavrin_desktop::screens::editor
