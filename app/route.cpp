/*
 * Ties each route to its name, section, icon and accepted file kinds through fixed tables and
 * switches, and works out from them where a file can go. The text keys are built from the names,
 * suggestions_for filters the routes through accepts, and opening turns to suggestions_for when no
 * document kind is detected. The return after each switch covers a value outside the enumeration.
 */
#include "app/route.h"

#include <algorithm>

#include "app/icons.h"
#include "core/document/kind/kind.h"

namespace kavrin_desktop::route {

using files::FileKind;
namespace kind = kavrin_core::document::kind;

namespace {

// Indexed by the numeric value of Route, so the order must follow the enumeration. Swapping two
// entries swaps the names and with them the text keys; an entry left out at the end becomes an
// empty name without a compile error. The section names below work the same way.
constexpr std::array<std::string_view, 12> kRouteNames{"home", "viewer", "editor", "ocr",   "convert",  "tools",
                                                       "text_translate", "ai", "ask", "models", "settings", "profile"};
constexpr std::array<std::string_view, 6> kSectionNames{"home", "document", "tools", "translate", "assistant",
                                                        "settings"};

// These arrays have static storage, so the spans that routes_of and accepts return stay valid for
// the whole run. A route's place in its array is the order callers receive.
constexpr Route kHomeRoutes[] = {Route::Home};
constexpr Route kDocumentRoutes[] = {Route::Viewer, Route::Editor};
constexpr Route kToolsRoutes[] = {Route::Tools, Route::Ocr, Route::Convert};
constexpr Route kTranslateRoutes[] = {Route::TextTranslate};
constexpr Route kAssistantRoutes[] = {Route::Ask, Route::Ai};
constexpr Route kSettingsRoutes[] = {Route::Settings, Route::Models, Route::Profile};

constexpr FileKind kPdfImage[] = {FileKind::Pdf, FileKind::Image};
constexpr FileKind kOfficeText[] = {FileKind::Office, FileKind::Text};
constexpr FileKind kAllDocs[] = {FileKind::Pdf, FileKind::Office, FileKind::Text, FileKind::Image};
constexpr FileKind kAsk[] = {FileKind::Pdf, FileKind::Office, FileKind::Text};
constexpr FileKind kModel[] = {FileKind::OcrModel};

size_t index(Route r) { return static_cast<size_t>(r); }

}  // namespace

std::string_view name(Route route) { return kRouteNames[index(route)]; }
std::string_view name(Section section) { return kSectionNames[static_cast<size_t>(section)]; }

// The name is the stem of each text key: "ocr" gives "nav.ocr", "nav.ocr_hint" and "tab.ocr".
// Changing a name therefore means changing its keys in the catalogs too.
std::string title_key(Route route) { return "nav." + std::string(name(route)); }
std::string description_key(Route route) { return "nav." + std::string(name(route)) + "_hint"; }
std::string tab_key(Route route) { return "tab." + std::string(name(route)); }
std::string title_key(Section section) { return "section." + std::string(name(section)); }

// The inverse of routes_of, kept by hand: a route listed under a section there must return that
// section here, so a new route has to be added in both places.
Section section_of(Route route) {
    switch (route) {
        case Route::Home: return Section::Home;
        case Route::Viewer:
        case Route::Editor: return Section::Document;
        case Route::Ocr:
        case Route::Convert:
        case Route::Tools: return Section::Tools;
        case Route::TextTranslate: return Section::Translate;
        case Route::Ai:
        case Route::Ask: return Section::Assistant;
        case Route::Models:
        case Route::Settings:
        case Route::Profile: return Section::Settings;
    }
    return Section::Home;
}

std::span<const Route> routes_of(Section section) {
    switch (section) {
        case Section::Home: return kHomeRoutes;
        case Section::Document: return kDocumentRoutes;
        case Section::Tools: return kToolsRoutes;
        case Section::Translate: return kTranslateRoutes;
        case Section::Assistant: return kAssistantRoutes;
        case Section::Settings: return kSettingsRoutes;
    }
    return kHomeRoutes;
}

const char* icon(Route route) {
    switch (route) {
        case Route::Home: return icons::kHouse;
        case Route::Viewer: return icons::kBookOpen;
        case Route::Editor: return icons::kPencilSimple;
        case Route::Ocr: return icons::kScan;
        case Route::Convert: return icons::kArrowsClockwise;
        case Route::Tools: return icons::kStack;
        case Route::TextTranslate: return icons::kTranslate;
        case Route::Ai: return icons::kSparkle;
        case Route::Ask: return icons::kChatCircleText;
        case Route::Models: return icons::kDownloadSimple;
        case Route::Settings: return icons::kGear;
        case Route::Profile: return icons::kUserCircle;
    }
    return icons::kHouse;
}

const char* icon(Section section) {
    switch (section) {
        case Section::Home: return icons::kHouse;
        case Section::Document: return icons::kFiles;
        case Section::Tools: return icons::kToolbox;
        case Section::Translate: return icons::kTextAa;
        case Section::Assistant: return icons::kSparkle;
        case Section::Settings: return icons::kGear;
    }
    return icons::kHouse;
}

// An empty span means that the route takes no files, which also keeps it out of suggestions_for.
// Ask differs from Convert and TextTranslate in leaving out images.
std::span<const FileKind> accepts(Route route) {
    switch (route) {
        case Route::Viewer:
        case Route::Ocr:
        case Route::Tools: return kPdfImage;
        case Route::Editor: return kOfficeText;
        case Route::Convert:
        case Route::TextTranslate: return kAllDocs;
        case Route::Ask: return kAsk;
        case Route::Models: return kModel;
        case Route::Home:
        case Route::Ai:
        case Route::Settings:
        case Route::Profile: return {};
    }
    return {};
}

std::vector<Route> suggestions_for(const std::filesystem::path& path) {
    std::vector<Route> out;
    auto kind = files::kind_of(path);
    if (!kind) return out;
    // Suggestions come out in the order of kRoutes, not by how well they fit. An image matches the
    // lists of Viewer, Ocr, Tools, Convert and TextTranslate; an office file those of Editor,
    // Convert, TextTranslate and Ask.
    for (Route r : kRoutes) {
        // Home accepts nothing as it stands, so this skip matters only if it is ever given file
        // kinds.
        if (r == Route::Home) continue;
        auto list = accepts(r);
        if (std::find(list.begin(), list.end(), *kind) != list.end()) out.push_back(r);
    }
    return out;
}

std::optional<Route> opening(const std::filesystem::path& path) {
    // A detected kind decides alone, without looking at accepts. Spreadsheets and presentations
    // thus open in the Viewer, although accepts lists office files for the Editor and not for the
    // Viewer.
    if (auto detected = kind::DocumentKind::detect(path)) {
        using K = kind::DocumentKind;
        if (detected->is<K::Pdf>() || detected->is<K::Djvu>() || detected->is<K::Image>() ||
            detected->is<K::Spreadsheet>() || detected->is<K::Presentation>()) {
            return Route::Viewer;
        }
        // Reached by every detected kind not named above, so a kind added later opens in the
        // Editor unless it joins that condition.
        return Route::Editor;  // Document, Text, WordProcessor
    }
    auto suggestions = suggestions_for(path);
    // Opens a route only when the choice is unambiguous. An OCR model file fits Models alone and
    // opens there; an undetected image fits five routes, and a file of unknown kind none, so both
    // give no route and leave the decision to the caller.
    if (suggestions.size() == 1) return suggestions.front();
    return std::nullopt;
}

}  // namespace kavrin_desktop::route
