/*
 * Supplies elementary functions that check their arguments before calling the standard library.
 * Most clear the shared error code on entry, and a rejected argument goes through DEFAULTVAL,
 * which pairs a code with the fallback to return. Exponentials share GuardedExp, logarithms share
 * LogGuard, and powers settle their special cases in POWERTESTS first. Because one call can clear
 * the code of an earlier one, callers read MATHERR straight after the call that matters.
 */
#include "numerics/ElementaryFunctions.h"

#include <cmath>

namespace qv {
namespace {

// Products with these constants, and logarithms, are formed in extended precision and
// rounded to double once.
constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
constexpr long double kLn10 = 2.30258509299404568401799145468436421L;
constexpr long double kInvLn2 = 1.44269504088896340735992468100189214L;
constexpr long double kInvLn10 = 0.434294481903251827651128918916605082L;
constexpr long double kPi = 3.14159265358979323846264338327950288L;
constexpr long double kTwoPi = 6.28318530717958647692528676655900577L;

// EXPO without clearing the code first.
double GuardedExp(double x) {
    // Arguments equal to a bound still reach std::exp, and a NaN passes both tests and comes back
    // as NaN.
    if (x < MINLOG) return DEFAULTVAL(FUNDERFLOW, 0.0);
    if (x > MAXLOG) return DEFAULTVAL(FOVERFLOW, MAXNUM);
    return std::exp(x);
}

// LOG's guards; on success the extended-precision logarithm.
bool LogGuard(double x, double& fallback) {
    // fallback is written only when the result is false; callers must not read it otherwise.
    if (x < 0.0) {
        fallback = DEFAULTVAL(FDOMAIN, -MAXNUM);
        return false;
    }
    if (x == 0.0) {
        fallback = DEFAULTVAL(FSING, -MAXNUM);
        return false;
    }
    return true;
}

}  // namespace

double EXPO(double X) {
    SETERRCODE(FOK);
    return GuardedExp(X);
}

double EXP2(double X) {
    SETERRCODE(FOK);
    return GuardedExp(static_cast<double>(X * kLn2));
}

double EXP10(double X) {
    SETERRCODE(FOK);
    return GuardedExp(static_cast<double>(X * kLn10));
}

double LOG(double X) {
    SETERRCODE(FOK);
    double r;
    if (!LogGuard(X, r)) return r;
    return static_cast<double>(std::log(static_cast<long double>(X)));
}

double LOG10(double X) {
    SETERRCODE(FOK);
    double r;
    if (!LogGuard(X, r)) return r;
    return static_cast<double>(std::log(static_cast<long double>(X)) * kInvLn10);
}

double LOG2(double X) {
    SETERRCODE(FOK);
    double r;
    if (!LogGuard(X, r)) return r;
    return static_cast<double>(std::log(static_cast<long double>(X)) * kInvLn2);
}

// The code is checked between the two logarithms because LOG(A) clears it again; a problem with A
// is therefore what remains set at the end. Base 1 is caught first, as its logarithm is a zero
// divisor.
double LOGA(double X, double A) {
    const double y = LOG(X);
    if (MATHERR() != FOK) return y;
    if (A == 1.0) return DEFAULTVAL(FSING, SGN(y) * MAXNUM);
    return y / LOG(A);
}

// Returns true when RES already holds the answer. 0 to the power 0 counts as 1.
bool POWERTESTS(double X, double Y, double& RES) {
    if (X == 0.0) {
        if (Y == 0.0)
            RES = 1.0;
        else if (Y > 0.0)
            RES = 0.0;
        else
            RES = DEFAULTVAL(FSING, MAXNUM);
        return true;
    }
    if (Y == 0.0) {
        RES = 1.0;
        return true;
    }
    if (Y == 1.0) {
        RES = X;
        return true;
    }
    return false;
}

// Binary powering on a base of magnitude at most 1, so intermediate squares cannot overflow. For 2
// to the power 3, X becomes 0.5 and invert true; the loop gives 0.5·0.25 = 0.125, and the
// reciprocal is 8.
double INTPOWER(double X, int32_t N) {
    double res;
    if (POWERTESTS(X, N, res)) return res;
    bool invert = N < 0;
    if (std::fabs(X) > 1.0) {
        X = 1.0 / X;
        invert = !invert;
    }
    res = 1.0;
    // The magnitude in 64 bits: -2147483648 has no 32-bit opposite.
    uint64_t m = N < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(N)) : static_cast<uint64_t>(N);
    while (m > 0) {
        if (m & 1U) res *= X;
        X *= X;
        m >>= 1;
    }
    if (invert) {
        // Also catches a res that shrank to zero, before the division.
        if (std::fabs(res) < 1.0 / MAXNUM) return DEFAULTVAL(FOVERFLOW, SGN(res) * MAXNUM);
        return 1.0 / res;
    }
    return res;
}

