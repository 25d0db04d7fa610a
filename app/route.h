// Routes (one per full-window screen) and the sections of the left rail that group them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/files.h"

namespace kavrin_desktop::route {

// The value order is the key order of every map keyed by route, and so the
// order in which the close guard asks the screens.
enum class Route : std::uint8_t {
    Home = 0,
    Viewer,
    Editor,
    Ocr,
    Convert,
    Tools,
    TextTranslate,
    Ai,
    Ask,
    Models,
    Settings,
    Profile,
};

enum class Section : std::uint8_t { Home = 0, Document, Tools, Translate, Assistant, Settings };

inline constexpr std::array<Route, 12> kRoutes{
    Route::Home,          Route::Viewer, Route::Editor, Route::Ocr,    Route::Convert,  Route::Tools,
    Route::TextTranslate, Route::Ai,     Route::Ask,    Route::Models, Route::Settings, Route::Profile};
inline constexpr std::array<Section, 6> kSections{Section::Home,      Section::Document,  Section::Tools,
                                                  Section::Translate, Section::Assistant, Section::Settings};

// "home", "viewer", ..., "text_translate", ...
std::string_view name(Route route);
std::string_view name(Section section);

// "nav.<name>": the heading of the route's page.
std::string title_key(Route route);
// "nav.<name>_hint": the line under that heading.
std::string description_key(Route route);
// "tab.<name>": the tab label.
std::string tab_key(Route route);
// "section.<name>": the rail label.
std::string title_key(Section section);

Section section_of(Route route);
// The section's routes in tab order; the first is its default route.
std::span<const Route> routes_of(Section section);
// The icon glyph shown before the route's tab text.
const char* icon(Route route);
// The icon glyph of the section's rail entry.
const char* icon(Section section);
// The file kinds the route's screen accepts, in order.
std::span<const files::FileKind> accepts(Route route);

// Every route but home whose screen accepts the file's kind, in value order.
std::vector<Route> suggestions_for(const std::filesystem::path& path);
// The route that opens the file for reading or editing; none when no route does.
std::optional<Route> opening(const std::filesystem::path& path);

}  // namespace kavrin_desktop::route
