#pragma once
// Guarded elementary functions: instead of overflowing, dividing by zero or taking the
// logarithm of a non-positive number they return a fixed fallback value and set the error
// code (read with MATHERR). Also minimum, maximum, sign and swap helpers.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

double EXPO(double X);
double EXP2(double X);
double EXP10(double X);
double LOG(double X);
double LOG10(double X);
double LOG2(double X);
double LOGA(double X, double A);
bool POWERTESTS(double X, double Y, double& RES);
double INTPOWER(double X, int32_t N);
double POWER(double X, double Y);

double FMIN(double X, double Y);
double FMAX(double X, double Y);
int32_t IMIN(int32_t X, int32_t Y);
int32_t IMAX(int32_t X, int32_t Y);
int32_t SGN(double X);
int32_t SGN0(double X);
double DSGN(double A, double B);
void FSWAP(double& X, double& Y);
void ISWAP(int32_t& X, int32_t& Y);

double PYTHAG(double X, double Y);
double FIXANGLE(double THETA);
double TAN(double X);
double ARCSIN(double X);
double ARCCOS(double X);
double ARCTAN2(double Y, double X);

}  // namespace qv
