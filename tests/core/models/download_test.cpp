/*
 * Checks model downloading from the single transfer up to installation, against fake servers on
 * the local machine. download_file streams into a staged file and returns its digest, etag and
 * size, and commit moves that file to its final name. The manager's fetch adds the component table
 * check and the provenance record; download and ensure work above it, taking turns through a
 * DownloadRegistry key made of code and variant. Many tests slow or hold the fake host to reach a
 * known point in the transfer, so the order of hold, cancel and release matters.
 */
#include "core/models/download.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "core/models/store.h"
#include "core/provenance/digest.h"
#include "tests/fakes/model_host.h"
#include "tests/fakes/raw_peer.h"
#include "tests/fakes/tls_server.h"
#include "tests/support/progress_log.h"
#include "tests/support/planted_link.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace kavrin_core::models {
namespace {

namespace fs = std::filesystem;
using kavrin_test::FakeModelHost;
using kavrin_test::TempDir;
using namespace std::chrono_literals;

std::string sha_of(std::string_view bytes) {
    provenance::Sha256 sha;
    sha.update(bytes);
    return provenance::hex_digest(std::move(sha));
}

// A little-endian traineddata head: `count` offsets, then padding up to `length` bytes.
std::string traineddata(uint32_t count, std::vector<int64_t> offsets, size_t length, bool big_endian = false) {
    std::string out;
    auto put = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // For the 4-byte count 24, little-endian order writes 18 00 00 00 and big-endian
            // order, with shifts 24, 16, 8 and 0, writes 00 00 00 18.
            const int shift = big_endian ? (bytes - 1 - i) * 8 : i * 8;
            out += static_cast<char>((v >> shift) & 0xFF);
        }
    };
    put(count, 4);
    // An offset of -1, which marks an absent component, becomes eight FF bytes, the same in either
    // byte order.
    for (int64_t o : offsets) put(static_cast<uint64_t>(o), 8);
    // Only ever pads: a length shorter than the head leaves the head whole. Offsets that were not
    // passed read as zeros.
    out.resize(std::max(out.size(), length), '\0');
    return out;
}

using Events = kavrin_test::ProgressLog;

// A fake host with an empty models directory. The two sources point at it, so a model code is
// requested as /best/CODE.traineddata or /fast/CODE.traineddata, and a test must put its answer
// under exactly that path.
struct Host {
    FakeModelHost host;
    TempDir dir;
    config::ModelSettings settings() const {
        config::ModelSettings s;
        s.sources = {{"best", "best", host.url("/best/{code}.traineddata")},
                     {"fast", "fast", host.url("/fast/{code}.traineddata")}};
        return s;
    }
    // Each call makes a new manager on the same directory. Tests in which jobs must wait for each
    // other pass one shared registry through with_downloads.
    ModelManager manager() const { return ModelManager(dir / "tessdata", settings()); }
    fs::path root() const { return dir / "tessdata"; }
};

TEST(Traineddata, ChecksTheComponentTable) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // nullptr: valid
    };
    // The table takes 4 + 8 * count bytes, and an offset must lie from its end up to, but not
    // including, the file size. With count 2 the table ends at 20, so in a 100-byte file 20 is
    // valid while 10 and 100 are not. With count 24 it ends at 196, so 100 bytes are truncated and
    // the big-endian offset 196 is the first one allowed. At least one component must be present.
    const Case cases[] = {
        {"three bytes", "abc", "file is too small"},
        {"count 0", traineddata(0, {}, 64), "missing component table"},
        {"count 65", traineddata(65, {}, 1024), "missing component table"},
        {"big endian", traineddata(24, std::vector<int64_t>(24, -1), 400, true), "component offsets are out of range"},
        {"big endian valid", [] { std::vector<int64_t> o(24, -1); o[3] = 196; return traineddata(24, o, 400, true); }(),
         nullptr},
        {"truncated", traineddata(24, {}, 100), "truncated component table"},
        {"offset in table", traineddata(2, {10, -1}, 100), "component offsets are out of range"},
        {"offset at end", traineddata(2, {100, -1}, 100), "component offsets are out of range"},
        {"all absent", traineddata(2, {-1, -1}, 100), "component offsets are out of range"},
        {"one valid", traineddata(2, {-1, 20}, 100), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.write("m.traineddata", c.bytes);
        auto r = validate_traineddata(file);
        if (!c.reason) {
            // Success carries the file's size in bytes, not just a yes.
            EXPECT_EQ(r, c.bytes.size());
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(),
                  "configuration error: " + file.string() + " is not a valid traineddata file: " + c.reason);
    }
    // Real models must pass too, so the rules cannot drift towards the hand-made tables above.
    for (const char* code : {"eng", "rus", "uzb", "uzb_cyrl"}) {
        EXPECT_TRUE(validate_traineddata(FakeModelHost::debian_tessdata() / (std::string(code) + ".traineddata")))
            << code;
    }
    // A file that cannot be read is an Io error, kept apart from the configuration error for bad
    // contents.
    EXPECT_TRUE(validate_traineddata(dir / "missing").error().is<error::Io>());
}

