#include "numerics/DescriptiveStatistics.h"

#include <cmath>

namespace qv {
namespace {

// Σ(X − M)² − (Σ(X − M))²/N: the squared deviations about the stretch's own mean. Rounding can
// leave it slightly below 0 for (nearly) constant data; clamp so the root is defined.
double SumOfSquares(const TVector& X, int32_t LB, int32_t UB, double M) {
    const double n = UB - LB + 1;
    double sd = 0.0, sd2 = 0.0;
    for (int32_t i = LB; i <= UB; ++i) {
        const double d = X[i] - M;
        sd += d;
        sd2 += d * d;
    }
    const double ss = sd2 - sd * sd / n;
    return ss > 0.0 ? ss : 0.0;
}

}  // namespace

double MIN(const TVector& X, int32_t LB, int32_t UB) {
    double m = X[LB];
    for (int32_t i = LB + 1; i <= UB; ++i)
        if (X[i] < m) m = X[i];
    return m;
}

double MAX(const TVector& X, int32_t LB, int32_t UB) {
    double m = X[LB];
    for (int32_t i = LB + 1; i <= UB; ++i)
        if (X[i] > m) m = X[i];
    return m;
}

double MEAN(const TVector& X, int32_t LB, int32_t UB) {
    if (UB < LB) return 0.0;
    double sum = 0.0;
    for (int32_t i = LB; i <= UB; ++i) sum += X[i];
    return sum / (UB - LB + 1);
}

double STDEV(const TVector& X, int32_t LB, int32_t UB, double M) {
    if (UB - LB < 1) return 0.0;
    return std::sqrt(SumOfSquares(X, LB, UB, M) / (UB - LB));
}

double STDEVP(const TVector& X, int32_t LB, int32_t UB, double M) {
    if (UB < LB) return 0.0;
    return std::sqrt(SumOfSquares(X, LB, UB, M) / (UB - LB + 1));
}

}  // namespace qv
