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

// Calls work(i) for every item i of 0 .. count - 1 on `threads` threads (lowered to the count, at
// least 1) that each take the next item not yet taken, so that items of very different cost
// still keep every thread busy to the end. Each item must write only its own output. The call
// returns when all threads have ended; after a failure no further item is begun, and the
// failure of the lowest-numbered thread is rethrown.
void forEachClaimedItem(int64_t count, int threads, const std::function<void(int64_t)>& work);

}  // namespace qv
