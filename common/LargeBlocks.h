#pragma once
// Advice to the kernel on large blocks of memory. A volume's storage offered for huge pages
// before its first touch takes a few hundred page faults instead of a hundred thousand where
// huge pages are on request ("madvise"); advice the system refuses (an older kernel, huge pages
// turned off) changes nothing but the speed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// Advice (madvise) on the whole pages inside [start, start + bytes), for blocks of 4 MiB and more.
void adviseLargeBlock(const void* start, std::size_t bytes, int advice);

// An empty vector with room for count voxels, its block offered for huge pages.
std::vector<int16_t> reserveLargeVoxels(std::size_t count);

// count zero voxels in such a block, its pages mapped in one call before the zeros are written.
std::vector<int16_t> zeroedLargeVoxels(std::size_t count);

}  // namespace qv
