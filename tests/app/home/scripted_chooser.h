// Native dialogs replaced by answers given in advance; every dialog asked for is kept.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "app/widgets/file_picker.h"

namespace kavrin_test {

namespace file_picker = kavrin_desktop::widgets::file_picker;

// Script gives file_picker ownership of a chooser and keeps a raw pointer to it, so a test can
// queue answers while the picker holds the object. Each dialog first records its request in
// Script's vector, then takes the oldest queued answer through next(). Queue the answers in the
// order the dialogs will open. Script's destructor installs null in the chooser's place.
struct ScriptedChooser final : file_picker::Chooser {
    struct Asked {
        enum class Kind { Open, Folder, Save } kind;
        file_picker::Dialog dialog;
        bool multiple = false;
    };
    std::deque<std::vector<std::filesystem::path>> answers;  // an empty answer is a cancel
    std::vector<Asked>* asked = nullptr;

    std::vector<std::filesystem::path> next() {
        // A dialog with no answer left counts as cancelled.
        if (answers.empty()) return {};
        auto a = std::move(answers.front());
        answers.pop_front();
        return a;
    }
    std::vector<std::filesystem::path> open(const file_picker::Dialog& d, bool multiple) override {
        asked->push_back({Asked::Kind::Open, d, multiple});
        return next();
    }
    std::optional<std::filesystem::path> folder(const std::filesystem::path& start) override {
        file_picker::Dialog d;
        d.start = start;
        asked->push_back({Asked::Kind::Folder, d, false});
        auto a = next();
        // Only the first path is used: an answer of two paths yields the first, and the second is
        // dropped, not kept for the next dialog.
        return a.empty() ? std::nullopt : std::optional(a.front());
    }
    std::optional<std::filesystem::path> save(const file_picker::Dialog& d) override {
        asked->push_back({Asked::Kind::Save, d, false});
        auto a = next();
        return a.empty() ? std::nullopt : std::optional(a.front());
    }
};

// Installs a scripted chooser for the test's lifetime.
class Script {
public:
    Script() {
        auto c = std::make_unique<ScriptedChooser>();
        c->asked = &asked;
        // Taken before the move below, which leaves c null.
        chooser = c.get();
        file_picker::install(std::move(c));
    }
    ~Script() { file_picker::install(nullptr); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    void answer(std::vector<std::filesystem::path> paths) { chooser->answers.push_back(std::move(paths)); }

    ScriptedChooser* chooser;
    std::vector<ScriptedChooser::Asked> asked;
};

}  // namespace kavrin_test