TEST(StagedFiles, PartPathCommitDiscard) {
    TempDir dir;
    EXPECT_EQ(part_path(dir / "uzb.traineddata"), dir / "uzb.traineddata.part");
    dir.write("uzb.traineddata", "old");
    const fs::path staged = dir.write("uzb.traineddata.part", "new");
    // The target already exists, and commit replaces it.
    ASSERT_TRUE(commit(staged, dir / "uzb.traineddata"));
    EXPECT_EQ(kavrin_test::read_file(dir / "uzb.traineddata"), "new");
    EXPECT_FALSE(fs::exists(staged));
    // The staged file has just been moved away, so this commit fails, and the error names the
    // target rather than the staged path.
    EXPECT_EQ(commit(staged, dir / "x").error().get_if<error::Io>()->path, dir / "x");
    // Discarding a file that does not exist is allowed, so cleanup needs no check first.
    discard(dir / "nothing");
    // Creates the missing directories above c, here a and a/b.
    ASSERT_TRUE(create_parent(dir / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
}

// A link left at a download's staged name is removed, not written through, and the
// finished file is moved into place as a file of its own.
TEST(DownloadFile, APlantedLinkAtThePartFileIsNotWrittenThrough) {
    Host h;
    h.host.put("/f", {"model bytes", std::nullopt});
    for (const auto& planted : kavrin_test::kPlantedLinks) {
        SCOPED_TRACE(planted.name);
        // A new directory for each kind of link, so that nothing from the previous round is at the
        // staged name.
        TempDir dir;
        const fs::path target = dir / "work" / "uzb.traineddata";
        kavrin_test::PlantedLink link(dir.path(), part_path(target), planted.kind);
        auto got = download_file(h.host.url("/f"), part_path(target), "File", job::JobContext::silent());
        ASSERT_TRUE(got) << got.error().display();
        ASSERT_TRUE(commit(part_path(target), target));
        // Checked after the commit, so it covers the move as well as the download's writes.
        link.expect_untouched();
        kavrin_test::expect_real_file(target);
        EXPECT_EQ(kavrin_test::read_file(target), "model bytes");
    }
}

// Each way a download fails is told apart, so the interface can say which: a closed port,
// an answer cut short or empty, one past the cap, a redirect loop, an error status and a
// certificate no one trusts.
TEST(DownloadFile, EachFailureKeepsItsKind) {
    Host h;
    // The 800-byte body stays under the 1000-byte cap set below, so the failure can only come from
    // the cut and not from the size.
    h.host.put("/cut", {std::string(800, 'c'), std::nullopt, true, FakeModelHost::Answer::CutOff});
    h.host.put("/empty", {"", std::nullopt, true, FakeModelHost::Answer::Empty});
    h.host.put("/missing", {"", std::nullopt, true, FakeModelHost::Answer::NotFound});
    h.host.put("/big", {std::string(5000, 'b'), std::nullopt});
    // Every request is answered with a redirect to /again on the same peer, so the client must
    // stop by itself. The zero Content-Length ends each answer without closing the connection,
    // which lets the loop read the next request.
    kavrin_test::RawPeer loop([](kavrin_test::RawConnection& c) {
        while (!c.read_request(2s).empty())
            if (!c.send("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n")) return;
    });
    kavrin_test::UntrustedTlsServer tls;
    ASSERT_TRUE(tls.ready()) << "openssl s_server did not start";

    struct Case {
        std::string_view name;
        std::string url;
        error::NetFault fault;
        // Stays 0 where no HTTP error status explains the failure.
        long status = 0;
        bool too_large = false;
    };
    // Unreachable covers three cases, so the fault alone is not enough: the 404 is told by its
    // status and the oversized answer by too_large, while the closed port has neither.
    const Case cases[] = {
        {"closed port", "http://127.0.0.1:1/x", error::NetFault::Unreachable},
        {"cut short", h.host.url("/cut"), error::NetFault::Damaged},
        {"empty", h.host.url("/empty"), error::NetFault::Damaged},
        {"past the cap", h.host.url("/big"), error::NetFault::Unreachable, 0, true},
        {"redirect loop", loop.url("/start"), error::NetFault::RedirectLoop},
        {"404", h.host.url("/missing"), error::NetFault::Unreachable, 404},
        {"untrusted certificate", tls.url("/model"), error::NetFault::Insecure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadLimits limits;
        // Of the bodies put above, only the 5000-byte one exceeds this.
        limits.max_bytes = 1000;
        auto got = download_file(c.url, h.dir / "f.part", "F", job::JobContext::silent(), limits);
        ASSERT_FALSE(got);
        const auto* network = got.error().get_if<error::Network>();
        ASSERT_TRUE(network) << got.error().debug();
        EXPECT_EQ(network->fault, c.fault) << network->text;
        EXPECT_EQ(network->status, c.status) << network->text;
        EXPECT_EQ(network->too_large, c.too_large) << network->text;
        EXPECT_FALSE(fs::exists(h.dir / "f.part"));
    }
}

// A server that feeds a few bytes a second meets the stall rule; the rate floor over a
// window ends it as too slow, and nothing is left behind.
TEST(DownloadFile, ADripFeedEndsAsTooSlow) {
    Host h;
    h.host.put("/drip", {std::string(100000, 'd'), std::nullopt});
    // Two bytes every 20 ms is at most 100 bytes a second, well under the floor of 1024. The full
    // 100000 bytes would need about 1000 seconds, so ending within 5 seconds shows that the floor
    // stopped it.
    h.host.set_pace(2, 20ms);
    DownloadLimits limits;
    limits.rate_floor = 1024;
    limits.rate_window = 500ms;
    const auto started = std::chrono::steady_clock::now();
    auto got = download_file(h.host.url("/drip"), h.dir / "d.part", "D", job::JobContext::silent(), limits);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_FALSE(got);
    const auto* network = got.error().get_if<error::Network>();
    ASSERT_TRUE(network) << got.error().debug();
    EXPECT_EQ(network->fault, error::NetFault::TooSlow) << network->text;
    EXPECT_FALSE(fs::exists(h.dir / "d.part"));

    // A steady stream above the floor is not cut.
    h.host.set_pace(4096, 1ms);
    h.host.put("/steady", {std::string(200000, 's'), std::nullopt});
    EXPECT_TRUE(download_file(h.host.url("/steady"), h.dir / "s.part", "S", job::JobContext::silent(), limits));
}

TEST(DownloadFile, StreamsWithDigestEtagAndProgress) {
    Host h;
    const std::string bytes(300000, 'x');
    struct Case {
        const char* name;
        std::optional<std::string> sent;
        std::optional<std::string> stored;
    };
    // The stored etag loses the W/ prefix and the quotes. An etag with nothing between the quotes,
    // or with bytes outside ASCII, is stored as none, while a tab inside is kept.
    const Case cases[] = {{"weak", "W/\"abc\"", "abc"},
                          {"quotes only", "\"\"", std::nullopt},
                          {"absent", std::nullopt, std::nullopt},
                          {"not ascii", "\"ab\xC3\xA9\"", std::nullopt},
                          {"tab inside", "\"a\tb\"", "a\tb"}};
    // Splits the 300000-byte body into three pieces, so the digest and the progress are built up
    // over several writes.
    h.host.set_pace(100000, 0ms);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.host.put("/f", {bytes, c.sent});
        Events events;
        // The directory sub does not exist in the first round; download_file creates the parent
        // itself.
        auto got = download_file(h.host.url("/f"), h.dir / "sub" / "f.part", "File", events.ctx);
        ASSERT_TRUE(got) << got.error().display();
        EXPECT_EQ(*got, (Downloaded{sha_of(bytes), c.stored, bytes.size()}));
        EXPECT_EQ(kavrin_test::read_file(h.dir / "sub" / "f.part"), bytes);
        ASSERT_GE(events.list.size(), 2u);
        // The first event comes before any byte is counted but already has the total from the
        // Content-Length header.
        EXPECT_EQ(events.list.front(), (job::Progress{"File", 0, bytes.size(), true}));
        EXPECT_EQ(events.list.back(), (job::Progress{"File", bytes.size(), bytes.size(), true}));
    }

    // Without a length the total follows what has arrived.
    h.host.put("/chunked", {bytes, std::nullopt, false});
    Events events;
    ASSERT_TRUE(download_file(h.host.url("/chunked"), h.dir / "c", "C", events.ctx));
    EXPECT_EQ(events.list.front().total, 0u);
    for (size_t i = 1; i < events.list.size(); ++i) EXPECT_EQ(events.list[i].total, events.list[i].done);
    EXPECT_EQ(events.list.back().done, bytes.size());
}

TEST(DownloadFile, FailuresLeaveNoFile) {
    Host h;
    using Answer = FakeModelHost::Answer;
    struct Case {
        const char* name;
        Answer answer;
        bool content_length;
        const char* text;  // a fragment of the error text
    };
    const Case cases[] = {{"404", Answer::NotFound, true, "404"},
                          {"500", Answer::ServerError, true, "500"},
                          {"empty", Answer::Empty, true, "empty response from "},
                          {"cut off", Answer::CutOff, true, "network error"},
                          {"cut off chunked", Answer::CutOff, false, "network error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.host.put("/m", {std::string(200000, 'm'), "\"e\"", c.content_length, c.answer});
        // A file is already at the destination, so the last check also shows that a failed
        // download does not leave an earlier run's bytes behind.
        const fs::path dest = h.dir.write("m.part", "stale from an earlier run");
        auto got = download_file(h.host.url("/m"), dest, "M", job::JobContext::silent());
        ASSERT_FALSE(got);
        EXPECT_TRUE(got.error().is<error::Network>());
        EXPECT_NE(got.error().display().find(c.text), std::string::npos) << got.error().display();
        EXPECT_FALSE(fs::exists(dest));
    }
    // The host still serves the last case, the chunked answer cut off partway. Some bytes did
    // arrive, so the error must not call the response empty.
    EXPECT_EQ(download_file(h.host.url("/m"), h.dir / "m", "M", job::JobContext::silent()).error().display().find(
                  "empty"),
              std::string::npos);
    auto refused = download_file("http://127.0.0.1:1/x", h.dir / "x", "X", job::JobContext::silent());
    EXPECT_TRUE(refused.error().is<error::Network>());

    job::JobContext cancelled = job::JobContext::silent();
    cancelled.cancel.cancel();
    // The token is cancelled before the call, and the unchanged request count shows that the host
    // is never contacted.
    const size_t before = h.host.request_count();
    EXPECT_TRUE(download_file(h.host.url("/m"), h.dir / "y", "Y", cancelled).error().is<error::Cancelled>());
    EXPECT_EQ(h.host.request_count(), before);
}

TEST(DownloadFile, AStalledDownloadEndsSoonAfterCancelAndLeavesNoPart) {
    Host h;
    h.host.put("/stall", {std::string(200000, 's'), "\"s\""});
    h.host.set_pace(1000, 0ms);
    h.host.hold();  // headers and the first 1,000 bytes, then nothing
    Events events;
    const fs::path part = h.dir / "stall.part";
    auto running = std::async(std::launch::async,
                              [&] { return download_file(h.host.url("/stall"), part, "S", events.ctx); });
    // Waits until exactly the first 1000 bytes are in the part file, so the cancel meets a
    // transfer that is waiting for data and not one still connecting. It also relies on bytes
    // reaching the file as they arrive.
    ASSERT_TRUE(kavrin_test::wait_until(5s, [&] { return fs::exists(part) && fs::file_size(part) == 1000; }));
    const auto asked = std::chrono::steady_clock::now();
    events.ctx.cancel.cancel();
    const bool ended = running.wait_for(1s) == std::future_status::ready;
    const auto took = std::chrono::steady_clock::now() - asked;
    h.host.release();  // lets a download that missed the cancel end, so the test does not hang
    const auto got = running.get();
    ASSERT_TRUE(ended) << "still waiting for bytes after the cancel";
    EXPECT_LT(took, 1s);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<error::Cancelled>()) << got.error().display();
    EXPECT_FALSE(fs::exists(part));
}

