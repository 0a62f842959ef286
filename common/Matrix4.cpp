/*
 * Builds, combines and inverts the 4x4 matrices and vectors of the slice geometry. Results are
 * returned by value, which lets an argument be overwritten with its own result; INVERTMATRIX and
 * TRANSPOSEMATRIX change their argument itself.
 */
#include "common/Matrix4.h"

namespace qv {

BMatrix MATRIX3D(float a, float b, float c, float d, float e, float f, float g, float h, float i, float j,
                 float k, float l) {
    BMatrix m;
    const float rows[4][4] = {{a, b, c, d}, {e, f, g, h}, {i, j, k, l}, {0, 0, 0, 1}};
    for (int r = 1; r <= 4; ++r)
        for (int col = 1; col <= 4; ++col) m.MATRIX[r][col] = rows[r - 1][col - 1];
    return m;
}

BMatrix MATRIX2D(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return MATRIX3D(a, b, c, 0, d, e, f, 0, g, h, i, 0);
}

BMatrix EYE3D() { return MATRIX3D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0); }

BMatrix MULTIPLYMATRICES(const BMatrix& a, const BMatrix& b) {
    BMatrix r;
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            // Starts from the first product rather than from 0, so a sum of negative zeros keeps
            // its sign; exact results can depend on this.
            float sum = a.MATRIX[i][1] * b.MATRIX[1][j];
            for (int k = 2; k <= 4; ++k) sum = sum + a.MATRIX[i][k] * b.MATRIX[k][j];
            r.MATRIX[i][j] = sum;
        }
    return r;
}

BVector TRANSFORM(const BVector& v, const BMatrix& m) {
    BVector r;
    for (int i = 1; i <= 3; ++i) {
        float sum = 0;
        // Walks down column i of m. With first rows (0, -1, 0) and (1, 0, 0), the vector (1, 0, 0)
        // becomes (0, -1, 0), where the untransposed matrix would give (0, 1, 0).
        for (int j = 1; j <= 4; ++j) sum = sum + m.MATRIX[j][i] * v.VECTOR[j];
        r.VECTOR[i] = sum;
    }
    r.VECTOR[4] = 1;
    return r;
}

BMatrix INVERTMATRIXF(const BMatrix& a) {
    // Index 0 is unused, so the formulas can keep the 1-based subscripts of MATRIX.
    double R[4][4];
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) R[i][j] = a.MATRIX[i][j];
    const double t[4] = {0, a.MATRIX[1][4], a.MATRIX[2][4], a.MATRIX[3][4]};
    const double det = R[1][1] * R[2][2] * R[3][3] - R[1][1] * R[3][2] * R[2][3] - R[2][1] * R[1][2] * R[3][3] +
                       R[2][1] * R[3][2] * R[1][3] + R[3][1] * R[1][2] * R[2][3] - R[3][1] * R[2][2] * R[1][3];
    BMatrix r;
    // Just an exact zero counts as singular; a tiny determinant goes on and yields very large
    // elements.
    if (det == 0) return r;  // all zeros, without the -0 of scaled cofactors
    const double s = 1.0 / det;
    // Adjugate: element (i, j) is the cofactor of R(j, i).
    double inv[4][4];
    inv[1][1] = (R[2][2] * R[3][3] - R[2][3] * R[3][2]) * s;
    inv[1][2] = (R[1][3] * R[3][2] - R[1][2] * R[3][3]) * s;
    inv[1][3] = (R[1][2] * R[2][3] - R[1][3] * R[2][2]) * s;
    inv[2][1] = (R[2][3] * R[3][1] - R[2][1] * R[3][3]) * s;
    inv[2][2] = (R[1][1] * R[3][3] - R[1][3] * R[3][1]) * s;
    inv[2][3] = (R[1][3] * R[2][1] - R[1][1] * R[2][3]) * s;
    inv[3][1] = (R[2][1] * R[3][2] - R[2][2] * R[3][1]) * s;
    inv[3][2] = (R[1][2] * R[3][1] - R[1][1] * R[3][2]) * s;
    inv[3][3] = (R[1][1] * R[2][2] - R[1][2] * R[2][1]) * s;
    for (int i = 1; i <= 3; ++i) {
        double shift = 0;
        for (int j = 1; j <= 3; ++j) {
            r.MATRIX[i][j] = static_cast<float>(inv[i][j]);
            shift += inv[i][j] * t[j];
        }
        // The inverse translation is minus the inverted block times t. For x' = 2x + 6 the block
        // gives 0.5 and the shift -3, so x = 0.5x' - 3. It is summed from the double values before
        // they are narrowed.
        r.MATRIX[i][4] = static_cast<float>(-shift);
    }
    r.MATRIX[4][4] = 1;
    return r;
}

// A singular matrix is replaced by zeros, so a caller that still needs the original must keep a
// copy.
void INVERTMATRIX(BMatrix& a) { a = INVERTMATRIXF(a); }

void TRANSPOSEMATRIX(BMatrix& m) {
    for (int i = 1; i <= 4; ++i)
        for (int j = i + 1; j <= 4; ++j) {
            const float x = m.MATRIX[i][j];
            m.MATRIX[i][j] = m.MATRIX[j][i];
            m.MATRIX[j][i] = x;
        }
}

BVector VECTOR3D(float x, float y, float z) {
    BVector v;
    v.VECTOR[1] = x;
    v.VECTOR[2] = y;
    v.VECTOR[3] = z;
    v.VECTOR[4] = 1;
    return v;
}

BVector CROSSPRODUCT(const BVector& a, const BVector& b) {
    const auto& A = a.VECTOR;
    const auto& B = b.VECTOR;
    // Right-handed: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1). Component 4 of the result is 1, as
    // for a point.
    return VECTOR3D(A[2] * B[3] - B[2] * A[3], A[3] * B[1] - A[1] * B[3], A[1] * B[2] - B[1] * A[2]);
}

bool SAMEVEC(const BVector& a, const BVector& b) {
    return a.VECTOR[1] == b.VECTOR[1] && a.VECTOR[2] == b.VECTOR[2] && a.VECTOR[3] == b.VECTOR[3];
}

}  // namespace qv
