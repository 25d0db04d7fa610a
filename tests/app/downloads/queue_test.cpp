/*
 * Runs the download queue against a fake model host and real files in a temporary folder. A
 * request waits in the queue until pump starts it as a job, at most three at once; poll then takes
 * in progress and ends, frees the slots and hands out each Finished. Tests must therefore call
 * pump and poll themselves, in that order, for anything to move. Holding the host freezes
 * transfers midway so that the states in between can be checked, and releasing it lets them end.
 * The last test leaves the pumping and polling to AppCtx.
 */
#include "app/downloads/queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "app/context.h"
#include "core/secrets/memory_store.h"
#include "tests/fakes/model_host.h"
#include "tests/support/temp_dir.h"

namespace kavrin_desktop::downloads {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using jobs::JobError;
using kavrin_test::FakeModelHost;
using kavrin_test::TempDir;

const size_t MODEL_SIZE = FakeModelHost::small_model().size();
constexpr size_t PIECE = 4096;

// The condition is tested before the clock, so one that already holds succeeds whatever the limit.
// It is called again and again, and callers use that to poll the queue inside it.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The key of the result is variant, colon, code: req("eng", "best") has the key "best:eng", the
// form used for batches and the registry.
ModelRequest req(std::string code, std::string variant, RequestKind kind = RequestKind::Download) {
    return ModelRequest{code, code + " name", std::move(variant), kind};
}

// A fake host serving best and fast models, a kit pointing at it and a runner that counts
// the redraws its jobs ask for (one after every job's end, one per progress event).
struct Fixture {
    FakeModelHost host;
    TempDir dir;
    // Shared with the runner's callback, which holds its own reference, so a late redraw still has
    // a counter to raise.
    std::shared_ptr<std::atomic<int>> redraws = std::make_shared<std::atomic<int>>(0);
    jobs::JobRunner runner{[r = redraws] { ++*r; }};
    kit::Kit kit;
    ModelDownloads queue;

    Fixture() {
        kit.paths = kavrin_core::paths::AppPaths::rooted(dir / "data", dir / "config", dir / "cache");
        kit.settings = kavrin_core::config::Settings::defaults();
        // Without a catalogue address the two sources below are the only places a model can come
        // from.
        kit.settings.models.catalog_url.reset();
        kit.settings.models.sources = {{"best", "best", host.url("/best/{code}.traineddata")},
                                       {"fast", "fast", host.url("/fast/{code}.traineddata")}};
        host.set_pace(PIECE, 0ms);
    }
    ~Fixture() {
        // No job may outlive the folders it writes to.
        queue.cancel_all();
        // Cancelling alone may not be enough: a transfer stopped by hold() has to be let go before
        // its job can end. Polling then goes on because only poll takes ended jobs out of
        // running().
        host.release();
        wait_for([this] {
            queue.poll();
            return queue.running().empty();
        });
    }

