/*
 * Produces random integers from one of three generators and derives uniform reals, normal draws
 * and normal vectors from them. IRANGEN dispatches on the generator held in the thread's gRan, and
 * the RANGEN functions, RANGAUSSSTD and the vector routines all draw through it. Seed with SETRNG
 * or INITGEN on each thread before drawing: the zero-filled initial state yields only zeros. The
 * order and number of draws determine every later value, so reordering calls changes seeded
 * results.
 */
#include "numerics/RandomGenerators.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <utility>

namespace qv {
namespace {

constexpr int kMtN = 624;
constexpr int kMtM = 397;
constexpr uint32_t kMatrixA = 0x9908b0dfU;
constexpr uint32_t kUpperMask = 0x80000000U;
constexpr uint32_t kLowerMask = 0x7fffffffU;
constexpr double kTwo31 = 2147483648.0;
constexpr double kTwoM32 = 1.0 / 4294967296.0;
constexpr double kTwoM53 = 1.0 / 9007199254740992.0;

struct RandomState {
    RNG_Type GRNG = RNG_MWC;
    // multiply-with-carry
    uint32_t X1 = 0, X2 = 0, C1 = 0, C2 = 0;
    // MT19937
    MTKeyArray MT{};
    uint16_t MTI = 0;
    // UVAG
    uint8_t S[260]{};
    uint8_t SINDEX = 0;
    uint32_t RNDINT = 0;
    // Box-Muller
    bool GAUSSNEW = true;
    double GAUSSSAVE = 0.0;
    // the optimisers' seed
    std::optional<int32_t> fixedSeed;
};
thread_local RandomState gRan;

int32_t AsSigned(uint32_t u) { return static_cast<int32_t>(u); }

// IRANGEN mapped onto 0 .. 2^32 − 1, exactly, as a double.
double Unsigned() { return static_cast<double>(IRANGEN()) + kTwo31; }

}  // namespace

void SETRNG(RNG_Type RNG) {
    gRan.GRNG = RNG;
    switch (RNG) {
        case RNG_MWC:
            INITMWC(118105245);
            break;
        case RNG_MT: {
            MTKeyArray key{};
            key[0] = 0x123;
            key[1] = 0x234;
            key[2] = 0x345;
            key[3] = 0x456;
            INITMTBYARRAY(key, 4);
            break;
        }
        case RNG_UVAG:
            INITUVAGBYSTRING("abcd");
            break;
    }
}

void INITGEN(int32_t SEED) {
    switch (gRan.GRNG) {
        case RNG_MWC:
            INITMWC(SEED);
            break;
        case RNG_MT:
            INITMT(SEED);
            break;
        case RNG_UVAG:
            INITUVAG(SEED);
            break;
    }
}

int32_t IRANGEN() {
    switch (gRan.GRNG) {
        case RNG_MT:
            return IRANMT();
        case RNG_UVAG:
            return IRANUVAG();
        case RNG_MWC:
        default:
            return IRANMWC();
    }
}

// Shifting as unsigned brings in a zero sign bit: an output of -1 becomes 2147483647.
int32_t IRANGEN31() { return static_cast<int32_t>(static_cast<uint32_t>(IRANGEN()) >> 1); }
double RANGEN1() { return Unsigned() / 4294967295.0; }
double RANGEN2() { return Unsigned() * kTwoM32; }
// The half step keeps both ends out: the extremes are 0.5/2^32 and 1 - 0.5/2^32. RANGAUSSSTD
// relies on this, as it takes the logarithm of the result.
double RANGEN3() { return (Unsigned() + 0.5) * kTwoM32; }

// The first draw gives the upper 27 bits and the second the lower 26, so a·2^26 + b runs from 0 to
// 2^53 - 1 and fits a double exactly.
double RANGEN53() {
    const uint32_t a = static_cast<uint32_t>(IRANGEN()) >> 5;
    const uint32_t b = static_cast<uint32_t>(IRANGEN()) >> 6;
    return (a * 67108864.0 + b) * kTwoM53;
}

// The seed's halves start the two 16-bit sequences: 118105245 gives X1 = 1802 and X2 = 9373.
void INITMWC(int32_t SEED) {
    const uint32_t s = static_cast<uint32_t>(SEED);
    gRan.X1 = s >> 16;
    gRan.X2 = s & 0xFFFFU;
    gRan.C1 = 0;
    gRan.C2 = 0;
}

// Each 32-bit product splits into a new 16-bit value and a carry for the next call. From X1 = 1802
// and C1 = 0, y1 = 32436000, so X1 = 61216 and C1 = 494. Neither sum can overflow, because both
// multipliers are below 2^15.
int32_t IRANMWC() {
    RandomState& r = gRan;
    const uint32_t y1 = 18000U * r.X1 + r.C1;
    r.X1 = y1 & 0xFFFFU;
    r.C1 = y1 >> 16;
    const uint32_t y2 = 30903U * r.X2 + r.C2;
    r.X2 = y2 & 0xFFFFU;
    r.C2 = y2 >> 16;
    return AsSigned((r.X1 << 16) + r.X2);
}

void INITMT(int32_t SEED) {
    RandomState& r = gRan;
    r.MT[0] = static_cast<uint32_t>(SEED);
    for (int i = 1; i < kMtN; ++i)
        r.MT[i] = 1812433253U * (r.MT[i - 1] ^ (r.MT[i - 1] >> 30)) + static_cast<uint32_t>(i);
    // Marks the block as used up, so the next IRANMT regenerates it before giving a number.
    r.MTI = kMtN;
}

void INITMTBYARRAY(const MTKeyArray& INITKEY, uint16_t KEYLENGTH) {
    RandomState& r = gRan;
    INITMT(19650218);
    // A key longer than the state cannot be read; an empty one mixes nothing in.
    const int len = KEYLENGTH > kMtN ? kMtN : KEYLENGTH;
    int i = 1, j = 0;
    for (int k = kMtN > len ? kMtN : len; k > 0; --k) {
        r.MT[i] = (r.MT[i] ^ ((r.MT[i - 1] ^ (r.MT[i - 1] >> 30)) * 1664525U)) + (len > 0 ? INITKEY[j] : 0U) +
                  static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= kMtN) {
            // Each step reads the element before it, so the last word is copied to the front
            // before i restarts at 1.
            r.MT[0] = r.MT[kMtN - 1];
            i = 1;
        }
        if (j >= len) j = 0;
    }
    for (int k = kMtN - 1; k > 0; --k) {
        r.MT[i] = (r.MT[i] ^ ((r.MT[i - 1] ^ (r.MT[i - 1] >> 30)) * 1566083941U)) - static_cast<uint32_t>(i);
        ++i;
        if (i >= kMtN) {
            r.MT[0] = r.MT[kMtN - 1];
            i = 1;
        }
    }
    // Guarantees a state that is not all zero, from which the recurrence could never leave zero.
    r.MT[0] = 0x80000000U;
    r.MTI = kMtN;
}

