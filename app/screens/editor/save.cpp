/*
 * Writes the open document to disk in the chosen format and then brings the editor's state in line
 * with the file. A request passes through save_to, which may stop to ask about losses or
 * characters the encoding lacks, and then starts a background job that works on captured data. The
 * job checks the target for outside changes, writes it and returns a record; polling turns that
 * record into another question or into the new saved revision, path, messages and follow-up. Only
 * one save runs at a time, with save_job as the busy flag.
 */
#include <malloc.h>

#include <algorithm>
#include <array>
#include <system_error>

#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include "app/files.h"
#include "app/screens/editor/screen.h"
#include "app/widgets/file_picker.h"
#include "app/widgets/toast.h"
#include "core/atomic_file.h"
#include "core/convert/soffice.h"
#include "core/document/io/io.h"
#include "core/document/pdf_export/pdf_export.h"
#include "core/document/text/encode.h"
#include "core/document/text/plain_text.h"
#include "core/fonts/catalog.h"
#include "core/process/temp_folder.h"
#include "core/utf8.h"

namespace kavrin_desktop::screens::editor {

namespace text_codec = kavrin_core::document::text;
using kavrin_core::CoreError;

namespace {

// Indexed by the numeric value of DocFormat, so the order must follow that enum. The rtfd label
// exists for display only: rich_targets does not offer it and from_extension does not recognise
// it.
constexpr std::array<std::string_view, 7> kDocumentLabels{"docx", "odt", "rtf", "rtfd", "html", "md", "txt"};

// Changes only A to Z, so "DOCX" becomes "docx" while the bytes of multi-byte UTF-8 characters
// pass through untouched, whatever the C locale.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The engine writes beside the target and renames it over: a failure leaves the old file.
// Over the opened file, the export is made apart and moved in under the save's guard.
kavrin_core::Result<std::vector<std::string>> export_pdf_replacing(const Document& document, const fs::path& path,
                                                                   const kit::Kit& kit,
                                                                   const kavrin_core::atomic_file::Guard* guard) {
    const kavrin_core::pdf::PdfEngine engine = KV_TRY(kit.pdf());
    const kavrin_core::fonts::FontCatalog& fonts = kavrin_core::fonts::FontCatalog::shared();
    if (!guard) {
        auto exported = KV_TRY(kavrin_core::document::pdf_export::export_pdf(document, engine, fonts, path));
        return std::move(exported.missing_scripts);
    }
    // Must live until the move below has taken the file out of it. If the export fails first, the
    // target has not been touched.
    const kavrin_core::process::TempFolder folder = KV_TRY(kavrin_core::process::TempFolder::create());
    const fs::path made = folder.path() / "export.pdf";
    auto exported = KV_TRY(kavrin_core::document::pdf_export::export_pdf(document, engine, fonts, made));
    KV_CHECK(kavrin_core::atomic_file::move(made, path, guard));
    return std::move(exported.missing_scripts);
}

// A script's name in the UI language from ICU's locale data (Uzbek names for
// Karakalpak, which ICU lacks); symbols and private-use characters by the catalog.
std::string script_name(std::string_view code, const i18n::I18n& i18n) {
    if (code == "Zyyy" || code == "Zinh") return std::string(i18n.t("editor.script_symbols"));
    if (code == "Zzzz") return std::string(i18n.t("editor.script_private"));
    // A locale with an undetermined language and only a script, such as "und_Cyrl" for "Cyrl", is
    // enough for ICU to name the script.
    const std::string locale = "und_" + std::string(code);
    const std::string_view ui = i18n.locale == i18n::Locale::Kaa ? "uz" : i18n::code(i18n.locale);
    UChar name[128];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t n = uloc_getDisplayScript(locale.c_str(), std::string(ui).c_str(), name, 128, &status);
    // A name longer than the 128 units sets a failure status, so the raw code is shown instead. A
    // name that fills the buffer exactly is only a warning, and works because its length is passed
    // on explicitly.
    if (U_FAILURE(status) || n <= 0) return std::string(code);
    std::string out;
    icu::UnicodeString(name, n).toUTF8String(out);
    return out;
}

// Works in two stages: the document is saved as a temporary DOCX, then LibreOffice converts that
// to DOC. The temporary file takes the target's stem, so letter.doc is made from letter.docx.
// Without LibreOffice it fails before anything is written.
kavrin_core::Result<void> save_as_doc(const Document& document, const fs::path& path, const kit::Kit& kit,
                                      const kavrin_core::job::JobContext& ctx,
                                      const kavrin_core::atomic_file::Guard* guard) {
    const std::optional<fs::path> soffice = kavrin_core::convert::find_soffice(kit.settings.tools.soffice_path);
    if (!soffice) return kavrin_core::fail(CoreError::tool_unavailable("LibreOffice", ""));
    // Removed with its content whatever the outcome.
    const kavrin_core::process::TempFolder folder = KV_TRY(kavrin_core::process::TempFolder::create());
    const fs::path docx = folder.path() / (files::stem(path) + ".docx");
    KV_CHECK(kavrin_core::document::save(document, docx, DocFormat::Docx));
    if (!guard) {
        KV_TRY(kavrin_core::convert::soffice_convert(*soffice, docx, kavrin_core::convert::Format::Doc, path, ctx));
        return {};
    }
    // Over the opened file: converted apart and moved in under the save's guard.
    const fs::path made = folder.path() / "export.doc";
    KV_TRY(kavrin_core::convert::soffice_convert(*soffice, docx, kavrin_core::convert::Format::Doc, made, ctx));
    return kavrin_core::atomic_file::move(made, path, guard);
}

}  // namespace

// ---- Save formats ----

std::uint8_t SaveFormat::byte() const {
    // Document formats use their enum value, 0 to 6 as in the label table; 7, 8 and 9 continue
    // after them so that no two kinds share a byte. A new document format would collide with 7.
    if (const auto* d = std::get_if<Document>(&kind)) return static_cast<std::uint8_t>(d->format);
    if (is<Pdf>()) return 7;
    if (is<Doc>()) return 8;
    return 9;
}

std::string_view SaveFormat::label() const {
    if (const auto* d = std::get_if<Document>(&kind)) return kDocumentLabels[static_cast<std::size_t>(d->format)];
    if (is<Pdf>()) return "pdf";
    if (is<Doc>()) return "doc";
    return "txt";
}

std::optional<DocFormat> SaveFormat::document_format() const {
    if (const auto* d = std::get_if<Document>(&kind)) return d->format;
    return std::nullopt;
}

// Expects the extension without its dot, in either case. "txt" gives the rich document's text
// format and not Plain, which save_as picks itself for a plain body. Unknown extensions give
// nullopt, and the caller keeps its own choice.
std::optional<SaveFormat> SaveFormat::from_extension(std::string_view extension) {
    const std::string e = ascii_lower(extension);
    if (e == "docx") return SaveFormat(Document{DocFormat::Docx});
    if (e == "odt") return SaveFormat(Document{DocFormat::Odt});
    if (e == "rtf") return SaveFormat(Document{DocFormat::Rtf});
    if (e == "htm" || e == "html") return SaveFormat(Document{DocFormat::Html});
    if (e == "md" || e == "markdown") return SaveFormat(Document{DocFormat::Markdown});
    if (e == "txt") return SaveFormat(Document{DocFormat::Text});
    if (e == "pdf") return SaveFormat(Pdf{});
    if (e == "doc") return SaveFormat(Doc{});
    return std::nullopt;
}

// The order here is the order of the dialog's filters, and the first entry, DOCX, is also the
// default when no save target exists yet. DOC is offered only with LibreOffice, which its
// conversion needs.
std::vector<SaveFormat> rich_targets(bool soffice) {
    std::vector<SaveFormat> out;
    for (DocFormat f : {DocFormat::Docx, DocFormat::Odt, DocFormat::Rtf, DocFormat::Html, DocFormat::Text,
                        DocFormat::Markdown})
        out.emplace_back(SaveFormat::Document{f});
    out.emplace_back(SaveFormat::Pdf{});
    if (soffice) out.emplace_back(SaveFormat::Doc{});
    return out;
}

std::string part_names(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + kavrin_core::utf8::lossy(part);
    return out;
}

std::string script_names(const std::vector<std::string>& codes, const i18n::I18n& i18n) {
    std::string out;
    for (const std::string& code : codes) {
        if (!out.empty()) out += ", ";
        out += script_name(code, i18n);
    }
    return out;
}

// The returned list holds the scripts missing from a PDF export and is empty for the other
// formats. In turn, left_out is passed on only for document formats, so PDF, DOC and plain text
// leave it as it was. A null guard lets PDF and DOC be made directly at the target.
kavrin_core::Result<std::vector<std::string>> save_document(const Document& document, const fs::path& path,
                                                            SaveFormat format, const kit::Kit& kit,
                                                            const kavrin_core::job::JobContext& ctx,
                                                            std::vector<std::string>* left_out,
                                                            const kavrin_core::atomic_file::Guard* guard) {
    if (format.is<SaveFormat::Pdf>()) return export_pdf_replacing(document, path, kit, guard);
    if (auto f = format.document_format()) {
        KV_CHECK(kavrin_core::document::save(document, path, *f, left_out, guard));
    } else if (format.is<SaveFormat::Doc>()) {
        KV_CHECK(save_as_doc(document, path, kit, ctx, guard));
    } else {
        const std::vector<std::uint8_t> bytes = text_codec::write(document);
        KV_CHECK(kavrin_core::atomic_file::write(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), guard));
    }
    return std::vector<std::string>{};
}

