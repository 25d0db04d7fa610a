#include "tests/core/doc_translate/support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

extern char** environ;

namespace doc_translate_test {

int run(const std::vector<std::string>& args, std::string* out, std::chrono::seconds limit) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    if (out && ::pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) ::close(pipe_fds[1]);
    if (rc != 0) {
        if (out) ::close(pipe_fds[0]);
        return -1;
    }
    std::thread reader;
    if (out) {
        reader = std::thread([fd = pipe_fds[0], out] {
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out->append(buffer, static_cast<size_t>(n));
            ::close(fd);
        });
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool killed = false;
    while (true) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            killed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (reader.joinable()) reader.join();
    if (killed) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool on_path(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        if (::access((fs::path(dirs.substr(start, end - start)) / tool).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

fs::path fixture(std::string_view name) {
    const char* root = std::getenv("KAVRIN_SOURCE_DIR");
    return fs::path(root ? root : KAVRIN_TEST_SOURCE_DIR) / "tests/core/doc_translate/fixtures" / name;
}

std::optional<fs::path> soffice_convert(const fs::path& input, std::string_view target, const fs::path& out_dir,
                                        const fs::path& profile) {
    int rc = run({"soffice", "-env:UserInstallation=file://" + profile.string(), "--headless", "--norestore",
                  "--convert-to", std::string(target), "--outdir", out_dir.string(), input.string()});
    fs::path result = out_dir / input.filename();
    result.replace_extension(std::string(target));
    if (rc != 0 || !fs::exists(result)) return std::nullopt;
    return result;
}

std::string pdf_text(const fs::path& pdf) {
    std::string out;
    run({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}, &out);
    return out;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<RawEntry> raw_entries(std::string_view zip_bytes) {
    std::vector<RawEntry> out;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(zip_bytes.data(), zip_bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source) zip_source_free(source);
        return out;
    }
    zip_int64_t n = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st);
        RawEntry e;
        e.name = st.name;
        e.method = st.comp_method;
        e.crc = st.crc;
        e.size = st.size;
        e.mtime = st.mtime;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &e.opsys, &attributes);
        e.attributes = attributes;
        if (zip_file_t* f = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED)) {
            e.compressed.resize(st.comp_size);
            zip_int64_t got = zip_fread(f, e.compressed.data(), st.comp_size);
            e.compressed.resize(got > 0 ? static_cast<size_t>(got) : 0);
            zip_fclose(f);
        }
        out.push_back(std::move(e));
    }
    zip_discard(archive);
    return out;
}

std::string make_zip(const std::vector<NewEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    for (const NewEntry& e : entries) {
        zip_source_t* s = zip_source_buffer(archive, e.content.data(), e.content.size(), 0);
        zip_int64_t index = zip_file_add(archive, e.name.c_str(), s, ZIP_FL_ENC_RAW);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), e.mtime, 0);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, 0100640u << 16);
    }
    zip_close(archive);
    std::string out;
    zip_source_open(target);
    char chunk[65536];
    zip_int64_t n;
    while ((n = zip_source_read(target, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
    zip_source_close(target);
    zip_source_free(target);
    return out;
}

}  // namespace doc_translate_test