TEST(DownloadFile, AnAnswerLargerThanExpectedStopsAtTheCapAndLeavesNoPart) {
    Host h;
    h.host.set_pace(4096, 0ms);
    struct Case { const char* name; size_t body; bool announced; uint64_t cap; bool ok; };
    // The cap itself is allowed: 100000 bytes pass and more do not. Each size is tried with and
    // without a Content-Length, since only an announced size can be refused before the body is
    // read.
    for (const Case& c : std::initializer_list<Case>{
             {"announced past the cap", 200000, true, 100000, false},
             {"chunked past the cap", 200000, false, 100000, false},
             {"exactly the cap", 100000, true, 100000, true},
             {"chunked, exactly the cap", 100000, false, 100000, true},
         }) {
        SCOPED_TRACE(c.name);
        h.host.put("/big", {std::string(c.body, 'b'), "\"b\"", c.announced});
        const fs::path part = h.dir / "big.part";
        Events events;
        auto got = download_file(h.host.url("/big"), part, "Big", events.ctx, DownloadLimits{c.cap});
        if (c.ok) {
            ASSERT_TRUE(got) << got.error().display();
            EXPECT_EQ(got->size, c.body);
            // The finished part file stays here, and the next round downloads over it.
            continue;
        }
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().display(), "network error: the download from " + h.host.url("/big") + " was larger than expected");
        EXPECT_FALSE(fs::exists(part));
        // No event may go past the cap, even the last one before the failure. Counted in pieces of
        // 4096, 24 make 98304 and the 25th would make 102400, so the check has to come before the
        // report.
        for (const auto& e : events.list) EXPECT_LE(e.done, c.cap);
    }
}