// ---- Starting a save ----

bool EditorScreen::saving() const { return save_job.has_value(); }

namespace {

// A save is running: nothing starts, and no follow-up waits on a save that was not started.
void refuse_busy(context::AppCtx& ctx, AfterSave& after_save) {
    after_save = std::monostate{};
    ctx.notify(widgets::toast::kInfo, "job.busy");
}

}  // namespace

void EditorScreen::save(context::AppCtx& ctx) {
    if (save_target) {
        const auto [target, format] = *save_target;
        // Passed as unconfirmed, so the checks for losses and for characters the encoding lacks
        // run on each ordinary save.
        save_to(target, format, ctx, false);
    } else {
        save_as(ctx);
    }
}

void EditorScreen::save_as(context::AppCtx& ctx) {
    // The suggested name and the start folder both come from the path, so without one there is no
    // dialog.
    if (!path) return;
    std::vector<SaveFormat> offered;
    if (body.rich() != nullptr) {
        offered = rich_targets(kavrin_core::convert::find_soffice(ctx.settings.tools.soffice_path).has_value());
    } else if (body.plain() != nullptr) {
        offered = {SaveFormat::Plain{}};
    } else {
        return;
    }
    // Checked before the dialog opens, so the user does not choose a name for a save that would be
    // refused.
    if (saving()) {
        refuse_busy(ctx, after_save);
        return;
    }
    // Also the format used when the chosen name has no extension that is recognised.
    const SaveFormat fallback = save_target ? save_target->second : offered.front();
    std::string extension(fallback.label());
    if (fallback.is<SaveFormat::Plain>()) {
        // Plain text keeps its own extension: notes.log is suggested as notes.log, and a file
        // without one gets txt. The substr drops the leading dot.
        extension = path->has_extension() ? kavrin_core::utf8::lossy(path->extension().string().substr(1)) : "txt";
    }
    const std::string name = kavrin_core::utf8::lossy(path->stem().string()) + "." + extension;

    widgets::file_picker::Dialog dialog_spec;
    for (const SaveFormat& format : offered) {
        const std::string label(format.label());
        const std::string key = "editor.format_" + label;
        dialog_spec.filters.push_back({ctx.t(key), {label}});
    }
    dialog_spec.start = path->parent_path();
    dialog_spec.file_name = name;
    const std::optional<fs::path> chosen = widgets::file_picker::chooser().save(dialog_spec);
    // The follow-up is not cleared here; answer does that through drop_unstarted_follow_up when
    // the dialog was cancelled.
    if (!chosen) return;

    SaveFormat format = fallback;
    if (body.plain() != nullptr) {
        format = SaveFormat::Plain{};
    } else {
        const std::string chosen_extension = chosen->has_extension() ? chosen->extension().string().substr(1) : "";
        if (kavrin_core::utf8::valid(chosen_extension)) {
            // The typed extension decides the format, not the selected filter. With DOCX as
            // fallback, report.odt is written as ODT, while report.xyz keeps that name but holds
            // DOCX.
            if (auto by_extension = SaveFormat::from_extension(chosen_extension)) format = *by_extension;
        }
    }
    save_to(*chosen, format, ctx, false);
}

