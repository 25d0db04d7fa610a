// The editor route's screen until the full editor screen exists: a text file
// routed here is decoded into the plain-text body, driven with the editor's
// key order (zoom, find and replace, Escape) and shown below its find bar.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "app/editor/find.h"
#include "app/editor/plain.h"
#include "app/screens.h"
#include "app/text/input.h"

namespace kavrin_desktop::screens::editor_host {

// The plain body for a file's bytes: decoded with detection, read-only past
// 20 MiB, delimiter and font family by the extension.
std::unique_ptr<editor::plain::PlainEditor> plain_body(std::vector<std::uint8_t> bytes,
                                                       const std::filesystem::path& path, ImGuiID id);

class EditorHost final : public Screen {
public:
    void show(context::AppCtx& ctx) override;
    void open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) override;
    bool has_unsaved_changes() const override { return body_ && body_->is_dirty(); }

    editor::plain::PlainEditor* body() { return body_.get(); }
    // A new body: the find bar starts afresh.
    void set_body(std::unique_ptr<editor::plain::PlainEditor> body);
    editor::find::FindBar& find_bar() { return bar_; }
    // The screen's keys of this frame, before the body is drawn.
    void handle_keys(text::InputFrame& input);

private:
    std::unique_ptr<editor::plain::PlainEditor> body_;
    editor::find::FindBar bar_;
};

}  // namespace kavrin_desktop::screens::editor_host
