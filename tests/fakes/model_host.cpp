/*
 * Answers GET and HEAD through one catch-all route, which serve() splits into HEAD probes, the
 * manifest and stored files. Each path copies what it needs under the mutex and then sleeps or
 * streams without it, so tests can change files and settings during an answer. File bodies go out
 * from callbacks that run after serve() has returned, paced by the chunk and delay and stopped by
 * the hold gate. Separate counters track open probes and open file requests, with their peaks.
 */
#include "tests/fakes/model_host.h"

#include <strings.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace kavrin_test {

namespace {

// Counts a request from its start until its body has gone out.
struct Open {
    std::atomic<int>& open;
    explicit Open(std::atomic<int>& o, std::atomic<int>& peak) : open(o) {
        const int now = ++open;
        int seen = peak.load();
        // A failed exchange reloads `seen`, so the loop ends once this count is stored or another
        // thread has stored one at least as high. With a peak of 2 and threads arriving at 3 and
        // 4, it ends at 4 in either order.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    ~Open() { --open; }
};

}  // namespace

FakeModelHost::FakeModelHost() {
    // httplib sends HEAD requests to Get handlers as well, so this route receives both.
    server_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
    server_.start();
}

FakeModelHost::~FakeModelHost() {
    release();
    server_.stop();
}

void FakeModelHost::put(const std::string& path, File file) {
    std::lock_guard hold(mutex_);
    files_[path] = std::move(file);
}

void FakeModelHost::put_head(const std::string& path, HeadAnswer answer) {
    std::lock_guard hold(mutex_);
    head_answers_[path] = std::move(answer);
}

void FakeModelHost::set_head_latency(std::chrono::milliseconds latency) {
    std::lock_guard hold(mutex_);
    head_latency_ = latency;
}

void FakeModelHost::set_manifest(Manifest manifest) {
    std::lock_guard hold(mutex_);
    manifest_ = std::move(manifest);
}

size_t FakeModelHost::heads() const {
    size_t n = 0;
    for (const RecordedRequest& r : server_.requests()) n += r.method == "HEAD";
    return n;
}

void FakeModelHost::serve_head(const httplib::Request& req, httplib::Response& res) {
    // Counted through the latency sleep below, so probes that overlap show up in the peak.
    Open open(probes_open_, probes_peak_);
    HeadAnswer answer;
    std::chrono::milliseconds latency{};
    {
        std::lock_guard lock(mutex_);
        latency = head_latency_;
        // A scripted answer wins over a stored file. A file set to any answer other than File gets
        // 404 here, as does an unknown path.
        if (auto it = head_answers_.find(req.path); it != head_answers_.end()) {
            answer = it->second;
        } else if (auto f = files_.find(req.path); f != files_.end() && f->second.answer == Answer::File) {
            answer.headers.emplace_back("content-length", std::to_string(f->second.bytes.size()));
            if (f->second.etag) answer.headers.emplace_back("ETag", *f->second.etag);
        } else {
            answer.status = 404;
        }
    }
    if (latency.count() > 0) std::this_thread::sleep_for(latency);
    res.status = answer.status;
    size_t length = 0;
    for (const auto& [name, value] : answer.headers) {
        // The provider below makes httplib write the length header itself, so this one is taken
        // out of the list and only its number is used. The value must be a decimal number, or
        // stoull throws.
        if (strcasecmp(name.c_str(), "content-length") == 0) {
            length = std::stoull(value);
            continue;
        }
        res.set_header(name.c_str(), value);
    }
    // The length of a body HEAD does not send.
    if (length > 0)
        res.set_content_provider(length, "application/octet-stream", [](size_t, size_t, httplib::DataSink&) { return false; });
}

void FakeModelHost::serve_manifest(httplib::Response& res) {
    Manifest m;
    {
        std::lock_guard lock(mutex_);
        // serve() calls this only after seeing a manifest, and set_manifest() can replace it but
        // not clear it.
        m = *manifest_;
    }
    if (m.delay.count() > 0) std::this_thread::sleep_for(m.delay);
    res.status = m.status;
    res.set_content(m.body, "application/json");
}

void FakeModelHost::set_pace(size_t chunk, std::chrono::milliseconds delay) {
    std::lock_guard hold(mutex_);
    // Must be above zero, since a body advances by at most this many bytes per write. Requests
    // copy the pace when they start, so a change affects later ones only.
    chunk_ = chunk;
    delay_ = delay;
}

void FakeModelHost::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void FakeModelHost::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    gate_.notify_all();
}

