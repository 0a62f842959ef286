#pragma once
// Special functions and distribution quantiles: polynomial evaluation, the gamma function and
// ln|Γ|, the regularised incomplete beta function and its inverse, and the quantiles of the
// normal, Student and Snedecor distributions. The algorithms are those of the Cephes library;
// failures return a fallback value and set the error code (MATHERR).
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// Coefficients of a polynomial, highest degree first; unused trailing entries are 0.
using TABCOEF = double[10];

double POLEVL(double X, const TABCOEF& COEF, int32_t N);  // COEF[0]·X^N + … + COEF[N]
double P1EVL(double X, const TABCOEF& COEF, int32_t N);   // X^N + COEF[0]·X^(N−1) + … + COEF[N−1]

int32_t SGNGAMMA(double X);
double STIRLING(double X);
double GAMSMALL(double X1, double Z);
double STIRLOG(double X);
double GAMMA(double X);
double LNGAMMA(double X);

double IBETA(double A, double B, double X);
double INVNORM(double P);
double INVBETA(double A, double B, double Y);
double INVSTUDENT(int32_t NU, double P);
double INVSNEDECOR(int32_t NU1, int32_t NU2, double P);

}  // namespace qv
