// A fake download server for models, dictionaries and engine archives: files by path,
// each with its ETag and Content-Length (or none), and answers that go wrong on demand
// (404, 500, an empty body, a body cut off before its announced length, a slow stream).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/fakes/fake_server.h"

namespace kavrin_test {

class FakeModelHost {
public:
    enum class Answer { File, NotFound, ServerError, Empty, CutOff };

    struct File {
        std::string bytes;
        std::optional<std::string> etag;  // sent as given
        bool content_length = true;       // false: chunked, no length announced
        Answer answer = Answer::File;
    };

    // A scripted answer to HEAD for a path: status and headers as given; "content-length"
    // among them is announced as the length of a body that HEAD never sends.
    struct HeadAnswer {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // The release manifest at "/desktop/latest.json".
    struct Manifest {
        std::string body;
        int status = 200;
        std::chrono::milliseconds delay{0};
    };

    FakeModelHost();
    // Lets held bodies go before the server stops, so no answer waits for ever.
    ~FakeModelHost();
    FakeModelHost(const FakeModelHost&) = delete;
    FakeModelHost& operator=(const FakeModelHost&) = delete;

    void put(const std::string& path, File file);
    void put_head(const std::string& path, HeadAnswer answer);
    // Every HEAD answer waits this long first.
    void set_head_latency(std::chrono::milliseconds latency);
    void set_manifest(Manifest manifest);
    // HEAD requests received, being answered now, and the most at once.
    size_t heads() const;
    int probes_in_flight() const { return probes_open_.load(); }
    int peak_probes() const { return probes_peak_.load(); }

    // Serves every body in pieces of `chunk` bytes with `delay` between them.
    void set_pace(size_t chunk, std::chrono::milliseconds delay);
    // While held, bodies stop after their first piece until release().
    void hold();
    void release();

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(std::string_view path = "") const { return server_.url(path); }
    // GETs received for `path`.
    size_t gets(std::string_view path) const;
    size_t request_count() const { return server_.request_count(); }
    // Requests being answered now, and the most there ever were at once.
    int open_connections() const { return open_.load(); }
    int peak_connections() const { return peak_.load(); }

    // A 64 KiB file that passes the traineddata check: one component right after the table.
    static std::string small_model();
    // The bytes of a traineddata file Debian ships (eng, rus, uzb, uzb_cyrl, osd).
    static std::string debian_model(std::string_view code);
    static std::filesystem::path debian_tessdata();

private:
    void serve(const httplib::Request& req, httplib::Response& res);
    void serve_head(const httplib::Request& req, httplib::Response& res);
    void serve_manifest(httplib::Response& res);

    FakeServer server_;
    mutable std::mutex mutex_;
    std::condition_variable gate_;
    bool held_ = false;
    std::map<std::string, File, std::less<>> files_;
    size_t chunk_ = 64 * 1024;
    std::chrono::milliseconds delay_{0};
    std::atomic<int> open_{0};
    std::atomic<int> peak_{0};
    std::map<std::string, HeadAnswer, std::less<>> head_answers_;
    std::chrono::milliseconds head_latency_{0};
    std::optional<Manifest> manifest_;
    std::atomic<int> probes_open_{0};
    std::atomic<int> probes_peak_{0};
};

}  // namespace kavrin_test
