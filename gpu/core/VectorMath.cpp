/*
 * Implements the arithmetic of the small float vectors and the column-stored 4x4 matrix: products,
 * inverses, and the rotation, projection and camera matrices. The vector operations are written
 * once as a template over the component index and instantiated here for the three vector types.
 * Matrix factories start from a zero or identity matrix and fill in the elements that differ. The
 * products read their operands and build a separate result, so a result may be assigned back to an
 * operand. Angles are radians in the rotations and degrees in the perspective forms.
 */
#include "gpu/core/VectorMath.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>
#include <type_traits>

#include "common/ConsoleDialogs.h"

namespace qv::gpu {

namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same float,
// whatever the locale: 2.5 gives "2.5". The buffer is longer than any float needs in this form, so
// the error code is not consulted.
std::string text(float v) {
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general);
    return std::string(buf, res.ptr);
}

}  // namespace

template <typename V, int N>
float VectorOps<V, N>::SQUAREDLENGTH() const {
    long double sum = 0;
    for (int i = 0; i < N; ++i) sum += static_cast<long double>(self()[i]) * static_cast<long double>(self()[i]);
    return static_cast<float>(sum);
}

template <typename V, int N>
float VectorOps<V, N>::LENGTH() const {
    return std::sqrt(SQUAREDLENGTH());
}

template <typename V, int N>
V VectorOps<V, N>::NORMALIZE() const {
    const float length = LENGTH();
    // Keeps the reciprocal below from dividing by zero. The test is on the rounded length, so
    // components so small that their squared sum rounds to 0 also give the zero vector. Otherwise
    // (3, 4) has length 5 and becomes about (0.6, 0.8).
    if (length == 0) return V{};
    return self() * (1.0f / length);
}

template <typename V, int N>
float VectorOps<V, N>::DOT(const V& VEC) const {
    // Summed in single precision, unlike SQUAREDLENGTH, so v.DOT(v) may differ from it in the last
    // digits.
    float sum = 0;
    for (int i = 0; i < N; ++i) sum += self()[i] * VEC[i];
    return sum;
}

template <typename V, int N>
V VectorOps<V, N>::NEGATE() const {
    return self() * -1.0f;
}

template <typename V, int N>
std::string VectorOps<V, N>::STR() const {
    std::string s;
    for (int i = 0; i < N; ++i) s += (i ? "," : "") + text(self()[i]);
    return s;
}

template <typename V, int N>
void VectorOps<V, N>::SHOW() const {
    MSG(STR());
}

// The template bodies exist only in this source file, and the header declares these instantiations
// extern. A further vector type needs its own line here and there, or its users will not link.
template struct VectorOps<TVec2, 2>;
template struct VectorOps<TVec3, 3>;
template struct VectorOps<TVec4, 4>;

bool SAMEVALUE(float A, float B) { return A == B; }

TVec2 TVec2::CROSS(const TVec2& v) const { return {Y * v.X - X * v.Y, X * v.Y - Y * v.X}; }
TVec3 TVec3::CROSS(const TVec3& v) const { return {Y * v.Z - Z * v.Y, Z * v.X - X * v.Z, X * v.Y - Y * v.X}; }
TVec4 TVec4::CROSS(const TVec4& v) const { return {Y * v.Z - Z * v.Y, Z * v.X - X * v.Z, X * v.Y - Y * v.X, 1}; }

TMat4 TMat4::IDENTITY() { return DIAG(1, 1, 1, 1); }

TMat4 TMat4::DIAG(float TX, float TY, float TZ, float TI) {
    // A default matrix is all zeros, so only the diagonal needs writing.
    TMat4 m;
    m.M[0][0] = TX;
    m.M[1][1] = TY;
    m.M[2][2] = TZ;
    m.M[3][3] = TI;
    return m;
}

TMat4 TMat4::SCALE(float X, float Y, float Z) { return DIAG(X, Y, Z, 1); }

