#pragma once
// Judges a finished fit: residual variance, coefficient of determination (plain and adjusted),
// the F statistic with its degrees of freedom, and the parameters' variance-covariance matrix
// made from the fit's unscaled one.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// Y observed and YCALC fitted at LBY..UBY; V the fit's unscaled matrix for the parameters
// LBV..UBV, scaled by Vr on exit (both triangles). Too few observations: code MATSING, TEST and
// V untouched. A constant Y gives R2 = R2a = 1 for a perfect fit, else 0; one parameter (no
// regression degrees of freedom) gives F = 0 unless the fit is perfect.
void REGTEST(const TVector& Y, const TVector& YCALC, int32_t LBY, int32_t UBY, const TMatrix& V, int32_t LBV,
             int32_t UBV, TRegTest& TEST);
// Weighted by 1/S[K]²; a standard deviation ≤ 0 gives code MATSING with TEST and V untouched.
void WREGTEST(const TVector& Y, const TVector& YCALC, const TVector& S, int32_t LBY, int32_t UBY, const TMatrix& V,
              int32_t LBV, int32_t UBV, TRegTest& TEST);

}  // namespace qv
