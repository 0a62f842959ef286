/*
 * Fits a saturation curve by least squares, weighted or not, through one shared routine.
 * GENINCEXPFIT stores the constant-term option in a thread flag, fills in start values where
 * needed, and hands model and derivatives to the nonlinear driver. The flag has to be set first,
 * because the parameter range, the start values and the model all read it.
 */
#include "numerics/IncreasingExponentialFit.h"

#include <cmath>

#include "numerics/ArithmeticFault.h"
#include "numerics/ElementaryFunctions.h"
#include "numerics/LinearSystems.h"
#include "numerics/NonlinearFit.h"

namespace qv {
namespace {

thread_local bool gIncConsTerm = false;

void GENINCEXPFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
                  bool ConsTerm, int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    FaultCheck check(Mode == OLS ? "INCEXPFIT" : "WINCEXPFIT");
    gIncConsTerm = ConsTerm;
    const int32_t first = incexpfit::FIRSTPARAM(), last = incexpfit::LASTPARAM;
    const TOptAlgo algo = GETOPTALGO();
    // The start values are computed for these three optimisers only; with another one B goes to
    // the driver as the caller left it.
    if ((algo == NL_MARQ || algo == NL_SIMP || algo == NL_BFGS) && NULLPARAM(B, first, last)) {
        incexpfit::APPROXFIT(Mode, X, Y, S, Lb, Ub, B);
        check.Poll();
    }
    if (MaxIter == 0) {
        check.Finish();
        return;
    }
    if (Mode == OLS)
        NLFIT(INCEXPFIT_FUNC, INCEXPFIT_DERIV, X, Y, Lb, Ub, MaxIter, Tol, B, first, last, V);
    else
        WNLFIT(INCEXPFIT_FUNC, INCEXPFIT_DERIV, X, Y, S, Lb, Ub, MaxIter, Tol, B, first, last, V);
    check.Finish();
}

}  // namespace

namespace incexpfit {

int32_t FIRSTPARAM() { return gIncConsTerm ? 0 : 1; }

// YMAX stands in for the plateau, which makes the curve a straight line in the logarithm. B[0] is
// always written, B[1] and B[2] only if the regression succeeds.
void APPROXFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               const TVector& B) {
    double ymin = Y[Lb], ymax = Y[Lb];
    for (int32_t k = Lb + 1; k <= Ub; ++k) {
        if (Y[k] < ymin) ymin = Y[k];
        if (Y[k] > ymax) ymax = Y[k];
    }
    B[0] = gIncConsTerm ? ymin : 0.0;
    TVector x1, y1, s1, a;
    TMatrix v2;
    DIMVECTOR(x1, Ub);
    DIMVECTOR(y1, Ub);
    DIMVECTOR(s1, Ub);
    DIMVECTOR(a, 1);
    DIMMATRIX(v2, 1, 1);
    // Kept points are packed from Lb on. If all Y are equal none is kept, p stays Lb - 1, and
    // WLINFIT reports a singular system.
    int32_t p = Lb - 1;
    for (int32_t k = Lb; k <= Ub; ++k) {
        const double z = ymax - Y[k];
        // The points at the maximum have no logarithm and are left out.
        if (!(z > 0.0)) continue;
        ++p;
        x1[p] = X[k];
        y1[p] = std::log(z);
        // An error s in y becomes about s / z in ln z. With YMAX = 10, y = 8 gives z = 2 and
        // deviation 0.5, y = 0 gives 0.1, so points near the plateau count less.
        s1[p] = 1.0 / z;
        if (Mode == WLS) s1[p] = s1[p] * S[k];
    }
    WLINFIT(x1, y1, s1, Lb, p, a, v2);
    if (MATHERR() == 0) {
        B[1] = std::exp(a[0]);
        B[2] = -a[1];
    }
}

}  // namespace incexpfit

double INCEXPFIT_FUNC(double X, const TVector& B) {
    const double y = B[1] * (1.0 - EXPO(-B[2] * X));
    return gIncConsTerm ? B[0] + y : y;
}

void INCEXPFIT_DERIV(double X, double Y, const TVector& B, const TVector& D) {
    (void)Y;
    const double e = EXPO(-B[2] * X);
    // Written with or without a constant term, so D must reach down to index 0.
    D[0] = 1.0;
    D[1] = 1.0 - e;
    D[2] = B[1] * X * e;
}

void INCEXPFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, bool ConsTerm, int32_t MaxIter,
               double Tol, const TVector& B, const TMatrix& V) {
    // The empty S is acceptable because the OLS path does not read it.
    GENINCEXPFIT(OLS, X, Y, TVector(), Lb, Ub, ConsTerm, MaxIter, Tol, B, V);
}

void WINCEXPFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, bool ConsTerm,
                int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    GENINCEXPFIT(WLS, X, Y, S, Lb, Ub, ConsTerm, MaxIter, Tol, B, V);
}

}  // namespace qv