TMat4 TMat4::TRANSLATE(float TX, float TY, float TZ, float TW) {
    TMat4 m = IDENTITY();
    // Column 3 is multiplied by the vector's fourth component: with TW = 1, a point (p, 1) moves
    // by the offset, while a direction (d, 0) stays as it is.
    m.SETCOLUMN(3, {TX, TY, TZ, TW});
    return m;
}
TMat4 TMat4::TRANSLATE(float TX, float TY, float TZ) { return TRANSLATE(TX, TY, TZ, 1); }
TMat4 TMat4::TRANSLATE(const TVec3& P) { return TRANSLATE(P.X, P.Y, P.Z, 1); }

// A positive angle turns +Y towards +Z: at a quarter turn column 1 becomes about (0, 0, 1, 0). The
// minus sign sits on the other sine because M is indexed by column first.
TMat4 TMat4::ROTATEX(float ANGLE) {
    const float c = std::cos(ANGLE), s = std::sin(ANGLE);
    TMat4 m = IDENTITY();
    m.M[1][1] = c;
    m.M[1][2] = s;
    m.M[2][1] = -s;
    m.M[2][2] = c;
    return m;
}

// The signs are mirrored against ROTATEX and ROTATEZ because a positive turn about Y takes +Z
// towards +X.
TMat4 TMat4::ROTATEY(float ANGLE) {
    const float c = std::cos(ANGLE), s = std::sin(ANGLE);
    TMat4 m = IDENTITY();
    m.M[0][0] = c;
    m.M[0][2] = -s;
    m.M[2][0] = s;
    m.M[2][2] = c;
    return m;
}

// A quarter turn gives c = 0 and s = 1, apart from rounding, so column 0 is (0, 1, 0, 0) and +X
// goes to +Y.
TMat4 TMat4::ROTATEZ(float ANGLE) {
    const float c = std::cos(ANGLE), s = std::sin(ANGLE);
    TMat4 m = IDENTITY();
    m.M[0][0] = c;
    m.M[0][1] = s;
    m.M[1][0] = -s;
    m.M[1][1] = c;
    return m;
}

TMat4 TMat4::ROTATE(float ANGLE, const TVec3& AXIS) {
    // The axis-angle formula, with t weighting the part along the axis. For the axis (0, 0, 1) the
    // products with x and y vanish, M[2][2] becomes t + c = 1, and the result equals ROTATEZ.
    const float c = std::cos(ANGLE), s = std::sin(ANGLE), t = 1 - c;
    const float x = AXIS.X, y = AXIS.Y, z = AXIS.Z;
    TMat4 m;
    m.M[0][0] = x * x * t + c;
    m.M[0][1] = x * y * t + z * s;
    m.M[0][2] = x * z * t - y * s;
    m.M[1][0] = x * y * t - z * s;
    m.M[1][1] = y * y * t + c;
    m.M[1][2] = y * z * t + x * s;
    m.M[2][0] = x * z * t + y * s;
    m.M[2][1] = y * z * t - x * s;
    m.M[2][2] = z * z * t + c;
    m.M[3][3] = 1;
    return m;
}

TMat4 TMat4::ROTATE(const TMat4& PMATRIX) {
    // Translation and the fourth row are dropped, while any scale in the 3x3 block is kept.
    TMat4 m;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) m.M[c][r] = PMATRIX.M[c][r];
    m.M[3][3] = 1;
    return m;
}

TMat4 TMat4::ORTHOGL(float LEFT, float RIGHT, float BOTTOM, float TOP, float ZNEAR, float ZFAR) {
    TMat4 m;
    // Each pair of bounds must differ, as the differences are divisors. LEFT = 0 and RIGHT = 800
    // give the scale 0.0025 and the offset -1, so x = 0 maps to -1 and x = 800 to 1. The view
    // looks along -Z, hence the negative depth scale.
    m.M[0][0] = 2 / (RIGHT - LEFT);
    m.M[1][1] = 2 / (TOP - BOTTOM);
    m.M[2][2] = -2 / (ZFAR - ZNEAR);
    m.M[3][0] = -(RIGHT + LEFT) / (RIGHT - LEFT);
    m.M[3][1] = -(TOP + BOTTOM) / (TOP - BOTTOM);
    m.M[3][2] = -(ZFAR + ZNEAR) / (ZFAR - ZNEAR);
    m.M[3][3] = 1;
    return m;
}

