#pragma once
// Axis limits at whole multiples of a step, for an interval or for the values of a vector.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

// MIN ≤ X1 and MAX ≥ X2 at multiples of a power-of-ten step halved or doubled until it divides
// X2 − X1 into MINDIV..MAXDIV parts. Nothing changes when X2 ≤ X1, when an end is not finite,
// or when no such step exists.
void INTERVAL(double X1, double X2, int32_t MINDIV, int32_t MAXDIV, double& MIN, double& MAX, double& STEP);
void AUTOSCALE(const TVector& X, int32_t LB, int32_t UB, TScale SCALE, double& XMIN, double& XMAX, double& XSTEP);

}  // namespace qv
