/*
 * Small homogeneous vector and matrix arithmetic, plus a direct voxel-to-patient formula. SIZE
 * counts the homogeneous component too, so the loops over spatial components stop at SIZE - 1.
 * GETPCOORD does not use these types and shares only DEFUZZ with them.
 */
#include "common/VoxelToPatient.h"

#include <cmath>

namespace qv::voxelpatient {

namespace {

// Any k outside 1 to 3 selects H, so callers must keep k in range themselves.
float& component(TMVector& v, int k) { return k == 1 ? v.X : k == 2 ? v.Y : k == 3 ? v.Z : v.H; }
float component(const TMVector& v, int k) { return k == 1 ? v.X : k == 2 ? v.Y : k == 3 ? v.Z : v.H; }

}  // namespace

TMVector VECTOR3D(float x, float y, float z) { return {4, x, y, z, 1}; }

TAMMatrix AMMATRIX3D(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
                     float m32, float m33, float m34, float m41, float m42, float m43, float m44) {
    const float v[4][4] = {{m11, m12, m13, m14}, {m21, m22, m23, m24}, {m31, m32, m33, m34}, {m41, m42, m43, m44}};
    TAMMatrix m{4, {}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) m.MATRIX[i][j] = v[i - 1][j - 1];
    return m;
}

float DOTPRODUCT(const TMVector& a, const TMVector& b) {
    if (a.SIZE != b.SIZE) return 0;
    float sum = 0;
    // H is left out: (1, 2, 3) and (4, 5, 6) give 32. A SIZE of 0 or 1 gives 0.
    for (int k = 1; k <= a.SIZE - 1 && k <= 4; ++k) sum = sum + component(a, k) * component(b, k);
    return sum;
}

TMVector CROSSPRODUCT(const TMVector& a, const TMVector& b) {
    if (a.SIZE != 4 || b.SIZE != 4) return {4, 0, 0, 0, 1};
    return VECTOR3D(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}

void NORMALIZEVECTOR(TMVector& v) {
    // Squares are summed in double, since 1e-30 squared would vanish in single precision and look
    // like a zero vector.
    const double len = std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z);
    if (len == 0) return;
    v.X = static_cast<float>(v.X / len);
    v.Y = static_cast<float>(v.Y / len);
    v.Z = static_cast<float>(v.Z / len);
}

// NaN fails the comparison and is passed on.
float DEFUZZ(float v) { return std::fabs(v) < FUZZ ? 0.0f : v; }

TMVector AMVTRANSFORM(const TMVector& u, const TAMMatrix& m) {
    if (u.SIZE != m.SIZE || u.SIZE < 2 || u.SIZE > 4) return u;
    TMVector r = u;
    for (int i = 1; i <= u.SIZE - 1; ++i) {
        float sum = 0;
        // Sums read u while results go to the copy r, so earlier results do not disturb later
        // ones. Translation sits in row 4: with an identity above (10, 20, 30, 1), point (1, 2, 3)
        // becomes (11, 22, 33).
        for (int k = 1; k <= u.SIZE; ++k) sum = sum + component(u, k) * m.MATRIX[k][i];
        component(r, i) = DEFUZZ(sum);
    }
    // For SIZE 3 the last component is Z, not H.
    component(r, u.SIZE) = 1;
    return r;
}

void GETPCOORD(const OneBased<float, 6>& iop, const OneBased<float, 3>& ppos, OneBased<float, 3>& pcoord,
               const OneBased<int32_t, 3>& rcoord, float xmm, float ymm, float zmm) {
    // The leading 0 is filler that keeps the indices 1-based.
    const float row[4] = {0, iop[1], iop[2], iop[3]};
    const float col[4] = {0, iop[4], iop[5], iop[6]};
    const float normal[4] = {0, row[2] * col[3] - row[3] * col[2], row[3] * col[1] - row[1] * col[3],
                             row[1] * col[2] - row[2] * col[1]};
    const float c = static_cast<float>(rcoord[1]), r = static_cast<float>(rcoord[2]), s = static_cast<float>(rcoord[3]);
    for (int i = 1; i <= 3; ++i)
        pcoord[i] = DEFUZZ(ppos[i] + c * xmm * row[i] + r * ymm * col[i] + s * zmm * normal[i]);
}

}  // namespace qv::voxelpatient
