// The updates dialog's body: the release on offer, the models with a newer version, and
// the answers Update all, Later and Skip these updates.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "app/i18n.h"
#include "core/updates/report.h"

namespace kavrin_desktop::updates {

inline constexpr float kDialogWidth = 520.0f;

struct DialogAnswer {
    struct OpenDownloadPage {
        std::string address;
        bool operator==(const OpenDownloadPage&) const = default;
    };
    struct UpdateAll {
        bool operator==(const UpdateAll&) const = default;
    };
    struct Later {
        bool operator==(const Later&) const = default;
    };
    struct Dismiss {
        bool operator==(const Dismiss&) const = default;
    };
    std::variant<OpenDownloadPage, UpdateAll, Later, Dismiss> kind;

    bool operator==(const DialogAnswer&) const = default;
};

// Draws the prompt inside the open modal; the button pressed in this frame, if any.
std::optional<DialogAnswer> dialog_body(const i18n::I18n& i18n, const kavrin_core::updates::UpdateReport& prompt);

}  // namespace kavrin_desktop::updates
