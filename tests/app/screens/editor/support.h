// The editor screen drawn alone in headless frames of the application's size,
// with a scripted chooser, and the files a test makes for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <imgui.h>

#include "app/screens/editor/screen.h"
#include "app/text/context.h"
#include "core/document/io/io.h"
#include "tests/app/home/panel.h"
#include "tests/app/home/scripted_chooser.h"
#include "tests/app/shell/headless.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace kavrin_test::editor_screen {

namespace fs = std::filesystem;
namespace ed = kavrin_desktop::screens::editor;
namespace doc = kavrin_core::document;
namespace text = kavrin_desktop::text;

struct Rig {
    Headless headless{true, false};
    Panel panel{1220, 820};
    Script script;
    ed::EditorScreen screen;

    kavrin_desktop::context::AppCtx& ctx() { return headless.ctx(); }
    const fs::path& dir() const { return headless.dir.path(); }

    void frame() {
        panel.frame([&] { screen.show(ctx()); });
    }
    // One frame in which `glfw` with `mods` is pressed.
    void key(int glfw, text::Modifiers mods = {}) {
        text::InputFrame& input = text::Context::current().input();
        input.key(glfw, true, false, mods);
        input.key(glfw, false, false, mods);
        frame();
    }
    // Frames until `done` holds; false after 60 s.
    bool until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Opens the file now and waits for its job.
    bool open(const fs::path& path) {
        screen.open(path, ctx());
        return until([&] { return !screen.open_job; });
    }
    bool saved() {
        return until([&] { return !screen.save_job; });
    }
    // The texts of the toasts shown so far.
    std::vector<std::string> toasts() {
        std::vector<std::string> out;
        for (const auto& t : ctx().toasts.items) out.push_back(t.text);
        return out;
    }
};

// Runs this test program again for the one test `name` ("Suite.Test"), behind
// `prefix` (a program that ends by running the rest of its command line), with
// the variable `marker` set: the child's output, and whether its test passed.
// The child drops the test runner's sharding, filter and report settings: as a
// shard of its own it would run nothing, and its report would replace ours.
struct Rerun {
    std::string out;
    bool passed = false;
    bool ran = false;  // the child got as far as running the test
};
inline Rerun rerun_self(const std::vector<std::string>& prefix, const std::string& name, const std::string& marker) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {"env", "-u", "GTEST_SHARD_INDEX", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_STATUS_FILE",
                             "-u", "GTEST_FILTER", "-u", "GTEST_OUTPUT", marker + "=1",
                             fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name});
    Rerun r;
    const int code = run(argv, &r.out);
    r.passed = code == 0 && r.out.find("[  PASSED  ] 1 test") != std::string::npos;
    r.ran = r.out.find("[ RUN      ]") != std::string::npos;
    return r;
}
// The prefix that runs the rest in a mount namespace of its own after `mounts`
// (shell commands joined with "&&"), as root of a user namespace.
inline std::vector<std::string> private_mounts(const std::string& mounts) {
    return {"unshare", "-rm", "sh", "-c", mounts + " && exec \"$@\"", "sh"};
}

// Types `text` at the caret, at the start of the body when nothing has the focus.
inline void type(kavrin_desktop::editor::rich::RichEditor& body, std::string_view text) {
    if (!body.focus) body.focus_start();
    body.apply(kavrin_desktop::editor::rich::Command::InsertText{std::string(text)});
}

// A document of `paragraphs` plain paragraphs.
inline doc::Document paragraphs(std::initializer_list<std::string_view> texts) {
    doc::Document d;
    for (std::string_view t : texts) d.blocks.emplace_back(doc::Paragraph::plain(std::string(t)));
    return d;
}

// The document written by our own writer at `path`.
inline fs::path write_document(const doc::Document& d, const fs::path& path, doc::DocFormat format) {
    auto bytes = doc::write(d, format);
    if (!bytes) return {};
    fs::create_directories(path.parent_path());
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    return path;
}

}  // namespace kavrin_test::editor_screen
