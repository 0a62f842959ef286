// Work shared among threads: every item done once, failures passed on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tools/SliceRuns.h"

namespace qv {
namespace {

TEST(ClaimedItems, EveryItemOnceAndTheFirstFailureRethrown) {
    for (const int64_t count : {0, 1, 7, 1000}) {
        for (const int threads : {-1, 1, 3, 16}) {
            SCOPED_TRACE(std::to_string(count) + " items, " + std::to_string(threads) + " threads");
            std::vector<std::atomic<int>> done(static_cast<std::size_t>(count));
            forEachClaimedItem(count, threads, [&](int64_t i) { ++done[static_cast<std::size_t>(i)]; });
            for (const auto& d : done) EXPECT_EQ(d.load(), 1);
        }
    }
    // After a failure no new item begins, and the call ends with the failure. The other items
    // take a while each, so that the other threads cannot finish them all while the failure
    // is still being thrown (which is slow in the sanitizer build).
    std::atomic<int64_t> begun{0};
    EXPECT_THROW(forEachClaimedItem(100000, 4,
                                    [&](int64_t i) {
                                        ++begun;
                                        if (i == 10) throw std::runtime_error("item 10");
                                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                                    }),
                 std::runtime_error);
    EXPECT_LT(begun.load(), 100000);
}

}  // namespace
}  // namespace qv