// confirmed means the question raised for this save has been answered: a rich document then skips
// the loss check, and plain text is switched to UTF-8. A return with a prompt set has written
// nothing, and the follow-up waits for the answer.
void EditorScreen::save_to(const fs::path& target, SaveFormat format, context::AppCtx& ctx, bool confirmed) {
    if (body.editor() == nullptr) return;
    if (saving()) {
        refuse_busy(ctx, after_save);
        return;
    }
    save_confirmed_ = confirmed;
    if (RichEditor* rich = body.rich()) {
        const std::optional<DocFormat> model_format = format.document_format();
        // PDF and DOC have no document format, so they are written without a question about
        // losses.
        if (!confirmed && model_format) {
            if (std::vector<kavrin_core::document::Loss> losses = rich->document.losses_as(*model_format); !losses.empty()) {
                prompt = Prompt::Lossy{format, target, std::move(losses)};
                return;
            }
        }
        start_rich_save(target, format, ctx);
        return;
    }
    // Relies on the checks above: an editor exists and it is not the rich one, so it must be the
    // plain one.
    PlainEditor& plain = *body.plain();
    std::vector<std::uint8_t> bytes;
    if (confirmed) {
        // Changes the open editor's own format, not just this write, so later saves use UTF-8 as
        // well.
        plain.format.encoding = text_codec::Encoding::utf8();
        bytes = text_codec::encode(plain.text.str(), plain.format);
    } else {
        // Encoding happens here, before a job exists, so a character the encoding lacks leads to a
        // question while the target is still untouched.
        auto checked = text_codec::encode_checked(plain.text.str(), plain.format);
        if (!checked) {
            prompt = Prompt::Unmappable{checked.error().count, target};
            return;
        }
        bytes = std::move(*checked);
    }
    start_plain_save(target, std::move(bytes), ctx);
}

