/*
 * Allocates and frees the filters' scratch blocks, aligned to huge pages.
 */
#include "tools/WorkingVolume.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace qv {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* allocateWorkingMemory(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    // The size is rounded up to a multiple of the alignment: 1 byte becomes 2 MiB, 3 MiB become 4.
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (!block) throw std::bad_alloc();
    ::madvise(block, rounded, MADV_HUGEPAGE);  // a hint: without it the block still works
    return block;
}

void freeWorkingMemory(void* block) noexcept { std::free(block); }

}  // namespace qv
