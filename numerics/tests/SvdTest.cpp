/*
 * Checks a singular value decomposition on small matrices with known factors, on a singular system
 * and on larger matrices compared with numpy. Decompose copies a flat row-by-row array into a
 * matrix, and SV_DECOMP turns that copy into U while filling S and V. Check multiplies the factors
 * back together, so it needs the flat original. MATHERR is read after a decomposition and before
 * its factors are judged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "numerics/Svd.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::FromMatrix;
using test::ToMatrix;

struct Decomposition {
    TMatrix u, v;
    TVector s;
};

// lb is the index of the first row and column. Bounds handed to the library are highest indices,
// not counts: m = 3 gives 3 with lb = 1 and 2 with lb = 0.
Decomposition Decompose(const std::vector<double>& flat, int32_t m, int32_t n, int32_t lb) {
    Decomposition d;
    d.u = ToMatrix(flat, m, n, lb);
    DIMVECTOR(d.s, n - 1 + lb);
    DIMMATRIX(d.v, n - 1 + lb, n - 1 + lb);
    // Works in place: d.u goes in as A and comes out as U, so the input survives only in flat.
    SV_DECOMP(d.u, lb, m - 1 + lb, n - 1 + lb, d.s, d.v);
    return d;
}

// Largest deviations of U·diag(S)·Vᵀ from A, of UᵀU and VᵀV from I, relative to |A|.
struct Errors {
    double reconstruction = 0, orthoU = 0, orthoV = 0;
};

Errors Check(const Decomposition& d, const std::vector<double>& a, int32_t m, int32_t n, int32_t lb) {
    Errors e;
    TMatrix rebuilt;
    DIMMATRIX(rebuilt, m - 1 + lb, n - 1 + lb);
    SV_APPROX(d.u, d.s, d.v, lb, m - 1 + lb, n - 1 + lb, rebuilt);
    // The floor of 1e-300 keeps the quotient defined when A is all zeros.
    e.reconstruction = test::MaxAbsDiff(FromMatrix(rebuilt, m, n, lb), a) / std::max(1e-300, test::MaxAbs(a));
    // Both products are n x n. U has m rows but n columns, so for m > n only its columns can be
    // orthonormal, and UᵀU is tested rather than UUᵀ.
    for (int32_t i = lb; i < n + lb; ++i)
        for (int32_t j = lb; j < n + lb; ++j) {
            double uu = 0, vv = 0;
            for (int32_t k = lb; k < m + lb; ++k) uu += d.u[k][i] * d.u[k][j];
            for (int32_t k = lb; k < n + lb; ++k) vv += d.v[k][i] * d.v[k][j];
            const double id = i == j ? 1.0 : 0.0;
            e.orthoU = std::max(e.orthoU, std::fabs(uu - id));
            e.orthoV = std::max(e.orthoV, std::fabs(vv - id));
        }
    return e;
}

TEST(Svd, SmallCases) {
    {
        const std::vector<double> a = {1, 2, 3, 4, 5, 7};
        Decomposition d = Decompose(a, 3, 2, 1);
        ASSERT_EQ(MATHERR(), MATOK);
        const Errors e = Check(d, a, 3, 2, 1);
        EXPECT_LT(e.reconstruction, 1e-15 * 8);
        EXPECT_LT(e.orthoU, 1e-15 * 8);
        EXPECT_LT(e.orthoV, 1e-15 * 8);
        // Slot 0 lies below the lower bound of 1 and holds no singular value.
        EXPECT_GE(std::min(d.s[1], d.s[2]), 0.0);
    }
    {
        // Unsorted, in the positions of the entries; U = -I, V = diag(1, -1).
        Decomposition d = Decompose({-2, 0, 0, 3}, 2, 2, 1);
        ASSERT_EQ(MATHERR(), MATOK);
        // Exact equality is expected here. The signs sit in the factors: -1·2·1 = -2 and -1·3·-1 =
        // 3, so both singular values stay positive.
        EXPECT_EQ(d.s[1], 2);
        EXPECT_EQ(d.s[2], 3);
        EXPECT_EQ(FromMatrix(d.u, 2, 2, 1), (std::vector<double>{-1, 0, 0, -1}));
        EXPECT_EQ(FromMatrix(d.v, 2, 2, 1), (std::vector<double>{1, 0, 0, -1}));
    }
    {
        // A zero matrix gives U no directions, yet its columns must still be orthonormal; the
        // expected U is the leading columns of the identity. This case also covers lower bound 0.
        Decomposition d = Decompose({0, 0, 0, 0, 0, 0}, 3, 2, 0);
        ASSERT_EQ(MATHERR(), MATOK);
        EXPECT_EQ(d.s[0], 0);
        EXPECT_EQ(d.s[1], 0);
        EXPECT_EQ(FromMatrix(d.u, 3, 2, 0), (std::vector<double>{1, 0, 0, 1, 0, 0}));
        EXPECT_EQ(FromMatrix(d.v, 2, 2, 0), (std::vector<double>{1, 0, 0, 1}));
        TVector b = test::ToVector({1, 2, 3}, 0), x;
        DIMVECTOR(x, 1);
        // Preset to 9 so that the zeros expected below must have been written by SV_SOLVE. With no
        // singular value left, the minimum-norm solution is zero.
        x[0] = x[1] = 9;
        SV_SOLVE(d.u, d.s, d.v, b, 0, 2, 1, x);
        EXPECT_EQ(x[0], 0);
        EXPECT_EQ(x[1], 0);
    }
    for (double a : {2.5, -2.5}) {
        Decomposition d = Decompose({a}, 1, 1, 1);
        ASSERT_EQ(MATHERR(), MATOK);
        EXPECT_EQ(d.s[1], 2.5);
        // U is -1 for both signs and V carries the difference: -1·2.5·-1 = 2.5 and -1·2.5·1 =
        // -2.5.
        EXPECT_EQ(d.u[1][1], -1);
        EXPECT_EQ(d.v[1][1], a > 0 ? -1 : 1);
    }
    {
        // Fewer rows than columns is refused with MATERRDIM, and the input matrix must come back
        // unchanged although the routine normally overwrites it.
        TMatrix a = ToMatrix({1, 2, 3, 4, 5, 6}, 2, 3, 1), v;
        TVector s;
        DIMVECTOR(s, 3);
        DIMMATRIX(v, 3, 3);
        SV_DECOMP(a, 1, 2, 3, s, v);
        EXPECT_EQ(MATHERR(), MATERRDIM);
        EXPECT_EQ(FromMatrix(a, 2, 3, 1), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    }
}

// A singular square system: after dropping the tiny singular value the solution is the
// minimum-norm least-squares one (numpy's pinv).
TEST(Svd, SingularSystemGivesMinimumNorm) {
    const std::vector<double> a = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<double> rhs = {1, 0, 2};
    Decomposition d = Decompose(a, 3, 3, 1);
    ASSERT_EQ(MATHERR(), MATOK);
    // Row 1 minus twice row 2 plus row 3 is zero, so the rank is 2. Rounding can leave the third
    // singular value tiny instead of zero, and dividing by it would swamp the solution.
    SV_SETZERO(d.s, 1, 3, 1e-10);
    EXPECT_EQ(std::count(d.s.data() + 1, d.s.data() + 4, 0.0), 1);
    TVector x;
    DIMVECTOR(x, 3);
    SV_SOLVE(d.u, d.s, d.v, test::ToVector(rhs, 1), 1, 3, 3, x);
    // The script repeats the matrix and right-hand side as literals, so a change to a or rhs must
    // be made there too.
    const auto ref = test::ParseNumbers(test::RunPython(
        "import numpy as np\n"
        "for t in np.linalg.pinv(np.arange(1.0, 10).reshape(3, 3)) @ np.array([1.0, 0, 2]): print(repr(t))\n",
        ""));
    EXPECT_LT(test::MaxAbsDiff(std::vector<double>(x.data() + 1, x.data() + 4), ref), 1e-13);
}

// Random, rank-deficient and graded matrices up to 200 x 120 against numpy's singular values.
TEST(Svd, AgreesWithNumpyOnLargeMatrices) {
    struct Case {
        int32_t m, n, rank;
        bool graded;
    };
    const Case cases[] = {{5, 5, 5, false},    {40, 40, 40, false},   {60, 31, 31, false},
                          {80, 60, 20, false}, {120, 120, 119, false}, {200, 120, 120, true},
                          {200, 120, 57, false}};
    std::vector<std::vector<double>> matrices;
    std::string input;
    uint64_t seed = 5;
    for (const Case& c : cases) {
        // A rank-r product of two random factors, columns optionally scaled over 12 decades.
        const auto f = test::RandomNormal(c.m * c.rank + c.rank * c.n, seed++);
        std::vector<double> a(static_cast<std::size_t>(c.m * c.n), 0.0);
        for (int32_t i = 0; i < c.m; ++i)
            for (int32_t j = 0; j < c.n; ++j) {
                double sum = 0;
                // The first m·rank numbers of f are the left factor, the rest the right one, both
                // row by row. For m = n = rank = 5, i = j = 1 and k = 2 this multiplies f[7] by
                // f[36].
                for (int32_t k = 0; k < c.rank; ++k) sum += f[i * c.rank + k] * f[c.m * c.rank + k * c.n + j];
                // With n = 120, column 0 keeps its scale, column 60 shrinks by 1e-6 and column 119
                // by 10^-11.9.
                a[static_cast<std::size_t>(i * c.n + j)] = c.graded ? sum * std::pow(10.0, -12.0 * j / c.n) : sum;
            }
        matrices.push_back(a);
        // The matrices are joined into one input so that Python starts once; its answers come back
        // in the order of cases.
        input += std::to_string(c.m) + " " + std::to_string(c.n) + "\n" + test::FormatNumbers(a);
    }
    const auto ref = test::ParseNumbers(test::RunPython(R"(
import sys, numpy as np
v = sys.stdin.read().split()
pos = 0
while pos < len(v):
    m, n = int(v[pos]), int(v[pos + 1]); pos += 2
    a = np.array(v[pos:pos + m * n], dtype=float).reshape(m, n); pos += m * n
    for s in np.linalg.svd(a, compute_uv=False): print(repr(s))
)",
                                                        input));
    // Start of the current case's values in ref. Each case consumes n of them, and the last check
    // shows that none are left over.
    std::size_t out = 0;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const auto [m, n, rank, graded] = cases[c];
        Decomposition d = Decompose(matrices[c], m, n, 1);
        ASSERT_EQ(MATHERR(), MATOK) << m << "x" << n;
        std::vector<double> s(d.s.data() + 1, d.s.data() + n + 1);
        EXPECT_GE(*std::min_element(s.begin(), s.end()), 0.0);
        // SV_DECOMP leaves its values unsorted while numpy lists them in descending order.
        std::sort(s.begin(), s.end(), std::greater<>());
        const std::vector<double> refS(ref.begin() + out, ref.begin() + out + n);
        out += n;
        const double tol = 1e-13 * n;
        EXPECT_LT(test::MaxAbsDiff(s, refS), tol * refS[0]) << m << "x" << n;
        // The graded matrix keeps its small singular values to relative accuracy where numpy does.
        if (graded) {
            // The middle value is around 1e-6 of the largest, so the absolute bound above, 1.2e-11
            // of the largest, would pin it to only about five digits.
            EXPECT_NEAR(s[n / 2] / refS[n / 2], 1.0, 1e-8);
        }
        if (rank < n) {
            // s counts from 0 after the copy, so s[rank] is the largest value that should vanish:
            // for rank 20, the 21st.
            EXPECT_LT(s[rank], tol * refS[0]);
        }
        const Errors e = Check(d, matrices[c], m, n, 1);
        EXPECT_LT(e.reconstruction, tol) << m << "x" << n;
        EXPECT_LT(e.orthoU, tol) << m << "x" << n;
        EXPECT_LT(e.orthoV, tol) << m << "x" << n;
    }
    EXPECT_EQ(out, ref.size());
}

}  // namespace
}  // namespace qv