void EditorScreen::start_rich_save(const fs::path& target, SaveFormat format, context::AppCtx& ctx) {
    RichEditor& rich = *body.rich();
    // Taken together with the document handed to the job. If this is 12 and typing raises the
    // revision to 13 meanwhile, 12 is recorded as saved and the later edit still counts as
    // unsaved.
    save_revision = rich.revision;
    // The captures are evaluated before the job is spawned, and the lambda does not capture this,
    // so its work does not read editor members that may change while it runs.
    save_job = ctx.jobs.spawn<Saved>([document = rich.document_to_save(), target, format, kit = ctx.kit(),
                                      opened = opened, overwriting = take_overwrite(target)](
                                         const kavrin_core::job::JobContext& job) -> kavrin_core::Result<Saved> {
        // Text and Markdown keep the source's encoding: characters it lacks are asked about
        // before anything is written.
        if (const std::optional<DocFormat> model_format = format.document_format()) {
            // Returned as a value and not as an error, because poll_save turns the count into a
            // question.
            if (auto lacking = kavrin_core::document::unmappable(document, *model_format))
                return Saved{target, format, lacking->count, {}};
        }
        kavrin_core::atomic_file::Drift drift{};
        const auto guard = save_guard(opened, target, overwriting, drift);
        // The target is not as expected, so the job ends before writing and carries the drift back
        // in its record.
        if (drift != kavrin_core::atomic_file::Drift::Same) return Saved{target, format, 0, {}, {}, drift};
        std::vector<std::string> left_out;
        std::vector<std::string> missing =
            KV_TRY(save_document(document, target, format, kit, job, &left_out, guard ? &*guard : nullptr));
        // The markup and package written, dropped by now, go back to the system.
        ::malloc_trim(0);
        // The stamp is taken after the write, so it describes the new file and not the one it
        // replaced.
        return Saved{target, format, 0, std::move(missing), std::move(left_out), {}, kavrin_core::atomic_file::stamp(target)};
    });
}

