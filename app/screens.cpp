/*
 * Turns a route into a newly built screen that the caller owns. The mapping is a plain chain of
 * comparisons, one per route, and a value that matches none of them gets a small fallback page
 * with its icon and title. Nothing is cached here, so asking twice for one route gives two
 * independent screens.
 */
#include "app/screens.h"

#include "app/screens/ai.h"
#include "app/screens/ask.h"
#include "app/screens/convert/flow.h"
#include "app/screens/editor/screen.h"
#include "app/screens/home.h"
#include "app/screens/models/screen.h"
#include "app/screens/ocr/screen.h"
#include "app/screens/profile/screen.h"
#include "app/screens/settings/screen.h"
#include "app/screens/task/screen.h"
#include "app/screens/text_translate/screen.h"
#include "app/screens/tools/flow.h"
#include "app/screens/viewer/screen.h"
#include "app/widgets/page.h"
#include "app/widgets/widgets.h"

namespace kavrin_desktop::screens {

namespace {

// The page frame of a route whose screen is not there yet: its title alone.
class PageScreen final : public Screen {
public:
    explicit PageScreen(route::Route route) : route_(route) {}

    // The hint under the title is left empty. The other Screen methods keep their base versions,
    // so files and intents are ignored and no unsaved changes are reported.
    void show(context::AppCtx& ctx) override {
        widgets::page([&] {
            widgets::heading(route::icon(route_), ctx.i18n.t(route::title_key(route_)), "");
        });
    }

private:
    route::Route route_;
};

}  // namespace

std::unique_ptr<Screen> create(route::Route route) {
    if (route == route::Route::Home) return std::make_unique<home::HomeScreen>();
    if (route == route::Route::TextTranslate) return std::make_unique<text_translate::TextTranslateScreen>();
    if (route == route::Route::Ocr) return std::make_unique<ocr::OcrScreen>();
    if (route == route::Route::Models) return std::make_unique<models::ModelsScreen>();
    if (route == route::Route::Settings) return std::make_unique<settings::SettingsScreen>();
    if (route == route::Route::Profile) return std::make_unique<profile::ProfileScreen>();
    if (route == route::Route::Editor) return std::make_unique<editor::EditorScreen>();
    if (route == route::Route::Viewer) return std::make_unique<viewer::ViewerScreen>();
    // Convert and Tools share the TaskScreen template and differ in the flow type given to it.
    if (route == route::Route::Convert) return std::make_unique<task::TaskScreen<convert::ConvertFlow>>();
    if (route == route::Route::Tools) return std::make_unique<task::TaskScreen<tools::ToolsFlow>>();
    if (route == route::Route::Ai) return std::make_unique<ai::AiScreen>();
    if (route == route::Route::Ask) return std::make_unique<ask::AskScreen>();
    // Every route in the enum is matched above, so this serves a value added there without a
    // branch here.
    return std::make_unique<PageScreen>(route);
}

}  // namespace kavrin_desktop::screens
