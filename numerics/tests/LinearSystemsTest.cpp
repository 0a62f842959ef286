/*
 * Checks the linear equation solver and the line and multiple regressions, plain, weighted and by
 * singular values, against hand-computed answers and against numpy. Each check follows one path:
 * fill the arrays, call the routine, read MATHERR() for that call, and compare numbers where
 * success was expected. The routines answer through their arguments, so B and V must be
 * dimensioned beforehand. Observations and variables are counted from 1, while index 0 of B and V
 * belongs to the constant term. The numpy checks send flat text to a script and read flat text
 * back, so both sides must keep the same order of values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/LinearSystems.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::FromMatrix;
using test::ToMatrix;
using test::ToVector;

TEST(LinearSystems, SmallSystemsPivotsAndSingularity) {
    struct Case {
        std::vector<double> a, b;
        int32_t code;
        std::vector<double> x, inverse;
        double det;
    };
    // Row 2 starts with a zero pivot, so it is solvable only after an exchange, and its
    // determinant 0·0 − 1·1 = −1 checks the sign. Row 3 has its larger first-column entry in the
    // second row, with determinant 1·1 − 3·3 = −8. Row 4 has proportional rows and determinant 0.
    const Case cases[] = {
        {{2, 1, 1, 3}, {3, 5}, MATOK, {0.8, 1.4}, {0.6, -0.2, -0.2, 0.4}, 5},
        {{0, 1, 1, 0}, {2, 3}, MATOK, {3, 2}, {0, 1, 1, 0}, -1},
        {{1, 3, 3, 1}, {4, 4}, MATOK, {1, 1}, {-0.125, 0.375, 0.375, -0.125}, -8},
        {{1, 2, 2, 4}, {1, 1}, MATSING, {}, {}, 0},
    };
    for (const Case& c : cases) {
        // The same system is stored from index 0 and from index 1, to show that the result does
        // not depend on the lower bound.
        for (int32_t lb : {0, 1}) {
            // LINEQ replaces the matrix by its inverse and the right-hand side by the solution, so
            // both are rebuilt for each pass.
            TMatrix a = ToMatrix(c.a, 2, 2, lb);
            TVector b = ToVector(c.b, lb);
            double det = 0;
            LINEQ(a, b, lb, lb + 1, det);
            ASSERT_EQ(MATHERR(), c.code);
            // The singular case has empty expected vectors, which the comparisons below would
            // index out of range.
            if (c.code != MATOK) continue;
            EXPECT_NEAR(det, c.det, 1e-14);
            for (int32_t i = 0; i < 2; ++i) EXPECT_NEAR(b[i + lb], c.x[i], 1e-14);
            const std::vector<double> inv = FromMatrix(a, 2, 2, lb);
            EXPECT_LT(test::MaxAbsDiff(inv, c.inverse), 1e-14);
        }
    }
}

// Solution, inverse and determinant of seeded matrices against numpy.
TEST(LinearSystems, GaussJordanAgreesWithNumpy) {
    // Input per system is n, the n² matrix entries by rows, then n right-hand values. Output is
    // the determinant, n solution values and n² inverse entries, so n = 2 reads 7 numbers and
    // prints 7.
    const std::string script = R"(
import sys, numpy as np
v = np.array(sys.stdin.read().split(), dtype=float)
pos = 0
while pos < len(v):
    n = int(v[pos]); pos += 1
    a = v[pos:pos + n * n].reshape(n, n); pos += n * n
    b = v[pos:pos + n]; pos += n
    print(repr(np.linalg.det(a)))
    for x in np.linalg.solve(a, b): print(repr(x))
    for x in np.linalg.inv(a).ravel(): print(repr(x))
)";
    const int32_t sizes[] = {1, 2, 3, 7, 20, 41, 60};
    std::vector<double> input;
    for (int32_t n : sizes) {
        input.push_back(n);
        // One draw supplies the matrix and then its right-hand side: n = 3 takes 9 + 3 = 12 values
        // with seed 1003.
        const auto a = test::RandomNormal(n * n + n, 1000 + n);
        input.insert(input.end(), a.begin(), a.end());
    }
    const auto ref = test::ParseNumbers(test::RunPython(script, test::FormatNumbers(input)));
    std::size_t in = 0, out = 0;
    for (int32_t n : sizes) {
        // Steps over the size that precedes each system in the input.
        ++in;
        const std::vector<double> flat(input.begin() + in, input.begin() + in + n * n);
        in += n * n;
        const std::vector<double> rhs(input.begin() + in, input.begin() + in + n);
        in += n;
        TMatrix a = ToMatrix(flat, n, n, 1);
        TVector b = ToVector(rhs, 1);
        double det = 0;
        LINEQ(a, b, 1, n, det);
        ASSERT_EQ(MATHERR(), MATOK);
        const double refDet = ref[out++];
        // The tolerance is relative to the reference and grows with n: for n = 60 it is 6e-10 of
        // the determinant's magnitude.
        EXPECT_NEAR(det, refDet, 1e-11 * n * std::fabs(refDet)) << n;
        const std::vector<double> x(ref.begin() + out, ref.begin() + out + n);
        out += n;
        const std::vector<double> inv(ref.begin() + out, ref.begin() + out + n * n);
        out += n * n;
        std::vector<double> got(b.data() + 1, b.data() + n + 1);
        EXPECT_LT(test::MaxAbsDiff(got, x), 1e-11 * n * test::MaxAbs(x)) << n;
        EXPECT_LT(test::MaxAbsDiff(FromMatrix(a, n, n, 1), inv), 1e-11 * n * test::MaxAbs(inv)) << n;
    }
    // A leftover or shortfall would mean that the script and this loop disagree about the layout.
    ASSERT_EQ(out, ref.size());
}

// The points lie on y = 1 + 2x. The normal matrix is {3, 6, 6, 14} with determinant 6, so V is
// {14/6, −1, −1, 3/6}. Unit deviations must give the same V in the weighted fit.
TEST(LinearSystems, StraightLines) {
    TVector x = ToVector({1, 2, 3}, 1), y = ToVector({3, 5, 7}, 1), s = ToVector({1, 1, 1}, 1);
    TVector b;
    TMatrix v;
    DIMVECTOR(b, 1);
    DIMMATRIX(v, 1, 1);
    for (bool weighted : {false, true}) {
        if (weighted)
            WLINFIT(x, y, s, 1, 3, b, v);
        else
            LINFIT(x, y, 1, 3, b, v);
        ASSERT_EQ(MATHERR(), MATOK);
        EXPECT_NEAR(b[0], 1, 1e-14);
        EXPECT_NEAR(b[1], 2, 1e-14);
        EXPECT_LT(test::MaxAbsDiff(FromMatrix(v, 2, 2, 0), {7.0 / 3, -1, -1, 0.5}), 1e-14);
    }
    // Failures leave B and V as they were.
    b[0] = 42;
    // Equal abscissas give the normal matrix {3, 6, 6, 12}, whose determinant is 0.
    LINFIT(ToVector({2, 2, 2}, 1), y, 1, 3, b, v);
    EXPECT_EQ(MATHERR(), MATSING);
    // A zero standard deviation has no finite weight and is reported with the same code as a
    // singular matrix.
    s[2] = 0;
    WLINFIT(x, y, s, 1, 3, b, v);
    EXPECT_EQ(MATHERR(), MATSING);
    EXPECT_EQ(b[0], 42);
    // The SVD form of the same line.
    SVDLINFIT(x, y, 1, 3, 1e-10, b, v);
    ASSERT_EQ(MATHERR(), MATOK);
    EXPECT_NEAR(b[0], 1, 1e-13);
    EXPECT_NEAR(b[1], 2, 1e-13);
    EXPECT_NEAR(v[1][1], 0.5, 1e-13);
}

TEST(LinearSystems, MultipleRegressionDimensionsAndCollinearity) {
    TMatrix x;
    DIMMATRIX(x, 4, 2);
    TVector y, b, s;
    TMatrix v;
    DIMVECTOR(y, 4);
    DIMVECTOR(b, 2);
    DIMVECTOR(s, 4);
    DIMMATRIX(v, 2, 2);
    for (int32_t k = 1; k <= 4; ++k) {
        x[k][1] = k;
        x[k][2] = 2 * k;  // collinear with column 1
        y[k] = 1 + 3 * k;
        s[k] = 1;
    }
    // Two observations cannot determine three parameters, so the dimension error is expected ahead
    // of the collinearity.
    MULFIT(x, y, 1, 2, 2, true, b, v);
    EXPECT_EQ(MATHERR(), MATERRDIM);
    MULFIT(x, y, 1, 4, 2, true, b, v);
    EXPECT_EQ(MATHERR(), MATSING);
    WMULFIT(x, y, s, 1, 4, 2, true, b, v);
    EXPECT_EQ(MATHERR(), MATSING);
    SVDFIT(x, y, 1, 4, 2, true, 1e-10, b, v);
    ASSERT_EQ(MATHERR(), MATOK);
    // Minimum-norm solution: slope 3 shared as 3/5 and 6/5.
    EXPECT_NEAR(b[0], 1, 1e-12);
    EXPECT_NEAR(b[1], 0.6, 1e-12);
    EXPECT_NEAR(b[2], 1.2, 1e-12);
    for (int32_t i = 0; i <= 2; ++i)
        for (int32_t j = 0; j <= 2; ++j) EXPECT_TRUE(std::isfinite(v[i][j]));
    // Without a constant term B[0] and V's row and column 0 are not written.
    b[0] = 42;
    v[0][1] = 43;
    SVDFIT(x, y, 1, 4, 2, false, 1e-10, b, v);
    ASSERT_EQ(MATHERR(), MATOK);
    EXPECT_EQ(b[0], 42);
    EXPECT_EQ(v[0][1], 43);
    // A negative standard deviation is refused too, here by the SVD form.
    s[3] = -1;
    WSVDFIT(x, y, s, 1, 4, 2, true, 1e-10, b, v);
    EXPECT_EQ(MATHERR(), MATSING);
}

// With a zero tolerance an exactly zero singular value (a variable that is always 0) is
// dropped from the covariance instead of dividing by zero.
TEST(LinearSystems, ZeroSingularValueWithZeroTolerance) {
    TMatrix x;
    TVector y, b;
    TMatrix v;
    DIMMATRIX(x, 5, 2);
    DIMVECTOR(y, 5);
    DIMVECTOR(b, 2);
    DIMMATRIX(v, 2, 2);
    for (int32_t k = 1; k <= 5; ++k) {
        // Column 2 is left unassigned and counts on the zeros that DIMMATRIX puts there.
        x[k][1] = k;
        y[k] = 2 * k + 1;
    }
    SVDFIT(x, y, 1, 5, 2, true, 0.0, b, v);
    ASSERT_EQ(MATHERR(), MATOK);
    EXPECT_NEAR(b[0], 1, 1e-12);
    EXPECT_NEAR(b[1], 2, 1e-12);
    // Compared exactly, as is V[2][2] below: a dropped singular value contributes nothing, not
    // even rounding error.
    EXPECT_EQ(b[2], 0);
    for (int32_t i = 0; i <= 2; ++i)
        for (int32_t j = 0; j <= 2; ++j) EXPECT_TRUE(std::isfinite(v[i][j])) << i << j;
    EXPECT_EQ(v[2][2], 0);
}

// Weighted regressions through the normal equations and through the SVD against numpy's
// least squares on the weighted design; V is the inverse of the weighted normal matrix.
TEST(LinearSystems, WeightedRegressionsAgreeWithNumpy) {
    const int32_t n = 30, nvar = 3;
    // Each observation uses nvar + 2 = 5 consecutive values: three variables, one for the
    // deviation and one for the error. Observation 2 therefore takes indices 5 to 9.
    const auto noise = test::RandomNormal(n * (nvar + 2), 77);
    TMatrix x;
    TVector y, s;
    DIMMATRIX(x, n, nvar);
    DIMVECTOR(y, n);
    DIMVECTOR(s, n);
    std::vector<double> flat;
    for (int32_t k = 1; k <= n; ++k) {
        // The underlying coefficients are 0.5, 1, 2 and 3, the constant term first.
        double yk = 0.5;
        for (int32_t j = 1; j <= nvar; ++j) {
            x[k][j] = noise[static_cast<std::size_t>((k - 1) * (nvar + 2) + j - 1)];
            yk += j * x[k][j];
            flat.push_back(x[k][j]);
        }
        // The offset keeps every deviation at 0.5 or more, away from the zero that the weighted
        // fits refuse.
        s[k] = 0.5 + std::fabs(noise[static_cast<std::size_t>((k - 1) * (nvar + 2) + nvar)]);
        y[k] = yk + 0.1 * noise[static_cast<std::size_t>((k - 1) * (nvar + 2) + nvar + 1)];
        // Completes the row x1, x2, x3, y, s that the script reshapes into five columns.
        flat.push_back(y[k]);
        flat.push_back(s[k]);
    }
    // Dividing each row by its deviation turns the weighted problem into an ordinary one, and AᵀA
    // then carries the weights 1/s².
    const std::string script = R"(
import sys, numpy as np
v = np.array(sys.stdin.read().split(), dtype=float).reshape(-1, 5)
X = np.column_stack([np.ones(len(v)), v[:, 0:3]])
w = 1 / v[:, 4]
A = X * w[:, None]
b = np.linalg.lstsq(A, v[:, 3] * w, rcond=None)[0]
for t in b: print(repr(t))
for t in np.linalg.inv(A.T @ A).ravel(): print(repr(t))
)";
    const auto ref = test::ParseNumbers(test::RunPython(script, test::FormatNumbers(flat)));
    ASSERT_EQ(ref.size(), 4u + 16u);
    const std::vector<double> refB(ref.begin(), ref.begin() + 4), refV(ref.begin() + 4, ref.end());
    for (bool svd : {false, true}) {
        TVector b;
        TMatrix v;
        DIMVECTOR(b, nvar);
        DIMMATRIX(v, nvar, nvar);
        if (svd)
            WSVDFIT(x, y, s, 1, n, nvar, true, 1e-12, b, v);
        else
            WMULFIT(x, y, s, 1, n, nvar, true, b, v);
        ASSERT_EQ(MATHERR(), MATOK);
        EXPECT_LT(test::MaxAbsDiff(std::vector<double>(b.data(), b.data() + 4), refB), 1e-12) << svd;
        EXPECT_LT(test::MaxAbsDiff(FromMatrix(v, 4, 4, 0), refV), 1e-12 * test::MaxAbs(refV)) << svd;
    }
}

}  // namespace
}  // namespace qv
