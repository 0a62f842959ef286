#include "numerics/AxisScaling.h"

#include <cmath>

#include "numerics/ElementaryFunctions.h"

namespace qv {
namespace {

// Halving and doubling from a power of ten reaches any range of divisions within a few passes;
// a range that no step fits (MINDIV > MAXDIV, or one the step jumps across) would otherwise
// halve and double for ever.
constexpr int32_t kMaxStepPasses = 64;
// The limits move one step at a time; a step below the spacing of doubles near an end would
// never move them.
constexpr int32_t kMaxLimitPasses = 64;

}  // namespace

void INTERVAL(double X1, double X2, int32_t MINDIV, int32_t MAXDIV, double& MIN, double& MAX, double& STEP) {
    if (!(X2 > X1) || !std::isfinite(X1) || !std::isfinite(X2)) return;
    const double h = X2 - X1;
    if (!std::isfinite(h)) return;
    double r = std::trunc(LOG10(h));
    if (h < 1.0) r -= 1.0;
    double step = EXP10(r);
    if (!(step > 0.0)) return;
    bool settled = false;
    for (int32_t pass = 0; pass < kMaxStepPasses; ++pass) {
        const double k = std::trunc(h / step);
        if (k < MINDIV)
            step *= 0.5;
        else if (k > MAXDIV)
            step *= 2.0;
        else {
            settled = true;
            break;
        }
    }
    if (!settled) return;
    double lo = std::trunc(X1 / step) * step;
    double hi = std::trunc(X2 / step) * step;
    for (int32_t pass = 0; lo > X1 && pass < kMaxLimitPasses; ++pass) lo -= step;
    for (int32_t pass = 0; hi < X2 && pass < kMaxLimitPasses; ++pass) hi += step;
    if (!(lo <= X1 && hi >= X2)) return;
    MIN = lo;
    MAX = hi;
    STEP = step;
}

void AUTOSCALE(const TVector& X, int32_t LB, int32_t UB, TScale SCALE, double& XMIN, double& XMAX, double& XSTEP) {
    double x1 = X[LB], x2 = X[LB];
    for (int32_t i = LB; i <= UB; ++i) {
        if (X[i] < x1)
            x1 = X[i];
        else if (X[i] > x2)
            x2 = X[i];
    }
    if (SCALE == LinScale) {
        INTERVAL(x1, x2, 2, 6, XMIN, XMAX, XSTEP);
        return;
    }
    XMIN = 0.001;
    XMAX = 1000.0;
    XSTEP = 10.0;
    if (x1 <= 0.0) return;
    double lo = std::trunc(LOG10(x1));
    if (x1 < 1.0) lo -= 1.0;
    double hi = std::trunc(LOG10(x2));
    if (x2 > 1.0) hi += 1.0;
    XMIN = EXP10(lo);
    XMAX = EXP10(hi);
}

}  // namespace qv
