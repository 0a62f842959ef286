/*
 * Solves linear systems and fits straight lines or several regressors by least squares. The line
 * fits reduce the data to a few sums and solve the two equations in StoreLine; MULFIT and WMULFIT
 * build the normal equations and pass them to LINEQ, which leaves the inverse in V and the
 * coefficients in B. The singular value route through GENSVDFIT works on the data matrix itself
 * and also serves the line fits with an SVD tolerance. Weighted forms take standard deviations and
 * refuse the whole fit if one is unusable. Results count only when the error code is MATOK.
 */
#include "numerics/LinearSystems.h"

#include <cmath>
#include <utility>

#include "numerics/ArithmeticFault.h"
#include "numerics/Svd.h"

namespace qv {
namespace {

// A standard deviation that is not positive (or not a number) cannot weight a point.
bool BadSigma(double s) { return !(s > 0.0); }

// For the points (1, 2), (2, 4), (3, 6) the sums are n = 3, sx = 6, sx2 = 14, sy = 12, sxy = 28,
// so d = 6 and B = (0, 2). In a weighted fit n is the sum of the weights.
void StoreLine(double n, double sx, double sx2, double sy, double sxy, const TVector& B, const TMatrix& V) {
    const double d = n * sx2 - sx * sx;
    // In exact arithmetic d is 0 when all x coincide or there is no point. The negated test also
    // catches a not-a-number, and B and V are left as they were.
    if (!(d > 0.0)) {
        SETERRCODE(MATSING);
        return;
    }
    SETERRCODE(MATOK);
    V[0][0] = sx2 / d;
    V[0][1] = -sx / d;
    V[1][0] = V[0][1];
    V[1][1] = n / d;
    B[0] = V[0][0] * sy + V[0][1] * sxy;
    B[1] = V[1][0] * sy + V[1][1] * sxy;
}

// Normal equations of MULFIT and WMULFIT; W empty for the unweighted form.
void NormalEquations(const TMatrix& X, const TVector& Y, const TVector& W, int32_t LB, int32_t UB, int32_t NVAR,
                     bool CONSTERM, const TVector& B, const TMatrix& V) {
    const bool weighted = W.HasStorage();
    for (int32_t i = 0; i <= NVAR; ++i) {
        B[i] = 0.0;
        for (int32_t j = 0; j <= NVAR; ++j) V[i][j] = 0.0;
    }
    // Without a constant term row and column 0 and B[0] stay zero, and LINEQ below works on
    // 1..NVAR, where a zero row would otherwise make the system singular.
    if (CONSTERM) {
        if (!weighted) V[0][0] = UB - LB + 1;
        for (int32_t k = LB; k <= UB; ++k) {
            const double w = weighted ? W[k] : 1.0;
            if (weighted) V[0][0] += w;
            for (int32_t j = 1; j <= NVAR; ++j) V[0][j] += weighted ? w * X[k][j] : X[k][j];
            B[0] += weighted ? w * Y[k] : Y[k];
        }
        for (int32_t j = 1; j <= NVAR; ++j) V[j][0] = V[0][j];
    }
    for (int32_t k = LB; k <= UB; ++k) {
        for (int32_t i = 1; i <= NVAR; ++i) {
            const double wx = weighted ? W[k] * X[k][i] : X[k][i];
            // Only the upper triangle is summed. It is mirrored afterwards because LINEQ searches
            // and eliminates in the full square.
            for (int32_t j = i; j <= NVAR; ++j) V[i][j] += wx * X[k][j];
            B[i] += wx * Y[k];
        }
    }
    for (int32_t i = 2; i <= NVAR; ++i)
        for (int32_t j = 1; j <= i - 1; ++j) V[i][j] = V[j][i];
    double det;
    LINEQ(V, B, CONSTERM ? 0 : 1, NVAR, det);
}

}  // namespace

// Works like GAUSSJORDAN but with one right-hand side held in its own vector. A and B are both
// overwritten, and on MATSING they are left partly reduced, so a caller that still needs them must
// keep copies.
void LINEQ(const TMatrix& A, const TVector& B, int32_t LB, int32_t UB, double& DET) {
    TIntVector prow, pcol;
    TVector mcol;
    DIMINTVECTOR(prow, UB);
    DIMINTVECTOR(pcol, UB);
    DIMVECTOR(mcol, UB);
    DET = 1.0;
    for (int32_t k = LB; k <= UB; ++k) {
        double pvt = A[k][k];
        int32_t ik = k, jk = k;
        for (int32_t i = k; i <= UB; ++i) {
            const double* row = A[i].data();
            for (int32_t j = k; j <= UB; ++j)
                if (std::fabs(row[j]) > std::fabs(pvt)) {
                    pvt = row[j];
                    ik = i;
                    jk = j;
                }
        }
        prow[k] = ik;
        pcol[k] = jk;
        DET *= pvt;
        if (ik != k) DET = -DET;
        if (jk != k) DET = -DET;
        // The limit is absolute, so the scale of the matrix matters: a system with all elements
        // below MACHEP counts as singular.
        if (std::fabs(pvt) < MACHEP) {
            SETERRCODE(MATSING);
            return;
        }
        if (ik != k) {
            for (int32_t j = LB; j <= UB; ++j) std::swap(A[ik][j], A[k][j]);
            // B follows row swaps. A column swap renumbers the unknowns instead and leaves B alone
            // until the end.
            std::swap(B[ik], B[k]);
        }
        if (jk != k)
            for (int32_t i = LB; i <= UB; ++i) std::swap(A[i][jk], A[i][k]);
        for (int32_t i = LB; i <= UB; ++i) {
            if (i != k) {
                // The multipliers are saved first because column k is overwritten here with the
                // start of the inverse's column, yet the elimination below still needs them.
                mcol[i] = A[i][k];
                A[i][k] = 0.0;
            } else {
                mcol[i] = 0.0;
                A[i][k] = 1.0;
            }
        }
        double t = 1.0 / pvt;
        double* rk = A[k].data();
        for (int32_t j = LB; j <= UB; ++j) rk[j] = t * rk[j];
        B[k] = t * B[k];
        for (int32_t i = LB; i <= UB; ++i) {
            if (i == k) continue;
            t = mcol[i];
            double* ri = A[i].data();
            for (int32_t j = LB; j <= UB; ++j) ri[j] = ri[j] - t * rk[j];
            B[i] = B[i] - t * B[k];
        }
    }
    // For rows (0, 2) and (1, 0) with B = (4, 3) the first pivot is 2, reached by a column swap.
    // Elimination gives B = (2, 3), and swapping back gives the solution (3, 2); the one swap also
    // turns the determinant to -2.
    for (int32_t i = UB; i >= LB; --i) {
        const int32_t ik = pcol[i];
        if (ik != i) {
            for (int32_t j = LB; j <= UB; ++j) std::swap(A[i][j], A[ik][j]);
            std::swap(B[i], B[ik]);
        }
    }
    for (int32_t j = UB; j >= LB; --j) {
        const int32_t jk = prow[j];
        if (jk != j)
            for (int32_t i = LB; i <= UB; ++i) std::swap(A[i][j], A[i][jk]);
    }
    SETERRCODE(MATOK);
}

// Unweighted form: every point counts 1, so the sum of the weights is the number of points.
void LINFIT(const TVector& X, const TVector& Y, int32_t LB, int32_t UB, const TVector& B, const TMatrix& V) {
    FaultCheck check("LINFIT");
    double sx = 0, sy = 0, sx2 = 0, sxy = 0;
    for (int32_t k = LB; k <= UB; ++k) {
        sx += X[k];
        sy += Y[k];
        sx2 += X[k] * X[k];
        sxy += X[k] * Y[k];
    }
    StoreLine(UB - LB + 1, sx, sx2, sy, sxy, B, V);
    check.Finish();
}

void WLINFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB, const TVector& B,
             const TMatrix& V) {
    FaultCheck check("WLINFIT");
    double sw = 0, swx = 0, swy = 0, swx2 = 0, swxy = 0;
    for (int32_t k = LB; k <= UB; ++k) {
        // Tested before the division, so a zero deviation gives an error code and no
        // floating-point fault. Nothing has been stored in B or V yet.
        if (BadSigma(S[k])) {
            SETERRCODE(MATSING);
            check.Finish();
            return;
        }
        // A deviation of 0.5 gives a weight of 4. V is built from these weights and is not scaled
        // by the residuals.
        const double w = 1.0 / (S[k] * S[k]);
        const double wx = w * X[k];
        sw += w;
        swx += wx;
        swy += w * Y[k];
        swx2 += wx * X[k];
        swxy += wx * Y[k];
    }
    StoreLine(sw, swx, swx2, swy, swxy, B, V);
    check.Finish();
}

