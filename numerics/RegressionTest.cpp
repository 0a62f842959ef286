/*
 * Computes the statistics of a fit from observed and fitted values. REGTEST and WREGTEST check
 * their input, form the total, explained and residual sums of squares about the mean, and pass
 * them to Finish, which fills TEST and scales V. Callers must read the error code first, because a
 * rejected input returns before Finish.
 */
#include "numerics/RegressionTest.h"

#include <cmath>

#include "numerics/DescriptiveStatistics.h"

namespace qv {
namespace {

void Finish(double sst, double ssr, double sse, int32_t nobs, int32_t npar, const TMatrix& V, int32_t LBV,
            int32_t UBV, TRegTest& TEST) {
    TEST.Nu1 = npar - 1;
    TEST.Nu2 = nobs - npar;
    // Constant observations leave nothing to explain: the fit explains all of it exactly when
    // it reproduces them.
    if (sst > 0.0)
        TEST.R2 = ssr / sst;
    else
        TEST.R2 = sse == 0.0 ? 1.0 : 0.0;
    // With 5 observations, 2 parameters and R2 = 0.9 this is 1 - 0.1·4/3, about 0.867.
    TEST.R2a = 1.0 - (1.0 - TEST.R2) * (nobs - 1) / TEST.Nu2;
    TEST.Vr = sse / TEST.Nu2;
    if (TEST.Vr == 0.0)
        TEST.F = MAXNUM;
    else if (TEST.Nu1 == 0)
        TEST.F = 0.0;  // no regression degrees of freedom to test
    else
        TEST.F = (ssr / TEST.Nu1) / TEST.Vr;
    // Only the upper triangle is read and scaled; the lower one is then copied from it, so
    // whatever V held there is overwritten.
    for (int32_t i = LBV; i <= UBV; ++i)
        for (int32_t j = i; j <= UBV; ++j) V[i][j] = V[i][j] * TEST.Vr;
    for (int32_t i = LBV + 1; i <= UBV; ++i)
        for (int32_t j = LBV; j <= i - 1; ++j) V[i][j] = V[j][i];
}

}  // namespace

void REGTEST(const TVector& Y, const TVector& YCALC, int32_t LBY, int32_t UBY, const TMatrix& V, int32_t LBV,
             int32_t UBV, TRegTest& TEST) {
    const int32_t nobs = UBY - LBY + 1;
    const int32_t npar = UBV - LBV + 1;
    // Guarantees Nu2 of at least 1, the divisor in Finish.
    if (npar >= nobs) {
        SETERRCODE(MATSING);
        return;
    }
    SETERRCODE(MATOK);
    const double ybar = MEAN(Y, LBY, UBY);
    double sst = 0.0, ssr = 0.0, sse = 0.0;
    for (int32_t k = LBY; k <= UBY; ++k) {
        sst += (Y[k] - ybar) * (Y[k] - ybar);
        ssr += (YCALC[k] - ybar) * (YCALC[k] - ybar);
        sse += (Y[k] - YCALC[k]) * (Y[k] - YCALC[k]);
    }
    Finish(sst, ssr, sse, nobs, npar, V, LBV, UBV, TEST);
}

void WREGTEST(const TVector& Y, const TVector& YCALC, const TVector& S, int32_t LBY, int32_t UBY, const TMatrix& V,
              int32_t LBV, int32_t UBV, TRegTest& TEST) {
    const int32_t nobs = UBY - LBY + 1;
    const int32_t npar = UBV - LBV + 1;
    if (npar >= nobs) {
        SETERRCODE(MATSING);
        return;
    }
    TVector w;
    DIMVECTOR(w, UBY);
    double sw = 0.0, swy = 0.0;
    for (int32_t k = LBY; k <= UBY; ++k) {
        // Written as a negation so that a not-a-number is rejected too.
        if (!(S[k] > 0.0)) {
            SETERRCODE(MATSING);
            return;
        }
        w[k] = 1.0 / (S[k] * S[k]);
        sw += w[k];
        swy += w[k] * Y[k];
    }
    // With Y = (1, 5) and S = (1, 2) the weights are 1 and 0.25, and the mean is 2.25/1.25 = 1.8.
    const double ybar = swy / sw;
    SETERRCODE(MATOK);
    double sst = 0.0, ssr = 0.0, sse = 0.0;
    for (int32_t k = LBY; k <= UBY; ++k) {
        sst += w[k] * (Y[k] - ybar) * (Y[k] - ybar);
        ssr += w[k] * (YCALC[k] - ybar) * (YCALC[k] - ybar);
        sse += w[k] * (Y[k] - YCALC[k]) * (Y[k] - YCALC[k]);
    }
    Finish(sst, ssr, sse, nobs, npar, V, LBV, UBV, TEST);
}

}  // namespace qv
