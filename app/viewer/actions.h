// The viewer toolbar's document actions: side by side, OCR, the page-edit and
// export menus, Ask AI and Translate. Labels are granted by priority as the
// width allows; Edit in Word is a job owned here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/context.h"
#include "app/jobs.h"

namespace kavrin_desktop::viewer::actions {

enum class Action : std::uint8_t { SideBySide = 0, Ocr = 1, Edit = 2, Export = 3, Ask = 4, Translate = 5 };

inline constexpr std::array<Action, 6> kBarOrder{Action::SideBySide, Action::Ocr, Action::Edit,
                                                 Action::Export,     Action::Ask, Action::Translate};
inline constexpr std::array<Action, 6> kLabelPriority{Action::Translate, Action::SideBySide, Action::Edit,
                                                      Action::Export,    Action::Ocr,        Action::Ask};

// The key under which a control of the viewer reports its rectangle to a
// watching test (text::Context::note_item): its catalog key.
unsigned int probe_id(std::string_view key);

// The button text: icon (and caret for menus), or icon, two spaces, label and caret.
std::string action_text(Action action, const i18n::I18n& i18n, bool labelled);

struct ActionWidth {
    float icon = 0;
    float labelled = 0;
    Action action = Action::SideBySide;
};

// The actions that show their label, in the order they were granted.
std::vector<Action> labeled_actions(float available, std::span<const ActionWidth> widths);

struct Pick {
    struct Navigate {
        context::Route route;
        std::optional<context::Intent> intent;
        bool operator==(const Navigate&) const = default;
    };
    struct SideBySide { bool operator==(const SideBySide&) const = default; };
    struct EditInWord { bool operator==(const EditInWord&) const = default; };
    std::variant<Navigate, SideBySide, EditInWord> kind;
    bool operator==(const Pick&) const = default;
};

class DocumentActions {
public:
    // Measured in the current font and style, in bar order.
    std::vector<ActionWidth> widths(const i18n::I18n& i18n) const;
    // The width the bar takes at the row's right end with these labels, from `widths`.
    float bar_width(std::span<const ActionWidth> widths, std::span<const Action> labeled) const;
    // Draws the bar inside the caller's row; true when Side by side was clicked.
    bool ui(context::AppCtx& ctx, const std::filesystem::path& path, bool side_by_side_open,
            std::span<const Action> labeled);
    // Carries out one pick; true for Side by side.
    bool perform(context::AppCtx& ctx, const std::filesystem::path& path, const Pick& pick);
    // Takes the Edit-in-Word job's result: the Word file is opened, a failure reported.
    void poll(context::AppCtx& ctx);
    void edit_in_word(context::AppCtx& ctx, const std::filesystem::path& path);
    bool busy() const { return word_job_.has_value(); }

private:
    std::optional<jobs::JobHandle<std::filesystem::path>> word_job_;
};

// The Edit and Export menus' entries, for a click in the menu popup.
std::optional<Pick> edit_menu(const i18n::I18n& i18n, bool busy);
std::optional<Pick> export_menu(const i18n::I18n& i18n);

}  // namespace kavrin_desktop::viewer::actions
