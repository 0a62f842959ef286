/*
 * Checks the 4 x 4 matrix and vector routines with small hand-computed values, then checks
 * inversion on random affine matrices. Exact comparison is used where the inputs give exactly
 * representable results, and a tolerance where sines and cosines bring rounding. The cases also
 * fix the conventions callers depend on: translation sits in column 4, while TRANSFORM multiplies
 * a row vector from the left and so does not apply it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/Matrix4.h"

namespace qv {
namespace {

// Lets expected values be written as nested rows; the literal counts from 0 and MATRIX from 1,
// hence the shift by one.
BMatrix rows(const float (&r)[4][4]) {
    BMatrix m;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) m.MATRIX[i][j] = r[i - 1][j - 1];
    return m;
}

void expectNear(const BMatrix& a, const BMatrix& b, float tol, const char* what) {
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_NEAR(a.MATRIX[i][j], b.MATRIX[i][j], tol) << what << " (" << i << "," << j << ")";
}

// The twelve arguments of MATRIX3D fill the top three rows in reading order, and the bottom row is
// 0, 0, 0, 1. MATRIX2D takes nine and leaves column 4 zero in those rows.
TEST(Matrix4, BuildersAndProduct) {
    EXPECT_EQ(EYE3D(), MATRIX3D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0));
    EXPECT_EQ(MATRIX3D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12),
              rows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {0, 0, 0, 1}}));
    EXPECT_EQ(MATRIX2D(1, 2, 3, 4, 5, 6, 7, 8, 9), rows({{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 1}}));
    const BMatrix a = MATRIX3D(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(MULTIPLYMATRICES(a, EYE3D()), a);
    // A scaling after a translation: the product's translation column is scaled too.
    EXPECT_EQ(MULTIPLYMATRICES(MATRIX3D(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0), MATRIX3D(1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1)),
              MATRIX3D(2, 0, 0, 2, 0, 3, 0, 3, 0, 0, 4, 4));
    BMatrix t = a;
    // Works in place, so a copy is transposed. The translation 4, 8, 12 moves to the bottom row.
    TRANSPOSEMATRIX(t);
    EXPECT_EQ(t, rows({{1, 5, 9, 0}, {2, 6, 10, 0}, {3, 7, 11, 0}, {4, 8, 12, 1}}));
}

// In the second case (1, 0, 0) picks out row 1, giving (0, -1, 0); a column vector would give (0,
// 1, 0). In the third the first component is 1*1 + 2*4 + 3*7 = 30.
TEST(Matrix4, TransformIsRowVectorTimesMatrixWithoutTranslation) {
    struct Case { BVector v; BMatrix m; BVector expected; };
    const Case cases[] = {
        {VECTOR3D(1, 2, 3), MATRIX3D(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7), VECTOR3D(1, 2, 3)},
        {VECTOR3D(1, 0, 0), MATRIX3D(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0), VECTOR3D(0, -1, 0)},
        {VECTOR3D(1, 2, 3), MATRIX3D(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0), VECTOR3D(30, 36, 42)},
    };
    for (const Case& c : cases) EXPECT_EQ(TRANSFORM(c.v, c.m), c.expected);
    BVector w = VECTOR3D(1, 1, 1);
    w.VECTOR[4] = 2;  // a fourth component other than 1 brings row 4 in, and is reset to 1
    // The first component is 1*1 + 2*10 = 21. Adding row 4 once would give 11.
    EXPECT_EQ(TRANSFORM(w, rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 30, 1}})), VECTOR3D(21, 41, 61));
}

// The inverse undoes the shift after the scaling, so its translation is -4 / 2 = -2, not -4.
// Powers of two keep the comparison exact.
TEST(Matrix4, InverseOfScalingWithTranslation) {
    EXPECT_EQ(INVERTMATRIXF(MATRIX3D(2, 0, 0, 4, 0, 2, 0, 6, 0, 0, 2, 8)),
              rows({{0.5f, 0, 0, -2}, {0, 0.5f, 0, -3}, {0, 0, 0.5f, -4}, {0, 0, 0, 1}}));
}

// The first matrix has a second row twice its first in the upper 3 x 3 part, the second has a zero
// row, and in the third rows 1 and 3 add up to twice row 2. The huge translation of the third must
// not hide that its determinant is zero.
TEST(Matrix4, SingularMatrixInvertsToZeros) {
    const BMatrix zero = rows({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    for (const BMatrix& m : {MATRIX3D(1, 2, 3, 4, 2, 4, 6, 5, 0, 1, 0, 6), MATRIX3D(0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3),
                             MATRIX3D(1, 2, 3, 1e30f, 4, 5, 6, 0, 7, 8, 9, 0)}) {
        BMatrix a = m;
        INVERTMATRIX(a);
        EXPECT_EQ(a, zero);
        // Minus zero compares equal to zero as a float, so its sign needs a check of its own.
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) EXPECT_FALSE(std::signbit(a.MATRIX[i][j]));
    }
}

// Rotations scaled by 0.5 to 2 and shifted by up to 10 mm, like slice geometry.
TEST(Matrix4, RandomAffineTimesInverseIsIdentity) {
    // A fixed seed makes a failing matrix reproducible.
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f), scale(0.5f, 2.0f), shift(-10.0f, 10.0f);
    for (int n = 0; n < 1000; ++n) {
        const float a = angle(rng), b = angle(rng), c = angle(rng);
        const BMatrix rx = MATRIX3D(1, 0, 0, 0, 0, std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0);
        const BMatrix ry = MATRIX3D(std::cos(b), 0, std::sin(b), 0, 0, 1, 0, 0, -std::sin(b), 0, std::cos(b), 0);
        const BMatrix rz = MATRIX3D(std::cos(c), -std::sin(c), 0, 0, std::sin(c), std::cos(c), 0, 0, 0, 0, 1, 0);
        // C++ leaves the order in which arguments are evaluated open, so compilers may assign
        // these draws to different slots. The test relies only on their ranges.
        const BMatrix s = MATRIX3D(scale(rng), 0, 0, shift(rng), 0, scale(rng), 0, shift(rng), 0, 0, scale(rng), shift(rng));
        // The rotations have no translation, so the product keeps the shifts of s unchanged in
        // column 4.
        const BMatrix m = MULTIPLYMATRICES(s, MULTIPLYMATRICES(rz, MULTIPLYMATRICES(ry, rx)));
        const BMatrix inv = INVERTMATRIXF(m);
        // Both orders are checked, because with rounding an inverse can be close on one side and
        // worse on the other.
        expectNear(MULTIPLYMATRICES(m, inv), EYE3D(), 1e-5f, "m * inv");
        expectNear(MULTIPLYMATRICES(inv, m), EYE3D(), 1e-5f, "inv * m");
        // Stops at the first bad matrix; each one could otherwise report up to 32 elements.
        if (HasFailure()) break;
    }
}

// Swapping the operands flips the sign. For (1, 2, 3) and (4, 5, 6) the components are 2*6 - 3*5 =
// -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
TEST(Matrix4, CrossProductAndSameVector) {
    EXPECT_EQ(CROSSPRODUCT(VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0)), VECTOR3D(0, 0, 1));
    EXPECT_EQ(CROSSPRODUCT(VECTOR3D(0, 1, 0), VECTOR3D(1, 0, 0)), VECTOR3D(0, 0, -1));
    EXPECT_EQ(CROSSPRODUCT(VECTOR3D(1, 2, 3), VECTOR3D(4, 5, 6)), VECTOR3D(-3, 6, -3));
    BVector other = VECTOR3D(1, 2, 3);
    // SAMEVEC compares the first three components only, so a different fourth one does not matter.
    other.VECTOR[4] = 7;
    EXPECT_TRUE(SAMEVEC(VECTOR3D(1, 2, 3), other));
    EXPECT_FALSE(SAMEVEC(VECTOR3D(1, 2, 3), VECTOR3D(1, 2, 3.0001f)));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN differs from itself, so a vector holding one is not even the same as its own copy.
    EXPECT_FALSE(SAMEVEC(VECTOR3D(nan, 0, 0), VECTOR3D(nan, 0, 0)));
}

}  // namespace
}  // namespace qv
