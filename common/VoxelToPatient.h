#pragma once
// A small voxel-to-patient coordinate converter with its own sized vectors and matrices:
// patient position of a voxel from the image-plane relation of DICOM, and row-vector
// transforms that clear values below FUZZ.
#include <cstdint>

#include "common/OneBased.h"

namespace qv::voxelpatient {

inline constexpr float FUZZ = 1e-6f;

// SIZE 4 for a 3D point (X, Y, Z, H).
struct TMVector {
    uint8_t SIZE;
    float X, Y, Z, H;
    friend bool operator==(const TMVector&, const TMVector&) = default;
};

struct TAMMatrix {
    uint8_t SIZE;
    OneBased<OneBased<float, 4>, 4> MATRIX;  // [row][column]
};

TMVector VECTOR3D(float x, float y, float z);  // (x, y, z, 1), SIZE 4
// Sixteen values given row by row, SIZE 4.
TAMMatrix AMMATRIX3D(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
                     float m32, float m33, float m34, float m41, float m42, float m43, float m44);
// Sum of the products of components 1 to SIZE - 1; 0 when the sizes differ.
float DOTPRODUCT(const TMVector& a, const TMVector& b);
// Cross product of two 3D vectors (SIZE 4 both); zeros for any other size.
TMVector CROSSPRODUCT(const TMVector& a, const TMVector& b);
void NORMALIZEVECTOR(TMVector& v);  // a zero vector stays as it is
float DEFUZZ(float v);              // 0 below FUZZ in magnitude
// u as a row times m (same SIZE, 2 to 4): component i = sum over k of u(k) m(k, i) for
// i < SIZE, each through DEFUZZ, and the last component 1. Other sizes leave u unchanged.
TMVector AMVTRANSFORM(const TMVector& u, const TAMMatrix& m);
// Patient position of voxel (column, row, slice) = rcoord: ppos + c xmm row + r ymm column
// + s zmm (row x column), with row = iop[1..3] and column = iop[4..6], each through DEFUZZ.
void GETPCOORD(const OneBased<float, 6>& iop, const OneBased<float, 3>& ppos, OneBased<float, 3>& pcoord,
               const OneBased<int32_t, 3>& rcoord, float xmm, float ymm, float zmm);

}  // namespace qv::voxelpatient