    void serve(std::string_view variant, std::string_view code) {
        // This path must agree with the source templates set in the constructor and with path(),
        // or the download gets a 404.
        host.put(fmt::format("/{}/{}.traineddata", variant, code), {FakeModelHost::small_model(), "\"1\""});
    }
    std::string path(std::string_view variant, std::string_view code) const {
        return fmt::format("/{}/{}.traineddata", variant, code);
    }
    fs::path installed(std::string_view variant, std::string_view code) const {
        return kit.models().tessdata_dir(variant) / (std::string(code) + ".traineddata");
    }
    // Polls until nothing runs; every Finished in the order the polls gave them.
    std::vector<Finished> drain() {
        // It never pumps, so requests still waiting stay in the queue; only jobs already started
        // are brought to their end.
        std::vector<Finished> all;
        EXPECT_TRUE(wait_for([&] {
            for (Finished& f : queue.poll()) all.push_back(std::move(f));
            return queue.running().empty();
        }));
        return all;
    }
};

std::vector<std::string> keys_of(const std::vector<Finished>& finished) {
    std::vector<std::string> out;
    for (const Finished& f : finished) out.push_back(f.request.key());
    return out;
}

// Four requests for three slots: the first three start in the order they were asked for and "rus"
// waits. The host is held so that none can finish while the counts are checked.
TEST(DownloadQueue, RunsThreeAtATimeAndRefusesPendingKeys) {
    Fixture f;
    for (const char* code : {"eng", "deu", "fra", "rus"}) f.serve("best", code);
    f.host.hold();
    for (const char* code : {"eng", "deu", "fra", "rus"}) EXPECT_TRUE(f.queue.request(req(code, "best")));
    // A pending key is refused whatever the kind; nothing changes.
    EXPECT_FALSE(f.queue.request(req("rus", "best", RequestKind::Ensure)));
    EXPECT_EQ(f.queue.queue().size(), 4u);
    EXPECT_TRUE(f.queue.is_queued("eng", "best"));
    EXPECT_FALSE(f.queue.is_queued("eng", "fast"));

    f.queue.pump(f.kit, f.runner);
    EXPECT_EQ(f.queue.running().size(), 3u);
    EXPECT_TRUE(f.queue.is_queued("rus", "best"));
    EXPECT_TRUE(f.queue.is_pending("best:eng"));
    EXPECT_FALSE(f.queue.is_queued("eng", "best"));
    ASSERT_NE(f.queue.job("deu", "best"), nullptr);
    EXPECT_EQ(f.queue.job("rus", "best"), nullptr);
    EXPECT_FALSE(f.queue.request(req("eng", "best", RequestKind::Update)));
    // Waits until all three transfers are really open, so the second pump meets full slots and has
    // to leave "rus" waiting.
    ASSERT_TRUE(wait_for([&] { return f.host.open_connections() == 3; }));
    f.queue.pump(f.kit, f.runner);
    EXPECT_EQ(f.queue.running().size(), 3u);

    f.host.release();
    std::vector<Finished> ended;
    ASSERT_TRUE(wait_for([&] {
        ended = f.queue.poll();
        return !ended.empty();
    }));
    // poll frees a slot but starts nothing; the waiting request moves only at the next pump.
    EXPECT_TRUE(f.queue.is_queued("rus", "best"));
    f.queue.pump(f.kit, f.runner);
    EXPECT_NE(f.queue.job("rus", "best"), nullptr);
    for (Finished& e : f.drain()) ended.push_back(std::move(e));

    EXPECT_EQ(ended.size(), 4u);
    for (const Finished& e : ended) EXPECT_TRUE(e.result) << e.request.key();
    // The generation goes up by one for each job that ended.
    EXPECT_EQ(f.queue.generation(), 4u);
    EXPECT_LE(f.host.peak_connections(), 3);
    for (const char* code : {"eng", "deu", "fra", "rus"}) EXPECT_EQ(f.host.gets(f.path("best", code)), 1u);
}

TEST(DownloadQueue, DownloadWaitsForAnotherHolderOfItsKey) {
    Fixture f;
    f.serve("best", "rus");
    // The OCR run's ensure holds the key while it installs the model.
    auto held = f.kit.registry.acquire("best:rus");
    f.queue.request(req("rus", "best"));
    f.queue.pump(f.kit, f.runner);
    std::this_thread::sleep_for(100ms);  // the job reaches the lock
    // Installs the model while the key is still held. Once the guard is released the waiting job
    // finds it in place and uses it, so the host sees one GET and not two.
    ASSERT_TRUE(f.kit.models().fetch("rus", "best", kavrin_core::job::JobContext::silent()));
    held.guard.release();
    std::vector<Finished> ended = f.drain();
    ASSERT_EQ(ended.size(), 1u);
    ASSERT_TRUE(ended[0].result);
    EXPECT_EQ(ended[0].result->path, f.installed("best", "rus"));
    EXPECT_EQ(f.host.gets(f.path("best", "rus")), 1u);

    // The holder failed: the waiting download fetches the model itself.
    f.serve("best", "uzb");
    held = f.kit.registry.acquire("best:uzb");
    f.queue.request(req("uzb", "best"));
    f.queue.pump(f.kit, f.runner);
    std::this_thread::sleep_for(100ms);
    // Released with nothing installed, which leaves the fetch to the waiting job.
    held.guard.release();
    ended = f.drain();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_TRUE(ended[0].result);
    EXPECT_EQ(f.host.gets(f.path("best", "uzb")), 1u);
}

TEST(DownloadQueue, EnsureOfAnInstalledModelFetchesNothing) {
    Fixture f;
    f.serve("best", "eng");
    // dir.write takes a path relative to the temporary folder, hence the conversion from the
    // absolute install path.
    f.dir.write(f.installed("best", "eng").lexically_relative(f.dir.path()), FakeModelHost::small_model());
    // Spawned directly, without the queue, so the handle's own result and progress can be looked
    // at.
    jobs::JobHandle<InstalledModel> job = spawn(f.kit, f.runner, req("eng", "best", RequestKind::Ensure));
    ASSERT_TRUE(wait_for([&] {
        job.poll();
        return job.done;
    }));
    // Two layers: the outer one is set once the job has ended, the inner one tells success from an
    // error.
    ASSERT_TRUE(job.result && *job.result);
    EXPECT_EQ((*job.result)->path, f.installed("best", "eng"));
    EXPECT_EQ(job.progress, std::nullopt);
    EXPECT_EQ(f.host.request_count(), 0u);

    // A Download of it while nobody holds its key fetches it again.
    f.queue.request(req("eng", "best"));
    f.queue.pump(f.kit, f.runner);
    ASSERT_EQ(f.drain().size(), 1u);
    EXPECT_EQ(f.host.gets(f.path("best", "eng")), 1u);
}

TEST(DownloadQueue, EndsOfOneFrameComeInKeyOrderAndFailuresWaitForARetry) {
    Fixture f;  // nothing served: every download fails with 404
    // Asked for in the order fast:deu, best:eng, best:deu, which is not key order, so the sorted
    // result below can't come about by chance.
    for (ModelRequest r : {req("deu", "fast"), req("eng", "best"), req("deu", "best")}) f.queue.request(std::move(r));
    f.queue.pump(f.kit, f.runner);
    // One redraw per job, after its end is on its channel.
    ASSERT_TRUE(wait_for([&] { return *f.redraws == 3; }));
    const std::vector<Finished> ended = f.queue.poll();
    EXPECT_EQ(keys_of(ended), (std::vector<std::string>{"best:deu", "best:eng", "fast:deu"}));
    for (const Finished& e : ended) EXPECT_FALSE(e.result);
    EXPECT_EQ(f.queue.generation(), 3u);

    // Never retried by itself.
    f.queue.pump(f.kit, f.runner);
    EXPECT_TRUE(f.queue.running().empty());
    ASSERT_NE(f.queue.failure("eng", "best"), nullptr);
    EXPECT_EQ(f.queue.failure("eng", "fast"), nullptr);
    std::vector<std::string> failed;
    for (const ModelRequest& r : f.queue.failures()) failed.push_back(r.key());
    EXPECT_EQ(failed, (std::vector<std::string>{"best:deu", "best:eng", "fast:deu"}));

    // Requesting one again forgets its failure; the rest come back in key order.
    EXPECT_TRUE(f.queue.request(req("eng", "best", RequestKind::Ensure)));
    EXPECT_EQ(f.queue.failure("eng", "best"), nullptr);
    // Only the two remaining failures are queued again. "best:eng" is already waiting, so it keeps
    // its place in front and its Ensure kind.
    EXPECT_EQ(f.queue.retry_failed(), 2u);
    EXPECT_TRUE(f.queue.failures().empty());
    std::vector<std::string> queued;
    for (const ModelRequest& r : f.queue.queue()) queued.push_back(r.key());
    EXPECT_EQ(queued, (std::vector<std::string>{"best:eng", "best:deu", "fast:deu"}));
    EXPECT_EQ(f.queue.queue().front().kind, RequestKind::Ensure);
}

TEST(DownloadQueue, BatchCountsCancelsAndCloses) {
    Fixture f;
    for (const char* code : {"eng", "deu", "fra", "rus"}) f.serve("best", code);
    f.host.hold();
    // Expected sizes are given for two of the four models, so the batch's total is 1000 + 500 =
    // 1500 and the other two add nothing to it.
    f.queue.start_batch({req("eng", "best"), req("deu", "best"), req("fra", "best"), req("rus", "best")},
                        {{"best:eng", 1000}, {"best:fra", 500}});
    f.queue.pump(f.kit, f.runner);
    // poll is what carries a job's progress into its handle, so it has to run inside the wait.
    ASSERT_TRUE(wait_for([&] {
        f.queue.poll();
        for (const auto& [key, active] : f.queue.running())
            if (!active.job.progress) return false;
        return true;
    }));
    BatchProgress progress = *f.queue.batch_progress();
    // Nothing polls between the snapshot and this sum, so both see the same byte counts.
    uint64_t received = 0;
    for (const auto& [key, active] : f.queue.running()) received += active.job.progress->done;
    EXPECT_GT(received, 0u);
    EXPECT_EQ(progress, (BatchProgress{4, 0, 0, received, 1500, false}));

    // Cancelled while the host is still held, so the transfer can't complete first.
    f.queue.job("eng", "best")->job.cancel();
    f.host.release();
    const std::vector<Finished> ended = f.drain();
    ASSERT_EQ(ended.size(), 3u);
    for (const Finished& e : ended) {
        // A cancelled job also ends without a result; the error's type is what sets it apart from
        // a failure. It is not kept among the failures, yet it does raise the generation.
        const bool cancelled = !e.result && e.result.error().is<JobError::Cancelled>();
        EXPECT_EQ(cancelled, e.request.code == "eng") << e.request.key();
    }
    EXPECT_EQ(f.queue.failure("eng", "best"), nullptr);
    EXPECT_EQ(f.queue.generation(), 3u);
    // The cancelled model counts its expected size, the others what they installed.
    EXPECT_EQ(*f.queue.batch_progress(), (BatchProgress{4, 3, 0, 1000 + 2 * MODEL_SIZE, 1500, false}));

    // The waiting request goes without a trace and the batch closes short of its total.
    f.queue.cancel_all();
    EXPECT_TRUE(f.queue.queue().empty());
    EXPECT_TRUE(f.queue.poll().empty());
    EXPECT_EQ(f.queue.batch(), std::nullopt);
    // "rus" never became a job, so dropping it gives no Finished and doesn't raise the generation.
    EXPECT_EQ(f.queue.generation(), 3u);
    EXPECT_EQ(f.host.gets(f.path("best", "rus")), 0u);
}

TEST(DownloadQueue, BatchOfPendingOrNoRequests) {
    Fixture f;
    f.queue.start_batch({}, {});
    // A batch without keys is complete from the start. It stays readable until the next poll
    // clears it, so a frame can still show it.
    EXPECT_EQ(f.queue.batch_progress(), (BatchProgress{0, 0, 0, 0, 0, true}));
    f.queue.poll();
    EXPECT_EQ(f.queue.batch_progress(), std::nullopt);

    f.serve("best", "eng");
    f.host.hold();
    f.queue.request(req("eng", "best"));
    f.queue.pump(f.kit, f.runner);
    // "eng" is already running and is not queued twice, but it still belongs to the batch, which
    // closes only when both keys have ended.
    f.queue.start_batch({req("eng", "best"), req("deu", "best")}, {{"best:eng", 7}, {"best:deu", 9}});
    EXPECT_EQ(f.queue.queue().size(), 1u);  // only deu was queued
    EXPECT_EQ(f.queue.batch()->keys, (std::set<std::string>{"best:deu", "best:eng"}));
    f.queue.pump(f.kit, f.runner);
    f.host.release();
    ASSERT_EQ(f.drain().size(), 2u);
    EXPECT_EQ(f.queue.batch(), std::nullopt);
    EXPECT_EQ(f.host.gets(f.path("best", "eng")), 1u);
}

// The context polls, reports failed installs and updates, and keeps the queue moving.
TEST(DownloadQueue, ContextToastsOnlyFailedUpdatesAndEnsures) {
    Fixture f;
    f.serve("best", "eng");
    context::AppCtx ctx(f.kit.paths, f.kit.settings, f.runner, kavrin_core::secrets::MemoryStore::shared());
    ctx.request_model(req("eng", "best", RequestKind::Ensure));  // succeeds
    ctx.request_model(req("deu", "best", RequestKind::Ensure));  // 404
    ctx.request_model(req("fra", "best", RequestKind::Download));  // 404
    ctx.request_model(req("rus", "best", RequestKind::Update));  // 404
    // No poll has run yet, so request_model itself starts jobs as long as slots are free.
    EXPECT_EQ(ctx.downloads.running().size(), 3u);
    ctx.request_model(req("rus", "best", RequestKind::Ensure));  // already queued: dropped
    EXPECT_EQ(ctx.downloads.queue().size(), 1u);
    ASSERT_TRUE(wait_for([&] {
        ctx.poll_background();
        // Four accepted requests give four ends. "rus" can only get there if poll_background also
        // pumps once a slot is free.
        return ctx.downloads.generation() == 4;
    }));
    std::vector<std::string> texts;
    for (const auto& toast : ctx.toasts.items) {
        EXPECT_EQ(toast.level, widgets::toast::kError);
        texts.push_back(toast.text);
    }
    // The two are deu's Ensure and rus's Update. The failed Download of fra raises no toast, nor
    // does eng's success.
    ASSERT_EQ(texts.size(), 2u);
    // The host answered: its failure with the status, not a missing connection.
    for (const std::string& text : texts) EXPECT_EQ(text, ctx.i18n.tf("job.service_error", {{"status", "404"}}));

    // A cancelled install is an info toast.
    f.serve("fast", "eng");
    ctx.request_model(req("eng", "fast", RequestKind::Ensure));
    ctx.downloads.cancel_all();
    // Drops the two error toasts from above, so that whatever is found next comes from the
    // cancelled install.
    ctx.toasts.items.clear();
    ASSERT_TRUE(wait_for([&] {
        ctx.poll_background();
        return ctx.downloads.generation() == 5;
    }));
    ASSERT_EQ(ctx.toasts.items.size(), 1u);
    EXPECT_EQ(ctx.toasts.items[0].level, widgets::toast::kInfo);
    EXPECT_EQ(ctx.toasts.items[0].text, ctx.t("job.cancelled"));
}

}  // namespace
}  // namespace kavrin_desktop::downloads
