#pragma once
// Index sorting of float keys: the keys stay in place and only the INDEX fields are
// permuted, so that A[A[k].INDEX].VALUE ascends with k. The slice order of a series is
// taken from the shell sort (method 2), whose order of equal keys therefore matters.
#include <cstdint>
#include <span>
#include <vector>

namespace qv {

struct TSort {
    int32_t INDEX;
    float VALUE;
};
using TSortArray = std::vector<TSort>;

// Numbers the entries 0..n-1, then sorts: 1 heap sort, 2 shell sort, anything else quick sort.
void SORTARRAY(TSortArray& a, int32_t method);

void HEAPSORT(TSortArray& a);
void SHELLSORT(TSortArray& a);
void QSORT(TSortArray& a);
void QUICKSORT(int32_t lo, int32_t hi, TSortArray& a);

// Positions ordered so that the values read through them ascend, by the shell sort: equal
// values come out in the order its passes leave them.
std::vector<int32_t> IncSortIndex(std::span<const float> values);

// The ascending order read from the end: the first entry is a position of a largest value.
std::vector<int32_t> DecSortIndex(std::span<const float> values);

}  // namespace qv