TMat4 TMat4::ORTHO(float LEFT, float RIGHT, float BOTTOM, float TOP, float ZNEAR, float ZFAR) {
    TMat4 m = ORTHOGL(LEFT, RIGHT, BOTTOM, TOP, ZNEAR, ZFAR);
    // Only the two depth terms differ from ORTHOGL: z = -ZNEAR now gives 0 and z = -ZFAR gives 1.
    m.M[2][2] = -1 / (ZFAR - ZNEAR);
    m.M[3][2] = -ZNEAR / (ZFAR - ZNEAR);
    return m;
}

namespace {

// The part both perspective forms share; false (and nothing written) for a degenerate frustum.
bool perspectiveStart(TMat4& m, float FOVY, float ASPECT, float ZNEAR, float ZFAR) {
    const float half = FOVY * 0.5f * std::numbers::pi_v<float> / 180.0f;
    const float sine = std::sin(half), delta = ZFAR - ZNEAR;
    // All divisors are tested before m is touched, which is what lets both callers return with
    // their matrix intact.
    if (delta == 0 || sine == 0 || ASPECT == 0) return false;
    // A field of view of 90 degrees has a half angle of 45 and a cotangent of 1; with ASPECT = 2
    // the x scale is then 0.5.
    const float cot = std::cos(half) / sine;
    m = TMat4::IDENTITY();
    m.M[0][0] = cot / ASPECT;
    m.M[1][1] = cot;
    // Makes the output W equal to -z, the distance in front of the eye, so that the later division
    // by W shrinks far objects. M[3][3] must lose the 1 of the identity for this.
    m.M[2][3] = -1;
    m.M[3][3] = 0;
    return true;
}

}  // namespace

void TMat4::PERSPECTIVE(float FOVY, float ASPECT, float ZNEAR, float ZFAR) {
    if (!perspectiveStart(*this, FOVY, ASPECT, ZNEAR, ZFAR)) return;
    const float delta = ZFAR - ZNEAR;
    // With ZNEAR = 1 and ZFAR = 3 both terms are -1.5: z = -1 gives 0 / 1 = 0 and z = -3 gives 3 /
    // 3 = 1 after the division by W.
    M[2][2] = -ZFAR / delta;
    M[3][2] = -(ZNEAR * ZFAR) / delta;
}

void TMat4::PERSPECTIVEGL(float FOVY, float ASPECT, float ZNEAR, float ZFAR) {
    if (!perspectiveStart(*this, FOVY, ASPECT, ZNEAR, ZFAR)) return;
    const float delta = ZFAR - ZNEAR;
    // With ZNEAR = 1 and ZFAR = 3 the terms are -2 and -3: z = -1 gives -1 / 1 = -1 and z = -3
    // gives 3 / 3 = 1.
    M[2][2] = -(ZFAR + ZNEAR) / delta;
    M[3][2] = -(2 * ZNEAR * ZFAR) / delta;
}

TMat4 TMat4::LOOKAT(const TVec3& EYE, const TVec3& CENTER, const TVec3& UP) {
    // F points from CENTER back to EYE, so the camera looks along its own -Z. UP must not be
    // parallel to this line: the cross product would be zero, NORMALIZE would keep it zero, and
    // the R and U rows would vanish.
    const TVec3 F = (EYE - CENTER).NORMALIZE();
    const TVec3 R = UP.CROSS(F).NORMALIZE();
    const TVec3 U = F.CROSS(R).NORMALIZE();
    TMat4 m = IDENTITY();
    const TVec3 rows[3] = {R, U, F};
    for (int r = 0; r < 3; ++r) {
        // The axes go in as rows, which turns world directions into camera ones. The last element
        // of each row subtracts the eye's position along that axis, so EYE itself lands on the
        // origin.
        m.M[0][r] = rows[r].X;
        m.M[1][r] = rows[r].Y;
        m.M[2][r] = rows[r].Z;
        m.M[3][r] = -rows[r].DOT(EYE);
    }
    return m;
}

