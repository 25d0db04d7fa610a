// Sign-in listener: the time from setting the cancel token to the port refusing connections
// (the wait polls every 50 ms), and the cost of reading one answer of the account service.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "core/account/loopback.h"
#include "core/account/records.h"

namespace {

using namespace kavrin_core::account;
namespace si = kavrin_core::single_instance;
using namespace std::chrono_literals;

void BM_CancelToClosedPort(benchmark::State& state) {
    const CallbackPage failure{"Failed", "Try again"};
    for (auto _ : state) {
        state.PauseTiming();
        auto login = LoopbackLogin::bind().value();
        const uint16_t port = login.port();
        kavrin_core::job::CancelToken cancel;
        std::thread waiter([login = std::move(login), &failure, cancel]() mutable {
            (void)std::move(login).wait("state", failure, 60s, cancel);
        });
        // Let the wait settle into its polling.
        std::this_thread::sleep_for(75ms);
        state.ResumeTiming();
        cancel.cancel();
        while (si::connect_loopback(port, 100ms)) std::this_thread::sleep_for(1ms);
        state.PauseTiming();
        waiter.join();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CancelToClosedPort)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void BM_ReadPlans(benchmark::State& state) {
    const std::string body =
        R"({"subscription":{"status":"active","subscriptionPeriod":"month","startsAt":"2026-01-01","expiresAt":null,)"
        R"("autoRenew":true},"plan":{"title":"Pro","description":"All tools","features":["OCR","Translate","AI"],)"
        R"("translationLimit":"100000","aiCharacterLimit":500000},"isOnFreePlan":false,"canTranslate":true,)"
        R"("canUseAi":true,"hasApiAccess":false,"unknown":[{"a":[1,2,3]},null,"x"]})";
    for (auto _ : state) benchmark::DoNotOptimize(json::parse<Plans>(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadPlans);

}  // namespace

BENCHMARK_MAIN();
