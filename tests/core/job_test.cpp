/*
 * Checks that copies of a cancel token share one state, that cancelling twice is harmless, and
 * that a job context hands each report to its callback.
 */
#include "core/job.h"

#include <gtest/gtest.h>

using namespace kavrin_core::job;

TEST(CancelToken, CancelIsSharedAndSticky) {
    CancelToken a;
    CancelToken b = a;
    EXPECT_TRUE(a.check().has_value());
    b.cancel();
    b.cancel();
    EXPECT_TRUE(a.is_cancelled());
    ASSERT_FALSE(a.check().has_value());
    EXPECT_EQ(a.check().error().display(), "operation cancelled");
    EXPECT_FALSE(CancelToken{}.is_cancelled());
}

TEST(JobContext, EmitsEventsSynchronously) {
    std::vector<Progress> got;
    auto ctx = JobContext::make([&](Progress p) { got.push_back(std::move(p)); });
    ctx.report(1, 3, "page");
    ctx.report_download(10, 0, "uzb.traineddata");
    // Read right after the two reports with no waiting, so the callback has to finish before
    // report returns.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (Progress{"page", 1, 3, false}));
    EXPECT_EQ(got[1], (Progress{"uzb.traineddata", 10, 0, true}));
    auto silent = JobContext::silent();
    for (int i = 0; i < 100; ++i) silent.report(i, 100, "x");
    EXPECT_FALSE(silent.cancel.is_cancelled());
}
