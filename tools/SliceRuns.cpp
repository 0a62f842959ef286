#include "tools/SliceRuns.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace qv {

namespace {

// run(i) for i in 0 .. n - 1: 0 on the calling thread, the others on threads of their own. The
// call returns when all have ended and rethrows the failure of the lowest-numbered run. After
// a failure, or when a thread cannot be started, stop() is called so that the running ones can
// end early; a thread that cannot be started is rethrown once the others have ended.
void runOnThreads(int n, const std::function<void(int)>& run, const std::function<void()>& stop) {
    std::vector<std::exception_ptr> failures(static_cast<size_t>(n));
    auto guarded = [&](int i) {
        try {
            run(i);
        } catch (...) {
            failures[static_cast<size_t>(i)] = std::current_exception();
            stop();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(n - 1));
    try {
        for (int i = 1; i < n; ++i) workers.emplace_back(guarded, i);
    } catch (...) {
        stop();
        for (auto& w : workers) w.join();
        throw;
    }
    guarded(0);
    for (auto& w : workers) w.join();
    for (auto& f : failures)
        if (f) std::rethrow_exception(f);
}

}  // namespace

void forEachSliceRun(int32_t slices, int threads, const std::function<void(int32_t, int32_t)>& work) {
    if (slices <= 0) return;
    const int32_t n = std::clamp<int32_t>(threads, 1, slices);
    const int32_t q = slices / n;
    // A run's slices are fixed, so every run goes to its end.
    runOnThreads(
        n,
        [&](int i) {
            const int32_t first = i * q;
            work(first, i == n - 1 ? slices : first + q);
        },
        [] {});
}

void forEachClaimedItem(int64_t count, int threads, const std::function<void(int64_t)>& work) {
    if (count <= 0) return;
    const int n = static_cast<int>(std::clamp<int64_t>(threads, 1, count));
    std::atomic<int64_t> next{0};
    std::atomic<bool> failed{false};
    runOnThreads(
        n,
        [&](int) {
            for (int64_t item; !failed.load(std::memory_order_relaxed) && (item = next++) < count;) work(item);
        },
        [&] { failed = true; });
}

}  // namespace qv
