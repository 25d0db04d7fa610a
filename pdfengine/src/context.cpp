// The MuPDF contexts: one base context with locks and a counting allocator, and a
// clone of it for every thread that calls the engine, so documents used on
// different threads never wait for each other.
#include "engine.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <thread>

namespace kavrin_pdfengine {
namespace {

using Clock = std::chrono::steady_clock;

fz_context* g_base = nullptr;
std::mutex g_locks[FZ_LOCK_MAX];

// MuPDF takes its allocation lock around every allocation, free and reference count,
// each a few instructions long: a spinning lock costs less there than a mutex, and a
// waiter that spins long gives its core away.
class AllocLock {
public:
    void lock() {
        for (int spins = 0; held_.exchange(true, std::memory_order_acquire);)
            while (held_.load(std::memory_order_relaxed))
                if (++spins < 128) __builtin_ia32_pause();
                else std::this_thread::yield();
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};
AllocLock g_alloc_lock;
std::atomic<std::int64_t> g_live{0};
thread_local Budget* t_budget = nullptr;
thread_local unsigned long t_last_error = FPDF_ERR_SUCCESS;

void lock(void*, int n) {
    if (n == FZ_LOCK_ALLOC) g_alloc_lock.lock();
    else g_locks[n].lock();
}
void unlock(void*, int n) {
    if (n == FZ_LOCK_ALLOC) g_alloc_lock.unlock();
    else g_locks[n].unlock();
}

void quiet(void*, const char*) {}

// Every block carries its size in front, so frees and reallocations can be
// counted against the budget of the operation running on the thread.
constexpr std::size_t kHeader = 16;

std::size_t size_of_block(void* block) {
    std::size_t n;
    std::memcpy(&n, block, sizeof n);
    return n;
}

// Whether `more` bytes fit the running operation's budget; counts them when they do.
// Called under MuPDF's allocation lock.
bool take(std::size_t more) {
    Budget* b = t_budget;
    if (!b) return true;
    b->poll();
    // Once past the budget every allocation fails until the drawing's next operation:
    // a decoder that takes a failed allocation as the end of its data would otherwise
    // hand on a padded, wrong image.
    if (b->exceeded) return false;
    if (more > b->limit || b->used > b->limit - more) {
        b->exceeded = true;
        return false;
    }
    b->used += more;
    return true;
}

void give_back(std::size_t less) {
    Budget* b = t_budget;
    // Blocks made before the operation (cached images, fonts) do not raise its budget.
    if (b) b->used -= std::min(less, b->used);
}

void* budget_malloc(void*, std::size_t size) {
    if (size > SIZE_MAX - kHeader || !take(size)) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) {
        give_back(size);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    g_live += static_cast<std::int64_t>(size);
    return block + kHeader;
}

void budget_free(void*, void* p) {
    if (!p) return;
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    const std::size_t size = size_of_block(block);
    give_back(size);
    g_live -= static_cast<std::int64_t>(size);
    std::free(block);
}

void* budget_realloc(void* user, void* p, std::size_t size) {
    if (!p) return budget_malloc(user, size);
    if (size == 0) {
        budget_free(user, p);
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(p) - kHeader;
    const std::size_t old = size_of_block(block);
    if (size > SIZE_MAX - kHeader || (size > old && !take(size - old))) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
    if (!grown) {
        if (size > old) give_back(size - old);
        return nullptr;
    }
    if (size < old) give_back(old - size);
    std::memcpy(grown, &size, sizeof size);
    g_live += static_cast<std::int64_t>(size) - static_cast<std::int64_t>(old);
    return grown + kHeader;
}

// The thread's clone of the base context, dropped when the thread ends.
struct ThreadContext {
    fz_context* context = nullptr;
    ~ThreadContext() {
        if (context && context != g_base) fz_drop_context(context);
    }
};

thread_local ThreadContext t_context;

}  // namespace

}  // namespace kavrin_pdfengine

extern "C" {
int __real_fz_store_scavenge(fz_context* c, std::size_t size, int* phase);
int __wrap_fz_store_scavenge(fz_context* c, std::size_t size, int* phase);
}

// MuPDF answers a failed allocation by emptying its store, phase after phase, and
// trying again. An allocation past an operation's budget fails whatever is freed:
// the store, shared by every document, is left as it is (the linker sends MuPDF's
// calls here, --wrap), so other documents keep their decoded images and fonts.
int __wrap_fz_store_scavenge(fz_context* c, std::size_t size, int* phase) {
    if (kavrin_pdfengine::Budget* b = kavrin_pdfengine::current_budget(); b && b->exceeded) return 0;
    return __real_fz_store_scavenge(c, size, phase);
}

namespace kavrin_pdfengine {

void Budget::poll() { stop_asked(); }

bool Budget::stop_asked() {
    if (stop) return true;
    if (cookie && cookie->abort) return stop = true;
    if (!pause || !pause->NeedToPauseNow) return false;
    // A stop asked while MuPDF decodes or reads without drawing is seen here: the
    // interpreter ends at its next token once the cookie says so.
    const auto now = Clock::now().time_since_epoch().count();
    if (now - last_poll < std::chrono::nanoseconds(std::chrono::milliseconds(20)).count()) return false;
    last_poll = now;
    if (!pause->NeedToPauseNow(pause)) return false;
    if (cookie) cookie->abort = 1;
    return stop = true;
}

void throw_if_stopped(fz_context* c) {
    if (Budget* b = t_budget; b && b->stop_asked()) fz_throw(c, FZ_ERROR_ABORT, "stopped");
}

BudgetScope::BudgetScope(std::size_t limit, fz_cookie* cookie, IFSDK_PAUSE* pause) : outer_(t_budget) {
    budget_.limit = limit;
    budget_.cookie = cookie;
    budget_.pause = pause;
    // An operation started inside another one (a page loaded for a drawing) shares it.
    if (!outer_) t_budget = &budget_;
}

BudgetScope::~BudgetScope() {
    if (!outer_) t_budget = nullptr;
}

Budget* current_budget() { return t_budget; }

bool BudgetScope::exceeded() const { return (outer_ ? outer_ : &budget_)->exceeded; }

bool init_contexts() {
    if (g_base) return true;
    static const fz_alloc_context alloc{nullptr, budget_malloc, budget_realloc, budget_free};
    static const fz_locks_context locks{nullptr, lock, unlock};
    // MuPDF's cache of decoded images and fonts. Images are decoded at the resolution
    // they are drawn, so a large scan's page image fits; the cache stays far below
    // MuPDF's default of 256 MiB, which the page images of a long scan read page after
    // page (OCR, conversions) would fill and keep full.
    g_base = fz_new_context(&alloc, &locks, 160u << 20);
    // A page's text or drawing allocates and frees the same few hundred KB page after
    // page; the C library would hand that memory back to the system at every free and
    // fault it in again on the next page (a tenth of reading a document's text).
    // Up to 8 MiB freed at the heap's top stay with the process.
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    if (!g_base) return false;
    fz_set_warning_callback(g_base, quiet, nullptr);
    fz_set_error_callback(g_base, quiet, nullptr);
    return true;
}

fz_context* ctx() {
    if (!t_context.context && g_base) t_context.context = fz_clone_context(g_base);
    return t_context.context;
}

bool engine_ready() { return g_base != nullptr; }

void set_last_error(unsigned long code) { t_last_error = code; }
unsigned long last_error() { return t_last_error; }

std::int64_t live_bytes() { return g_live.load(); }

}  // namespace kavrin_pdfengine
