#pragma once
// Nonlinear least-squares fitting of y = f(x; B) to points (X[K], Y[K]): the fit problem is
// held in per-thread state and turned into an objective (sum of squared residuals, weighted
// by 1/S[K]² in the W form) for the optimiser selected with SETOPTALGO; V receives the
// unscaled inverse of the Gauss-Newton matrix for the covariance.
//
// Settings (optimiser, parameter limit, bounds) hold for every later fit on the thread.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

inline constexpr double MAX_BOUND = 1e6;
inline constexpr double MAX_FUNC = 1e30;

// A model evaluated at the points Lb..Ub at once, with the residuals the objective sums:
// Ycalc[K] := f(X[K]; B) within a bound the model states of its point-wise form,
// R[K] := Y[K] − Ycalc[K], and Partial[J] (J = 0..3) the sum of R[K]·R[K] (of W[K]·R[K]·R[K]
// when W is given) over the points with (K − Lb) mod 4 = J, added in point order. It answers
// false (the outputs then undefined) for parameters or points it does not vouch for. The
// objective takes the point-wise model instead whenever the batch answers false, raises a
// floating-point fault flag, or its sum passes MAX_FUNC, and clears the flags the batch raised,
// so faults, the cap and the values left in the work vectors are those of the point-wise model.
using TRegBatch = bool (*)(const double* X, const double* Y, const double* W, int32_t Lb, int32_t Ub,
                           const TVector& B, double* Ycalc, double* R, double* Partial);

void SETOPTALGO(TOptAlgo Algo);
TOptAlgo GETOPTALGO();
void SETMAXPARAM(uint8_t N);
uint8_t GETMAXPARAM();
void SETPARAMBOUNDS(uint8_t I, double ParamMin, double ParamMax);
void GETPARAMBOUNDS(uint8_t I, double& ParamMin, double& ParamMax);
void SETMCFILE(const std::string& FileName);
// Whether the objective uses a fit's batch model when it has one (default true); off, every fit
// evaluates its model point by point, as the maps' comparison with the point-wise model needs.
void SETBATCHMODEL(bool On);
bool GETBATCHMODEL();

bool NULLPARAM(const TVector& B, int32_t Lb, int32_t Ub);

// B[FirstPar..LastPar]: start values in, fitted parameters out. The code tells how the fit
// ended; a fit that finds no point inside the bounds ends with OPTNONCONV. Throws
// ArithmeticFault when the model faults. RegBatch, when given, is RegFunc over all points.
void NLFIT(TRegFunc RegFunc, TDerivProc DerivProc, const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub,
           int32_t MaxIter, double Tol, const TVector& B, int32_t FirstPar, int32_t LastPar, const TMatrix& V,
           TRegBatch RegBatch = nullptr);
void WNLFIT(TRegFunc RegFunc, TDerivProc DerivProc, const TVector& X, const TVector& Y, const TVector& S,
            int32_t Lb, int32_t Ub, int32_t MaxIter, double Tol, const TVector& B, int32_t FirstPar,
            int32_t LastPar, const TMatrix& V, TRegBatch RegBatch = nullptr);

// Markov-chain fits: B starts in the middle of the bounds and V with each range as six
// standard deviations; the sampler (HASTINGS at temperature 2, with the thread's settings)
// leaves in B and V the mean and covariance of the samples saved in its last cycle, and those
// samples go to the file set with SETMCFILE (default "mcmc.txt"), one numbered line each, when
// the sampler succeeded. Throws std::ios_base::failure when the file cannot be written.
void SIMFIT(TRegFunc RegFunc, const TVector& X, const TVector& Y, int32_t Lb, int32_t Ub, const TVector& B,
            int32_t FirstPar, int32_t LastPar, const TMatrix& V);
void WSIMFIT(TRegFunc RegFunc, const TVector& X, const TVector& Y, const TVector& S, int32_t Lb, int32_t Ub,
             const TVector& B, int32_t FirstPar, int32_t LastPar, const TMatrix& V);

// The objective, gradient and Hessian procedures of the current fit, for tests and benchmarks.
double OLS_OBJFUNC(const TVector& B);
double WLS_OBJFUNC(const TVector& B);
void OLS_GRADIENT(const TVector& B, const TVector& G);
void WLS_GRADIENT(const TVector& B, const TVector& G);
void OLS_HESSGRAD(const TVector& B, const TVector& G, const TMatrix& H);
void WLS_HESSGRAD(const TVector& B, const TVector& G, const TMatrix& H);
// The simplex's search (a TMinimumSearch): Levenberg-Marquardt steps from B, which lower F, until
// the Gauss-Newton model predicts that no step lowers the sum of squares by more than Tol (true).
bool OLS_GAUSSNEWTON(const TVector& B, double& F, double Tol);
bool WLS_GAUSSNEWTON(const TVector& B, double& F, double Tol);

// Stores the fit problem as a fit does before it optimises; sets the code (0, NLMAXPAR,
// MATERRDIM or MATSING).
void SETGLOBALVAR(TRegMode Mode, TRegFunc RegFunc, TDerivProc DerivProc, const TVector& X, const TVector& Y,
                  const TVector& S, int32_t Lb, int32_t Ub, int32_t FirstPar, int32_t LastPar,
                  TRegBatch RegBatch = nullptr);

}  // namespace qv
