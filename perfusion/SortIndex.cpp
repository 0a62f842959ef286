/*
 * Both functions order positions and leave the values untouched. IncSortIndex hands the work to
 * SORTARRAY, while DecSortIndex sorts its own permutation ascending and reads it backwards.
 */
#include "perfusion/SortIndex.h"

#include <utility>

#include "common/IndexSort.h"

namespace qv {

std::vector<int32_t> IncSortIndex(std::span<const float> values) {
    TSortArray a(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) a[i].VALUE = values[i];
    SORTARRAY(a, 2);
    std::vector<int32_t> index(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) index[i] = a[i].INDEX;
    return index;
}

std::vector<int32_t> DecSortIndex(std::span<const float> values) {
    const int32_t n = static_cast<int32_t>(values.size());
    std::vector<int32_t> p(values.size());
    for (int32_t i = 0; i < n; ++i) p[static_cast<std::size_t>(i)] = i;
    auto at = [&](int32_t k) { return values[static_cast<std::size_t>(p[static_cast<std::size_t>(k)])]; };
    int32_t gap = n == 2 ? 1 : (n - 1) / 2;
    while (gap > 0) {
        for (int32_t i = 0; i + gap <= n - 1; ++i) {
            int32_t j = i;
            while (at(j + gap) < at(j)) {
                std::swap(p[static_cast<std::size_t>(j)], p[static_cast<std::size_t>(j + gap)]);
                // A step that would fall below 0 lands on 0: with gap 2 and j 1, entries 0 and 2
                // are compared next.
                if (j > gap) {
                    j -= gap;
                } else {
                    j = 0;
                }
            }
        }
        if (n == 2) break;
        gap /= 2;
    }
    std::vector<int32_t> result(values.size());
    // Reading backwards also turns ties round: {5, 9, 9} gives 2, 1, 0, so the later of these two
    // equal peaks comes first.
    for (int32_t k = 0; k < n; ++k) result[static_cast<std::size_t>(k)] = p[static_cast<std::size_t>(n - 1 - k)];
    return result;
}

}  // namespace qv