// Fills column 1 only; column 0 is left to GENSVDFIT, which supplies the constant term itself.
void LINMAT(const TVector& X, int32_t LB, int32_t UB, const TMatrix& U) {
    for (int32_t k = LB; k <= UB; ++k) U[k][1] = X[k];
}

void SVDLINFIT(const TVector& X, const TVector& Y, int32_t LB, int32_t UB, double SVDTOL, const TVector& B,
               const TMatrix& V) {
    TMatrix u;
    DIMMATRIX(u, UB, 1);
    LINMAT(X, LB, UB, u);
    SVDFIT(u, Y, LB, UB, 1, true, SVDTOL, B, V);
}

void WSVDLINFIT(const TVector& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB, double SVDTOL,
                const TVector& B, const TMatrix& V) {
    TMatrix u;
    DIMMATRIX(u, UB, 1);
    LINMAT(X, LB, UB, u);
    WSVDFIT(u, Y, S, LB, UB, 1, true, SVDTOL, B, V);
}

void MULFIT(const TMatrix& X, const TVector& Y, int32_t LB, int32_t UB, int32_t NVAR, bool CONSTERM,
            const TVector& B, const TMatrix& V) {
    FaultCheck check("MULFIT");
    // At least NVAR + 1 points are required, with or without a constant term: for NVAR = 2 the
    // range 0..1 is refused and 0..2 accepted.
    if (UB - LB < NVAR)
        SETERRCODE(MATERRDIM);
    else
        NormalEquations(X, Y, TVector(), LB, UB, NVAR, CONSTERM, B, V);
    check.Finish();
}

