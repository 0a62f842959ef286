/*
 * Fits a sum of decaying exponentials, optionally with a constant, to plain or weighted data. Both
 * entry points go through GENEXPFIT, which records the model's shape in gExp, may compute starting
 * values with APPROXFIT, and then hands EXPFIT_FUNC and EXPFIT_DERIV to the nonlinear fitter. In
 * B, index 0 is the constant, and each term i keeps its amplitude at 2i - 1 and its rate at 2i.
 */
#include "numerics/ExponentialFit.h"

#include "numerics/ArithmeticFault.h"
#include "numerics/ElementaryFunctions.h"
#include "numerics/LinearSystems.h"
#include "numerics/NonlinearFit.h"
#include "numerics/PolynomialRoots.h"
#include "numerics/Sorting.h"

namespace qv {
namespace {

struct ExpFlags {
    int32_t GNEXP = 1;
    bool GCONSTERM = false;
};
// The callbacks receive only X and B, so the model's shape reaches them here. Another fit on the
// same thread replaces it.
thread_local ExpFlags gExp;

void Regress(TRegMode Mode, const TMatrix& U, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
             int32_t NVar, bool ConsTerm, const TVector& P, const TMatrix& V) {
    if (Mode == OLS)
        MULFIT(U, Y, Lb, Ub, NVar, ConsTerm, P, V);
    else
        WMULFIT(U, Y, S, Lb, Ub, NVar, ConsTerm, P, V);
}

void GENEXPFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               int32_t NExp, bool ConsTerm, int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    FaultCheck check(Mode == OLS ? "EXPFIT" : "WEXPFIT");
    // Must precede FIRSTPARAM and LASTPARAM, which read these fields.
    gExp.GNEXP = NExp;
    gExp.GCONSTERM = ConsTerm;
    const int32_t first = expfit::FIRSTPARAM(), last = expfit::LASTPARAM();
    const TOptAlgo algo = GETOPTALGO();
    if ((algo == NL_MARQ || algo == NL_SIMP || algo == NL_BFGS) && NULLPARAM(B, first, last)) {
        expfit::APPROXFIT(Mode, X, Y, S, Lb, Ub, B);
        check.Poll();
    }
    // With no iterations allowed, B keeps its starting values and V is not filled.
    if (MaxIter == 0) {
        check.Finish();
        return;
    }
    if (Mode == OLS)
        NLFIT(EXPFIT_FUNC, EXPFIT_DERIV, X, Y, Lb, Ub, MaxIter, Tol, B, first, last, V);
    else
        WNLFIT(EXPFIT_FUNC, EXPFIT_DERIV, X, Y, S, Lb, Ub, MaxIter, Tol, B, first, last, V);
    check.Finish();
}

}  // namespace

