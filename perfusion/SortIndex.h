#pragma once
// Index orders of float values by the shell sort whose handling of equal values the slice
// ordering and the time-to-peak map depend on.
#include <cstdint>
#include <span>
#include <vector>

namespace qv {

// Positions ordered so that the values read through them ascend (shell sort of the index
// sorter, method 2).
std::vector<int32_t> IncSortIndex(std::span<const float> values);

// Positions ordered by descending value: the ascending shell sort of the positions with gaps
// (n - 1) div 2 halved while above 0 (one pass of gap 1 for two values), equal values never
// exchanged, then reversed. The first entry is a position of a largest value.
std::vector<int32_t> DecSortIndex(std::span<const float> values);

}  // namespace qv
