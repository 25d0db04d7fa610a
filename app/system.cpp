#include "app/system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/pdf/pdfium.h"

extern char** environ;

namespace kavrin_desktop::system {

namespace {

using kavrin_core::CoreError;
using kavrin_core::Result;

// Starts `argv` (argv[0] looked up on PATH) without a shell; the child's id or the errno.
// The child reads nothing and writes nowhere: what a helper prints would read
// like the program's own output.
std::expected<pid_t, int> start(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (const int rc = posix_spawn_file_actions_init(&actions); rc != 0) return std::unexpected(rc);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(rc);
    return pid;
}

int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Waits for the child; its exit code, or -1 when it did not exit normally.
int wait_exit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return exit_code(status);
}

// The child's exit code when it ends within `limit`; none while it still runs, also once
// `cancel` is set.
std::optional<int> exit_within(pid_t pid, std::chrono::milliseconds limit,
                               const kavrin_core::job::CancelToken* cancel = nullptr) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) return exit_code(status);
        if (got < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= until || (cancel && cancel->is_cancelled())) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// As exit_within; a child still running is then reaped by a detached thread whenever it ends.
std::optional<int> wait_exit_within(pid_t pid, std::chrono::milliseconds limit) {
    const std::optional<int> code = exit_within(pid, limit);
    if (!code) std::thread([pid] { (void)wait_exit(pid); }).detach();
    return code;
}

// As exit_within; a child still running is then killed and reaped.
std::optional<int> wait_exit_or_kill(pid_t pid, std::chrono::milliseconds limit,
                                     const kavrin_core::job::CancelToken* cancel = nullptr) {
    const std::optional<int> code = exit_within(pid, limit, cancel);
    if (code) return code;
    ::kill(pid, SIGKILL);
    (void)wait_exit(pid);
    return std::nullopt;
}

// Starts `argv` and lets a detached thread reap it.
Result<void> launch(std::vector<std::string> argv) {
    const std::string program = argv.front();
    auto pid = start(std::move(argv));
    if (!pid) return kavrin_core::fail(CoreError::io_errno(program, pid.error()));
    std::thread([child = *pid] { (void)wait_exit(child); }).detach();
    return {};
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    std::filesystem::path folder = absolute.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

Result<void> open(std::string_view target) { return launch({"xdg-open", std::string(target)}); }

bool openable_address(std::string_view address) {
    for (unsigned char c : address) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!starts_with_ascii_ci(address, scheme)) continue;
        const std::string_view rest = address.substr(scheme.size());
        const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
        const std::size_t at = authority.rfind('@');
        const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
        return !host.empty() && host.front() != ':';
    }
    return starts_with_ascii_ci(address, "mailto:") && address.size() > 7;
}

Result<void> open_url(std::string_view address) {
    if (!openable_address(address)) {
        return kavrin_core::fail(
            CoreError::other("only web and mail addresses can be opened: " + std::string(address)));
    }
    return open(address);
}

std::string file_uri(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolute.native()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

Result<void> reveal(const std::filesystem::path& path) {
    const std::string folder = folder_of(path).string();
    // The URI holds no quote or backslash, so it sits in a GVariant string as it is.
    auto asked = start({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
                        "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
                        "--timeout", "5", "['" + file_uri(path) + "']", ""});
    if (asked && wait_exit(*asked) == 0) return {};

    // No file manager answered: open the folder instead. An opener still running
    // after a moment has shown something; one that ends at once with an error has not.
    auto opened = start({"xdg-open", folder});
    if (!opened) return kavrin_core::fail(CoreError::io_errno("xdg-open", opened.error()));
    const std::optional<int> code = wait_exit_within(*opened, std::chrono::seconds(5));
    if (!code || *code == 0) return {};
    return kavrin_core::fail(
        CoreError::io(folder, "no file manager could show this folder (xdg-open ended with code " +
                                  std::to_string(*code) + ")"));
}

std::optional<std::string> os_language() {
    std::string name;
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        std::string_view text(value);
        // LANGUAGE is a list of preferences; the first one counts.
        if (std::string_view(variable) == "LANGUAGE") text = text.substr(0, text.find(':'));
        if (text.empty()) continue;
        name.assign(text);
        break;
    }
    if (name.empty()) return std::nullopt;
    name = name.substr(0, name.find_first_of("_-.@"));
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (name == "c" || name == "posix") return std::nullopt;
    return name;
}

bool pdfium_installed(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / kavrin_core::pdf::PDFIUM_LIBRARY, ec);
}

}  // namespace kavrin_desktop::system

namespace kavrin_desktop::print {

kavrin_core::Result<void> print_pdf(const std::filesystem::path& path, std::chrono::milliseconds limit,
                                    const kavrin_core::job::CancelToken& cancel) {
    using kavrin_core::CoreError;
    if (path.empty()) return kavrin_core::fail(CoreError::io(path, "cannot make an empty path absolute"));
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return kavrin_core::fail(CoreError::io(path, ec));
    auto pid = system::start({"lp", absolute.string()});
    if (pid && system::wait_exit_or_kill(*pid, limit, &cancel) == 0) return {};
    // Stopped by the user: lp is gone, and nothing else is opened in its place.
    if (auto ok = cancel.check(); !ok) return ok;
    // No printer took it: open it in the PDF viewer, from which the user can print.
    if (system::open(absolute.string())) return {};
    return kavrin_core::fail(CoreError::other("no application is registered to print " + path.string()));
}

}  // namespace kavrin_desktop::print
