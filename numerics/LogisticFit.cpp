/*
 * Fits a sigmoid by nonlinear least squares. Both public fits go through GENLOGIFIT, which stores
 * the two variant options in gLogi before anything else; the parameter range, start values, curve
 * and derivatives all read them there, because the driver's callbacks receive no options. A later
 * fit on the same thread therefore changes what LOGIFIT_FUNC returns for the same B.
 */
#include "numerics/LogisticFit.h"

#include <cmath>

#include "numerics/ArithmeticFault.h"
#include "numerics/ElementaryFunctions.h"
#include "numerics/LinearSystems.h"
#include "numerics/NonlinearFit.h"

namespace qv {
namespace {

struct LogisticFlags {
    bool GCONSTERM = false;
    bool GGENERAL = false;
};
thread_local LogisticFlags gLogi;

void GENLOGIFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
                bool ConsTerm, bool General, int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    FaultCheck check(Mode == OLS ? "LOGIFIT" : "WLOGIFIT");
    gLogi.GCONSTERM = ConsTerm;
    gLogi.GGENERAL = General;
    const int32_t first = logifit::FIRSTPARAM(), last = logifit::LASTPARAM();
    const TOptAlgo algo = GETOPTALGO();
    // Only the fitted range is tested, so a zero B[0] does not count without the constant term. A
    // single zero replaces all the start values, including those the caller had set.
    if ((algo == NL_MARQ || algo == NL_SIMP || algo == NL_BFGS) && NULLPARAM(B, first, last)) {
        logifit::APPROXFIT(Mode, X, Y, S, Lb, Ub, B);
        check.Poll();
    }
    if (MaxIter == 0) {
        check.Finish();
        return;
    }
    if (Mode == OLS)
        NLFIT(LOGIFIT_FUNC, LOGIFIT_DERIV, X, Y, Lb, Ub, MaxIter, Tol, B, first, last, V);
    else
        WNLFIT(LOGIFIT_FUNC, LOGIFIT_DERIV, X, Y, S, Lb, Ub, MaxIter, Tol, B, first, last, V);
    check.Finish();
}

}  // namespace

namespace logifit {

int32_t FIRSTPARAM() { return gLogi.GCONSTERM ? 0 : 1; }
int32_t LASTPARAM() { return gLogi.GGENERAL ? 4 : 3; }

void APPROXFIT(TRegMode Mode, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
               const TVector& B) {
    double xmin = X[Lb], xmax = X[Ub];
    int32_t imin = Lb, imax = Ub;
    for (int32_t k = Lb; k <= Ub; ++k) {
        if (X[k] < xmin) {
            xmin = X[k];
            imin = k;
        } else if (X[k] > xmax) {
            xmax = X[k];
            imax = k;
        }
    }
    // The levels are the Y values at the smallest and largest X, not the extremes of Y, so a
    // falling curve works too: levels 10 and 2 with Y = 4 give z = -8 / -6 - 1 = 0.33, still
    // positive.
    B[0] = gLogi.GCONSTERM ? Y[imin] : 0.0;
    B[1] = Y[imax];
    const double db = B[1] - B[0];

    TVector xx, yy, ss, a;
    TMatrix v2;
    DIMVECTOR(xx, Ub);
    DIMVECTOR(yy, Ub);
    DIMVECTOR(ss, Ub);
    DIMVECTOR(a, 1);
    DIMMATRIX(v2, 1, 1);
    // Usable points are packed from Lb on, so p ends as the upper index of the regression data.
    int32_t p = Lb - 1;
    for (int32_t k = Lb; k <= Ub; ++k) {
        // A point on the first level would make dy zero in the division below.
        if (Y[k] == B[0]) continue;
        const double dy = Y[k] - B[0];
        // With levels 0 and 10, Y = 2 gives z = 10 / 2 - 1 = 4, and ss becomes 10 / (2 * 2 * 4) =
        // 0.625.
        const double z = db / dy - 1.0;
        // Only points strictly between the two levels have a logarithm.
        if (!(z > 0.0)) continue;
        ++p;
        xx[p] = X[k];
        yy[p] = std::log(z);
        // Standard deviation of ln z when y has standard deviation 1.
        ss[p] = std::fabs(db / (dy * dy * z));
        if (Mode == WLS) ss[p] = ss[p] * S[k];
    }
    WLINFIT(xx, yy, ss, Lb, p, a, v2);
    // After a failed regression B[2] and B[3] keep the caller's values; if one of them is zero,
    // NLFIT and WNLFIT stop with NLNULLPAR for the optimisers that need start values.
    if (MATHERR() == 0) {
        B[2] = -a[1];
        B[3] = a[0];
    }
    if (gLogi.GGENERAL) B[4] = 1.0;
}

}  // namespace logifit

double LOGIFIT_FUNC(double X, const TVector& B) {
    double d = 1.0 + EXPO(-B[2] * X + B[3]);
    if (gLogi.GGENERAL) d = POWER(d, B[4]);
    return gLogi.GCONSTERM ? B[0] + (B[1] - B[0]) / d : B[1] / d;
}

void LOGIFIT_DERIV(double X, double Y, const TVector& B, const TVector& D) {
    (void)Y;
    // Without the constant term the lower level is 0, whatever the caller left in B[0].
    const double c = (gLogi.GCONSTERM ? B[0] : 0.0) - B[1];
    const double q = EXPO(-B[2] * X + B[3]);
    const double r = 1.0 / (1.0 + q);
    const double s = gLogi.GGENERAL ? POWER(r, B[4]) : r;
    // D[0] is written even when B[0] is not fitted, so D needs an element 0 in every variant.
    D[0] = 1.0 - s;
    D[1] = s;
    // q·r = q/(1 + q) is at most 1: forming it first keeps a huge q from overflowing c·q.
    D[3] = c * (q * r) * s;
    if (gLogi.GGENERAL) D[3] = D[3] * B[4];
    // The exponent changes by -X per unit of B[2] and by 1 per unit of B[3], so this reuses D[3]
    // and must come after its scaling by B[4].
    D[2] = -X * D[3];
    if (gLogi.GGENERAL) D[4] = -c * s * LOG(r);
}

void LOGIFIT(const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, bool ConsTerm, bool General,
             int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    GENLOGIFIT(OLS, X, Y, TVector(), Lb, Ub, ConsTerm, General, MaxIter, Tol, B, V);
}

void WLOGIFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub, bool ConsTerm,
              bool General, int32_t MaxIter, double Tol, const TVector& B, const TMatrix& V) {
    GENLOGIFIT(WLS, X, Y, S, Lb, Ub, ConsTerm, General, MaxIter, Tol, B, V);
}

}  // namespace qv
