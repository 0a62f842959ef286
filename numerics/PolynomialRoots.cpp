/*
 * Finds polynomial roots by passing each problem down to simpler solvers. ROOTPOL drops zero
 * leading coefficients and picks a solver by the degree that remains. The closed forms call the
 * next lower one when their leading coefficient is zero, or when a zero constant term lets the
 * root 0 be divided out. The quartic also solves a cubic and then two quadratics, while higher
 * degrees become an eigenvalue problem. Solvers write their roots through the caller's Z and
 * return a count.
 */
#include "numerics/PolynomialRoots.h"

#include <cmath>

#include "numerics/Eigenvalues.h"

namespace qv {
namespace {

constexpr long double kOneThird = 1.0L / 3.0L;
constexpr long double kTwoPiDiv3 = 2.09439510239319549230842892218633526L;
constexpr long double kSqrt3Div2 = 0.866025403784438646763723170752936183L;

TVector Coefficients(std::initializer_list<double> c) {
    TVector v;
    DIMVECTOR(v, static_cast<int32_t>(c.size()) - 1);
    int32_t i = 0;
    for (double x : c) v[i++] = x;
    return v;
}

// Returns -MAXNUM when none of Z[1..DEG] has an imaginary part of exactly 0.
double HIGHESTREALROOT(int32_t DEG, const TCompVector& Z) {
    double r = -MAXNUM;
    for (int32_t i = 1; i <= DEG; ++i)
        if (Z[i].Y == 0.0 && Z[i].X > r) r = Z[i].X;
    return r;
}

}  // namespace

int32_t ROOTPOL1(double A, double B, double& X) {
    X = 0.0;
    if (B != 0.0) {
        // A zero A skips the division, so X stays +0 instead of becoming -0.
        if (A != 0.0) X = -A / B;
        return 1;
    }
    return A == 0.0 ? -1 : -2;
}

int32_t ROOTPOL2(const TVector& COEF, const TCompVector& Z) {
    Z[1] = C_ZERO;
    Z[2] = C_ZERO;
    const double c0 = COEF[0], c1 = COEF[1], c2 = COEF[2];
    if (c2 == 0.0) return ROOTPOL1(c0, c1, Z[1].X);
    if (c0 == 0.0) {
        ROOTPOL1(c1, c2, Z[1].X);
        return 2;
    }
    const double delta = c1 * c1 - 4.0 * c0 * c2;
    if (delta > 0.0) {
        // Both terms share a sign, so nothing cancels and q cannot be 0. The other root follows
        // from the product c0/c2. For x² - 3x + 2, delta = 1 and q = 2, giving 2/1 = 2 and 2/2 =
        // 1.
        const double q = c1 >= 0.0 ? -0.5 * (c1 + std::sqrt(delta)) : -0.5 * (c1 - std::sqrt(delta));
        Z[1].X = q / c2;
        Z[2].X = c0 / q;
        return 2;
    }
    if (delta == 0.0) {
        Z[1].X = Z[2].X = -0.5 * c1 / c2;
        return 2;
    }
    const double f = 0.5 / c2;
    Z[1].X = Z[2].X = -f * c1;
    Z[1].Y = std::sqrt(-delta) * std::fabs(f);
    Z[2].Y = -Z[1].Y;
    return 0;
}

int32_t ROOTPOL3(const TVector& COEF, const TCompVector& Z) {
    for (int32_t i = 1; i <= 3; ++i) Z[i] = C_ZERO;
    const double c0 = COEF[0], c1 = COEF[1], c2 = COEF[2], c3 = COEF[3];
    if (c3 == 0.0) return ROOTPOL2(COEF, Z);
    // Z[3] keeps the zero set above, which is the root divided out here and counted by the + 1.
    if (c0 == 0.0) return ROOTPOL2(Coefficients({c1, c2, c3}), Z) + 1;
    double a, b, c;
    if (c3 == 1.0) {
        a = static_cast<double>(c2 * kOneThird);
        b = c1;
        c = c0;
    } else {
        a = static_cast<double>((c2 / c3) * kOneThird);
        b = c1 / c3;
        c = c0 / c3;
    }
    const double aa = a * a;
    const double q = aa - static_cast<double>(b * kOneThird);
    // With x = y - a the cubic becomes y³ - 3q·y + 2r = 0, so each root below has a subtracted
    // again.
    const double r = 0.5 * c + (aa - 0.5 * b) * a;
    const double qqq = q * q * q;
    const double rr = r * r;
    // Three distinct real roots, found by cosines. For x³ - 6x² + 11x - 6, a = -2, q = 1/3, r = 0
    // and theta = π/6, which gives 1, 3 and 2 in that order.
    if (qqq > rr) {
        double s = std::sqrt(q);
        // Near a double root rounding can put R/Q^1.5 just outside [−1, 1].
        const double t = std::fmax(-1.0, std::fmin(1.0, r / (q * s)));
        const long double theta = std::acos(static_cast<long double>(t)) * kOneThird;
        s = -2.0 * s;
        Z[1].X = static_cast<double>(s * std::cos(theta)) - a;
        Z[2].X = static_cast<double>(s * std::cos(theta + kTwoPiDiv3)) - a;
        Z[3].X = static_cast<double>(s * std::cos(theta - kTwoPiDiv3)) - a;
        return 3;
    }
    double s = std::sqrt(rr - qqq) + std::fabs(r);
    if (s > 0.0) s = std::cbrt(s);
    // Taking the sign opposite to r lets the root be built from a sum without cancellation. s is 0
    // only if q and r both vanish, hence the guard on the division.
    if (r > 0.0) s = -s;
    const double t = s != 0.0 ? q / s : 0.0;
    const double u = s + t;
    Z[1].X = u - a;
    Z[2].X = Z[3].X = -0.5 * u - a;
    Z[2].Y = static_cast<double>(std::fabs(s - t) * kSqrt3Div2);
    Z[3].Y = -Z[2].Y;
    return 1;
}

int32_t ROOTPOL4(const TVector& COEF, const TCompVector& Z) {
    for (int32_t i = 1; i <= 4; ++i) Z[i] = C_ZERO;
    const double c0 = COEF[0], c1 = COEF[1], c2 = COEF[2], c3 = COEF[3], c4 = COEF[4];
    if (c4 == 0.0) return ROOTPOL3(COEF, Z);
    if (c0 == 0.0) return ROOTPOL3(Coefficients({c1, c2, c3, c4}), Z) + 1;
    double a, b, c, d;
    if (c4 == 1.0) {
        a = c3 / 4.0;
        b = c2;
        c = c1;
        d = c0;
    } else {
        a = (c3 / c4) * 0.25;
        b = c2 / c4;
        c = c1 / c4;
        d = c0 / c4;
    }
    const double aa = a * a;
    double p = b - 6.0 * aa;
    const double q = (8.0 * aa - 2.0 * b) * a + c;
    // With x = y - a the quartic becomes y⁴ + p·y² + q·y + r.
    const double r = (b - 3.0 * aa) * aa + (d - a * c);
    TVector cf;
    DIMVECTOR(cf, 3);
    cf[3] = 1.0;
    cf[2] = 0.5 * p;
    cf[1] = (cf[2] * cf[2] - r) * 0.25;
    double k;
    // With q = 0 the resolvent has the root 0, and the remaining quadratic has a negative constant
    // term, hence one positive root. Z is only scratch space until the final roots overwrite it.
    if (q == 0.0 && cf[1] < 0.0) {
        ROOTPOL2(Coefficients({cf[1], cf[2], cf[3]}), Z);
        k = HIGHESTREALROOT(2, Z);
    } else {
        cf[0] = -q * q / 64.0;
        ROOTPOL3(cf, Z);
        k = HIGHESTREALROOT(3, Z);
    }
    // The resolvent's root and the discriminant below are ≥ 0 in exact arithmetic; at double
    // roots rounding can leave them just below.
    if (k < 0.0) k = 0.0;
    const double kk = std::sqrt(k);
    double q2;
    if (kk == 0.0) {
        q2 = std::sqrt(std::fmax(0.0, p * p - 4.0 * r));
    } else {
        p += 4.0 * k;
        q2 = 0.5 * q / kk;
    }
    // The quartic splits into (y² + 2kk·y + l)(y² - 2kk·y + m), with q2 = m - l. For x⁴ - 5x² + 4,
    // k = 2.25, kk = 1.5 and l = m = 2, giving -2, -1, 2 and 1.
    const double l = (p - q2) / 2.0, m = (p + q2) / 2.0;
    TCompVector z1, z2;
    DIMCOMPVECTOR(z1, 2);
    DIMCOMPVECTOR(z2, 2);
    const int32_t n1 = ROOTPOL2(Coefficients({l, 2.0 * kk, 1.0}), z1);
    const int32_t n2 = ROOTPOL2(Coefficients({m, -2.0 * kk, 1.0}), z2);
    Z[1] = {z1[1].X - a, z1[1].Y};
    Z[2] = {z1[2].X - a, z1[2].Y};
    Z[3] = {z2[1].X - a, z2[1].Y};
    Z[4] = {z2[2].X - a, z2[2].Y};
    return n1 + n2;
}

int32_t ROOTPOLMAT(const TVector& COEF, int32_t DEG, const TCompVector& Z) {
    TMatrix a;
    TVector scale;
    DIMMATRIX(a, DEG, DEG);
    DIMVECTOR(scale, DEG);
    // The matrix has the polynomial's roots as eigenvalues. COEF[DEG] must not be 0. For x² - 3x +
    // 2 the rows are (3, -2) and (1, 0).
    for (int32_t i = 1; i <= DEG; ++i) a[1][i] = -COEF[DEG - i] / COEF[DEG];
    for (int32_t i = 2; i <= DEG; ++i)
        for (int32_t j = 1; j <= DEG; ++j) a[i][j] = i == j + 1 ? 1.0 : 0.0;
    int32_t lo = 1, hi = DEG;
    BALANCE(a, 1, DEG, lo, hi, scale);
    HQR(a, 1, DEG, lo, hi, Z);
    if (MATHERR() != MATOK) return MATHERR();
    int32_t n = 0;
    for (int32_t i = 1; i <= DEG; ++i)
        if (Z[i].Y == 0.0) ++n;
    return n;
}

int32_t ROOTPOL(const TVector& COEF, int32_t DEG, const TCompVector& Z) {
    if (DEG < 1) {
        SETERRCODE(MATNONCONV);
        return MATNONCONV;
    }
    // A zero leading coefficient lowers the degree; the companion matrix would divide by it.
    const int32_t given = DEG;
    while (DEG > 1 && COEF[DEG] == 0.0) --DEG;
    // These entries are filler above the reduced degree, not roots.
    for (int32_t i = DEG + 1; i <= given; ++i) Z[i] = C_ZERO;
    switch (DEG) {
        case 1:
            return ROOTPOL1(COEF[0], COEF[1], Z[1].X);
        case 2:
            return ROOTPOL2(COEF, Z);
        case 3:
            return ROOTPOL3(COEF, Z);
        case 4:
            return ROOTPOL4(COEF, Z);
        default:
            return ROOTPOLMAT(COEF, DEG, Z);
    }
}

}  // namespace qv
