// The benchmarks' process timer: a program that ends with 0 is timed, a failing one is reported,
// and a parent whose children are reaped by the system (wait gives ECHILD) is told so at once
// instead of waiting for ever.
#include "../../bench/bench_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <future>

TEST(BenchProcess, TimesAProgramAndReportsAFailingOne) {
    EXPECT_GE(RunOnce({"true"}).vWallMs, 0.0);
    EXPECT_LT(RunOnce({"false"}).vWallMs, 0.0);
    EXPECT_LT(RunOnce({"/nonexistent/program"}).vWallMs, 0.0);
}

TEST(BenchProcess, ChildrenReapedByTheSystemEndTheWait) {
    struct sigaction tIgnore = {}, tOld = {};
    tIgnore.sa_handler = SIG_IGN;
    sigaction(SIGCHLD, &tIgnore, &tOld);
    auto tRun = std::async(std::launch::async, [] { return RunOnce({"true"}); });
    bool isEnded = tRun.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    sigaction(SIGCHLD, &tOld, nullptr);
    ASSERT_TRUE(isEnded) << "the wait did not end";
    EXPECT_LT(tRun.get().vWallMs, 0.0);
}

TEST(BenchProcess, RatiosArePairedAndSpread) {
    std::vector<double> avRatio = PairRatios({2.0, 9.0, 3.0}, {1.0, 3.0, 3.0});
    ASSERT_EQ(avRatio.size(), 3u);
    Spread t = SpreadOf(avRatio);
    EXPECT_DOUBLE_EQ(t.vMin, 1.0);
    EXPECT_DOUBLE_EQ(t.vMedian, 2.0);
    EXPECT_DOUBLE_EQ(t.vMax, 3.0);
}
