#include "common/IndexSort.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace {

// The key seen at position k; comparisons with NaN are false, as the orders below expect.
float key(const TSortArray& a, int32_t k) { return a[static_cast<std::size_t>(a[static_cast<std::size_t>(k)].INDEX)].VALUE; }

int32_t& indexAt(TSortArray& a, int32_t k) { return a[static_cast<std::size_t>(k)].INDEX; }

void swapIndex(TSortArray& a, int32_t i, int32_t j) { std::swap(indexAt(a, i), indexAt(a, j)); }

// Restores the max-heap below position i within positions 0..m: sifts a hole to the bottom
// along the larger children (the left one on ties), then lets the saved entry climb back.
void sink(TSortArray& a, int32_t i, int32_t m) {
    const int32_t saved = indexAt(a, i);
    int32_t pos = i;
    for (;;) {
        const int32_t c1 = 2 * pos + 1;
        const int32_t c2 = 2 * pos + 2;
        if (c2 > m) {
            if (c1 <= m) {
                indexAt(a, pos) = indexAt(a, c1);
                pos = c1;
            }
            break;
        }
        const int32_t c = key(a, c1) < key(a, c2) ? c2 : c1;
        indexAt(a, pos) = indexAt(a, c);
        pos = c;
    }
    indexAt(a, pos) = saved;
    while (pos > i) {
        const int32_t p = (pos - 1) / 2;
        if (p < i || !(key(a, p) < key(a, pos))) break;
        swapIndex(a, p, pos);
        pos = p;
    }
}

}  // namespace

void HEAPSORT(TSortArray& a) {
    const int32_t high = static_cast<int32_t>(a.size()) - 1;
    if (high < 0) return;
    for (int32_t s = (high - 1) / 2; s >= 0; --s) sink(a, s, high);
    for (int32_t e = high; e >= 1; --e) {
        swapIndex(a, e, 0);
        sink(a, 0, e - 1);
    }
}

// Gaps High/2, halved down to 1 (two entries: gap 1). After a swap the walk steps back by
// the gap, or to position 0 when that would leave the array; it ends at the first pair in
// order. Equal keys are never exchanged within one pass, but may be across passes.
void SHELLSORT(TSortArray& a) {
    const int32_t n = static_cast<int32_t>(a.size());
    const int32_t high = n - 1;
    int32_t gap = n == 2 ? 1 : high / 2;
    while (gap > 0) {
        for (int32_t i = 0; i <= high - gap; ++i) {
            int32_t j = i;
            while (key(a, j + gap) < key(a, j)) {
                swapIndex(a, j, j + gap);
                j = j - gap < 0 ? 0 : j - gap;
            }
        }
        gap /= 2;
    }
}

void QUICKSORT(int32_t lo, int32_t hi, TSortArray& a) {
    if (lo >= hi) return;
    const float pivot = key(a, lo + (hi - lo) / 2);
    int32_t i = lo;
    int32_t j = hi;
    do {
        while (key(a, i) < pivot) ++i;
        while (pivot < key(a, j)) --j;
        if (i <= j) {
            swapIndex(a, i, j);
            ++i;
            --j;
        }
    } while (j > i);
    if (j > lo) QUICKSORT(lo, j, a);
    if (i < hi) QUICKSORT(i, hi, a);
}

void QSORT(TSortArray& a) { QUICKSORT(0, static_cast<int32_t>(a.size()) - 1, a); }

void SORTARRAY(TSortArray& a, int32_t method) {
    if (a.empty()) return;
    for (std::size_t i = 0; i < a.size(); ++i) a[i].INDEX = static_cast<int32_t>(i);
    if (method == 1) {
        HEAPSORT(a);
    } else if (method == 2) {
        SHELLSORT(a);
    } else {
        QSORT(a);
    }
}

std::vector<int32_t> IncSortIndex(std::span<const float> values) {
    TSortArray a(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) a[i].VALUE = values[i];
    SORTARRAY(a, 2);
    std::vector<int32_t> index(values.size());
    for (std::size_t i = 0; i < a.size(); ++i) index[i] = a[i].INDEX;
    return index;
}

std::vector<int32_t> DecSortIndex(std::span<const float> values) {
    std::vector<int32_t> index = IncSortIndex(values);
    std::reverse(index.begin(), index.end());
    return index;
}

}  // namespace qv