void WMULFIT(const TMatrix& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB, int32_t NVAR,
             bool CONSTERM, const TVector& B, const TMatrix& V) {
    FaultCheck check("WMULFIT");
    if (UB - LB < NVAR) {
        SETERRCODE(MATERRDIM);
        check.Finish();
        return;
    }
    // All deviations are checked before any weight is formed, so a bad one at the end of the range
    // leaves B and V untouched.
    for (int32_t k = LB; k <= UB; ++k)
        if (BadSigma(S[k])) {
            SETERRCODE(MATSING);
            check.Finish();
            return;
        }
    TVector w;
    DIMVECTOR(w, UB);
    for (int32_t k = LB; k <= UB; ++k) w[k] = 1.0 / (S[k] * S[k]);
    NormalEquations(X, Y, w, LB, UB, NVAR, CONSTERM, B, V);
    check.Finish();
}

// Divides each row by its deviation, decomposes the scaled matrix and solves from the factors,
// which avoids forming the normal equations. A failed check or decomposition returns before B and
// V are written.
void GENSVDFIT(TRegMode MODE, const TMatrix& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB,
               int32_t NVAR, bool CONSTERM, double SVDTOL, const TVector& B, const TMatrix& V) {
    FaultCheck check("GENSVDFIT");
    if (UB - LB < NVAR) {
        SETERRCODE(MATERRDIM);
        check.Finish();
        return;
    }
    if (MODE == WLS)
        for (int32_t k = LB; k <= UB; ++k)
            if (BadSigma(S[k])) {
                SETERRCODE(MATSING);
                check.Finish();
                return;
            }
    // Rows are renumbered to start at the same index as the columns, since the SVD routines take
    // one lower bound for both. Data at 5..9 become rows 0..4 with a constant term and 1..5
    // without; either way the first row maps back to k = 5.
    const int32_t lbu = CONSTERM ? 0 : 1;
    const int32_t ubu = CONSTERM ? UB - LB : UB - LB + 1;
    TMatrix u, v1;
    TVector z, s1, s2inv;
    DIMMATRIX(u, ubu, NVAR);
    DIMVECTOR(z, ubu);
    DIMVECTOR(s1, NVAR);
    DIMVECTOR(s2inv, NVAR);
    DIMMATRIX(v1, NVAR, NVAR);
    for (int32_t i = lbu; i <= ubu; ++i) {
        const int32_t k = i - lbu + LB;
        if (MODE == OLS) {
            z[i] = Y[k];
            if (CONSTERM) u[i][0] = 1.0;
            for (int32_t j = 1; j <= NVAR; ++j) u[i][j] = X[k][j];
        } else {
            const double sigma = 1.0 / S[k];
            z[i] = Y[k] * sigma;
            if (CONSTERM) u[i][0] = sigma;
            for (int32_t j = 1; j <= NVAR; ++j) u[i][j] = X[k][j] * sigma;
        }
    }
    SV_DECOMP(u, lbu, ubu, NVAR, s1, v1);
    if (MATHERR() != MATOK) {
        check.Finish();
        return;
    }
    // This must precede the solve and the inverse squares below, which both use the cleaned
    // values.
    SV_SETZERO(s1, lbu, NVAR, SVDTOL);
    SV_SOLVE(u, s1, v1, z, lbu, ubu, NVAR, B);
    // A singular value of 4 contributes 0.0625. One set to zero contributes nothing instead of an
    // infinity, so a direction the data do not determine drops out of V.
    for (int32_t i = lbu; i <= NVAR; ++i) s2inv[i] = s1[i] > 0.0 ? 1.0 / (s1[i] * s1[i]) : 0.0;
    for (int32_t i = lbu; i <= NVAR; ++i)
        for (int32_t j = lbu; j <= i; ++j) {
            double sum = 0.0;
            for (int32_t k = lbu; k <= NVAR; ++k) sum += v1[i][k] * v1[j][k] * s2inv[k];
            V[i][j] = sum;
            V[j][i] = sum;
        }
    check.Finish();
}

void SVDFIT(const TMatrix& X, const TVector& Y, int32_t LB, int32_t UB, int32_t NVAR, bool CONSTERM,
            double SVDTOL, const TVector& B, const TMatrix& V) {
    // S can be empty here because it is read for WLS only.
    GENSVDFIT(OLS, X, Y, TVector(), LB, UB, NVAR, CONSTERM, SVDTOL, B, V);
}

void WSVDFIT(const TMatrix& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB, int32_t NVAR,
             bool CONSTERM, double SVDTOL, const TVector& B, const TMatrix& V) {
    GENSVDFIT(WLS, X, Y, S, LB, UB, NVAR, CONSTERM, SVDTOL, B, V);
}

}  // namespace qv