double POWER(double X, double Y) {
    double res;
    if (POWERTESTS(X, Y, res)) return res;
    // Whole exponents go first because they are defined for negative bases too; the limit keeps
    // the cast within 32 bits.
    if (std::fabs(Y) < 2147483647.0 && Y == std::trunc(Y)) return INTPOWER(X, static_cast<int32_t>(Y));
    if (X <= 0.0) return DEFAULTVAL(FDOMAIN, 0.0);
    const double ylnx = static_cast<double>(Y * std::log(static_cast<long double>(X)));
    if (ylnx < MINLOG) return DEFAULTVAL(FUNDERFLOW, 0.0);
    if (ylnx > MAXLOG) return DEFAULTVAL(FOVERFLOW, MAXNUM);
    return std::exp(ylnx);
}

// If either argument is a NaN the comparison fails and Y is returned, here and in FMAX.
double FMIN(double X, double Y) { return Y >= X ? X : Y; }
double FMAX(double X, double Y) { return Y <= X ? X : Y; }
int32_t IMIN(int32_t X, int32_t Y) { return X < Y ? X : Y; }
int32_t IMAX(int32_t X, int32_t Y) { return X > Y ? X : Y; }
// Zero counts as positive, so the result can serve as a factor; SGN0 is the variant that returns
// 0.
int32_t SGN(double X) { return X >= 0.0 ? 1 : -1; }
int32_t SGN0(double X) { return X > 0.0 ? 1 : (X == 0.0 ? 0 : -1); }
double DSGN(double A, double B) { return B < 0.0 ? -std::fabs(A) : std::fabs(A); }
void FSWAP(double& X, double& Y) { std::swap(X, Y); }
void ISWAP(int32_t& X, int32_t& Y) { std::swap(X, Y); }

// Dividing by the larger magnitude keeps the squared ratio at 1 or less, where squaring the
// arguments could overflow. For 3 and 4: 4·sqrt(1 + 0.75²) = 5.
double PYTHAG(double X, double Y) {
    SETERRCODE(FOK);
    const double ax = std::fabs(X), ay = std::fabs(Y);
    if (ax > ay) {
        const double r = ay / ax;
        return ax * std::sqrt(1.0 + r * r);
    }
    if (ay == 0.0) return 0.0;
    const double r = ax / ay;
    return ay * std::sqrt(1.0 + r * r);
}

// The result lies in (-π, π]; 7 becomes about 0.717. An infinity has to be refused, since
// subtracting from it would never end the loops.
double FIXANGLE(double THETA) {
    SETERRCODE(FOK);
    if (!std::isfinite(THETA)) return DEFAULTVAL(FDOMAIN, 0.0);
    // A remainder first, so that huge angles fold in bounded time; the loops then settle the
    // ends of the interval exactly as repeated subtraction would.
    if (std::fabs(THETA) > 64.0) THETA = static_cast<double>(std::fmod(static_cast<long double>(THETA), kTwoPi));
    while (THETA > kPi) THETA = static_cast<double>(THETA - kTwoPi);
    while (THETA <= -kPi) THETA = static_cast<double>(THETA + kTwoPi);
    return THETA;
}

double TAN(double X) {
    SETERRCODE(FOK);
    const double s = std::sin(X), c = std::cos(X);
    if (c == 0.0) return DEFAULTVAL(FSING, SGN(s) * MAXNUM);
    return s / c;
}

double ARCSIN(double X) {
    SETERRCODE(FOK);
    // The ends ±1 are answered directly because the square root below would be a zero divisor.
    if (X < -1.0 || X > 1.0) return DEFAULTVAL(FDOMAIN, 0.0);
    if (X == 1.0) return PIDIV2;
    if (X == -1.0) return -PIDIV2;
    return std::atan(X / std::sqrt(1.0 - X * X));
}

double ARCCOS(double X) {
    SETERRCODE(FOK);
    if (X < -1.0 || X > 1.0) return DEFAULTVAL(FDOMAIN, 0.0);
    if (X == 1.0) return 0.0;
    if (X == -1.0) return PI;
    return PIDIV2 - std::atan(X / std::sqrt(1.0 - X * X));
}

double ARCTAN2(double Y, double X) {
    SETERRCODE(FOK);
    if (X == 0.0) {
        if (Y == 0.0) return 0.0;
        return Y > 0.0 ? PIDIV2 : -PIDIV2;
    }
    double theta = std::atan(Y / X);
    // std::atan covers only the right half-plane, so a negative X needs half a turn more. For Y =
    // 1, X = -1, -π/4 becomes 3π/4.
    if (X < 0.0) theta = Y >= 0.0 ? theta + PI : theta - PI;
    return theta;
}

}  // namespace qv
