#include "numerics/Sorting.h"

#include <utility>

namespace qv {
namespace {

// The middle element is the partition value; the left part is sorted recursively and the right
// one in the loop, so the recursion depth stays with the smaller side only on balanced data.
template <typename Before>
void Sort(const TVector& X, int32_t L, int32_t R, Before before) {
    do {
        int32_t i = L;
        int32_t j = R;
        const double mid = X[L + (R - L) / 2];
        do {
            while (before(X[i], mid)) ++i;
            while (before(mid, X[j])) --j;
            if (i <= j) {
                std::swap(X[i], X[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (L < j) Sort(X, L, j, before);
        L = i;
    } while (L < R);
}

}  // namespace

void QSORT(const TVector& X, int32_t LB, int32_t UB) {
    if (LB < UB) Sort(X, LB, UB, [](double a, double b) { return a < b; });
}

void DQSORT(const TVector& X, int32_t LB, int32_t UB) {
    if (LB < UB) Sort(X, LB, UB, [](double a, double b) { return a > b; });
}

double MEDIAN(const TVector& X, int32_t LB, int32_t UB, bool SORTED) {
    const int32_t n = UB - LB + 1;
    if (n <= 0) return 0.0;
    const int32_t n2 = n / 2 + LB - 1;
    if (!SORTED) QSORT(X, LB, UB);
    if (n % 2 == 1) return X[n2 + 1];
    return 0.5 * (X[n2] + X[n2 + 1]);
}

}  // namespace qv
