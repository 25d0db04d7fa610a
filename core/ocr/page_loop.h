// The loop every page run shares: cancel check and "{i+1}/{n}" progress before each
// page, "{n}/{n}" after the last.
#pragma once

#include <cstddef>

#include <fmt/format.h>

#include "core/error.h"
#include "core/job.h"

namespace kavrin_core::ocr {

// `page(i)` returns Result<void>; its first failure ends the loop.
template <class Page>
Result<void> each_page(std::size_t n, const job::JobContext& ctx, Page&& page) {
    for (std::size_t i = 0; i < n; ++i) {
        KV_CHECK(ctx.cancel.check());
        ctx.report(i, n, fmt::format("{}/{}", i + 1, n));
        KV_CHECK(page(i));
    }
    ctx.report(n, n, fmt::format("{}/{}", n, n));
    return {};
}

}  // namespace kavrin_core::ocr
