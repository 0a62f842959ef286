/*
 * Checks the vector and matrix types against hand-worked points, against their own inverses and
 * against sums taken in double precision. Matrices are stored column first, M[column][row], and
 * the tests fix what a vector means on either side of a matrix. The first test covers the
 * factories and the special cases such as zero lengths, unusable projections and NaN. The other
 * two draw random matrices from fixed seeds, so a failure can be repeated with the same library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "gpu/core/VectorMath.h"

namespace qv::gpu {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The tolerance is absolute and applies to each component, so it suits the small expected values
// used here.
void expectNear(const TVec4& got, const TVec4& expected, float tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], expected[i], tolerance) << what << " component " << i;
}

TEST(VectorMath, FactoriesMapPointsAsOpenGLDoes) {
    // PERSPECTIVE and PERSPECTIVEGL write into an existing matrix instead of returning one, so the
    // target needs a value first.
    TMat4 perspective = TMat4::IDENTITY();
    // At 90 degrees the half angle's tangent is 1, so x and y pass unscaled. With near 1 and far
    // 3, depth is -2z - 3: z = -1 gives -1 with W 1, and z = -3 gives 3 with W 3, which is 1 after
    // the division.
    perspective.PERSPECTIVEGL(90, 1, 1, 3);
    TMat4 perspective01 = TMat4::IDENTITY();
    // The variant with depth from 0 to 1. Aspect 2 halves x, so the point x = 2 on the near plane
    // lands on the edge at 1.
    perspective01.PERSPECTIVE(90, 2, 1, 3);
    const TMat4 ortho = TMat4::ORTHOGL(-2, 2, -1, 1, 1, 5);
    const TMat4 ortho01 = TMat4::ORTHO(-2, 2, -1, 1, 1, 5);
    const TMat4 look = TMat4::LOOKAT({0, 0, 5}, {0, 0, 0}, TVec3::UP());
    // Two rows look odd but are exact. ROTATE does not normalise its axis: for (0, 0, 2) and a
    // quarter turn the z term is 2 × 2 × (1 - 0) + 0 = 4. A direction on the left of TRANSLATE is
    // multiplied with the columns, so (1, 0, 0, 0) picks up the x shift as its W and ends as (1,
    // 0, 0, 1).
    struct Case {
        const char* what;
        TVec4 got, expected;
    } cases[] = {
        {"ROTATEX(pi/2) y to z", TMat4::ROTATEX(kPi / 2) * TVec4(0, 1, 0, 0), {0, 0, 1, 0}},
        {"ROTATEY(pi/2) z to x", TMat4::ROTATEY(kPi / 2) * TVec4(0, 0, 1, 0), {1, 0, 0, 0}},
        {"ROTATEZ(pi/2) x to y", TMat4::ROTATEZ(kPi / 2) * TVec4(1, 0, 0, 0), {0, 1, 0, 0}},
        {"ROTATE about an axis of length 2 scales", TMat4::ROTATE(kPi / 2, {0, 0, 2}) * TVec4(0, 0, 1, 0), {0, 0, 4, 0}},
        {"TRANSLATE times a point", TMat4::TRANSLATE(1, 2, 3) * TVec4(0, 0, 0, 1), {1, 2, 3, 1}},
        {"a direction times TRANSLATE", TVec4(1, 0, 0, 0) * TMat4::TRANSLATE(1, 2, 3), {1, 0, 0, 1}},
        {"TRANSLATE of a TVec3 on a TVec3", VEC4(TMat4::TRANSLATE(TVec3(1, 2, 3)) * TVec3(1, 1, 1), 0), {2, 3, 4, 0}},
        {"TVec3 times a matrix takes row 3", VEC4(TVec3(1, 1, 1) * TMat4::TRANSLATE(1, 2, 3).TRANSPOSE(), 0), {2, 3, 4, 0}},
        {"SCALE", TMat4::SCALE(2, 3, 4) * TVec4(1, 1, 1, 1), {2, 3, 4, 1}},
        {"ORTHOGL corner", ortho * TVec4(2, 1, -5, 1), {1, 1, 1, 1}},
        {"ORTHOGL near corner", ortho * TVec4(-2, -1, -1, 1), {-1, -1, -1, 1}},
        {"ORTHO depth from 0", ortho01 * TVec4(0, 0, -1, 1), {0, 0, 0, 1}},
        {"ORTHO depth to 1", ortho01 * TVec4(0, 0, -5, 1), {0, 0, 1, 1}},
        {"PERSPECTIVEGL near plane", perspective * TVec4(1, 1, -1, 1), {1, 1, -1, 1}},
        {"PERSPECTIVEGL far plane", perspective * TVec4(0, 0, -3, 1), {0, 0, 3, 3}},
        {"PERSPECTIVE near plane", perspective01 * TVec4(2, 0, -1, 1), {1, 0, 0, 1}},
        {"LOOKAT puts the eye at the origin", look * TVec4(0, 0, 5, 1), {0, 0, 0, 1}},
        {"LOOKAT keeps up", look * TVec4(0, 1, 0, 0), {0, 1, 0, 0}},
        {"CROSS of TVec4 has W 1", TVec4(1, 0, 0, 9).CROSS({0, 1, 0, 9}), {0, 0, 1, 1}},
        {"NORMALIZE of a TVec4", TVec4(0, 3, 0, 4).NORMALIZE(), {0, 0.6f, 0, 0.8f}},
        {"NORMALIZE of zero TVec4", TVec4(0).NORMALIZE(), {0, 0, 0, 0}},
        {"NORMALIZE of zero TVec3", VEC4(TVec3(0).NORMALIZE(), 0), {0, 0, 0, 0}},
        {"NORMALIZE of zero TVec2", VEC4(TVec2(0).NORMALIZE(), 0, 0), {0, 0, 0, 0}},
        {"CROSS of TVec2", VEC4(TVec2(1, 2).CROSS({3, 4}), 0, 0), {2 * 3 - 1 * 4, 1 * 4 - 2 * 3, 0, 0}},
    };
    for (const Case& c : cases) expectNear(c.got, c.expected, 1e-6f, c.what);

    // The guards leave the target as it was.
    const TMat4 before = TMat4::TRANSLATE(4, 5, 6);
    // One unusable input per row, as field of view, aspect, near and far: no depth range, a zero
    // angle, a zero aspect. Each would lead to a division by zero.
    const std::array<std::array<float, 4>, 3> degenerate{{{60, 1, 2, 2}, {0, 1, 1, 10}, {60, 0, 1, 10}}};
    for (auto [fovy, aspect, znear, zfar] : degenerate) {
        TMat4 target = before;
        target.PERSPECTIVE(fovy, aspect, znear, zfar);
        EXPECT_EQ(target, before);
        // The same target serves again, which works because the call before it must have left it
        // untouched.
        target.PERSPECTIVEGL(fovy, aspect, znear, zfar);
        EXPECT_EQ(target, before);
    }

    // A scale of 0 makes the determinant 0, and INVERSE then hands back the matrix itself, so a
    // caller cannot tell from the result alone that there was no inverse.
    const TMat4 singular = TMat4::SCALE(1, 0, 1);
    EXPECT_EQ(singular.INVERSE(), singular);

    TMat4 withNaN = TMat4::IDENTITY();
    withNaN.SETCOMPONENT(2, 1, std::numeric_limits<float>::quiet_NaN());
    // Comparison goes by value and not by bytes: one NaN makes a matrix unequal even to itself,
    // and both operators have to agree on that.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN != withNaN);
    const TVec3 nanVector(1, std::numeric_limits<float>::quiet_NaN(), 3);
    EXPECT_FALSE(nanVector == nanVector);
    EXPECT_FALSE(SAMEVALUE(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()));

    EXPECT_EQ(TVec3(1, 2.5f, -3).STR(), "1,2.5,-3");
    EXPECT_EQ(TVec4(0.1f, 1e20f, 0, -0.5f).STR(), "0.1,1e+20,0,-0.5");
    // Transposing moves the shift from column 3 to row 3. The y shift 2 is then at column 1, row
    // 3, which shows that GETCOMPONENT takes the column first.
    EXPECT_EQ(TMat4::TRANSLATE(1, 2, 3).TRANSPOSE().GETCOMPONENT(1, 3), 2.0f);
    EXPECT_EQ(TMat4::TRANSLATE(1, 2, 3).OFFSET(), TVec4(1, 2, 3, 1));
    // A single number fills all sixteen components, not just the diagonal, and arithmetic with a
    // scalar goes component by component. With a diagonal matrix the zeros would give 2 here and
    // infinity in the next line.
    EXPECT_EQ(2.0f - TMat4(1), TMat4(1));
    EXPECT_EQ(1.0f / TMat4(4), TMat4(0.25f));
    EXPECT_EQ(TMat4(4) / 2.0f, TMat4(2));
}

TEST(VectorMath, InverseUndoesWellConditionedMatrices) {
    std::mt19937 gen(7);
    // Scales between 0.5 and 2 keep the determinant between 1/8 and 8, as rotations and shifts do
    // not change it. No matrix comes near singular, where INVERSE would return its input.
    std::uniform_real_distribution<float> angle(-kPi, kPi), scale(0.5f, 2.0f), shift(-50, 50);
    for (int i = 0; i < 200; ++i) {
        // The order in which these draws are evaluated is unspecified, so compilers may build
        // different matrices from the same seed. The tolerance must hold for whichever result.
        const TMat4 a = TMat4::TRANSLATE(shift(gen), shift(gen), shift(gen)) * TMat4::ROTATEZ(angle(gen)) *
                        TMat4::ROTATEX(angle(gen)) * TMat4::ROTATE(angle(gen), TVec3(1, 2, 3).NORMALIZE()) *
                        TMat4::SCALE(scale(gen), scale(gen), scale(gen));
        const TMat4 product = a * a.INVERSE();
        // Division by a matrix means multiplying by its inverse, unlike the component-wise
        // division by a number, so a / a must be the identity and not a matrix of ones.
        const TMat4 quotient = a / a;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) {
                const float identity = c == r ? 1.0f : 0.0f;
                ASSERT_NEAR(product.M[c][r], identity, 2e-5f) << i;
                ASSERT_NEAR(quotient.M[c][r], identity, 2e-5f) << i;
            }
    }
}

TEST(VectorMath, ProductsMatchADoublePrecisionReference) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> value(-10, 10);
    for (int i = 0; i < 100; ++i) {
        TMat4 a, b;
        TVec4 v;
        for (int c = 0; c < 4; ++c) {
            v[c] = value(gen);
            for (int r = 0; r < 4; ++r) {
                // These matrices need not be invertible, so their components are drawn freely.
                a.M[c][r] = value(gen);
                b.M[c][r] = value(gen);
            }
        }
        const TMat4 ab = a * b;
        const TVec4 av = a * v, va = v * a;
        for (int r = 0; r < 4; ++r) {
            double mv = 0, vm = 0;
            for (int k = 0; k < 4; ++k) {
                // With the vector on the right, component r sums along row r, so the column index
                // k runs. With the vector on the left it sums down column r, so the row index
                // runs.
                mv += double(a.M[k][r]) * v[k];
                vm += double(v[k]) * a.M[r][k];
            }
            // Four products of values up to 10 reach at most 400, where neighbouring floats lie
            // about 3e-5 apart, so 1e-4 leaves room for a few roundings.
            ASSERT_NEAR(av[r], mv, 1e-4);
            ASSERT_NEAR(va[r], vm, 1e-4);
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) sum += double(a.M[k][r]) * b.M[c][k];
                ASSERT_NEAR(ab.M[c][r], sum, 1e-4) << "column " << c << " row " << r;
            }
        }
        // A TVec3 counts as a point with W 1: the shift is added and there is no division by W. On
        // the right of the matrix the shift comes from column 3, on the left from row 3.
        const TVec3 p(v.X, v.Y, v.Z);
        const TVec3 ap = a * p, pa = p * a;
        for (int r = 0; r < 3; ++r) {
            ASSERT_NEAR(ap[r], double(a.M[0][r]) * p.X + double(a.M[1][r]) * p.Y + double(a.M[2][r]) * p.Z + a.M[3][r],
                        1e-4);
            ASSERT_NEAR(pa[r], double(a.M[r][0]) * p.X + double(a.M[r][1]) * p.Y + double(a.M[r][2]) * p.Z + a.M[r][3],
                        1e-4);
        }
    }
}

}  // namespace
}  // namespace qv::gpu
