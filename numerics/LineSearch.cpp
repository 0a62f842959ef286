/*
 * Finds the lowest point of a function along a line and tests vectors for convergence. LINMIN
 * first strides downhill until the value stops falling, which brackets a minimum, then narrows the
 * bracket by golden sections. X stays the fixed base of all trial points and is moved once, at the
 * end.
 */
#include "numerics/LineSearch.h"

#include <cmath>
#include <utility>

#include "numerics/ArithmeticFault.h"

namespace qv {

void LINMIN(TFuncNVar Func, const TVector& X, const TVector& DeltaX, int32_t Lb, int32_t Ub, double& R,
            int32_t MaxIter, double Tol, double& F_min) {
    FaultCheck check("LINMIN");
    const double minTol = Tol < 1.4901161193847656e-8 ? 1.4901161193847656e-8 : Tol;
    // R is also an input that scales the first step. With R = 0 or a zero DeltaX all trial points
    // coincide with X, and R comes out 0.
    if (R < 0.0) R = 1.0;
    double norm = 0.0;
    for (int32_t i = Lb; i <= Ub; ++i) norm += DeltaX[i] * DeltaX[i];
    norm = std::sqrt(norm);
    double a = 0.0, b = R * norm;

    // Trial points start as a copy of X, so components outside Lb..Ub keep X's values.
    TVector p;
    DIMVECTOR(p, Ub);
    for (int32_t i = 0; i <= Ub; ++i) p[i] = X[i];
    auto at = [&](double t) {
        for (int32_t i = Lb; i <= Ub; ++i) p[i] = X[i] + t * DeltaX[i];
        return Func(p);
    };

    double fa = Func(X);
    double fb = at(b);
    // The swap makes a to b the downhill direction, so c is looked for beyond the lower point.
    if (fa < fb) {
        std::swap(a, b);
        std::swap(fa, fb);
    }
    double c = b + GOLD * (b - a);
    double fc = at(c);
    // Bracketing stops at non-finite steps or values: an objective that keeps falling towards
    // minus infinity would otherwise drive the step to infinity.
    while (fc < fb && std::isfinite(fc) && std::isfinite(c)) {
        a = b;
        b = c;
        fa = fb;
        fb = fc;
        c = b + GOLD * (b - a);
        fc = at(c);
    }
    if (c < a) {
        std::swap(a, c);
        std::swap(fa, fc);
    }
    double r0 = a, r3 = c, r1, r2, f1, f2;
    // The new inner point goes into the longer part of the bracket; the other inner point is b,
    // whose value is known.
    if (c - b > b - a) {
        r1 = b;
        f1 = fb;
        r2 = b + CGOLD * (c - b);
        f2 = at(r2);
    } else {
        r1 = b - CGOLD * (b - a);
        f1 = at(r1);
        r2 = b;
        f2 = fb;
    }
    int32_t iter = 0;
    while (iter <= MaxIter && std::fabs(r3 - r0) > minTol * (std::fabs(r1) + std::fabs(r2))) {
        // The minimum lies on the side of the lower inner value. The other inner point is reused,
        // so a step costs one evaluation.
        if (f1 > f2) {
            r0 = r1;
            r1 = r2;
            f1 = f2;
            r2 = r1 + CGOLD * (r3 - r1);
            f2 = at(r2);
        } else {
            r3 = r2;
            r2 = r1;
            f2 = f1;
            r1 = r2 - CGOLD * (r2 - r0);
            f1 = at(r1);
        }
        ++iter;
    }
    if (f2 > f1) {
        R = r1;
        F_min = f1;
    } else {
        R = r2;
        F_min = f2;
    }
    for (int32_t i = Lb; i <= Ub; ++i) X[i] = X[i] + R * DeltaX[i];
    SETERRCODE(iter > MaxIter ? OPTNONCONV : OPTOK);
    check.Finish();
}

bool COMPVEC(const TVector& X, const TVector& XRef, int32_t Lb, int32_t Ub, double Tol) {
    int32_t i = Lb;
    bool ok;
    do {
        double itol = std::fabs(XRef[i]) * Tol;
        // The floor lets components compare when XRef is 0. For XRef = 200 and Tol = 0.001 the
        // limit is 0.2, so 200.1 agrees and 200.3 does not; a not-a-number never agrees.
        if (itol < MACHEP) itol = MACHEP;
        ok = std::fabs(X[i] - XRef[i]) < itol;
        ++i;
    } while (ok && i <= Ub);
    return ok;
}

}  // namespace qv
