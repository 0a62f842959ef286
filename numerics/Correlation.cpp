/*
 * Computes both statistics from deviations about a mean, and reports zero spread through the error
 * code instead of dividing by it.
 */
#include "numerics/Correlation.h"

#include <cmath>

#include "numerics/DescriptiveStatistics.h"
#include "numerics/ElementaryFunctions.h"

namespace qv {

double CORREL(const TVector& X, const TVector& Y, int32_t LB, int32_t UB) {
    const double n = UB - LB + 1;
    double xbar = 0.0, ybar = 0.0;
    for (int32_t i = LB; i <= UB; ++i) {
        xbar += X[i];
        ybar += Y[i];
    }
    xbar /= n;
    ybar /= n;
    double ssx = 0.0, ssy = 0.0, sp = 0.0;
    for (int32_t i = LB; i <= UB; ++i) {
        const double dx = X[i] - xbar, dy = Y[i] - ybar;
        ssx += dx * dx;
        ssy += dy * dy;
        sp += dx * dy;
    }
    // X = 1, 2, 3 with Y = 2, 4, 6 gives ssx 2, ssy 8 and sp 4, so denom is 4 and the result 1.
    const double denom = std::sqrt(ssx * ssy);
    if (!(denom > 0.0)) return DEFAULTVAL(MATSING, 0.0);
    SETERRCODE(MATOK);
    return sp / denom;
}

void STUDPAIRED(const TVector& X, const TVector& Y, int32_t LB, int32_t UB, double& T, int32_t& DOF) {
    TVector d;
    DIMVECTOR(d, UB);
    for (int32_t i = LB; i <= UB; ++i) d[i] = X[i] - Y[i];
    const double md = MEAN(d, LB, UB);
    const double sd = STDEV(d, LB, UB, md);
    DOF = UB - LB;
    if (sd == 0.0) {
        T = SGN(md) * MAXNUM;
        SETERRCODE(MATSING);
        return;
    }
    // Differences 1, 2, 3 have mean 2 and deviation 1: T = √3·2, about 3.46, with DOF 2.
    T = std::sqrt(static_cast<double>(UB - LB + 1)) * md / sd;
}

}  // namespace qv