TMat4 TMat4::INVERSE() const {
    // m[column * 4 + row]: cofactors of the classical adjugate, column 0 first.
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = M[i / 4][i % 4];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    // The four cofactors computed so far are enough for the determinant: they are row 0 of the
    // unscaled inverse, multiplied by column 0 of this matrix. The other twelve are worked out
    // only when it is not zero.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0) return *this;
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float scale = 1.0f / det;
    TMat4 r;
    for (int i = 0; i < 16; ++i) r.M[i / 4][i % 4] = inv[i] * scale;
    return r;
}

TMat4 TMat4::TRANSPOSE() const {
    TMat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.M[c][row] = M[row][c];
    return r;
}

void TMat4::SETCOLUMN(int c, const TVec4& v) {
    for (int r = 0; r < 4; ++r) M[c][r] = v[r];
}

void TMat4::SHOW() const {
    for (int r = 0; r < 4; ++r) MSG("[" + TVec4(M[0][r], M[1][r], M[2][r], M[3][r]).STR() + "]");
}

TMat4 operator*(const TMat4& A, const TMat4& B) {
    TMat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            // Row of A times column of B; k runs over A's columns and B's rows.
            for (int k = 0; k < 4; ++k) sum += A.M[k][row] * B.M[c][k];
            r.M[c][row] = sum;
        }
    return r;
}

// A singular B comes back from INVERSE as it was, so the result is then A * B.
TMat4 operator/(const TMat4& A, const TMat4& B) { return A * B.INVERSE(); }

TVec4 operator*(const TMat4& m, const TVec4& v) {
    TVec4 r;
    for (int row = 0; row < 4; ++row) {
        float sum = 0;
        for (int c = 0; c < 4; ++c) sum += m.M[c][row] * v[c];
        r[row] = sum;
    }
    return r;
}

TVec4 operator*(const TVec4& v, const TMat4& m) {
    TVec4 r;
    for (int c = 0; c < 4; ++c) {
        float sum = 0;
        // The same as multiplying v by the transposed matrix from the left.
        for (int row = 0; row < 4; ++row) sum += v[row] * m.M[c][row];
        r[c] = sum;
    }
    return r;
}

TVec3 operator*(const TMat4& m, const TVec3& p) { return (m * VEC4(p, 1)).XYZ(); }

TVec3 operator*(const TVec3& p, const TMat4& m) {
    TVec3 r;
    // Column 3 is not read, so a matrix from TRANSLATE leaves p where it is; its TRANSPOSE moves
    // p.
    for (int c = 0; c < 3; ++c) r[c] = p.X * m.M[c][0] + p.Y * m.M[c][1] + p.Z * m.M[c][2] + m.M[c][3];
    return r;
}

namespace {

template <typename Op>
TMat4 eachElement(const TMat4& a, const TMat4& b, Op op) {
    TMat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r.M[c][row] = op(a.M[c][row], b.M[c][row]);
    return r;
}

}  // namespace

TMat4 operator+(const TMat4& a, const TMat4& b) { return eachElement(a, b, std::plus<float>()); }
TMat4 operator-(const TMat4& a, const TMat4& b) { return eachElement(a, b, std::minus<float>()); }
// The scalar is spread over all sixteen elements, so m + s is not m plus s times the identity.
TMat4 operator+(const TMat4& m, float s) { return eachElement(m, TMat4(s), std::plus<float>()); }
TMat4 operator-(const TMat4& m, float s) { return eachElement(m, TMat4(s), std::minus<float>()); }
TMat4 operator*(const TMat4& m, float s) { return eachElement(m, TMat4(s), std::multiplies<float>()); }
TMat4 operator/(const TMat4& m, float s) { return eachElement(m, TMat4(s), std::divides<float>()); }
TMat4 operator+(float s, const TMat4& m) { return eachElement(TMat4(s), m, std::plus<float>()); }
// Subtraction and division depend on the operand order, so here the filled matrix comes first:
// each element is s - m, and s / m below.
TMat4 operator-(float s, const TMat4& m) { return eachElement(TMat4(s), m, std::minus<float>()); }
TMat4 operator*(float s, const TMat4& m) { return eachElement(TMat4(s), m, std::multiplies<float>()); }
TMat4 operator/(float s, const TMat4& m) { return eachElement(TMat4(s), m, std::divides<float>()); }

}  // namespace qv::gpu
