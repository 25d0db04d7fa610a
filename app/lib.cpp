#include "app/lib.h"

#include <stdlib.h>

#include <chrono>
#include <future>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "app/app.h"
#include "app/brand.h"
#include "app/context.h"
#include "app/i18n.h"
#include "app/jobs.h"
#include "app/open_inbox.h"
#include "app/theme.h"
#include "app/ui_state.h"
#include "app/window.h"
#include "core/config/settings.h"
#include "core/paths.h"
#include "core/secrets/secret_store.h"
#include "core/single_instance/single_instance.h"

namespace kavrin_desktop {

namespace fs = std::filesystem;
using kavrin_core::CoreError;
using kavrin_core::paths::AppPaths;

AppPaths fallback_folders() {
    if (auto fallback = AppPaths::temp_fallback()) return *fallback;
    // The private folder is refused (planted by someone else, or not a folder): a new one
    // for this run only, which nobody else can have prepared.
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    std::string pattern = (tmp / "kavrin-desktop-XXXXXX").string();
    fs::path root = ::mkdtemp(pattern.data()) != nullptr ? fs::path(pattern) : tmp / "kavrin-desktop";
    return AppPaths::rooted(root / "data", root / "config", root / "cache");
}

namespace {

// The folders of this user, else a private set under the temporary folder.
AppPaths find_folders() {
    if (auto found = AppPaths::discover()) return *found;
    return fallback_folders();
}

}  // namespace

void add_startup_toasts(context::AppCtx& ctx, const std::optional<CoreError>& folder_error,
                        const kavrin_core::config::StartupSettings& loaded) {
    if (folder_error) ctx.toasts.push(widgets::toast::kError, folder_error->display(), ctx.now());
    if (loaded.error) {
        std::string text = loaded.error->display();
        // The next save writes the defaults over the file: say where the user's copy is.
        if (loaded.kept_as) text += fmt::format("\n→ {}", loaded.kept_as->string());
        ctx.toasts.push(widgets::toast::kError, std::move(text), ctx.now());
    }
}

std::vector<fs::path> launch_files(std::span<const std::string> args) {
    std::vector<fs::path> files;
    for (const std::string& arg : args) {
        std::error_code ec;
        fs::path resolved = fs::canonical(arg, ec);
        if (!ec) files.push_back(std::move(resolved));
    }
    return files;
}

kavrin_core::Result<void> run(std::span<const std::string> args) {
    // 1-2. Folders; a creation failure is shown once the window exists.
    AppPaths paths = find_folders();
    std::optional<CoreError> folder_error;
    if (auto made = paths.ensure(); !made) folder_error = std::move(made.error());

    // 3-6. Launch files, the open-inbox and the single instance.
    std::vector<fs::path> files = launch_files(args);
    open_inbox::OpenInbox inbox;
    namespace si = kavrin_core::single_instance;
    if (auto claimed = si::SingleInstance::claim(paths.data, files, std::chrono::seconds(3))) {
        if (!claimed->is_primary()) return {};
        auto& primary = std::get<si::SingleInstance::Primary>(claimed->outcome);
        // Without a listener the program simply takes no hand-overs.
        (void)std::move(primary.instance).serve([inbox](si::Paths handed) { inbox.deliver(std::move(handed)); });
    }
    if (!files.empty()) inbox.deliver(std::move(files));

    // The fonts bake (or come from the cache) while the window is being made.
    window::Options options;
    options.fonts = theme::start_fonts(paths.cache);
    options.background = theme::page_background(ui_state::UiState::load(paths.config).dark_mode);

    // 7-9. Settings, title and window options. The catalogs (read for the title) and the
    // icon are made while the window is.
    kavrin_core::config::StartupSettings loaded = kavrin_core::config::load_for_startup(paths);
    options.title = std::async(std::launch::async, [language = loaded.settings.ui_language] {
                        return std::string(i18n::I18n(language).t("app.title"));
                    }).share();
    options.icon = std::async(std::launch::async, [] { return brand::app_icon(); }).share();

    // 10. The window; its creation callback builds the long-lived objects of the run.
    return window::run(options, [&](const window::Wakers& wakers)
                                    -> kavrin_core::Result<std::unique_ptr<app::KavrinApp>> {
        inbox.connect(wakers.focus);
        jobs::JobRunner runner(wakers.redraw);
        auto secrets = kavrin_core::secrets::system_store();
        context::AppCtx ctx(paths, std::move(loaded.settings), std::move(runner), std::move(secrets));
        ctx.with_inbox(inbox);
        add_startup_toasts(ctx, folder_error, loaded);
        auto made = std::make_unique<app::KavrinApp>(std::move(ctx));
        made->ctx().check_updates_if_due();
        return made;
    });
}

}  // namespace kavrin_desktop
