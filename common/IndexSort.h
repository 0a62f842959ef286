#pragma once
// Index sorting of float keys: the keys stay in place and only the INDEX fields are
// permuted, so that A[A[k].INDEX].VALUE ascends with k. The slice order of a series is
// taken from the shell sort (method 2), whose order of equal keys therefore matters.
#include <cstdint>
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

}  // namespace qv
