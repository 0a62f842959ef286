#pragma once
// All roots of a polynomial with real coefficients COEF[0..DEG] (COEF[I] multiplies x^I):
// closed formulas up to degree 4, the eigenvalues of the companion matrix from degree 5.
// Roots go to Z[1..DEG]; the result is the number of real roots (imaginary part exactly 0)
// or a negative value.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// Leading zero coefficients are dropped down to degree 1. DEG < 1: error code −1 and result −1.
int32_t ROOTPOL(const TVector& COEF, int32_t DEG, const TCompVector& Z);
// A + B·x: 1 root; B = 0 gives −1 when A = 0 (every x is a root), −2 otherwise (none).
int32_t ROOTPOL1(double A, double B, double& X);
// Z holds at least 3 elements (2) or 5 (3 and 4): the solvers use the extra ones.
int32_t ROOTPOL2(const TVector& COEF, const TCompVector& Z);
int32_t ROOTPOL3(const TVector& COEF, const TCompVector& Z);
int32_t ROOTPOL4(const TVector& COEF, const TCompVector& Z);
int32_t ROOTPOLMAT(const TVector& COEF, int32_t DEG, const TCompVector& Z);

}  // namespace qv