TEST(DownloadFile, AStallPastItsLimitFailsWithoutACancel) {
    Host h;
    h.host.put("/stall", {std::string(200000, 's'), "\"s\""});
    h.host.set_pace(1000, 0ms);
    h.host.hold();  // headers and the first 1,000 bytes, then nothing
    const fs::path part = h.dir / "stall.part";
    auto running = std::async(std::launch::async, [&] {
        // The second limit is how long the transfer may go without new bytes. The size cap keeps
        // its normal value, so it plays no part here.
        return download_file(h.host.url("/stall"), part, "S", job::JobContext::silent(), DownloadLimits{DOWNLOAD_SIZE_CAP, 1s});
    });
    // The outcome is stored and asserted only after release and get. Leaving the test while the
    // host still holds would block in the future's destructor, which waits for the download to
    // end.
    const bool ended = running.wait_for(20s) == std::future_status::ready;
    h.host.release();
    const auto got = running.get();
    ASSERT_TRUE(ended) << "a stalled download never gave up";
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is<error::Network>()) << got.error().display();
    EXPECT_FALSE(fs::exists(part));
}

TEST(ModelDownloads, EnsureInstallsModelAndSidecar) {
    Host h;
    const std::string eng = FakeModelHost::debian_model("eng");
    ASSERT_FALSE(eng.empty());
    h.host.put("/best/eng.traineddata", {eng, "W/\"v1\""});
    ModelManager m = h.manager();
    Events events;
    auto got = m.ensure("eng", "best", events.ctx);
    ASSERT_TRUE(got) << got.error().display();
    const fs::path target = h.root() / "best" / "eng.traineddata";
    // The path is made of the models directory, the variant and the code, and the size is that of
    // the file served.
    EXPECT_EQ(*got, (InstalledModel{"eng", "best", target, eng.size(), false}));
    EXPECT_EQ(kavrin_test::read_file(target), eng);
    EXPECT_FALSE(fs::exists(part_path(target)));
    auto record = provenance::Provenance::read(target);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->url, h.host.url("/best/eng.traineddata"));
    // The host sent W/"v1", and the record keeps the bare value.
    EXPECT_EQ(record->etag, "v1");
    EXPECT_EQ(record->sha256, sha_of(eng));
    EXPECT_EQ(record->size, eng.size());
    // The time is taken during the call, so it is compared with a tolerance of five seconds.
    EXPECT_NEAR(static_cast<double>(*record->downloaded_at), static_cast<double>(provenance::unix_now()), 5);
    // Progress shows the catalog's name for the model, not its code.
    EXPECT_EQ(events.list.front().message, "English");

    // Installed now: no second request, also for a fallback variant.
    ASSERT_TRUE(m.ensure("eng", "fast", job::JobContext::silent()));
    EXPECT_EQ(h.host.gets("/best/eng.traineddata"), 1u);
    EXPECT_EQ(h.host.gets("/fast/eng.traineddata"), 0u);
}

