#pragma once
// Splits the slices of a volume into contiguous runs, one per worker thread. Every filter
// writes only its own run's output slices and reads a shared, unchanging input, so the result
// is the same for any worker count.
#include <cstdint>
#include <functional>

namespace qv {

// Calls work(first, last) for each run [first, last) of the slices 0 .. slices - 1: n runs of
// slices / n slices, the last taking the remainder, with n = threads lowered to the slice count
// (at least 1). The runs go to worker threads; the call returns when all have ended, and
// rethrows the first failure of a worker (an allocation failure, say) after that.
void forEachSliceRun(int32_t slices, int threads, const std::function<void(int32_t, int32_t)>& work);

}  // namespace qv