namespace expfit {

int32_t FIRSTPARAM() { return gExp.GCONSTERM ? 0 : 1; }
int32_t LASTPARAM() { return 2 * gExp.GNEXP; }

// Avoids iteration by regressing y on powers of x and repeated integrals of y, whose coefficients
// determine the rates; a second regression then gives the amplitudes. On an early return only B[0]
// may have been written.
void APPROXFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               const TVector& B) {
    const int32_t nexp = gExp.GNEXP, m = 2 * nexp - 1;
    TVector x1, y1, p, c, alpha;
    TMatrix u, v2;
    TCompVector z;
    DIMVECTOR(x1, Ub);
    DIMVECTOR(y1, Ub);
    DIMVECTOR(p, m);
    DIMMATRIX(v2, m, m);
    DIMMATRIX(u, Ub, m);
    DIMVECTOR(c, nexp);
    DIMVECTOR(alpha, nexp);
    DIMCOMPVECTOR(z, nexp);
    for (int32_t k = Lb; k <= Ub; ++k) {
        x1[k] = X[k];
        y1[k] = Y[k];
    }
    // Abscissas from 0, so the integrals start there.
    if (X[Lb] != 0.0)
        for (int32_t k = Lb; k <= Ub; ++k) x1[k] = x1[k] - X[Lb];
    if (gExp.GCONSTERM) {
        double ymin = y1[Lb];
        for (int32_t k = Lb + 1; k <= Ub; ++k)
            if (y1[k] < ymin) ymin = y1[k];
        // Staying below a positive minimum keeps the rest positive: a minimum of 10 gives B[0] = 9
        // and leaves at least 1.
        B[0] = static_cast<double>(0.9L * ymin);
        for (int32_t k = Lb; k <= Ub; ++k) y1[k] = y1[k] - B[0];
    }
    if (nexp > 1)
        for (int32_t k = Lb + 1; k <= Ub; ++k) {
            u[k][1] = x1[k];
            for (int32_t i = 2; i <= nexp - 1; ++i) u[k][i] = u[k][i - 1] * x1[k];
        }
    // Trapezoidal rule, each column integrating the one before. Row Lb is not filled here and has
    // to be zero from DIMMATRIX, as the integrals start there.
    for (int32_t k = Lb + 1; k <= Ub; ++k) {
        const double h = 0.5 * (x1[k] - x1[k - 1]);
        u[k][nexp] = u[k - 1][nexp] + (y1[k] + y1[k - 1]) * h;
        for (int32_t i = nexp + 1; i <= m; ++i) u[k][i] = u[k - 1][i] + (u[k][i - 1] + u[k - 1][i - 1]) * h;
    }
    Regress(Mode, u, y1, S, Lb, Ub, m, true, p, v2);
    if (MATHERR() != 0) return;
    // Builds the polynomial whose roots are the rates. For rates 1 and 3 the integral coefficients
    // are -4 and -3, giving z² - 4z + 3.
    c[nexp] = 1.0;
    for (int32_t i = 1; i <= nexp; ++i) c[nexp - i] = i % 2 == 1 ? p[nexp + i - 1] : -p[nexp + i - 1];
    if (ROOTPOL(c, nexp, z) != nexp) {
        SETERRCODE(MATNONCONV);
        return;
    }
    for (int32_t i = 1; i <= nexp; ++i) alpha[i] = z[i].X;
    DQSORT(alpha, 1, nexp);
    // With the rates fixed the model is linear in the amplitudes, so u is refilled for an ordinary
    // regression.
    for (int32_t k = Lb; k <= Ub; ++k)
        for (int32_t i = 1; i <= nexp; ++i) u[k][i] = EXPO(-alpha[i] * x1[k]);
    Regress(Mode, u, y1, S, Lb, Ub, nexp, false, p, v2);
    if (MATHERR() != 0) return;
    for (int32_t i = 1; i <= nexp; ++i) {
        // Amplitudes referred back to x = 0.
        if (X[Lb] != 0.0) p[i] = EXPO(alpha[i] * X[Lb]) * p[i];
        B[2 * i - 1] = p[i];
        B[2 * i] = alpha[i];
    }
}

}  // namespace expfit

double EXPFIT_FUNC(double X, const TVector& B) {
    double sum = gExp.GCONSTERM ? B[0] : 0.0;
    for (int32_t i = 1; i <= gExp.GNEXP; ++i) sum = sum + B[2 * i - 1] * EXPO(-B[2 * i] * X);
    return sum;
}

void EXPFIT_DERIV(double X, double Y, const TVector& B, const TVector& D) {
    (void)Y;
    // Set even without a constant term, so D needs an index 0 in either case.
    D[0] = 1.0;
    for (int32_t i = 1; i <= gExp.GNEXP; ++i) {
        const double e = EXPO(-B[2 * i] * X);
        D[2 * i - 1] = e;
        D[2 * i] = -X * B[2 * i - 1] * e;
    }
}

void EXPFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, int32_t NExp, bool ConsTerm,
            int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    // The empty weight vector is never read in OLS mode.
    GENEXPFIT(OLS, X, Y, TVector(), Lb, Ub, NExp, ConsTerm, MaxIter, Tol, B, V);
}

void WEXPFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, int32_t NExp,
             bool ConsTerm, int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    GENEXPFIT(WLS, X, Y, S, Lb, Ub, NExp, ConsTerm, MaxIter, Tol, B, V);
}

}  // namespace qv