TEST(ModelDownloads, ConcurrentEnsuresMakeOneRequest) {
    Host h;
    h.host.put("/best/uzb.traineddata", {FakeModelHost::debian_model("uzb"), "\"u\""});
    // Slows the transfer so that the other jobs arrive while the first is still downloading;
    // otherwise they could simply find the model installed.
    h.host.set_pace(64 * 1024, 5ms);
    const DownloadRegistry shared;
    std::vector<std::thread> jobs;
    // Atomic because three threads add to it. All three must succeed, including the two that made
    // no request.
    std::atomic<int> ok{0};
    for (int i = 0; i < 3; ++i) {
        jobs.emplace_back([&] {
            // Each job builds its own manager on the one table, as the desktop does.
            if (h.manager().with_downloads(shared).ensure("uzb", "best", job::JobContext::silent())) ++ok;
        });
    }
    for (auto& j : jobs) j.join();
    EXPECT_EQ(ok, 3);
    EXPECT_EQ(h.host.gets("/best/uzb.traineddata"), 1u);
}

TEST(ModelDownloads, WaitingDownloadReturnsTheOthersModel) {
    Host h;
    h.host.put("/best/rus.traineddata", {FakeModelHost::debian_model("rus"), "\"r\""});
    const DownloadRegistry shared;
    ModelManager m = h.manager().with_downloads(shared);
    // The test itself takes the key that download needs for rus and best, which makes the job
    // below wait.
    auto held = shared.acquire(update_key("rus", "best"));
    // Written by the job thread and read only after join, so it needs no lock.
    std::optional<Result<InstalledModel>> waited;
    std::thread job([&] { waited = m.download("rus", "best", job::JobContext::silent()); });
    // Gives the job time to start waiting. If it asked for the key only after the release, it
    // would find it free and download again, and the count below would be 2.
    std::this_thread::sleep_for(50ms);
    // fetch does not take the key, so the thread that holds it can call it without blocking on
    // itself.
    ASSERT_TRUE(m.fetch("rus", "best", job::JobContext::silent()));  // the holder installs it
    held.guard.release();
    job.join();
    ASSERT_TRUE(waited && *waited);
    EXPECT_EQ(h.host.gets("/best/rus.traineddata"), 1u);

    // Not waiting: downloads again and replaces the model.
    ASSERT_TRUE(m.download("rus", "best", job::JobContext::silent()));
    EXPECT_EQ(h.host.gets("/best/rus.traineddata"), 2u);
}

