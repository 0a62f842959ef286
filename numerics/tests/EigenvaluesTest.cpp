/*
 * Tests the eigenvalue routines, the balancing step and the Cholesky factorization on small
 * matrices with known answers and on random ones against numpy. The routines work on arrays with a
 * chosen lower index bound, so the helpers copy flat row-by-row lists in and zero-based vectors
 * out. Success or failure is reported through MATHERR, which has to be read before the next
 * numerical call replaces it. Eigenvalue order and eigenvector sign are matters of convention, so
 * the numpy scripts bring their output into the order and sign expected here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/Cholesky.h"
#include "numerics/Eigenvalues.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::FromMatrix;
using test::ToMatrix;

// The dimension calls take the highest index, not the count: n values from lb end at n - 1 + lb,
// so n = 2 with lb = 1 uses indices 1 and 2. The result keeps the order in which EIGENVALS
// delivers the values; tests that need another order sort it.
std::vector<Complex> Eigenvalues(const std::vector<double>& a, int32_t n, int32_t lb) {
    TMatrix m = ToMatrix(a, n, n, lb);
    TCompVector l;
    DIMCOMPVECTOR(l, n - 1 + lb);
    EIGENVALS(m, lb, n - 1 + lb, l);
    std::vector<Complex> out;
    for (int32_t i = lb; i < n + lb; ++i) out.push_back(l[i]);
    return out;
}

std::vector<double> Stretch(const TVector& v, int32_t lb, int32_t n) {
    std::vector<double> out;
    for (int32_t i = lb; i < n + lb; ++i) out.push_back(v[i]);
    return out;
}

TEST(Eigenvalues, SmallGeneralMatrices) {
    // The characteristic polynomial is x² + 3x + 2 = (x + 1)(x + 2), so the roots are -2 and -1.
    std::vector<Complex> l = Eigenvalues({0, 1, -2, -3}, 2, 1);
    EXPECT_EQ(MATHERR(), MATOK);
    std::sort(l.begin(), l.end(), [](const Complex& a, const Complex& b) { return a.X < b.X; });
    EXPECT_NEAR(l[0].X, -2, 1e-15);
    EXPECT_NEAR(l[1].X, -1, 1e-15);
    EXPECT_EQ(l[0].Y, 0);
    EXPECT_EQ(l[1].Y, 0);
    // A quarter turn has x² + 1 as its polynomial. The pair ±i is compared without sorting,
    // because the order within a pair is part of the contract.
    l = Eigenvalues({0, -1, 1, 0}, 2, 1);
    EXPECT_EQ(MATHERR(), MATOK);
    EXPECT_EQ(l[0], (Complex{0, 1}));
    EXPECT_EQ(l[1], (Complex{0, -1}));
    // Triangular: every root isolated, the diagonal exactly.
    l = Eigenvalues({3, 1, 2, 0, -5, 7, 0, 0, 0.5}, 3, 0);
    std::vector<double> re;
    for (const Complex& c : l) re.push_back(c.X);
    std::sort(re.begin(), re.end());
    EXPECT_EQ(re, (std::vector<double>{-5, 0.5, 3}));
}

TEST(Eigenvalues, BalanceScalesByPowersOfTwo) {
    TMatrix a = ToMatrix({1, 100, 0.01, 1}, 2, 2, 1);
    TVector scale;
    DIMVECTOR(scale, 2);
    int32_t lo = 0, hi = 0;
    BALANCE(a, 1, 2, lo, hi, scale);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    // Row 1 is divided by its factor and column 1 multiplied by it: 100 / 128 = 0.78125 and 0.01 *
    // 128 = 1.28. The off-diagonal elements become similar in size while their product, and with
    // it the eigenvalues, stays the same. Powers of two change just the exponent, so no rounding
    // comes in.
    EXPECT_EQ(scale[1], 128);
    EXPECT_EQ(scale[2], 1);
    EXPECT_EQ(FromMatrix(a, 2, 2, 1), (std::vector<double>{1, 0.78125, 1.28, 1}));

    // Rows with an infinity or a NaN are left alone, and the call ends.
    for (double bad : {INFINITY, -INFINITY, NAN}) {
        TMatrix b = ToMatrix({1, 2, 3, bad, 5, 6, 7, 8, 9}, 3, 3, 1);
        TVector s;
        DIMVECTOR(s, 3);
        BALANCE(b, 1, 3, lo, hi, s);
        EXPECT_EQ(lo, 1);
        EXPECT_EQ(hi, 3);
    }
}

TEST(Eigenvalues, GeneralMatricesAgainstNumpy) {
    for (int32_t n : {3, 6, 10}) {
        const std::vector<double> a = test::RandomNormal(n * n, 100 + n);
        // The two members of a conjugate pair may differ in the last bits of their real parts once
        // sorted as plain numbers. Rounding the real part to eight places makes them tie, and the
        // imaginary part then decides.
        const std::vector<double> ref = test::ParseNumbers(test::RunPython(
            "import sys, numpy as np\n"
            "v = np.array([float(t) for t in sys.stdin.read().split()])\n"
            "n = int(round(len(v) ** 0.5))\n"
            "for z in sorted(np.linalg.eigvals(v.reshape(n, n)), key=lambda z: (round(z.real, 8), z.imag)):\n"
            "    print(repr(z.real), repr(z.imag))\n",
            test::FormatNumbers(a)));
        ASSERT_EQ(ref.size(), static_cast<std::size_t>(2 * n));
        std::vector<Complex> l = Eigenvalues(a, n, 1);
        EXPECT_EQ(MATHERR(), MATOK);
        // Uses the same sort key as the script, so that entry i means the same root in both lists.
        std::sort(l.begin(), l.end(), [](const Complex& p, const Complex& q) {
            const double rp = std::round(p.X * 1e8) / 1e8, rq = std::round(q.X * 1e8) / 1e8;
            return rp != rq ? rp < rq : p.Y < q.Y;
        });
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(l[i].X, ref[2 * i], 1e-11 * n) << n << " " << i;
            EXPECT_NEAR(l[i].Y, ref[2 * i + 1], 1e-11 * n) << n << " " << i;
        }
        // Conjugate pairs side by side, the positive imaginary part first.
        const std::vector<Complex> order = Eigenvalues(a, n, 1);
        for (int32_t i = 0; i < n; ++i)
            if (order[i].Y > 0) {
                // A root with a positive imaginary part cannot come last, since its conjugate has
                // to follow; this also guards the access to i + 1.
                ASSERT_LT(i + 1, n);
                EXPECT_EQ(order[i + 1].X, order[i].X);
                EXPECT_EQ(order[i + 1].Y, -order[i].Y);
            }
    }
}

// lambda runs from the largest value down. v is the eigenvector matrix row by row, so the vector
// for lambda[j] is column j, not a run of n neighbours.
struct SymmetricResult {
    std::vector<double> lambda, v;
    int32_t code;
};

// Gives both symmetric solvers one calling form, so the same checks run on each. JACOBI takes a
// rotation limit and a tolerance in addition, here 1000 and 1e-15.
SymmetricResult Symmetric(bool jacobi, const std::vector<double>& a, int32_t n, int32_t lb) {
    TMatrix m = ToMatrix(a, n, n, lb), v;
    TVector l;
    DIMMATRIX(v, n - 1 + lb, n - 1 + lb);
    DIMVECTOR(l, n - 1 + lb);
    if (jacobi)
        JACOBI(m, lb, n - 1 + lb, 1000, 1e-15, l, v);
    else
        EIGENSYM(m, lb, n - 1 + lb, l, v);
    return {Stretch(l, lb, n), FromMatrix(v, n, n, lb), MATHERR()};
}

TEST(Eigenvalues, SymmetricSmallCases) {
    const double h = 0.7071067811865476;
    for (bool jacobi : {true, false}) {
        SymmetricResult r = Symmetric(jacobi, {2, 1, 1, 2}, 2, 1);
        EXPECT_EQ(r.code, MATOK);
        EXPECT_NEAR(r.lambda[0], 3, 1e-15);
        EXPECT_NEAR(r.lambda[1], 1, 1e-15);
        // Read by columns this is (h, h) for 3 and (h, -h) for 1, with h = 1/√2. Both vectors
        // start with a positive component, which settles the otherwise free sign.
        const std::vector<double> v = {h, h, h, -h};
        EXPECT_LT(test::MaxAbsDiff(r.v, v), 1e-15) << jacobi;
        // Already diagonal, or all zero: nothing to rotate, the diagonal sorted.
        r = Symmetric(jacobi, {1, 0, 0, 0, 4, 0, 0, 0, 2}, 3, 0);
        EXPECT_EQ(r.code, MATOK);
        EXPECT_EQ(r.lambda, (std::vector<double>{4, 2, 1}));
        for (double& x : r.v) x = std::fabs(x);  // a zero first component leaves the sign open
        EXPECT_EQ(r.v, (std::vector<double>{0, 0, 1, 1, 0, 0, 0, 1, 0}));
    }
    // EIGENSYM returns magnitudes here: the diagonal -2, 1 comes back as 2, 1, so the sign of a
    // negative eigenvalue cannot be read from lambda.
    SymmetricResult r = Symmetric(false, {-2, 0, 0, 1}, 2, 1);
    EXPECT_EQ(r.lambda, (std::vector<double>{2, 1}));
    r = Symmetric(true, {0, 0, 0, 0}, 2, 1);
    EXPECT_EQ(r.code, MATOK);
    EXPECT_EQ(r.lambda, (std::vector<double>{0, 0}));
    r = Symmetric(true, {5}, 1, 1);
    EXPECT_EQ(r.code, MATOK);
    EXPECT_EQ(r.lambda, (std::vector<double>{5}));
    // Too few rotations allowed.
    TMatrix m = ToMatrix(test::RandomNormal(16, 3), 4, 4, 1), v;
    TVector l;
    DIMMATRIX(v, 4, 4);
    DIMVECTOR(l, 4);
    // A 4x4 matrix has six pairs above the diagonal, and a limit of 1 runs out before they are
    // small enough.
    JACOBI(m, 1, 4, 1, 1e-15, l, v);
    EXPECT_EQ(MATHERR(), MATNONCONV);
}

TEST(Eigenvalues, SymmetricAndCholeskyAgainstNumpy) {
    for (int32_t n : {3, 7}) {
        // A positive definite matrix BᵀB + I.
        const std::vector<double> b = test::RandomNormal(n * n, 7 + n);
        std::vector<double> a(static_cast<std::size_t>(n * n));
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                // Starting from 1 on the diagonal adds the identity, which keeps each eigenvalue
                // at 1 or above, so the Cholesky factor exists.
                double s = i == j ? 1.0 : 0.0;
                for (int32_t k = 0; k < n; ++k) s += b[k * n + i] * b[k * n + j];
                a[i * n + j] = s;
            }
        // numpy's eigh returns ascending values, so values and columns are reversed, and each
        // column is flipped where needed to start with a non-negative component, the form both
        // solvers are compared in.
        const std::vector<double> ref = test::ParseNumbers(test::RunPython(
            "import sys, numpy as np\n"
            "v = np.array([float(t) for t in sys.stdin.read().split()])\n"
            "n = int(round(len(v) ** 0.5)); a = v.reshape(n, n)\n"
            "w, q = np.linalg.eigh(a)\n"
            "w = w[::-1]; q = q[:, ::-1]\n"
            "q = q * np.where(q[0, :] < 0, -1.0, 1.0)\n"
            "for x in list(w) + list(q.ravel()) + list(np.linalg.cholesky(a).ravel()): print(repr(float(x)))\n",
            test::FormatNumbers(a)));
        ASSERT_EQ(ref.size(), static_cast<std::size_t>(n + 2 * n * n));
        const std::vector<double> lambda(ref.begin(), ref.begin() + n);
        const std::vector<double> vec(ref.begin() + n, ref.begin() + n + n * n);
        const std::vector<double> chol(ref.begin() + n + n * n, ref.end());
        for (bool jacobi : {true, false}) {
            const SymmetricResult r = Symmetric(jacobi, a, n, 1);
            EXPECT_EQ(r.code, MATOK);
            // lambda[0] is the largest eigenvalue, so the bound grows with the size of the matrix.
            EXPECT_LT(test::MaxAbsDiff(r.lambda, lambda), 1e-12 * lambda[0]) << jacobi;
            // Jacobi stops on the squared norms, so its vectors are good to about √TOL.
            EXPECT_LT(test::MaxAbsDiff(r.v, vec), jacobi ? 1e-7 : 1e-12) << jacobi;
        }
        TMatrix m = ToMatrix(a, n, n, 1), l;
        DIMMATRIX(l, n, n);
        CHOLESKY(m, l, 1, n);
        EXPECT_EQ(MATHERR(), MATOK);
        EXPECT_LT(test::MaxAbsDiff(FromMatrix(l, n, n, 1), chol), 1e-13 * lambda[0]);
    }
}

TEST(Cholesky, SmallCases) {
    TMatrix a = ToMatrix({4, 2, 2, 3}, 2, 2, 1), l;
    DIMMATRIX(l, 2, 2);
    l[1][2] = 9;  // the upper triangle is cleared
    CHOLESKY(a, l, 1, 2);
    EXPECT_EQ(MATHERR(), MATOK);
    // By hand: √4 = 2, then 2 / 2 = 1, then √(3 - 1 * 1) = √2.
    EXPECT_EQ(FromMatrix(l, 2, 2, 1), (std::vector<double>{2, 0, 1, std::sqrt(2.0)}));
    // The first matrix fails at its second pivot, 1 - 2 * 2 = -3, the others at the first. NaN
    // compares false with everything, so a test for pivot <= 0 alone would let it through.
    for (const std::vector<double>& bad : {std::vector<double>{1, 2, 2, 1}, std::vector<double>{0, 0, 0, 1},
                                           std::vector<double>{NAN, 0, 0, 1}}) {
        TMatrix b = ToMatrix(bad, 2, 2, 1);
        CHOLESKY(b, l, 1, 2);
        EXPECT_EQ(MATHERR(), MATNOTPD);
    }
    // With the lower bound above the upper one there is nothing to factor, yet the old code -3
    // must still be replaced by MATOK.
    SETERRCODE(-3);
    CHOLESKY(a, l, 2, 1);
    EXPECT_EQ(MATHERR(), MATOK);
}

}  // namespace
}  // namespace qv
