#pragma once
// 4x4 single-precision matrices and 4-vectors for slice geometry. MATRIX[row][column], both
// from 1; points are row vectors (x, y, z, 1) multiplied from the left.
#include <cstdint>

#include "common/OneBased.h"

namespace qv {

struct BMatrix {
    OneBased<OneBased<float, 4>, 4> MATRIX;
    friend bool operator==(const BMatrix&, const BMatrix&) = default;
};

struct BVector {
    OneBased<float, 4> VECTOR;
    friend bool operator==(const BVector&, const BVector&) = default;
};

// Rows (a, b, c, d), (e, f, g, h), (i, j, k, l), (0, 0, 0, 1).
BMatrix MATRIX3D(float a, float b, float c, float d, float e, float f, float g, float h, float i, float j,
                 float k, float l);
// The nine values fill the 3x3 block; column 4 is zero (a 2D translation goes into c and f).
BMatrix MATRIX2D(float a, float b, float c, float d, float e, float f, float g, float h, float i);
BMatrix EYE3D();
BMatrix MULTIPLYMATRICES(const BMatrix& a, const BMatrix& b);
// The row vector v times m: component i = sum over j of m(j, i) v(j), component 4 = 1. With a
// matrix from MATRIX3D this applies the transpose of the 3x3 block and no translation, as
// the oblique slice sampling expects.
BVector TRANSFORM(const BVector& v, const BMatrix& m);
// Inverse of the affine map (3x3 block and translation column; row 4 is not read), computed
// in double. A singular block gives the all-zero matrix, element (4, 4) included.
BMatrix INVERTMATRIXF(const BMatrix& a);
void INVERTMATRIX(BMatrix& a);
void TRANSPOSEMATRIX(BMatrix& m);
BVector VECTOR3D(float x, float y, float z);
BVector CROSSPRODUCT(const BVector& a, const BVector& b);
// Components 1 to 3 exactly equal (NaN never equal); component 4 is ignored.
bool SAMEVEC(const BVector& a, const BVector& b);

}  // namespace qv