size_t FakeModelHost::gets(std::string_view path) const {
    size_t n = 0;
    for (const RecordedRequest& r : server_.requests()) n += r.method == "GET" && r.path == path;
    return n;
}

std::filesystem::path FakeModelHost::debian_tessdata() { return "/usr/share/tesseract-ocr/5/tessdata"; }

std::string FakeModelHost::small_model() {
    // The table is a 4-byte count and one 8-byte offset, 4 + 8 = 12 bytes. Both numbers are
    // little-endian, so setting the lowest byte of each is enough.
    std::string out(64 * 1024, '\0');
    out[0] = 1;   // one component
    out[4] = 12;  // at offset 12, just after the table
    return out;
}

std::string FakeModelHost::debian_model(std::string_view code) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(debian_tessdata() / (std::string(code) + ".traineddata"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void FakeModelHost::serve(const httplib::Request& req, httplib::Response& res) {
    if (req.method == "HEAD") return serve_head(req, res);
    {
        std::unique_lock lock(mutex_);
        if (manifest_ && req.path == "/desktop/latest.json") {
            // serve_manifest() locks the same mutex, which is not recursive, so it has to be free
            // by then.
            lock.unlock();
            return serve_manifest(res);
        }
    }
    // Shared with the body callbacks, so the request counts as open until httplib drops them, not
    // just until this function returns.
    auto open = std::make_shared<Open>(open_, peak_);
    File file;
    size_t chunk = 0;
    std::chrono::milliseconds delay{};
    {
        std::lock_guard lock(mutex_);
        auto it = files_.find(req.path);
        if (it == files_.end()) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        // A copy, so a put() during the download does not change the bytes being sent.
        file = it->second;
        chunk = chunk_;
        delay = delay_;
    }
    switch (file.answer) {
        case Answer::NotFound: res.status = 404; res.set_content("no such model", "text/plain"); return;
        case Answer::ServerError: res.status = 500; res.set_content("broken", "text/plain"); return;
        case Answer::Empty: res.status = 200; res.set_content("", "application/octet-stream"); return;
        case Answer::File:
        case Answer::CutOff: break;
    }
    if (file.etag) res.set_header("ETag", *file.etag);
    auto body = std::make_shared<std::string>(std::move(file.bytes));
    // A cut-off answer announces the whole length and sends half of it.
    const size_t send_limit = file.answer == Answer::CutOff ? body->size() / 2 : body->size();
    // Writes the piece at `offset`; false ends the answer early (a cut-off body).
    auto pieces = [this, body, chunk, delay, send_limit, open](size_t offset, httplib::DataSink& sink) {
        // For a cut-off body of 1000 bytes the limit is 500: the client is promised 1000, gets
        // 500, and then the false ends the connection early.
        if (offset >= send_limit) return false;
        // The first piece skips both the gate and the delay, so a held download has already
        // delivered some bytes when it stops.
        if (offset > 0) {
            std::unique_lock lock(mutex_);
            gate_.wait(lock, [this] { return !held_; });
        }
        if (offset > 0 && delay.count() > 0) std::this_thread::sleep_for(delay);
        // With a chunk of 65536, a body of 100000 bytes goes out as 65536 and then 34464.
        return sink.write(body->data() + offset, std::min(chunk, send_limit - offset));
    };
    if (file.content_length) {
        res.set_content_provider(body->size(), "application/octet-stream",
                                 [pieces](size_t offset, size_t, httplib::DataSink& sink) { return pieces(offset, sink); });
    } else {
        res.set_chunked_content_provider("application/octet-stream", [pieces, body](size_t offset, httplib::DataSink& sink) {
            // A chunked body needs done() to write its closing chunk. A cut-off body never gets
            // this far, because pieces() returns false at half the size.
            if (offset >= body->size()) {
                sink.done();
                return true;
            }
            return pieces(offset, sink);
        });
    }
}

}  // namespace kavrin_test
