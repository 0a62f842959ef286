#pragma once
// The library's one source of pseudo-random numbers: three interchangeable 32-bit generators
// (multiply-with-carry, the Mersenne Twister MT19937 and UVAG), a switch between them, uniform
// reals on four kinds of interval, normal draws by the Box-Muller method and multinormal
// vectors. The annealing, the genetic algorithm and the Metropolis-Hastings sampler draw all
// their randomness from here. The state is per thread, so fitting threads never share a
// sequence.
#include <array>
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

using MTKeyArray = std::array<uint32_t, 624>;

// Selects a generator and seeds it with its fixed default seed.
void SETRNG(RNG_Type RNG);
// Seeds the selected generator.
void INITGEN(int32_t SEED);

int32_t IRANGEN();    // next output of the selected generator, as a signed value
int32_t IRANGEN31();  // 0 .. 2^31 − 1
double RANGEN1();     // [0, 1]
double RANGEN2();     // [0, 1)
double RANGEN3();     // (0, 1)
double RANGEN53();    // [0, 1), 53-bit resolution, two draws

void INITMWC(int32_t SEED);
int32_t IRANMWC();
void INITMT(int32_t SEED);
void INITMTBYARRAY(const MTKeyArray& INITKEY, uint16_t KEYLENGTH);
int32_t IRANMT();
// An empty key phrase seeds with the default phrase.
void INITUVAGBYSTRING(const std::string& KEYPHRASE);
void INITUVAG(int32_t SEED);
int32_t IRANUVAG();

double RANGAUSSSTD();
double RANGAUSS(double MU, double SIGMA);
// X := M + L·U, U standard normal draws; L is read as lower triangular.
void RANMULT(const TVector& M, const TMatrix& L, int32_t LB, int32_t UB, const TVector& X);
void RANMULTINDEP(const TVector& M, const TVector& S, int32_t LB, int32_t UB, const TVector& X);

// The seed that the annealing, the genetic algorithm and the sampler pass to INITGEN at every
// call: a number from 0 to 99,999,999 drawn from a clock-seeded source, so runs differ, unless
// FixClockSeed has fixed it (for reproducible tests).
int32_t ClockSeed();
void FixClockSeed(int32_t Seed);
void UnfixClockSeed();

}  // namespace qv