TEST(ModelDownloads, VariantsOfOneCodeDownloadInParallel) {
    Host h;
    const std::string eng = FakeModelHost::debian_model("eng");
    h.host.put("/best/eng.traineddata", {eng, "\"b\""});
    h.host.put("/fast/eng.traineddata", {eng, "\"f\""});
    // Stretches both transfers so that they overlap. The registry key includes the variant, so
    // neither waits for the other and the host sees two connections at once.
    h.host.set_pace(256 * 1024, 20ms);
    const DownloadRegistry shared;
    std::thread best([&] { EXPECT_TRUE(h.manager().with_downloads(shared).download("eng", "best", job::JobContext::silent())); });
    std::thread fast([&] { EXPECT_TRUE(h.manager().with_downloads(shared).download("eng", "fast", job::JobContext::silent())); });
    best.join();
    fast.join();
    EXPECT_EQ(h.host.peak_connections(), 2);
    EXPECT_TRUE(fs::exists(h.root() / "best" / "eng.traineddata"));
    EXPECT_TRUE(fs::exists(h.root() / "fast" / "eng.traineddata"));
}

TEST(ModelDownloads, FailuresAndCancelKeepTheInstalledModel) {
    Host h;
    const std::string old_model = FakeModelHost::debian_model("uzb_cyrl");
    const fs::path target = h.dir.write("tessdata/best/uzb_cyrl.traineddata", old_model);
    // The digest and size match the installed file, and the other values are ones no download here
    // would write, so an overwritten record is noticed.
    const provenance::Provenance old_record{"old", "o", sha_of(old_model), old_model.size(), 1};
    ASSERT_TRUE(old_record.write(target));
    // Run after each failed transfer: the model, its record and the missing part file are checked
    // together, because replacing only one of them would leave a record that does not describe its
    // model.
    auto untouched = [&] {
        EXPECT_EQ(kavrin_test::read_file(target), old_model);
        EXPECT_EQ(provenance::Provenance::read(target), old_record);
        EXPECT_FALSE(fs::exists(part_path(target)));
    };
    ModelManager m = h.manager();

    // The first four bytes, "<htm", read as a count give over a billion in either byte order, far
    // past the largest allowed count, hence the missing table.
    h.host.put("/best/uzb_cyrl.traineddata", {"<html>not a model</html>", "\"x\""});
    auto bad = m.fetch("uzb_cyrl", "best", job::JobContext::silent());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(),
              "configuration error: " + target.string() + " is not a valid traineddata file: missing component table")
        << "the model's own name, not its staged download's";
    untouched();

    h.host.put("/best/uzb_cyrl.traineddata", {"", std::nullopt, true, FakeModelHost::Answer::NotFound});
    EXPECT_TRUE(m.fetch("uzb_cyrl", "best", job::JobContext::silent()).error().is<error::Network>());
    untouched();

    // A valid model that differs from the installed one, so the content check cannot be what stops
    // it, and an install after the cancel would change the bytes on disk.
    h.host.put("/best/uzb_cyrl.traineddata", {FakeModelHost::debian_model("eng"), "\"new\""});
    h.host.set_pace(16 * 1024, 0ms);
    // Keeps the answer from finishing before the cancel; the canceller thread lifts it.
    h.host.hold();
    Events events;
    std::thread canceller([&] {
        for (;;) {
            {
                std::lock_guard hold(events.mutex);
                // The first event reports zero bytes, so the second means that data has arrived
                // and the cancel falls in the middle of the transfer. The lock is needed because
                // fetch adds events on the main thread, and the inner block frees it before the
                // sleep.
                if (events.list.size() >= 2) break;
            }
            std::this_thread::sleep_for(1ms);
        }
        // Cancel comes before release. The other way round, the rest of the body could arrive and
        // be installed before the token is set.
        events.ctx.cancel.cancel();
        h.host.release();
    });
    auto cancelled = m.fetch("uzb_cyrl", "best", events.ctx);
    canceller.join();
    ASSERT_FALSE(cancelled);
    EXPECT_TRUE(cancelled.error().is<error::Cancelled>());
    untouched();

    // A known model without a source for the variant is a configuration error, while an unknown
    // code is reported as not installed.
    EXPECT_EQ(m.fetch("uzb_cyrl", "custom", job::JobContext::silent()).error().display(),
              "configuration error: no custom source for model uzb_cyrl");
    EXPECT_EQ(m.fetch("xxx", "best", job::JobContext::silent()).error().display(), "model xxx is not installed");
}

}  // namespace
}  // namespace kavrin_core::models
