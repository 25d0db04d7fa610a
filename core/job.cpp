/*
 * Builds job contexts and passes their progress events to the sink.
 */
#include "core/job.h"

namespace kavrin_core::job {

JobContext JobContext::make(std::function<void(Progress)> sink) {
    return JobContext{CancelToken{}, std::make_shared<const std::function<void(Progress)>>(std::move(sink))};
}

JobContext JobContext::silent() {
    return make([](Progress) {});
}

void JobContext::emit(uint64_t done, uint64_t total, std::string message, bool is_download) const {
    // The pointer may be null, or its function empty; either way the event is dropped.
    if (sink && *sink) (*sink)(Progress{std::move(message), done, total, is_download});
}

}  // namespace kavrin_core::job
