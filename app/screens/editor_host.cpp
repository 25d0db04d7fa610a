/*
 * Turns the first file it is handed into a plain-text body and runs that body frame by frame.
 * open_files checks the kind and reads the bytes before it replaces anything, so a refused or
 * unreadable file leaves the current body in place. In each frame the screen's keys come first,
 * then the find bar if open, then the body. Keys, bar and body share body_ and bar_, which
 * set_body replaces together.
 */
#include "app/screens/editor_host.h"

#include <fstream>
#include <iterator>

#include <imgui.h>

#include "app/editor/shortcuts.h"
#include "app/text/context.h"
#include "app/widgets/widgets.h"
#include "core/document/kind/kind.h"
#include "core/document/text/decode.h"

namespace kavrin_desktop::screens::editor_host {

namespace plain = editor::plain;
namespace shortcuts = editor::shortcuts;
using text::Key;

namespace {

constexpr float kZoomStep = 1.1f;

// An empty file gives an empty vector; nullopt means that opening or reading failed.
std::optional<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

std::unique_ptr<plain::PlainEditor> plain_body(std::vector<std::uint8_t> bytes, const std::filesystem::path& path,
                                               ImGuiID id) {
    // Measured here because the bytes are moved into the body below.
    const bool large = bytes.size() > plain::kLargeFile;
    auto decoded = kavrin_core::document::text::decode(bytes);
    // make_unique takes references, so decoded.text is still intact when decoded.format() is
    // evaluated.
    auto body = std::make_unique<plain::PlainEditor>(std::move(decoded.text), decoded.format(), std::move(bytes),
                                                     large, id);
    std::string extension = path.extension().string();
    // ".csv" becomes "csv"; a path without an extension passes on an empty string.
    if (!extension.empty()) extension.erase(0, 1);
    body->delimiter = plain::delimiter_for_extension(extension);
    body->monospace = plain::monospace_for_extension(extension);
    return body;
}

void EditorHost::open_files(std::vector<std::filesystem::path> files, context::AppCtx& ctx) {
    if (files.empty()) return;
    const std::filesystem::path& path = files.front();
    // Documents of the rich model wait for the editor screen proper.
    const auto kind = kavrin_core::document::kind::DocumentKind::detect(path);
    if (!kind || !kind->is<kavrin_core::document::kind::DocumentKind::Text>()) {
        ctx.notify(widgets::toast::kInfo, "drop.unsupported");
        return;
    }
    auto bytes = read_bytes(path);
    if (!bytes) {
        ctx.fail(path.string());
        return;
    }
    // The id is the same for every file opened here.
    set_body(plain_body(std::move(*bytes), path, ImHashStr("plain", 0, ImHashStr("editor"))));
    ctx.remember(path);
}

void EditorHost::set_body(std::unique_ptr<plain::PlainEditor> body) {
    body_ = std::move(body);
    bar_ = {};
}

void EditorHost::handle_keys(text::InputFrame& input) {
    if (!body_) return;
    // Either key zooms in; they are consumed before the body is drawn with the same input.
    const bool zoom_in = input.consume(shortcuts::kCmd, Key::Equals) || input.consume(shortcuts::kCmd, Key::Plus);
    const bool zoom_out = input.consume(shortcuts::kCmd, Key::Minus);
    const bool escape = input.pressed(text::kNone, Key::Escape);
    for (shortcuts::ScreenAction action : shortcuts::screen_actions(input)) {
        if (action != shortcuts::ScreenAction::Find && action != shortcuts::ScreenAction::Replace) continue;
        bar_.open = true;
        bar_.focus = true;
        if (action == shortcuts::ScreenAction::Replace) bar_.show_replace = true;
    }
    // Comes after the loop, so Escape wins over a find shortcut pressed in the same frame.
    if (escape && bar_.open) bar_.close(*body_);
    if (zoom_in) body_->set_zoom(body_->zoom() * kZoomStep);
    if (zoom_out) body_->set_zoom(body_->zoom() / kZoomStep);
}

void EditorHost::show(context::AppCtx& ctx) {
    if (!body_) {
        widgets::heading("", ctx.i18n.t("editor.empty_title"), ctx.i18n.t("editor.empty_hint"));
        return;
    }
    text::Context& ui = text::Context::current();
    handle_keys(ui.input());
    if (bar_.open) {
        // A value here is the number of replacements, reported as a toast.
        if (auto count = bar_.ui(ctx.i18n, *body_))
            ctx.toasts.push(widgets::toast::kInfo, ctx.i18n.tf("editor.replaced", {{"count", std::to_string(*count)}}),
                            ctx.now());
    }
    body_->ui(ui);
}

}  // namespace kavrin_desktop::screens::editor_host
