/*
 * Inverts a square block in place and carries the extra columns along, so that one sweep yields
 * inverse, solutions and determinant. Each step moves the largest remaining element onto the
 * diagonal, scales its row and clears its column in the other rows. The row and column swaps are
 * recorded on the way and undone at the end, and the outcome goes to SETERRCODE.
 */
#include "numerics/GaussJordan.h"

#include <cmath>
#include <utility>

namespace qv {

void GAUSSJORDAN(const TMatrix& A, int32_t Lb, int32_t Ub1, int32_t Ub2, double& Det) {
    if (Ub2 < Ub1) {
        SETERRCODE(MATERRDIM);
        return;
    }
    TIntVector prow, pcol;
    TVector mcol;
    DIMINTVECTOR(prow, Ub1);
    DIMINTVECTOR(pcol, Ub1);
    DIMVECTOR(mcol, Ub1);
    Det = 1.0;
    for (int32_t k = Lb; k <= Ub1; ++k) {
        double pvt = A[k][k];
        int32_t ik = k, jk = k;
        for (int32_t i = k; i <= Ub1; ++i)
            for (int32_t j = k; j <= Ub1; ++j)
                if (std::fabs(A[i][j]) > std::fabs(pvt)) {
                    pvt = A[i][j];
                    ik = i;
                    jk = j;
                }
        prow[k] = ik;
        pcol[k] = jk;
        Det *= pvt;
        if (ik != k) Det = -Det;
        if (jk != k) Det = -Det;
        // Det already includes this pivot. On this return A stays partly reduced, with its swaps
        // not undone.
        if (std::fabs(pvt) < MACHEP) {
            SETERRCODE(MATSING);
            return;
        }
        if (ik != k)
            for (int32_t j = Lb; j <= Ub2; ++j) std::swap(A[ik][j], A[k][j]);
        if (jk != k)
            for (int32_t i = Lb; i <= Ub1; ++i) std::swap(A[i][jk], A[i][k]);
        for (int32_t i = Lb; i <= Ub1; ++i) {
            if (i == k) {
                mcol[i] = 0.0;
                // The pivot column is replaced by a unit column before scaling, so it grows into a
                // column of the inverse: a 1 x 1 block holding 4 becomes 1, then 0.25.
                A[i][k] = 1.0;
            } else {
                mcol[i] = A[i][k];
                A[i][k] = 0.0;
            }
        }
        const double t = 1.0 / pvt;
        double* rk = A[k].data();
        for (int32_t j = Lb; j <= Ub2; ++j) rk[j] = rk[j] * t;
        for (int32_t i = Lb; i <= Ub1; ++i) {
            if (i == k) continue;
            const double m = mcol[i];
            double* ri = A[i].data();
            for (int32_t j = Lb; j <= Ub2; ++j) ri[j] = ri[j] - m * rk[j];
        }
    }
    // A column swap of the matrix is a row swap of its inverse and of the solutions, hence the
    // crossed loops, last swap first.
    for (int32_t i = Ub1; i >= Lb; --i)
        if (pcol[i] != i)
            for (int32_t j = Lb; j <= Ub2; ++j) std::swap(A[i][j], A[pcol[i]][j]);
    for (int32_t j = Ub1; j >= Lb; --j)
        if (prow[j] != j)
            for (int32_t i = Lb; i <= Ub1; ++i) std::swap(A[i][j], A[i][prow[j]]);
    SETERRCODE(MATOK);
}

}  // namespace qv
