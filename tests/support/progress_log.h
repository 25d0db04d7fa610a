// A job context that records every progress event it is given, for tests of long work.
#pragma once

#include <mutex>
#include <vector>

#include "core/job.h"

namespace kavrin_test {

struct ProgressLog {
    std::mutex mutex;
    std::vector<kavrin_core::job::Progress> list;
    kavrin_core::job::JobContext ctx = kavrin_core::job::JobContext::make([this](kavrin_core::job::Progress p) {
        std::lock_guard hold(mutex);
        list.push_back(std::move(p));
    });

    size_t size() {
        std::lock_guard hold(mutex);
        return list.size();
    }
};

}  // namespace kavrin_test
