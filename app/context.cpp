/*
 * Carries out the actions that concern the whole application and turns the results of background
 * work into toasts. A navigation waits in a single slot until take_pending empties it, while
 * sign-in, spelling, updates, downloads and file-manager jobs are drained by poll_background once
 * per frame. Errors reach the user by two ways: fail takes ready words, and report takes a job
 * error and words it through error_text. Settings and UI state change in memory before they are
 * written, so a failed write gives a toast but does not undo the change.
 */
#include "app/context.h"

#include <cstdio>

#include <fmt/format.h>

#include "app/stores/recommend.h"
#include "app/system.h"
#include "app/widgets/ai_status.h"
#include "core/utf8.h"

namespace kavrin_desktop::context {

using widgets::toast::kError;
using widgets::toast::kInfo;
using widgets::toast::kSuccess;

// Members are built in the order the class declares them, not the order written here, and several
// read earlier ones: ui needs paths, i18n needs settings, account needs secrets, and spell needs
// jobs and kit(), which reads paths, settings and registry. Moving a declaration in the header can
// make one of them read a member that does not exist yet.
AppCtx::AppCtx(kavrin_core::paths::AppPaths paths_in, kavrin_core::config::Settings settings_in,
               jobs::JobRunner jobs_in, kavrin_core::secrets::SharedStore secrets_in)
    : paths(std::move(paths_in)),
      settings(std::move(settings_in)),
      ui(ui_state::UiState::load(paths.config)),
      i18n(settings.ui_language),
      jobs(std::move(jobs_in)),
      secrets(std::move(secrets_in)),
      account(secrets),
      recommended_ocr(recommend::recommended_ocr(
          std::vector<std::string>{system::os_language().value_or(""), settings.ui_language})),
      spell(kit(), jobs),
      updates(kavrin_core::updates::UpdateLedger::load(paths.update_ledger())),
      opener(system::open_url),
      file_opener([](const std::filesystem::path& path) { return system::open(path.string()); }) {
    account.load(jobs);
}

AppCtx& AppCtx::with_inbox(open_inbox::OpenInbox new_inbox) {
    inbox = std::move(new_inbox);
    return *this;
}

void AppCtx::notify(std::uint8_t level, std::string_view key) { toasts.push(level, t(key), now()); }

void AppCtx::fail(std::string_view message) {
    toasts.push(kError, fmt::format("{}: {}", i18n.t("common.error"), message), now());
}

// Kinds with fixed wording are tested first, then those that join their own text to a catalog
// line. A kind that no branch names falls through to the error's own text, so a new kind still
// shows something before it has a catalog key.
std::string AppCtx::error_text(const jobs::JobError& error) const {
    using E = jobs::JobError;
    if (error.is<E::Cancelled>()) return t("job.cancelled");
    if (error.is<E::Offline>()) return t("job.offline");
    if (error.is<E::Unavailable>()) return t("job.unavailable");
    if (error.is<E::TooLarge>()) return t("job.answer_too_large");
    if (error.is<E::Stalled>()) return t("job.stalled");
    if (error.is<E::TooSlow>()) return t("job.too_slow");
    if (error.is<E::RedirectRefused>()) return t("job.redirect_refused");
    if (error.is<E::Insecure>()) return t("job.insecure");
    if (error.is<E::RedirectLoop>()) return t("job.redirect_loop");
    if (error.is<E::BadHeader>()) return t("job.bad_header");
    if (error.is<E::DocumentTooLarge>()) return t("job.document_too_large");
    if (error.is<E::PromptTooLarge>()) return t("ai.prompt_too_large");
    if (error.is<E::OutOfMemory>()) return t("job.out_of_memory");
    if (error.is<E::NoPages>()) return t("viewer.pdf_no_pages");
    if (const auto* model = error.get_if<E::NotAModel>()) return i18n.tf("models.not_a_model", {{"file", model->text}});
    if (const auto* failed = error.get_if<E::Failed>())
        return fmt::format("{} {}", i18n.t("job.failed"), kavrin_core::error::service_words(failed->text));
    if (const auto* service = error.get_if<E::Service>()) {
        std::string lead = i18n.tf("job.service_error", {{"status", std::to_string(service->status)}});
        // A service error with status 503 and no text ends here with the lead alone, without a
        // trailing space.
        if (service->text.empty()) return lead;
        // A service may answer with a whole page; one line of it is enough.
        return fmt::format("{} {}", lead, kavrin_core::error::service_words(service->text));
    }
    if (const auto* damaged = error.get_if<E::Damaged>()) {
        if (damaged->text.empty()) return t("job.answer_damaged");
        return fmt::format("{} {}", t("job.answer_damaged"), kavrin_core::error::service_words(damaged->text));
    }
    if (const auto* missing = error.get_if<E::MissingKey>())
        return i18n.tf("ai.key_missing", {{"provider", t(widgets::ai_status::provider_key(missing->text))}});
    return error.text();
}

void AppCtx::report(const jobs::JobError& error) {
    toasts.push(error.is<jobs::JobError::Cancelled>() ? kInfo : kError, error_text(error), now());
}

// There is one slot, not a queue: a second request made before take_pending replaces the first,
// files and intent included.
void AppCtx::navigate(Route route, std::vector<std::filesystem::path> files) {
    pending = NavRequest{route, std::move(files), std::nullopt};
}

void AppCtx::navigate_with(Route route, std::vector<std::filesystem::path> files, Intent intent) {
    pending = NavRequest{route, std::move(files), std::move(intent)};
}

void AppCtx::open_document(const std::filesystem::path& path) {
    if (auto target = route::opening(path)) {
        navigate(*target, {path});
        return;
    }
    // An empty file has no type to recognise: say it is empty, not of a type we lack.
    std::error_code ec;
    // The order of the tests matters: is_regular_file keeps folders and missing paths from being
    // measured, and ec is read last because file_size sets it again. A path whose size cannot be
    // read is reported as unsupported, not as empty.
    const bool empty = std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec;
    notify(kInfo, empty ? "drop.empty" : "drop.unsupported");
}

std::optional<NavRequest> AppCtx::take_pending() {
    std::optional<NavRequest> out = std::move(pending);
    // Moving out of an optional leaves it engaged, so without the reset the next call would return
    // the same request again with its file list moved away.
    pending.reset();
    return out;
}

bool AppCtx::persist_settings() {
    auto saved = settings.save(paths);
    if (!saved) {
        fail(saved.error().display());
        return false;
    }
    return true;
}

void AppCtx::save_settings() {
    // No else is needed: persist_settings has already shown the error toast when it returns false.
    if (persist_settings()) notify(kSuccess, "settings.saved");
}

kit::OcrChoice AppCtx::ocr_choice() const {
    if (confirmed_ocr) return *confirmed_ocr;
    return kit::OcrChoice::from_settings(settings);
}

bool AppCtx::confirm_ocr(const kavrin_core::config::OcrSettings& choice) {
    settings.ocr = choice;
    confirmed_ocr = kit::OcrChoice{choice.languages, choice.variant, choice.dpi};
    return persist_settings();
}

void AppCtx::persist_ui() {
    for (const auto& p : ui.unwritable()) {
        // insert tells whether the path was new, so each name is logged once per run although this
        // loop runs on every remember and forget.
        if (unwritable_logged_.insert(p).second) {
            std::fprintf(stderr, "recent file left out of %s (its name is not UTF-8): %s\n",
                         ui_state::UiState::file(paths.config).c_str(), kavrin_core::utf8::lossy(p.native()).c_str());
        }
    }
    auto saved = ui.save(paths.config);
    if (!saved) fail(saved.error().display());
}

void AppCtx::remember(const std::filesystem::path& path) {
    ui.remember(path);
    persist_ui();
}

void AppCtx::stand_in(const std::filesystem::path& copy, const std::filesystem::path& original) {
    // A copy path used again for another original must lead to the new one; a plain insert would
    // keep the old.
    stand_ins_.insert_or_assign(copy, original);
}

// Paths are compared as written and followed one step only. Another spelling of a copy's path is
// not found and comes back unchanged.
std::filesystem::path AppCtx::shown(const std::filesystem::path& path) const {
    auto found = stand_ins_.find(path);
    return found == stand_ins_.end() ? path : found->second;
}

void AppCtx::forget(const std::filesystem::path& path) {
    ui.forget(path);
    persist_ui();
}

void AppCtx::open_path(const std::filesystem::path& path) {
    if (auto started = file_opener(path); !started) fail(started.error().display());
}

void AppCtx::open_url(std::string_view address) {
    if (auto started = opener(address); !started) fail(started.error().display());
}

void AppCtx::reveal_path(const std::filesystem::path& path) {
    // The lambda holds its own copy of the path because the job can outlive the caller's. The
    // handle stays in reveals_ until poll_background sees the job done and reports a failure.
    reveals_.push_back(jobs.spawn<void>([path](const jobs::JobContext&) { return system::reveal(path); }));
}

void AppCtx::sign_in() {
    // This only starts the sign-in; whether the user was let in arrives in a later frame through
    // poll_account.
    auto url = account.sign_in(jobs, settings.account, i18n);
    if (!url) {
        fail(url.error().display());
        return;
    }
    open_url(*url);
}

void AppCtx::sign_out() {
    if (auto out = account.sign_out(); !out) {
        fail(out.error().display());
        return;
    }
    notify(kInfo, "account.signed_out");
}

void AppCtx::manage_subscription() {
    open_url(account::AccountCenter::manage_url(settings.account, i18n::code(i18n.locale)));
}

void AppCtx::poll_account() {
    // One call yields at most one event. The last branch below takes every kind not named before
    // it as an ended session, so a new event kind needs its own branch ahead of it.
    const auto event = account.poll(jobs, settings.account);
    if (!event) return;
    using E = account::AccountEvent;
    if (std::holds_alternative<E::SignedIn>(event->kind)) {
        notify(kSuccess, "account.signed_in");
    } else if (std::holds_alternative<E::Denied>(event->kind)) {
        notify(kInfo, "account.denied");
    } else if (const auto* failed = std::get_if<E::LoginFailed>(&event->kind)) {
        // A cancelled login gives no toast, unlike report, which would show an info one.
        if (!failed->error.is<jobs::JobError::Cancelled>())
            toasts.push(kError, fmt::format("{}: {}", i18n.t("account.login_failed"), error_text(failed->error)), now());
    } else {
        notify(kInfo, "account.session_ended");
    }
}

void AppCtx::poll_spell() {
    for (spell::SpellEvent& event : spell.poll()) {
        using E = spell::SpellEvent;
        // The final branch reads Failed with std::get, which throws for any other kind, so a new
        // event kind must be handled before it.
        if (std::holds_alternative<E::Installed>(event.kind)) notify(kSuccess, "spell.installed");
        else if (std::holds_alternative<E::Imported>(event.kind)) notify(kSuccess, "spell.imported");
        else if (std::holds_alternative<E::Removed>(event.kind)) notify(kSuccess, "spell.removed");
        else report(std::get<E::Failed>(event.kind).error);
    }
    if (auto changed = spell.take_settings()) {
        settings.spelling = std::move(*changed);
        // Uses persist_settings, not save_settings, so a spelling change is stored without a
        // success toast.
        persist_settings();
    }
}

void AppCtx::request_model(downloads::ModelRequest request) {
    downloads.request(std::move(request));
    pump_downloads();
}

void AppCtx::pump_downloads() {
    // A kit copies the settings: made only when a download can start.
    if (downloads.wants_pump()) downloads.pump(kit(), jobs);
}

void AppCtx::poll_downloads() {
    using downloads::RequestKind;
    for (const downloads::Finished& finished : downloads.poll()) {
        // Plain downloads end without a toast here, even when they fail. Of the other kinds each
        // failure is reported, but only an update announces success.
        if (finished.request.kind == RequestKind::Download) continue;
        if (!finished.result) {
            report(finished.result.error());
        } else if (finished.request.kind == RequestKind::Update) {
            updates.mark_current(finished.request.key());
            notify(kSuccess, "models.updated");
        }
    }
}

void AppCtx::poll_background() {
    // Files wait for the welcome dialog: what the user picks there would send them away.
    if (ui.onboarded) {
        // One path per frame, because each one that opens fills the single navigation slot; two in
        // one frame would leave only the second.
        if (auto path = inbox.next()) open_document(*path);
    }
    poll_account();
    poll_spell();
    poll_updates();
    // The predicate does the work as well as the choosing: it polls the job, reports a failure
    // once, and returns true so that the finished handle is dropped and not reported again in the
    // next frame.
    std::erase_if(reveals_, [this](jobs::JobHandle<void>& job) {
        job.poll();
        if (!job.done) return false;
        if (!*job.result) {
            const jobs::JobError& error = job.result->error();
            if (const auto* failed = error.get_if<jobs::JobError::Failed>()) {
                // Shows the job's own words after the general error label; error_text would put
                // the failed-job phrase before them.
                fail(failed->text);
            } else {
                report(error);
            }
        }
        return true;
    });
    // Finished downloads are collected before waiting ones are started, so a place freed in this
    // frame can be filled in the same frame.
    poll_downloads();
    pump_downloads();
}

}  // namespace kavrin_desktop::context
