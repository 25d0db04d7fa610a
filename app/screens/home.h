// The start page: greeting, a drop zone that opens a document, the card that
// leads to text translation, eight quick actions and the recent files. It keeps
// no state: everything is read from the context in the frame it is drawn, and
// every request goes to the context at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/context.h"
#include "app/files.h"
#include "app/screens.h"

namespace kavrin_desktop::screens::home {

enum class QuickAction : std::uint8_t { TextTranslate = 0, Viewer, Translate, Ocr, Convert, Merge, Compress, Ask, Write };

struct QuickActionInfo {
    std::string_view label_key;
    std::string_view hint_key;
    const char* glyph;
    ImVec4 colour;  // the light look's; the dark look lightens it
};

const QuickActionInfo& info(QuickAction action);
// What a click on the action does.
void carry_out(QuickAction action, context::AppCtx& ctx);

enum class RecentAction : std::uint8_t { Open = 0, TranslateFile, ShowInFolder, Forget };

struct RecentActionInfo {
    std::string_view label_key;
    const char* glyph;
};
const RecentActionInfo& info(RecentAction action);
// Open and show-in-folder need the file; translate also a PDF, image, office or text file.
bool enabled(RecentAction action, bool exists, std::optional<files::FileKind> kind);

// Glyph and colour of a recent row by the file's kind.
struct KindLook {
    const char* glyph;
    ImVec4 colour;
};
KindLook look(std::optional<files::FileKind> kind);

using SysTime = std::chrono::system_clock::time_point;
// "1.5 MB · 5 min ago"; only the size when the file was modified after `now`.
std::string file_meta(const i18n::I18n& i18n, std::uint64_t bytes, SysTime modified, SysTime now);

// What a recent row shows of its file: whether it is there, and its size and age
// or the missing-file note.
struct RecentFile {
    bool exists = false;
    std::string meta;
};
RecentFile recent_file(const i18n::I18n& i18n, const std::filesystem::path& path, SysTime now);

// The hero row's two cards, for layout checks.
struct HeroRects {
    ImVec2 drop_min, drop_max;
    ImVec2 card_min, card_max;
};

class HomeScreen final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
    bool has_unsaved_changes() const override { return false; }

    // The blocks of the page, each drawn at the cursor across the available width.
    static void header(context::AppCtx& ctx);
    static HeroRects hero(context::AppCtx& ctx, bool files_hovered);
    static void quick_actions(context::AppCtx& ctx);
    static void recent(context::AppCtx& ctx);

private:
    // `min_height`: the drop zone grows to it when its own contents are shorter.
    static ImVec2 drop_zone(context::AppCtx& ctx, float width, bool files_hovered, float min_height = 0.0f);
    // Returns the card's height with its contents alone (before reaching `height`).
    static float text_translate(context::AppCtx& ctx, float width, std::optional<float> height);
    static bool recent_header(context::AppCtx& ctx);
};

}  // namespace kavrin_desktop::screens::home
