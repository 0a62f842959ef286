#pragma once
// Scratch memory of a volume's size for the filters. Such blocks are fresh memory every call,
// and faulting them in page by page can cost more than the filter itself; the block is
// therefore aligned and offered to the kernel for huge pages, which cuts the faults about
// five-hundred-fold where transparent huge pages are on request ("madvise").
#include <cstddef>
#include <memory>

namespace qv {

void* allocateWorkingMemory(std::size_t bytes);  // throws std::bad_alloc
void freeWorkingMemory(void* block) noexcept;

struct WorkingMemoryFree {
    void operator()(void* block) const noexcept { freeWorkingMemory(block); }
};

// count elements, not initialised.
template <typename V>
std::unique_ptr<V[], WorkingMemoryFree> makeWorkingVolume(std::size_t count) {
    return std::unique_ptr<V[], WorkingMemoryFree>(static_cast<V*>(allocateWorkingMemory(count * sizeof(V))));
}

template <typename V>
using WorkingVolume = std::unique_ptr<V[], WorkingMemoryFree>;

}  // namespace qv
