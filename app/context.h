// The one object every screen, panel and dialog acts through: the program's
// shared state and the operations on the application as a whole. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/account/center.h"
#include "app/downloads/queue.h"
#include "app/i18n.h"
#include "app/jobs.h"
#include "app/kit.h"
#include "app/open_inbox.h"
#include "app/route.h"
#include "app/spell/center.h"
#include "app/updates/center.h"
#include "app/ui_state.h"
#include "core/convert/format.h"
#include "app/widgets/toast.h"
#include "core/config/settings.h"
#include "core/models/registry.h"
#include "core/paths.h"
#include "core/secrets/secret_store.h"

namespace kavrin_desktop::context {

using route::Route;

// The PDF tools wizard's modes.
enum class ToolKind : std::uint8_t { Merge, Split, Rotate, Delete, Reorder, Watermark, Compress, Images };

// An instruction for the target screen of a navigation.
struct Intent {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Tool {
        ToolKind kind;
        bool operator==(const Tool&) const = default;
    };
    // A conversion wizard with its target chosen in advance.
    struct ConvertTo {
        kavrin_core::convert::Format format;
        bool operator==(const ConvertTo&) const = default;
    };
    std::variant<Text, Tool, ConvertTo> kind;

    bool operator==(const Intent&) const = default;
};

// The one pending navigation.
struct NavRequest {
    Route route = Route::Home;
    std::vector<std::filesystem::path> files;
    std::optional<Intent> intent;
};

class AppCtx {
public:
    using Clock = widgets::toast::Clock;

    AppCtx(kavrin_core::paths::AppPaths paths, kavrin_core::config::Settings settings, jobs::JobRunner jobs,
           kavrin_core::secrets::SharedStore secrets);

    // The same context with this run's open-inbox.
    AppCtx& with_inbox(open_inbox::OpenInbox inbox);

    std::string t(std::string_view key) const { return std::string(i18n.t(key)); }

    // A toast of `level` with the catalog text of `key`.
    void notify(std::uint8_t level, std::string_view key);
    // An error toast: "common.error", ": " and `message`.
    void fail(std::string_view message);
    std::string error_text(const jobs::JobError& error) const;
    // A toast for a job's error: info when it was cancelled, error otherwise.
    void report(const jobs::JobError& error);

    void navigate(Route route, std::vector<std::filesystem::path> files);
    void navigate_with(Route route, std::vector<std::filesystem::path> files, Intent intent);
    // Posts a request to the route that opens the file, or says the file is not supported.
    void open_document(const std::filesystem::path& path);
    std::optional<NavRequest> take_pending();

    bool persist_settings();
    void save_settings();
    void persist_ui();
    void remember(const std::filesystem::path& path);
    void forget(const std::filesystem::path& path);

    // A work copy made for a file the user chose (the PDF of a DjVu in the cache): the
    // screens it is handed to show, remember and save beside the file the user chose.
    void stand_in(const std::filesystem::path& copy, const std::filesystem::path& original);
    // The file the user chose for `path`: its original when it is a work copy, else itself.
    std::filesystem::path shown(const std::filesystem::path& path) const;

    // Hand a file or an address to the desktop; a failure to start becomes an error toast.
    void open_path(const std::filesystem::path& path);
    void open_url(std::string_view address);
    // Shows the file in the file manager on a job of its own (the desktop may take
    // a moment to answer); a failure becomes an error toast when the job ends.
    void reveal_path(const std::filesystem::path& path);

    // The browser sign-in: starts it and opens the login page; a failure becomes an error toast.
    void sign_in();
    void sign_out();
    // Opens the subscription page of the account site in the UI language.
    void manage_subscription();

    // Once per frame: opens at most one path waiting in the open-inbox, turns finished
    // hand-overs to the desktop into toasts, the account center's event, the spelling center's
    // events and failed model updates and installs into toasts, saves spelling choices that
    // changed, then starts waiting downloads.
    void poll_background();

    // Queues the model (a request for a model already waiting or running is dropped) and
    // starts what may start.
    void request_model(downloads::ModelRequest request);
    // Starts waiting downloads while fewer than three run.
    void pump_downloads();

    // The OCR set-up in effect: the choice confirmed since start, else the [ocr]
    // languages (or those recommended for the UI language) with its variant and dpi.
    kit::OcrChoice ocr_choice() const;
    // The user started OCR with this choice: it becomes [ocr] and wins over the settings
    // for the rest of the run, even when the settings file cannot be written (the
    // failure is an error toast). Returns whether the save succeeded.
    bool confirm_ocr(const kavrin_core::config::OcrSettings& choice);

    // Starts an update check (stamping and saving the ledger) unless one is running.
    void check_updates(bool manual);
    // At start-up: an automatic check when none was made within the configured interval.
    void check_updates_if_due();
    // Writes the update ledger; a failure becomes an error toast.
    void persist_updates();
    // Closes the update prompt, recording its versions as dismissed, and saves the ledger.
    void dismiss_updates();
    // Queues one update download per check, then starts what may start.
    void update_models(const std::vector<updates::UpdateCheck>& checks);

    // A kit for a job: copies of the current folders and settings, and the shared table.
    kit::Kit kit() const { return kit::Kit{paths, settings, registry}; }

    kavrin_core::paths::AppPaths paths;
    kavrin_core::config::Settings settings;
    ui_state::UiState ui;
    i18n::I18n i18n;
    widgets::toast::Toasts toasts;
    jobs::JobRunner jobs;
    kavrin_core::secrets::SharedStore secrets;
    // The one download-lock table of the program; every kit refers to it.
    kavrin_core::models::DownloadRegistry registry;
    account::AccountCenter account;
    downloads::ModelDownloads downloads;
    // The OCR languages recommended for the OS language and the UI language, from start-up.
    std::vector<std::string> recommended_ocr;
    std::optional<kit::OcrChoice> confirmed_ocr;
    // Spell checking: dictionaries, the loaded speller, its jobs.
    spell::SpellCenter spell;
    updates::UpdateCenter updates;
    std::optional<NavRequest> pending;
    open_inbox::OpenInbox inbox;
    // Hands web addresses to the browser; tests record them instead.
    std::function<kavrin_core::Result<void>(std::string_view)> opener;
    // Hands files to their default application; tests record them instead.
    std::function<kavrin_core::Result<void>(const std::filesystem::path&)> file_opener;
    // The clock toasts are stamped with; tests replace it.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

private:
    void poll_account();
    void poll_spell();
    void poll_updates();
    void poll_downloads();

    std::vector<jobs::JobHandle<void>> reveals_;
    std::map<std::filesystem::path, std::filesystem::path> stand_ins_;  // work copy -> the file chosen
    std::set<std::filesystem::path> unwritable_logged_;  // recent names the state file cannot hold, said once
};

}  // namespace kavrin_desktop::context