// Takes bytes that save_to has already encoded and checked, so the record's unmappable count is 0
// here.
void EditorScreen::start_plain_save(const fs::path& target, std::vector<std::uint8_t> bytes, context::AppCtx& ctx) {
    save_revision = body.plain()->revision;
    save_job = ctx.jobs.spawn<Saved>([bytes = std::move(bytes), target, opened = opened, overwriting = take_overwrite(target)](
                                         const kavrin_core::job::JobContext&) -> kavrin_core::Result<Saved> {
        kavrin_core::atomic_file::Drift drift{};
        const auto guard = save_guard(opened, target, overwriting, drift);
        if (drift != kavrin_core::atomic_file::Drift::Same) return Saved{target, SaveFormat::Plain{}, 0, {}, {}, drift};
        KV_CHECK(kavrin_core::atomic_file::write(
            target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), guard ? &*guard : nullptr));
        return Saved{target, SaveFormat::Plain{}, 0, {}, {}, {}, kavrin_core::atomic_file::stamp(target)};
    });
}

// ---- Completion ----

void EditorScreen::mark_saved_revision() {
    if (RichEditor* rich = body.rich()) {
        // Edits made while the job ran are not in the file: only its revision counts as saved.
        rich->saved_revision = save_revision;
    } else if (PlainEditor* plain = body.plain()) {
        // Plain text has no saved revision set here, so it is marked only if nothing was typed
        // since the job began; otherwise it stays unsaved as a whole.
        if (plain->revision == save_revision) plain->mark_saved();
    }
}

void EditorScreen::poll_save(context::AppCtx& ctx) {
    std::optional<jobs::JobResult<Saved>> finished = jobs::take_finished(save_job);
    if (!finished) return;
    jobs::JobResult<Saved>& result = *finished;
    if (!result) {
        // The waiting file must not be opened after a failed save, since the edits are still only
        // in the editor.
        after_save = std::monostate{};
        ctx.report(result.error());
        return;
    }
    // Comes first because a job that met a drift wrote nothing, and the updates below would then
    // mark unwritten edits as saved.
    if (ask_if_changed(*result)) return;
    // Has to run before the next line, which moves the contents out of the record.
    remember_written(*result);
    auto [target, format, unmappable, missing_scripts, left_out, drift, stamp] = std::move(*result);
    if (unmappable > 0) {
        // Asked now; the follow-up waits for the answer.
        prompt = Prompt::Unmappable{unmappable, target, format};
        return;
    }
    // A PDF is a side export: the document keeps its path, save target and unsaved state. After
    // report.docx is exported as report.pdf, the next ordinary save still goes to the DOCX.
    if (!format.is<SaveFormat::Pdf>()) {
        mark_saved_revision();
        save_target = std::pair{target, format};
        path = target;
        // DOC and plain text have no document format, so origin and the document's own format stay
        // as they were.
        if (auto model_format = format.document_format()) {
            if (RichEditor* rich = body.rich()) {
                origin = Origin::Native{*model_format};
                rich->document.format = *model_format;
            }
        }
        ctx.remember(target);
    }
    ctx.toasts.push(widgets::toast::kSuccess, ctx.i18n.tf("editor.saved", {{"name", files::file_name(target)}}),
                    ctx.now());
    // A damaged part of the original was not carried over: the user hears which,
    // unless opening the file already said so.
    if (const RichEditor* rich = body.rich()) {
        // With a and b left out and a already listed as damaged, only b is reported; if nothing
        // remains, no message is shown.
        std::erase_if(left_out, [&](const std::string& part) {
            return std::ranges::find(rich->document.damaged_parts, part) != rich->document.damaged_parts.end();
        });
    }
    if (!left_out.empty()) {
        ctx.toasts.push(widgets::toast::kInfo, ctx.i18n.tf("editor.parts_left_out", {{"parts", part_names(left_out)}}),
                        ctx.now());
    }
    // Boxes in the PDF are explained once, by script.
    if (!missing_scripts.empty()) {
        ctx.toasts.push(widgets::toast::kInfo,
                        ctx.i18n.tf("editor.pdf_missing_glyphs", {{"scripts", script_names(missing_scripts, ctx.i18n)}}),
                        ctx.now());
    }
    // The slot is emptied before the follow-up runs, so it runs once and cannot be picked up again
    // by a later save.
    AfterSave follow = std::exchange(after_save, std::monostate{});
    if (std::holds_alternative<ChooseFile>(follow)) {
        pick_and_open(ctx);
    } else if (const auto* next = std::get_if<fs::path>(&follow)) {
        open(*next, ctx);
    }
}

}  // namespace kavrin_desktop::screens::editor
