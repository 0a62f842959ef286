/*
 * Passes memory advice to the kernel for big voxel buffers. The order is reserve, advise, then
 * fill: advice has to precede the first touch, and filling within the reserved capacity keeps the
 * block that was advised.
 */
#include "common/LargeBlocks.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qv {

void adviseLargeBlock(const void* start, std::size_t bytes, int advice) {
    constexpr std::size_t kLarge = std::size_t{4} << 20;
    if (bytes < kLarge) return;
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<uintptr_t>(start);
    // Rounds inwards to whole pages, leaving neighbouring data out: with 4096-byte pages, a start
    // at 5000 moves up to 8192.
    const uintptr_t first = (begin + page - 1) / page * page, last = (begin + bytes) / page * page;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}

std::vector<int16_t> reserveLargeVoxels(std::size_t count) {
    std::vector<int16_t> storage;
    storage.reserve(count);
    adviseLargeBlock(storage.data(), count * sizeof(int16_t), MADV_HUGEPAGE);
    return storage;
}

std::vector<int16_t> zeroedLargeVoxels(std::size_t count) {
    std::vector<int16_t> storage = reserveLargeVoxels(count);
#ifdef MADV_POPULATE_WRITE
    adviseLargeBlock(storage.data(), count * sizeof(int16_t), MADV_POPULATE_WRITE);
#endif
    storage.resize(count);
    return storage;
}

}  // namespace qv
