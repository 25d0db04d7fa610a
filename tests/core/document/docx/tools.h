// Outside converters run by the tests: LibreOffice headless and pandoc, each
// started with an argument vector, output discarded, bounded in time.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace docx_tools {

namespace fs = std::filesystem;

inline bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (::access((fs::path(dirs.substr(start, end - start)) / tool).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// The exit status, or -1 when the program could not start or ran too long.
inline int run(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(180)) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (true) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of its own under the system's temporary folder, removed at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kavrin-docx-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

inline void write_file(const fs::path& p, std::string_view content) {
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// `input` converted to DOCX by LibreOffice in `dir`, with a profile of its own
// so parallel runs do not share one; empty bytes on failure.
inline std::vector<std::uint8_t> soffice_docx(const fs::path& dir, const fs::path& input) {
    fs::path out = dir / "out";
    fs::create_directories(out);
    int rc = run({"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + (dir / "profile").string(),
                  "--convert-to", "docx:MS Word 2007 XML", "--outdir", out.string(), input.string()});
    if (rc != 0) return {};
    return read_file(out / (input.stem().string() + ".docx"));
}

inline std::vector<std::uint8_t> pandoc_docx(const fs::path& dir, const fs::path& markdown) {
    fs::path out = dir / (markdown.stem().string() + ".docx");
    int rc = run({"pandoc", "-f", "markdown", "-t", "docx", "--resource-path", dir.string(), "-o", out.string(),
                  markdown.string()});
    if (rc != 0) return {};
    return read_file(out);
}

}  // namespace docx_tools
