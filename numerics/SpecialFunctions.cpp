/*
 * Evaluates the gamma function and its logarithm, the incomplete beta ratio, and the quantiles of
 * the beta, normal, Student and Snedecor distributions. The layers build on each other:
 * polynomials feed the gamma functions, these scale the series and continued fractions of IBETA,
 * INVBETA inverts IBETA by bracketing and Newton steps, and the last two quantiles transform an
 * INVBETA result. Faults travel through a shared error code that GAMMA, LNGAMMA, IBETA and INVBETA
 * clear on entry. An outer routine must therefore set its own code after its last inner call.
 */
#include "numerics/SpecialFunctions.h"

#include <cmath>

#include "numerics/ElementaryFunctions.h"

namespace qv {
namespace {

// Cephes' double-precision tables (gamma.c, lgam.c, ndtri.c).
// Γ(2 + x) = P(x)/Q(x) on 0 ≤ x < 1.
constexpr TABCOEF kGammaP = {1.60119522476751861407E-4, 1.19135147006586384913E-3, 1.04213797561761569935E-2,
                             4.76367800457137231464E-2, 2.07448227648435975150E-1, 4.94214826801497100753E-1,
                             9.99999999999999996796E-1};
constexpr TABCOEF kGammaQ = {-2.31581873324120129819E-5, 5.39605580493303397842E-4, -4.45641913851797240494E-3,
                             1.18139785222060435552E-2,  3.58236398605498653373E-2, -2.34591795718243348568E-1,
                             7.14304917030273074085E-2,  1.00000000000000000320E0};
// ln Γ(2 + x) = x·B(x)/C(x) on 0 ≤ x < 1 (C with its leading 1 implied).
constexpr TABCOEF kLnGammaB = {-1.37825152569120859100E3, -3.88016315134637840924E4, -3.31612992738871184744E5,
                               -1.16237097492762307383E6, -1.72173700820839662146E6, -8.53555664245765465627E5};
constexpr TABCOEF kLnGammaC = {-3.51815701436523470549E2, -1.70642106651881159223E4, -2.20528590553854454839E5,
                               -1.13933444367982507207E6, -2.53252307177582951285E6, -2.01889141433532773231E6};
// Stirling's correction of ln Γ(x) for x ≥ 13, in powers of 1/x².
constexpr TABCOEF kStirlogA = {8.11614167470508450300E-4, -5.95061904284301438324E-4, 7.93650340457716943945E-4,
                               -2.77777777730099687205E-3, 8.33333333333331927722E-2};
// 1/Γ(1 + x) = 1 + γx + …, and −1/Γ(1 − t), as series for |x| ≤ 1/32 (truncation below 1e-17).
constexpr TABCOEF kSmallS = {-1.1651675918591e-3, 7.2189432466630e-3, -9.6219715278770e-3,
                             -4.21977345555443e-2, 1.665386113822915e-1, -4.20026350340952e-2,
                             -6.558780715202538e-1, 5.772156649015329e-1, 1.0};
// Read in t = |x|, this is kSmallS at −t with the sign of the whole reversed: coefficients of even
// powers change sign, those of odd powers keep it.
constexpr TABCOEF kSmallSN = {1.1651675918591e-3, 7.2189432466630e-3, 9.6219715278770e-3,
                              -4.21977345555443e-2, -1.665386113822915e-1, -4.20026350340952e-2,
                              6.558780715202538e-1, 5.772156649015329e-1, -1.0};
// Normal quantile: centre, then tails with z = √(−2 ln y) below and above 8.
constexpr TABCOEF kNormP0 = {-5.99633501014107895267E1, 9.80010754185999661536E1, -5.66762857469070293439E1,
                             1.39312609387279679503E1, -1.23916583867381258016E0};
constexpr TABCOEF kNormQ0 = {1.95448858338141759834E0,  4.67627912898881538453E0,  8.63602421390890590575E1,
                             -2.25462687854119370527E2, 2.00260212380060660359E2,  -8.20372256168333339912E1,
                             1.59056225126211695515E1,  -1.18331621121330003142E0};
constexpr TABCOEF kNormP1 = {4.05544892305962419923E0,   3.15251094599893866154E1,  5.71628192246421288162E1,
                             4.40805073893200834700E1,   1.46849561928858024014E1,  2.18663306850790267539E0,
                             -1.40256079171354495875E-1, -3.50424626827848203418E-2, -8.57456785154685413611E-4};
constexpr TABCOEF kNormQ1 = {1.57799883256466749731E1,   4.53907635128879210584E1,   4.13172038254672030440E1,
                             1.50425385692907503408E1,   2.50464946208309415979E0,   -1.42182922854787788574E-1,
                             -3.80806407691578277194E-2, -9.33259480895457427372E-4};
constexpr TABCOEF kNormP2 = {3.23774891776946035970E0,  6.91522889068984211695E0,  3.93881025292474443415E0,
                             1.33303460815807542389E0,  2.01485389549179081538E-1, 1.23716634817820021358E-2,
                             3.01581553508235416007E-4, 2.65806974686737550832E-6, 6.23974539184983293730E-9};
constexpr TABCOEF kNormQ2 = {6.02427039364742014255E0,  3.67983563856160859403E0,  1.37702099489081330271E0,
                             2.16236993594496635890E-1, 1.34204006088543189037E-2, 3.28014464682127739104E-4,
                             2.89247864745380683936E-6, 6.79019408009981274425E-9};

// A denominator at or below this value makes π divided by it leave the double range.
constexpr double kPiOverMaxNum = 1.7475689218952307e-308;
constexpr double kBig = 4503599627370496.0;  // 2^52
constexpr double kBigInv = MACHEP;
constexpr double kThresh = 3.0 * MACHEP;
constexpr double kExpMinus2 = 0.1353352832366127;
// The halving of INVBETA restarts after exchanging the problem, and the Newton step sends it
// back to halving; bound the total so that no argument can keep it turning.
constexpr int32_t kMaxHalvingPasses = 1000;

// Power series of the incomplete beta ratio: X^A / B(A,B) times (1/A + a sum of terms V). IBETA
// calls it where B·X ≤ 1 and X ≤ 0.95, which keeps the terms shrinking. With B = 1 the first term
// is 0, the loop is skipped, S = 1/A and the gamma quotient is A, so the result is X^A.
double PSERIES(double A, double B, double X) {
    const double AI = 1.0 / A;
    double U = (1.0 - B) * X;
    double V = U / (A + 1.0);
    const double T1 = V;
    double T = U;
    double N = 2.0;
    double S = 0.0;
    const double Z = MACHEP * AI;
    while (std::fabs(V) > Z) {
        U = (N - B) * X / N;
        T = T * U;
        V = T / (A + N);
        S = S + V;
        N = N + 1.0;
    }
    // The two largest parts, 1/A and the first term, are added last so that the small terms first
    // gather among themselves and lose fewer digits.
    S = S + T1 + AI;
    U = A * std::log(X);
    // The direct product needs a finite GAMMA(A + B) and a power of X within range. Otherwise the
    // factors are combined as logarithms, and a result below the range becomes 0.
    if (A + B < MAXGAM && std::fabs(U) < MAXLOG) {
        T = GAMMA(A + B) / (GAMMA(A) * GAMMA(B));
        return POWER(X, A) * (S * T);
    }
    T = LNGAMMA(A + B) - LNGAMMA(A) - LNGAMMA(B) + U + std::log(S);
    return T < MINLOG ? 0.0 : std::exp(T);
}

// The two continued fractions share their recurrence; they differ in the start values and the
// steps of the eight K terms. Returns false after the last pass without convergence.
struct FracTerms {
    // K[0..3] build the coefficient of the first half of a pass and K[4..7] that of the second; D
    // is what each gains per pass. For A = 3, B = 2 CFRAC1 starts with −x·3·5/(3·4) = −1.25x and
    // then x·1·1/(4·5) = 0.05x.
    double K[8];
    double D[8];
};

bool ContinuedFraction(FracTerms f, double x, double& ans) {
    // Numerators and denominators of the last two convergents, starting from 0/1 and 1/1. Each
    // pass advances the recurrence by two steps before it tests convergence.
    double pkm2 = 0.0, qkm2 = 1.0, pkm1 = 1.0, qkm1 = 1.0;
    ans = 1.0;
    double* k = f.K;
    for (int32_t n = 0; n <= 400; ++n) {
        double xk = -(x * k[0] * k[1]) / (k[2] * k[3]);
        double pk = pkm1 + pkm2 * xk;
        double qk = qkm1 + qkm2 * xk;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        xk = (x * k[4] * k[5]) / (k[6] * k[7]);
        pk = pkm1 + pkm2 * xk;
        qk = qkm1 + qkm2 * xk;
        pkm2 = pkm1;
        pkm1 = pk;
        qkm2 = qkm1;
        qkm1 = qk;
        double r = 1.0;
        if (qk != 0.0) r = pk / qk;
        double t;
        if (r != 0.0) {
            t = std::fabs((ans - r) / r);
            ans = r;
        } else {
            t = 1.0;
        }
        if (t < kThresh) return true;
        for (int32_t i = 0; i < 8; ++i) k[i] += f.D[i];
        // Multiplying all four values by one factor leaves pk/qk unchanged, so the recurrence can
        // be pulled back from overflow here and from underflow below without affecting the answer.
        if (std::fabs(qk) + std::fabs(pk) > kBig) {
            pkm2 *= kBigInv;
            pkm1 *= kBigInv;
            qkm2 *= kBigInv;
            qkm1 *= kBigInv;
        }
        if (std::fabs(qk) < kBigInv || std::fabs(pk) < kBigInv) {
            pkm2 *= kBig;
            pkm1 *= kBig;
            qkm2 *= kBig;
            qkm1 *= kBig;
        }
    }
    return false;
}

bool CFRAC1(double A, double B, double X, double& ans) {
    return ContinuedFraction({{A, A + B, A, A + 1.0, 1.0, B - 1.0, A + 1.0, A + 2.0}, {1, 1, 2, 2, 1, -1, 2, 2}}, X,
                             ans);
}

// Same scheme as CFRAC1 with A + B and B − 1 exchanged and the variable X/(1 − X). The caller must
// still divide the value by 1 − X.
bool CFRAC2(double A, double B, double X, double& ans) {
    return ContinuedFraction({{A, B - 1.0, A, A + 1.0, 1.0, A + B, A + 1.0, A + 2.0}, {1, -1, 2, 2, 1, 1, 2, 2}},
                             X / (1.0 - X), ans);
}

}  // namespace

// Horner's rule with the highest power first; N is the degree, so N + 1 coefficients are read.
double POLEVL(double X, const TABCOEF& COEF, int32_t N) {
    double ans = COEF[0];
    for (int32_t i = 1; i <= N; ++i) ans = ans * X + COEF[i];
    return ans;
}

// The leading coefficient 1 is implied and N coefficients are read: for N = 2 the value is (X +
// COEF[0])·X + COEF[1]. A table that stores its leading coefficient must go to POLEVL instead.
double P1EVL(double X, const TABCOEF& COEF, int32_t N) {
    double ans = X + COEF[0];
    for (int32_t i = 1; i <= N - 1; ++i) ans = ans * X + COEF[i];
    return ans;
}

// Between negative integers the sign alternates: −0.5 truncates to 0 and gives −1, −1.5 truncates
// to 1 and gives 1. The parity is taken in double because |X| may not fit an integer type.
int32_t SGNGAMMA(double X) {
    if (X > 0.0) return 1;
    return std::fmod(std::trunc(std::fabs(X)), 2.0) == 1.0 ? 1 : -1;
}

// Γ(X) = √(2π)·e^((X − ½)ln X − X + correction), in extended precision: for X near MAXGAM
// the power alone would leave the double range before the exponential brings it back.
double STIRLING(double X) {
    const long double x = X;
    const long double w = 1.0L / x;
    const long double lg = (x - 0.5L) * std::log(x) - x + static_cast<long double>(POLEVL(1.0 / (X * X), kStirlogA, 4)) * w;
    return static_cast<double>(static_cast<long double>(SQRT2PI) * std::exp(lg));
}

// Returns Z·Γ(X1) for |X1| ≤ 1/32, where Γ is close to its pole at 0. It divides by X1 times the
// series for 1/Γ(1 + X1), with a separate table for negative X1.
double GAMSMALL(double X1, double Z) {
    if (X1 == 0.0) return DEFAULTVAL(FSING, MAXNUM);
    if (X1 < 0.0) return Z / (std::fabs(X1) * POLEVL(std::fabs(X1), kSmallSN, 8));
    return Z / (X1 * POLEVL(X1, kSmallS, 8));
}

double STIRLOG(double X) {
    const long double x = X;
    const double q = static_cast<double>((x - 0.5L) * std::log(x) - x + static_cast<long double>(LNSQRT2PI));
    // Beyond this point the correction, about 1/(12X), is far below the last digit of q.
    if (X > 1e10) return q;
    return q + POLEVL(1.0 / (X * X), kStirlogA, 4) / X;
}

double GAMMA(double X) {
    SETERRCODE(FOK);
    const int32_t sgngam = SGNGAMMA(X);
    if (X == 0.0 || (X < 0.0 && X == std::trunc(X))) return DEFAULTVAL(FSING, sgngam * MAXNUM);
    if (X > MAXGAM) return DEFAULTVAL(FOVERFLOW, MAXNUM);
    const double q = std::fabs(X);
    if (q > 13.0) {
        if (X > 0.0) return sgngam * STIRLING(X);
        // Reflection turns a large negative X into Γ(|X|) and a sine. Measuring z from the nearest
        // integer keeps the sine accurate: |X| = 13.7 gives p = 14 and z = −0.3. The sign comes
        // from sgngam, hence the absolute value.
        double p = std::trunc(q);
        double z = q - p;
        if (z > 0.5) {
            p += 1.0;
            z = q - p;
        }
        const double qsin = std::fabs(q * std::sin(PI * z));
        if (q > MAXGAM) {
            // Far below −MAXGAM, Γ(|X|) leaves the double range but Γ(X) is smaller than any
            // double: work with logarithms and report the underflow.
            const double lg = LNPI - std::log(qsin) - STIRLOG(q);
            if (lg < MINLOG) return DEFAULTVAL(FUNDERFLOW, 0.0);
            return sgngam * std::exp(lg);
        }
        const long double zz = static_cast<long double>(qsin) * STIRLING(q);
        if (zz <= kPiOverMaxNum) return DEFAULTVAL(FOVERFLOW, sgngam * MAXNUM);
        return static_cast<double>(sgngam * static_cast<long double>(PI) / zz);
    }
    double z = 1.0;
    double x1 = X;
    // The recurrence keeps Γ(X) = z·Γ(x1) while x1 moves into [2, 3). For X = 4.5, z becomes 3.5
    // and then 8.75 at x1 = 2.5, and 8.75·Γ(2.5) ≈ 11.63.
    while (x1 >= 3.0) {
        x1 -= 1.0;
        z *= x1;
    }
    while (x1 < -0.03125) {
        z /= x1;
        x1 += 1.0;
    }
    // The loop above stops at −1/32 or higher, so this test catches exactly the neighbourhood of 0
    // that GAMSMALL covers, before another division by a tiny x1.
    if (x1 <= 0.03125) return GAMSMALL(x1, z);
    while (x1 < 2.0) {
        z /= x1;
        x1 += 1.0;
    }
    if (x1 == 2.0) return z;
    x1 -= 2.0;
    return z * POLEVL(x1, kGammaP, 6) / POLEVL(x1, kGammaQ, 7);
}

// Logarithm of |Γ(X)|; the sign is discarded and SGNGAMMA supplies it where needed. Large
// arguments use STIRLOG, negative ones below −34 the reflection formula, and the rest the
// recurrence into [2, 3).
double LNGAMMA(double X) {
    SETERRCODE(FOK);
    if (X == 0.0 || (X < 0.0 && X == std::trunc(X))) return DEFAULTVAL(FSING, MAXNUM);
    if (X > MAXLGM) return DEFAULTVAL(FOVERFLOW, MAXNUM);
    const double q = std::fabs(X);
    if (q > 34.0) {
        if (X > 0.0) return STIRLOG(X);
        // The integer part stays a double: |X| may exceed any 32-bit integer.
        double p = std::trunc(q);
        double z = q - p;
        if (z > 0.5) {
            p += 1.0;
            // Unlike in GAMMA, z is kept non-negative here, because the logarithm of q·sin(πz) is
            // taken below.
            z = p - q;
        }
        z = q * std::sin(PI * z);
        if (z == 0.0) return DEFAULTVAL(FOVERFLOW, MAXNUM);
        return LNPI - std::log(z) - STIRLOG(q);
    }
    if (X >= 13.0) return STIRLOG(X);
    double z = 1.0;
    double x1 = X;
    while (x1 >= 3.0) {
        x1 -= 1.0;
        z *= x1;
    }
    while (x1 < 2.0) {
        // The test sits inside the loop because a negative start can step into the neighbourhood
        // of 0 on its way up to 2.
        if (std::fabs(x1) <= 0.03125) return std::log(std::fabs(GAMSMALL(x1, z)));
        z /= x1;
        x1 += 1.0;
    }
    if (z < 0.0) z = -z;
    if (x1 == 2.0) return std::log(z);
    x1 -= 2.0;
    return std::log(z) + x1 * POLEVL(x1, kLnGammaB, 5) / P1EVL(x1, kLnGammaC, 6);
}

// Probability that a beta variable with parameters A and B is at most X. It uses the power series
// where that suits, otherwise a continued fraction times x^a·(1 − x)^b / (a·B(a,b)).
double IBETA(double A, double B, double X) {
    SETERRCODE(FOK);
    if (A <= 0.0 || B <= 0.0 || X < 0.0) return DEFAULTVAL(FDOMAIN, 0.0);
    if (X > 1.0) return DEFAULTVAL(FDOMAIN, 1.0);
    if (X == 0.0 || X == 1.0) return X;
    if (B * X <= 1.0 && X <= 0.95) return PSERIES(A, B, X);

    double w = 1.0 - X;
    bool flag;
    double a1, b1, xc, x1;
    // Above the mean A/(A + B) the complement is computed, with parameters exchanged and 1 − X as
    // argument, and subtracted from 1 at the end. For A = 2, B = 5, X = 0.5 the mean is 0.286, so
    // the series gives 7/64 for (5, 2, 0.5) and the result is 57/64.
    if (X > A / (A + B)) {
        flag = true;
        a1 = B;
        b1 = A;
        xc = X;
        x1 = w;
    } else {
        flag = false;
        a1 = A;
        b1 = B;
        xc = w;
        x1 = X;
    }
    double t;
    bool converged = true;
    if (flag && b1 * x1 <= 1.0 && x1 <= 0.95) {
        t = PSERIES(a1, b1, x1);
    } else {
        // The sign of y tells on which side of (a1 − 1)/(a1 + b1 − 2) x1 lies when a1 + b1 > 2,
        // and so picks the expansion to use. CFRAC2 needs the extra division by xc = 1 − x1.
        double y = x1 * (a1 + b1 - 2.0) - (a1 - 1.0);
        if (y < 0.0) {
            converged = CFRAC1(a1, b1, x1, w);
        } else {
            converged = CFRAC2(a1, b1, x1, w);
            w /= xc;
        }
        y = a1 * std::log(x1);
        t = b1 * std::log(xc);
        if (a1 + b1 < MAXGAM && std::fabs(y) < MAXLOG && std::fabs(t) < MAXLOG) {
            t = POWER(x1, a1) * POWER(xc, b1);
            t /= a1;
            t *= w;
            t = GAMMA(a1 + b1) * t / (GAMMA(a1) * GAMMA(b1));
        } else {
            y = LNGAMMA(a1 + b1) + y + t - LNGAMMA(a1) - LNGAMMA(b1) + std::log(w / a1);
            t = y < MINLOG ? 0.0 : std::exp(y);
        }
    }
    // A tail too small to change 1 still yields 1 − MACHEP, so the complement branch does not
    // return exactly 1 for X < 1.
    if (flag) t = t <= MACHEP ? 1.0 - MACHEP : 1.0 - t;
    // The gamma-function calls clear the code; a continued fraction that ran out of passes
    // must still be reported.
    if (!converged && MATHERR() == FOK) SETERRCODE(FPLOSS);
    return t;
}

double INVNORM(double P) {
    // Outside (0, 1) the quantile is ∓infinity: the fallback keeps the sign of the tail.
    if (P <= 0.0) return DEFAULTVAL(FDOMAIN, -MAXNUM);
    if (P >= 1.0) return DEFAULTVAL(FDOMAIN, MAXNUM);
    // True while the answer lies in the lower tail and must be negated. P = 0.975 exceeds 1 −
    // e^−2, so y becomes 0.025, code is false and the result stays positive, about 1.96.
    bool code = true;
    double y = P;
    if (y > 1.0 - kExpMinus2) {
        y = 1.0 - y;
        code = false;
    }
    if (y > kExpMinus2) {
        // The centre is an odd function of y − 0.5, so both sides share one rational approximation
        // and P = 0.5 gives exactly 0.
        y -= 0.5;
        const double y2 = y * y;
        const double x = y + y * (y2 * POLEVL(y2, kNormP0, 4) / P1EVL(y2, kNormQ0, 8));
        return x * SQRT2PI;
    }
    double x = std::sqrt(-2.0 * std::log(y));
    const double x0 = x - std::log(x) / x;
    const double z = 1.0 / x;
    double x1;
    if (x < 8.0)
        x1 = z * POLEVL(z, kNormP1, 8) / P1EVL(z, kNormQ1, 8);
    else
        x1 = z * POLEVL(z, kNormP2, 8) / P1EVL(z, kNormQ2, 8);
    x = x0 - x1;
    if (code) x = -x;
    return x;
}

// Finds x with IBETA(A, B, x) = Y. The root is bracketed by x0 and x1 with values yl and yh;
// ihalve shrinks the bracket and newton polishes the result. While rflg is set the exchanged
// problem (B, A, 1 − Y) is being solved, so a1, b1, y0 and rflg must change together, and the exit
// at done maps x back to 1 − x.
double INVBETA(double A, double B, double Y) {
    SETERRCODE(FOK);
    if (Y <= 0.0) return 0.0;
    if (Y >= 1.0) return 1.0;

    double x0 = 0.0, yl = 0.0, x1 = 1.0, yh = 1.0;
    bool nflg = false, rflg = false;
    double a1, b1, y0, x, y1, dithresh, yp, di, lgm, d, xt;
    int32_t ndir, i;
    int32_t halvingPasses = 0;

    // The normal approximation further down divides by 2a − 1 and 2b − 1, which are zero or
    // negative for parameters up to 0.5. Small parameters therefore start from the mean a/(a + b)
    // and go straight to halving.
    if (A <= 1.0 || B <= 1.0) {
        dithresh = 1e-6;
        rflg = false;
        a1 = A;
        b1 = B;
        y0 = Y;
        x = a1 / (a1 + b1);
        y1 = IBETA(a1, b1, x);
        goto ihalve;
    }
    dithresh = 1e-4;
    yp = -INVNORM(Y);
    // Working with the smaller tail keeps the relative error (y1 − y0)/y0 meaningful, since y0 is
    // then at most one half.
    if (Y > 0.5) {
        rflg = true;
        a1 = B;
        b1 = A;
        y0 = 1.0 - Y;
        yp = -yp;
    } else {
        rflg = false;
        a1 = A;
        b1 = B;
        y0 = Y;
    }
    lgm = (yp * yp - 3.0) / 6.0;
    x = 2.0 / (1.0 / (2.0 * a1 - 1.0) + 1.0 / (2.0 * b1 - 1.0));
    d = yp * std::sqrt(x + lgm) / x -
        (1.0 / (2.0 * b1 - 1.0) - 1.0 / (2.0 * a1 - 1.0)) * (lgm + 5.0 / 6.0 - 2.0 / (3.0 * x));
    d = 2.0 * d;
    if (d < MINLOG) goto under;
    x = a1 / (a1 + b1 * std::exp(d));
    y1 = IBETA(a1, b1, x);
    yp = (y1 - y0) / y0;
    // A guess within 20 percent of the target is good enough for Newton; otherwise the bracket is
    // narrowed first.
    if (std::fabs(yp) < 0.2) goto newton;

ihalve:
    ndir = 0;
    di = 0.5;
    for (i = 0; i < 100; ++i) {
        if (++halvingPasses > kMaxHalvingPasses) {
            SETERRCODE(FPLOSS);
            goto done;
        }
        // The first pass evaluates nothing and places x and y1 in the bracket as they stand, so
        // code that jumps to ihalve with a new x should have y1 ready.
        if (i != 0) {
            x = x0 + di * (x1 - x0);
            if (x == 1.0) x = 1.0 - MACHEP;
            if (x == 0.0) {
                di = 0.5;
                x = x0 + di * (x1 - x0);
                if (x == 0.0) goto under;
            }
            y1 = IBETA(a1, b1, x);
            yp = (x1 - x0) / (x1 + x0);
            if (std::fabs(yp) < dithresh) goto newton;
            yp = (y1 - y0) / y0;
            if (std::fabs(yp) < dithresh) goto newton;
        }
        // di is the fraction of the bracket at which the next point is set, and ndir counts
        // successive moves of the same end. Here the first two moves interpolate linearly, the
        // next two go halfway to the upper end and later ones square the remaining distance: 0.75
        // becomes 0.875 or 0.9375. A change of direction returns to the midpoint.
        if (y1 < y0) {
            x0 = x;
            yl = y1;
            if (ndir < 0) {
                di = 0.5;
                ndir = 0;
            } else if (ndir > 3) {
                di = 1.0 - (1.0 - di) * (1.0 - di);
            } else if (ndir > 1) {
                di = 0.5 * di + 0.5;
            } else {
                di = (y0 - y1) / (yh - yl);
            }
            ++ndir;
            // A root close to 1 has few digits left in 1 − x. Exchanging the problem puts it near
            // 0, where doubles are dense, and the bracket must start over because its ends belong
            // to the old variable.
            if (x0 > 0.75) {
                if (rflg) {
                    rflg = false;
                    a1 = A;
                    b1 = B;
                    y0 = Y;
                } else {
                    rflg = true;
                    a1 = B;
                    b1 = A;
                    y0 = 1.0 - Y;
                }
                x = 1.0 - x;
                y1 = IBETA(a1, b1, x);
                x0 = 0.0;
                yl = 0.0;
                x1 = 1.0;
                yh = 1.0;
                goto ihalve;
            }
        } else {
            x1 = x;
            if (rflg && x1 < MACHEP) {
                x = 0.0;
                goto done;
            }
            yh = y1;
            if (ndir > 0) {
                di = 0.5;
                ndir = 0;
            } else if (ndir < -3) {
                di = di * di;
            } else if (ndir < -1) {
                di = 0.5 * di;
            } else {
                di = (y1 - y0) / (yh - yl);
            }
            --ndir;
        }
    }
    SETERRCODE(FPLOSS);
    if (x0 >= 1.0) {
        x = 1.0 - MACHEP;
        goto done;
    }
    if (x <= 0.0) goto under;

newton:
    // Newton runs once per call. A second arrival comes from the tighter halving that followed it,
    // and its x is taken as final.
    if (nflg) goto done;
    nflg = true;
    lgm = LNGAMMA(a1 + b1) - LNGAMMA(a1) - LNGAMMA(b1);
    for (i = 0; i < 8; ++i) {
        if (i != 0) y1 = IBETA(a1, b1, x);
        // A value outside the bracket's own values is treated as noise: the nearer end replaces x.
        // Otherwise the point tightens the bracket.
        if (y1 < yl) {
            x = x0;
            y1 = yl;
        } else if (y1 > yh) {
            x = x1;
            y1 = yh;
        } else if (y1 < y0) {
            x0 = x;
            yl = y1;
        } else {
            x1 = x;
            yh = y1;
        }
        if (x == 1.0 || x == 0.0) break;
        // Logarithm of the beta density at x, the derivative of IBETA. If the density underflows
        // the present x is accepted; if it would overflow, the search goes back to halving.
        d = (a1 - 1.0) * std::log(x) + (b1 - 1.0) * std::log(1.0 - x) + lgm;
        if (d < MINLOG) goto done;
        if (d > MAXLOG) break;
        d = (y1 - y0) / std::exp(d);
        xt = x - d;
        // A step past an end is replaced by a point just inside it, with y1 reused as scratch. For
        // x0 = 0.2, x = 0.3, x1 = 0.7 it is 0.2, and xt = 0.2 + 0.5·0.2·0.1 = 0.21.
        if (xt <= x0) {
            y1 = (x - x0) / (x1 - x0);
            xt = x0 + 0.5 * y1 * (x - x0);
            if (xt <= 0.0) break;
        }
        if (xt >= x1) {
            y1 = (x1 - x) / (x1 - x0);
            xt = x1 - 0.5 * y1 * (x1 - x);
            if (xt >= 1.0) break;
        }
        x = xt;
        if (std::fabs(d / x) < 128.0 * MACHEP) goto done;
    }
    // Newton did not settle, so halving resumes from the current bracket with a much tighter
    // tolerance.
    dithresh = 256.0 * MACHEP;
    goto ihalve;

under:
    SETERRCODE(FUNDERFLOW);
    x = 0.0;

done:
    if (rflg) x = x <= MACHEP ? 1.0 - MACHEP : 1.0 - x;
    return x;
}

double INVSTUDENT(int32_t NU, double P) {
    if (NU < 1 || P < 0.0 || P > 1.0) return DEFAULTVAL(FDOMAIN, 0.0);
    if (P == 0.5) return DEFAULTVAL(FOK, 0.0);
    const double rk = NU;
    // Near the centre z = t²/(ν + t²) is small and accurate. For NU = 1 and P = 0.7, INVBETA(0.5,
    // 0.5, 0.4) is about 0.3455 and t = √(0.3455/0.6545) ≈ 0.727.
    if (P > 0.25 && P < 0.75) {
        const double z = INVBETA(0.5, 0.5 * rk, std::fabs(1.0 - 2.0 * P));
        const double t = std::sqrt(rk * z / (1.0 - z));
        return P < 0.5 ? -t : t;
    }
    double rflg, pp;
    if (P < 0.5) {
        rflg = -1.0;
        pp = P;
    } else {
        rflg = 1.0;
        pp = 1.0 - P;
    }
    // In the tails the complementary variable z = ν/(ν + t²) is the small one. NU = 1 and P =
    // 0.975 give z ≈ 0.00616 and t ≈ 12.71.
    const double z = INVBETA(0.5 * rk, 0.5, 2.0 * pp);
    // Tests whether rk/z would exceed MAXNUM without dividing, which also covers z = 0 at P = 0 or
    // P = 1.
    if (MAXNUM * z < rk) return rflg * MAXNUM;
    return rflg * std::sqrt(rk / z - rk);
}

double INVSNEDECOR(int32_t NU1, int32_t NU2, double P) {
    if (NU1 < 1 || NU2 < 1 || P < 0.0 || P > 1.0) return DEFAULTVAL(FDOMAIN, 0.0);
    // The quantile at P = 1 is infinite; the formula below would divide by zero.
    if (P == 1.0) return DEFAULTVAL(FDOMAIN, MAXNUM);
    // w = ν2/(ν2 + ν1·F), which falls as F grows, hence the exchanged parameters and 1 − P. For
    // NU1 = NU2 = 2 and P = 0.75, w = 0.25 and F = (2 − 0.5)/0.5 = 3.
    const double w = INVBETA(0.5 * NU2, 0.5 * NU1, 1.0 - P);
    if (w == 0.0) return DEFAULTVAL(FOVERFLOW, MAXNUM);
    return (NU2 - NU2 * w) / (NU1 * w);
}

}  // namespace qv
