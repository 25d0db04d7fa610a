/*
 * Turns the failures of background work into the one error type the interface shows, and keeps the
 * register of running jobs that the end of the program stops. JobRunner::spawn registers a job's
 * cancel token before its thread starts, and the thread takes it out as it leaves. An error the
 * work returns goes through JobError::from, one it throws through panic_error. leave_process
 * cancels whatever is still registered and waits a limited time for the register to empty.
 */
#include "app/jobs.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/pdf_read/pdf_read.h"
#include "core/utf8.h"

namespace kavrin_desktop::jobs {

JobError JobError::from(CoreError error) {
    namespace e = kavrin_core::error;
    if (error.is<e::Cancelled>()) return Cancelled{};
    if (auto* n = error.get_if<e::Network>()) {
        // Size is asked before status: an oversized answer with status 200 gives TooLarge, not
        // Service 200. The fault counts only when the status is 0.
        if (n->too_large) return TooLarge{n->text};
        if (n->status != 0) return Service{n->status, n->message};
        switch (n->fault) {
            case e::NetFault::Stalled: return Stalled{n->text};
            case e::NetFault::Damaged: return Damaged{n->message};
            case e::NetFault::Insecure: return Insecure{n->text};
            case e::NetFault::RedirectLoop: return RedirectLoop{n->text};
            case e::NetFault::BadHeader: return BadHeader{n->text};
            case e::NetFault::TooSlow: return TooSlow{n->text};
            case e::NetFault::RedirectRefused: return RedirectRefused{n->text};
            case e::NetFault::Unreachable: break;
        }
        return Offline{n->text};
    }
    if (auto* a = error.get_if<e::AiProvider>(); a && !a->missing_key.empty()) return MissingKey{a->missing_key};
    if (auto* c = error.get_if<e::Conversion>(); c && c->too_large) return DocumentTooLarge{error.display()};
    if (auto* c = error.get_if<e::Config>(); c && c->too_large) return PromptTooLarge{error.display()};
    if (auto* c = error.get_if<e::Config>(); c && !c->not_a_model.empty())
        return NotAModel{kavrin_core::utf8::lossy(c->not_a_model.native())};
    if (auto* u = error.get_if<e::Unauthenticated>()) return Message{u->text};
    if (auto* o = error.get_if<e::Other>()) return Failed{o->text};
    if (kavrin_core::pdf_read::is_no_pages(error)) return NoPages{error.display()};
    return Failed{error.display()};
}

const std::string& JobError::text() const {
    static const std::string empty;
    // The lambda names its return type to hand out a reference. A deduced type would be a string
    // copy, and text() would refer to a temporary already gone.
    return std::visit(
        [](const auto& v) -> const std::string& {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Cancelled>) {
                return empty;
            } else {
                return v.text;
            }
        },
        kind_);
}

LiveJobs& LiveJobs::instance() {
    // Leaked on purpose: a job thread may remove itself after static destructors have begun.
    static LiveJobs& live = *std::make_unique<LiveJobs>().release();
    return live;
}

uint64_t LiveJobs::add(CancelToken token) {
    std::lock_guard lock(mutex_);
    const uint64_t id = next_++;
    live_.emplace(id, std::move(token));
    return id;
}

void LiveJobs::remove(uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        live_.erase(id);
    }
    changed_.notify_all();
}

std::size_t LiveJobs::size() const {
    std::lock_guard lock(mutex_);
    return live_.size();
}

bool LiveJobs::stop_all(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The lock is held through the loop, so a job that returns at once waits in remove() until
    // wait_for lets go of the mutex.
    for (const auto& [id, token] : live_) token.cancel();
    return changed_.wait_for(lock, limit, [&] { return live_.empty(); });
}

void leave_process(int code, std::chrono::milliseconds grace) {
    LiveJobs::instance().stop_all(grace);
    // quick_exit does not flush the C streams, so it is done here, even when some jobs outlast the
    // grace.
    std::fflush(nullptr);
    std::quick_exit(code);
}

JobError panic_error(std::exception_ptr thrown) {
    try {
        // A null pointer skips the rethrow and ends as Unavailable with empty text.
        if (thrown) std::rethrow_exception(thrown);
    } catch (const std::bad_alloc& e) {
        return JobError::OutOfMemory{e.what()};
    } catch (...) {
    }
    return JobError::Unavailable{panic_message(thrown)};
}

std::string panic_message(std::exception_ptr thrown) {
    if (!thrown) return {};
    try {
        std::rethrow_exception(thrown);
    } catch (const char* text) {
        return text ? std::string(text) : std::string();
    } catch (const std::string& text) {
        return text;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

}  // namespace kavrin_desktop::jobs