int32_t IRANMT() {
    RandomState& r = gRan;
    static constexpr uint32_t mag01[2] = {0U, kMatrixA};
    if (r.MTI >= kMtN) {
        int kk = 0;
        uint32_t y;
        // Regenerates in place, joining the top bit of one word to the low 31 bits of the next.
        // Ascending order matters: from kk = 227 the partner word is one already renewed, starting
        // with MT[0].
        for (; kk < kMtN - kMtM; ++kk) {
            y = (r.MT[kk] & kUpperMask) | (r.MT[kk + 1] & kLowerMask);
            r.MT[kk] = r.MT[kk + kMtM] ^ (y >> 1) ^ mag01[y & 1U];
        }
        for (; kk < kMtN - 1; ++kk) {
            y = (r.MT[kk] & kUpperMask) | (r.MT[kk + 1] & kLowerMask);
            r.MT[kk] = r.MT[kk + (kMtM - kMtN)] ^ (y >> 1) ^ mag01[y & 1U];
        }
        y = (r.MT[kMtN - 1] & kUpperMask) | (r.MT[0] & kLowerMask);
        r.MT[kMtN - 1] = r.MT[kMtM - 1] ^ (y >> 1) ^ mag01[y & 1U];
        r.MTI = 0;
    }
    // The tempering below changes only the local copy; the stored word must stay raw for the next
    // regeneration.
    uint32_t y = r.MT[r.MTI++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680U;
    y ^= (y << 15) & 0xefc60000U;
    y ^= y >> 18;
    return AsSigned(y);
}

void INITUVAGBYSTRING(const std::string& KEYPHRASE) {
    // An empty phrase has no character to mix in: it falls back to the default phrase.
    if (KEYPHRASE.empty()) {
        INITUVAGBYSTRING("abcd");
        return;
    }
    RandomState& r = gRan;
    for (int i = 0; i < 256; ++i) r.S[i] = static_cast<uint8_t>(i);
    // Four bytes beyond the 256 let IRANUVAG read a whole word at any byte value: from 255 it
    // reaches index 258.
    for (int i = 256; i < 260; ++i) r.S[i] = static_cast<uint8_t>(i - 256);
    uint8_t tot = 0;
    std::size_t kindex = 0;
    for (int i = 0; i < 260; ++i) {
        // The sum wraps at 256, so it always indexes the table. With "abcd" it runs 97, 195, then
        // 294 - 256 = 38.
        tot = static_cast<uint8_t>(tot + static_cast<uint8_t>(KEYPHRASE[kindex]));
        std::swap(r.S[i], r.S[tot]);
        if (++kindex == KEYPHRASE.size()) kindex = 0;
    }
    r.SINDEX = r.S[0];
    r.RNDINT = 0;
}

void INITUVAG(int32_t SEED) { INITUVAGBYSTRING(std::to_string(SEED)); }

// The stepped index selects a byte, and that byte is the position of a four-byte word, lowest byte
// first. The word plus RNDINT is stored back and then added to RNDINT: word 5 with RNDINT 3 stores
// 8 and returns 11.
int32_t IRANUVAG() {
    RandomState& r = gRan;
    r.SINDEX = static_cast<uint8_t>(r.SINDEX + 1);
    const int sp = r.S[r.SINDEX];
    uint32_t w = static_cast<uint32_t>(r.S[sp]) | static_cast<uint32_t>(r.S[sp + 1]) << 8 |
                 static_cast<uint32_t>(r.S[sp + 2]) << 16 | static_cast<uint32_t>(r.S[sp + 3]) << 24;
    w += r.RNDINT;
    r.S[sp] = static_cast<uint8_t>(w);
    r.S[sp + 1] = static_cast<uint8_t>(w >> 8);
    r.S[sp + 2] = static_cast<uint8_t>(w >> 16);
    r.S[sp + 3] = static_cast<uint8_t>(w >> 24);
    r.RNDINT += w;
    return AsSigned(r.RNDINT);
}

// Two uniforms make two independent normals: the cosine one is returned and the sine one kept for
// the next call, so only every other call advances the generator.
double RANGAUSSSTD() {
    RandomState& r = gRan;
    double result;
    if (r.GAUSSNEW) {
        const double u1 = RANGEN3();
        const double u2 = RANGEN3();
        const double rho = std::sqrt(-2.0 * std::log(u1));
        const double theta = TWOPI * u2;
        result = rho * std::cos(theta);
        r.GAUSSSAVE = rho * std::sin(theta);
    } else {
        result = r.GAUSSSAVE;
    }
    r.GAUSSNEW = !r.GAUSSNEW;
    return result;
}

double RANGAUSS(double MU, double SIGMA) { return MU + SIGMA * RANGAUSSSTD(); }

// The result has covariance L·Lᵀ. With rows (2, 0) and (1, 3), M = (10, 20) and draws (1, -1), X
// is (12, 18).
void RANMULT(const TVector& M, const TMatrix& L, int32_t LB, int32_t UB, const TVector& X) {
    TVector u;
    DIMVECTOR(u, UB);
    for (int32_t i = LB; i <= UB; ++i) u[i] = RANGAUSSSTD();
    for (int32_t i = LB; i <= UB; ++i) {
        double sum = 0.0;
        for (int32_t j = LB; j <= i; ++j) sum += L[i][j] * u[j];
        X[i] = M[i] + sum;
    }
}

void RANMULTINDEP(const TVector& M, const TVector& S, int32_t LB, int32_t UB, const TVector& X) {
    for (int32_t i = LB; i <= UB; ++i) X[i] = RANGAUSS(M[i], S[i]);
}

int32_t ClockSeed() {
    if (gRan.fixedSeed) return *gRan.fixedSeed;
    std::minstd_rand source(
        static_cast<std::minstd_rand::result_type>(std::chrono::system_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int32_t>(0, 99999999)(source);
}

// Acts on the calling thread only, since gRan is per thread.
void FixClockSeed(int32_t Seed) { gRan.fixedSeed = Seed; }
void UnfixClockSeed() { gRan.fixedSeed.reset(); }

}  // namespace qv
