#include "tools/SliceRuns.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace qv {

void forEachSliceRun(int32_t slices, int threads, const std::function<void(int32_t, int32_t)>& work) {
    if (slices <= 0) return;
    const int32_t n = std::clamp<int32_t>(threads, 1, slices);
    if (n == 1) {
        work(0, slices);
        return;
    }
    const int32_t q = slices / n;
    std::vector<std::exception_ptr> failures(static_cast<size_t>(n));
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(n - 1));
    auto run = [&](int32_t i) {
        const int32_t first = i * q;
        const int32_t last = (i == n - 1) ? slices : first + q;
        try {
            work(first, last);
        } catch (...) {
            failures[static_cast<size_t>(i)] = std::current_exception();
        }
    };
    try {
        for (int32_t i = 0; i < n - 1; ++i) workers.emplace_back(run, i);
    } catch (...) {
        for (auto& w : workers) w.join();
        throw;
    }
    run(n - 1);  // the calling thread takes the last run instead of idling
    for (auto& w : workers) w.join();
    for (auto& f : failures)
        if (f) std::rethrow_exception(f);
}

void forEachClaimedItem(int64_t count, int threads, const std::function<void(int64_t)>& work) {
    if (count <= 0) return;
    const int n = static_cast<int>(std::clamp<int64_t>(threads, 1, count));
    std::atomic<int64_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(static_cast<size_t>(n));
    auto run = [&](int i) {
        try {
            for (int64_t item; !failed.load(std::memory_order_relaxed) && (item = next++) < count;) work(item);
        } catch (...) {
            failures[static_cast<size_t>(i)] = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<size_t>(n - 1));
    try {
        for (int i = 1; i < n; ++i) workers.emplace_back(run, i);
    } catch (...) {
        failed = true;
        for (auto& w : workers) w.join();
        throw;
    }
    run(0);  // the calling thread works too
    for (auto& w : workers) w.join();
    for (auto& f : failures)
        if (f) std::rethrow_exception(f);
}

}  // namespace qv
