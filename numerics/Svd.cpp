/*
 * Factorises a matrix as U·diag(S)·Vᵀ and uses the factors to solve least-squares systems or
 * rebuild the matrix. The decomposition works on column-major copies: reflections reduce the
 * matrix to a diagonal S and a superdiagonal R, V and then U are built from the reflectors stored
 * in the work copy, and rotations shrink R until S alone remains. The results reach the caller's
 * matrices only at the end or on failure to converge, with the outcome in the error code. Small
 * singular values are meant to be zeroed between decomposition and use, since solving and
 * rebuilding skip those that are not positive.
 */
#include "numerics/Svd.h"

#include <cmath>
#include <vector>

#include "numerics/ElementaryFunctions.h"

namespace qv {
namespace {

// PYTHAG's formula, without its error-code write (the decomposition sets its own code).
inline double Hypot(double x, double y) {
    // The smaller magnitude is divided by the larger, so the squared ratio is at most 1 and cannot
    // overflow: 3e200 and 4e200 give r = 0.75 and 4e200·1.25 = 5e200, though their squares exceed
    // the range of a double.
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (ax > ay) {
        const double r = ay / ax;
        return ax * std::sqrt(1.0 + r * r);
    }
    if (ay == 0.0) return 0.0;
    const double r = ax / ay;
    return ay * std::sqrt(1.0 + r * r);
}

// A zero b counts as positive, so the result is zero only when a is.
inline double Sign(double a, double b) { return b < 0.0 ? -std::fabs(a) : std::fabs(a); }

// Column-major work copies, so that the column sweeps and rotations run over contiguous
// memory. Only the memory layout differs from the row-wise description: every sum is
// accumulated in the same order, so the results are the same to the bit.
struct ColumnMajor {
    // Element (i, j) lies at j·ld + i with indices counted from 0, so for LB > 0 the rows and
    // columns below LB are allocated but stay unused.
    std::vector<double> data;
    int32_t ld = 0;
    double* col(int32_t j) { return data.data() + static_cast<std::size_t>(j) * ld; }
    double& at(int32_t i, int32_t j) { return data[static_cast<std::size_t>(j) * ld + i]; }
};

void CopyBack(ColumnMajor& a, ColumnMajor& v, const TMatrix& A, const TMatrix& V, int32_t LB, int32_t UB1,
              int32_t UB2) {
    for (int32_t i = LB; i <= UB1; ++i)
        for (int32_t j = LB; j <= UB2; ++j) A[i][j] = a.at(i, j);
    for (int32_t i = LB; i <= UB2; ++i)
        for (int32_t j = LB; j <= UB2; ++j) V[i][j] = v.at(i, j);
}

}  // namespace

void SV_DECOMP(const TMatrix& A, int32_t LB, int32_t UB1, int32_t UB2, const TVector& S, const TMatrix& V) {
    // Fewer rows than columns is refused before A, S or V is touched.
    if (UB1 < UB2) {
        SETERRCODE(MATERRDIM);
        return;
    }
    TVector R;
    DIMVECTOR(R, UB2);
    ColumnMajor a, v;
    a.ld = UB1 + 1;
    a.data.assign(static_cast<std::size_t>(UB2 + 1) * a.ld, 0.0);
    v.ld = UB2 + 1;
    v.data.assign(static_cast<std::size_t>(UB2 + 1) * v.ld, 0.0);
    for (int32_t i = LB; i <= UB1; ++i)
        for (int32_t j = LB; j <= UB2; ++j) a.at(i, j) = A[i][j];
    std::vector<double> tmp(static_cast<std::size_t>(UB1 + 1));

    double g = 0.0, scale = 0.0, x = 0.0, t, f, h;
    int32_t l = LB;

    // Householder reduction to bidiagonal form.
    for (int32_t i = LB; i <= UB2; ++i) {
        l = i + 1;
        double* ai = a.col(i);
        // R[i] takes the superdiagonal element left by the previous pass's row step. On the first
        // pass it is 0, and R[LB] keeps that value; the splitting test below relies on it to stop
        // at LB.
        R[i] = scale * g;
        g = 0.0;
        t = 0.0;
        scale = 0.0;
        // Dividing by the sum of magnitudes keeps the squares in t from overflowing or vanishing.
        // A zero column skips the reflection and leaves S[i] = 0.
        for (int32_t k = i; k <= UB1; ++k) scale += std::fabs(ai[k]);
        if (scale != 0.0) {
            for (int32_t k = i; k <= UB1; ++k) {
                ai[k] /= scale;
                t += ai[k] * ai[k];
            }
            f = ai[i];
            // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For
            // the column (3, 4): scale = 7, t = 25/49, g = -5/7, h = -40/49, and S[i] becomes -5.
            // Negative values are allowed here; the sign is settled after convergence.
            g = -Sign(std::sqrt(t), f);
            h = f * g - t;
            ai[i] = f - g;
            if (i != UB2) {
                for (int32_t j = l; j <= UB2; ++j) {
                    double* aj = a.col(j);
                    t = 0.0;
                    for (int32_t k = i; k <= UB1; ++k) t += ai[k] * aj[k];
                    // h is minus half the squared length of the reflector, so adding (dot product
                    // / h) times the reflector reflects column j.
                    f = t / h;
                    for (int32_t k = i; k <= UB1; ++k) aj[k] += f * ai[k];
                }
            }
            // The reflector stays in the column, scaled back, because U is later accumulated from
            // it.
            for (int32_t k = i; k <= UB1; ++k) ai[k] = scale * ai[k];
        }
        S[i] = scale * g;
        g = 0.0;
        t = 0.0;
        scale = 0.0;
        if (i != UB2) {
            // The same reflection is now applied to row i, right of the diagonal, leaving one
            // superdiagonal element.
            for (int32_t k = l; k <= UB2; ++k) scale += std::fabs(a.at(i, k));
            if (scale != 0.0) {
                for (int32_t k = l; k <= UB2; ++k) {
                    a.at(i, k) /= scale;
                    t += a.at(i, k) * a.at(i, k);
                }
                f = a.at(i, l);
                g = -Sign(std::sqrt(t), f);
                h = f * g - t;
                a.at(i, l) = f - g;
                // R[l..UB2] serves as scratch space for the row reflector divided by h. This is
                // harmless because each of these entries is overwritten by the R[i] assignment of
                // a later pass.
                for (int32_t k = l; k <= UB2; ++k) R[k] = a.at(i, k) / h;
                if (i != UB1) {
                    // Row dot products of rows l..UB1 with row i, each summed over k upwards.
                    for (int32_t j = l; j <= UB1; ++j) tmp[j] = 0.0;
                    for (int32_t k = l; k <= UB2; ++k) {
                        const double w = a.at(i, k);
                        const double* ak = a.col(k);
                        for (int32_t j = l; j <= UB1; ++j) tmp[j] += ak[j] * w;
                    }
                    for (int32_t k = l; k <= UB2; ++k) {
                        const double rk = R[k];
                        double* ak = a.col(k);
                        for (int32_t j = l; j <= UB1; ++j) ak[j] += tmp[j] * rk;
                    }
                }
                for (int32_t k = l; k <= UB2; ++k) a.at(i, k) = scale * a.at(i, k);
            }
        }
        // x gathers the largest |S[i]| + |R[i]|, the magnitude against which elements are later
        // judged negligible.
        x = FMAX(x, std::fabs(S[i]) + std::fabs(R[i]));
    }

    // Accumulation of the right-hand transformations.
    std::vector<double> rowi(static_cast<std::size_t>(UB2 + 1));
    // Runs backwards so that each reflector meets only the part of V already built. From the
    // second pass on, g and l hold R[i + 1] and i + 1, set at the end of the previous pass.
    for (int32_t i = UB2; i >= LB; --i) {
        double* vi = v.col(i);
        if (i != UB2) {
            if (g != 0.0) {
                // Two divisions in turn avoid forming the product a(i, l)·g, which could overflow
                // or underflow.
                for (int32_t j = l; j <= UB2; ++j) vi[j] = (a.at(i, j) / a.at(i, l)) / g;
                for (int32_t k = l; k <= UB2; ++k) rowi[k] = a.at(i, k);
                for (int32_t j = l; j <= UB2; ++j) {
                    double* vj = v.col(j);
                    t = 0.0;
                    for (int32_t k = l; k <= UB2; ++k) t += rowi[k] * vj[k];
                    for (int32_t k = l; k <= UB2; ++k) vj[k] += t * vi[k];
                }
            }
            for (int32_t j = l; j <= UB2; ++j) {
                v.at(i, j) = 0.0;
                vi[j] = 0.0;
            }
        }
        vi[i] = 1.0;
        g = R[i];
        l = i;
    }

    // Accumulation of the left-hand transformations.
    const int32_t mn = IMIN(UB1, UB2);
    for (int32_t i = mn; i >= LB; --i) {
        l = i + 1;
        g = S[i];
        double* ai = a.col(i);
        // This part of row i held the row reflector, which V has already consumed; accumulating U
        // before V would destroy it.
        if (i != UB2)
            for (int32_t j = l; j <= UB2; ++j) a.at(i, j) = 0.0;
        if (g != 0.0) {
            if (i != mn) {
                for (int32_t j = l; j <= UB2; ++j) {
                    double* aj = a.col(j);
                    t = 0.0;
                    // The sum can start at l because a(i, j) has just been set to zero.
                    for (int32_t k = l; k <= UB1; ++k) t += ai[k] * aj[k];
                    f = (t / ai[i]) / g;
                    for (int32_t k = i; k <= UB1; ++k) aj[k] += f * ai[k];
                }
            }
            // Continuing the column (3, 4): it now holds (8, 4) and g = -5, so it becomes (-1.6,
            // -0.8) and, after adding 1 on the diagonal, (-0.6, -0.8). Times S = -5 that gives (3,
            // 4) again.
            for (int32_t j = i; j <= UB1; ++j) ai[j] /= g;
        } else {
            for (int32_t j = i; j <= UB1; ++j) ai[j] = 0.0;
        }
        ai[i] += 1.0;
    }

    // Diagonalisation of the bidiagonal form.
    const double tst1 = x;
    // Singular values are settled from the last to the first; k is the one being isolated.
    for (int32_t k = UB2; k >= LB; --k) {
        const int32_t k1 = k - 1;
        int32_t its = 0;
        for (;;) {
            // Test for splitting.
            bool cancel = false;
            for (l = k; l >= LB; --l) {
                // An element is negligible when adding it to tst1 changes nothing in double
                // precision. A negligible R[l] splits off the block l..k directly; a negligible
                // S[l - 1] first needs R[l] rotated away. R is tested first, so at l = LB its zero
                // ends the search before S[LB - 1] is read.
                if (tst1 + std::fabs(R[l]) == tst1) break;
                if (tst1 + std::fabs(S[l - 1]) == tst1) {
                    cancel = true;
                    break;
                }
            }
            if (l < LB) {
                // Only a not-a-number in the matrix gets here: no split point exists.
                CopyBack(a, v, A, V, LB, UB1, UB2);
                SETERRCODE(MATNONCONV);
                return;
            }
            if (cancel) {
                const int32_t l1 = l - 1;
                double c = 0.0, s = 1.0;
                double* al1 = a.col(l1);
                for (int32_t i = l; i <= k; ++i) {
                    f = s * R[i];
                    R[i] = c * R[i];
                    // Past this test f is not zero, so neither is h, by which c and s are divided.
                    if (tst1 + std::fabs(f) == tst1) break;
                    g = S[i];
                    h = Hypot(f, g);
                    S[i] = h;
                    c = g / h;
                    s = -f / h;
                    double* aic = a.col(i);
                    for (int32_t j = LB; j <= UB1; ++j) {
                        const double y = al1[j], z = aic[j];
                        al1[j] = y * c + z * s;
                        aic[j] = -y * s + z * c;
                    }
                }
            }
            double z = S[k];
            // The block has shrunk to one element, so S[k] is final. A negative value is made
            // positive by negating column k of V, which leaves the product unchanged.
            if (l == k) {
                if (z < 0.0) {
                    S[k] = -z;
                    double* vk = v.col(k);
                    for (int32_t j = LB; j <= UB2; ++j) vk[j] = -vk[j];
                }
                break;
            }
            // Each singular value gets at most 30 sweeps. On giving up, the unfinished factors are
            // still copied out, and the error code alone tells them from a result.
            if (its == 30) {
                CopyBack(a, v, A, V, LB, UB1, UB2);
                SETERRCODE(MATNONCONV);
                return;
            }
            ++its;
            // Shift from the bottom 2 by 2 minor.
            x = S[l];
            double y = S[k1];
            g = R[k1];
            h = R[k];
            f = 0.5 * (((g + z) / h) * ((g - z) / y) + y / h - h / y);
            g = Hypot(f, 1.0);
            // Sign(g, f) has the sign of f and magnitude at least 1, so the divisor f + Sign(g, f)
            // cannot cancel to zero.
            f = x - (z / x) * z + (h / x) * (y / (f + Sign(g, f)) - h);
            // QR sweep.
            double c = 1.0, s = 1.0;
            // Each step rotates two neighbouring columns of V, then two of U, pushing the unwanted
            // element one place down until it leaves the block at k.
            for (int32_t i1 = l; i1 <= k1; ++i1) {
                const int32_t i = i1 + 1;
                g = R[i];
                y = S[i];
                h = s * g;
                g = c * g;
                z = Hypot(f, h);
                R[i1] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = -x * s + g * c;
                h = y * s;
                y = y * c;
                double* v1 = v.col(i1);
                double* v2 = v.col(i);
                for (int32_t j = LB; j <= UB2; ++j) {
                    const double p = v1[j], q = v2[j];
                    v1[j] = p * c + q * s;
                    v2[j] = -p * s + q * c;
                }
                z = Hypot(f, h);
                S[i1] = z;
                // With z = 0 both f and h are zero and any rotation would do, so the previous c
                // and s are kept.
                if (z != 0.0) {
                    c = f / z;
                    s = h / z;
                }
                f = c * g + s * y;
                x = -s * g + c * y;
                double* a1 = a.col(i1);
                double* a2 = a.col(i);
                for (int32_t j = LB; j <= UB1; ++j) {
                    const double p = a1[j], q = a2[j];
                    a1[j] = p * c + q * s;
                    a2[j] = -p * s + q * c;
                }
            }
            // The sweep's first step wrote a value into R[l], which lies outside the block, so it
            // is cleared. The loop then tests for a split again.
            R[l] = 0.0;
            R[k] = f;
            S[k] = x;
        }
    }
    CopyBack(a, v, A, V, LB, UB1, UB2);
    SETERRCODE(MATOK);
}

// The cutoff is relative to the largest value: S = (10, 1e-3, 1e-9) with TOL = 1e-6 gives 1e-5,
// and only the last becomes 0. The comparison is strict, so TOL = 0 changes no non-negative value.
// The range must hold at least one element.
void SV_SETZERO(const TVector& S, int32_t LB, int32_t UB, double TOL) {
    double threshold = S[LB];
    for (int32_t i = LB + 1; i <= UB; ++i)
        if (S[i] > threshold) threshold = S[i];
    threshold = TOL * threshold;
    for (int32_t i = LB; i <= UB; ++i)
        if (S[i] < threshold) S[i] = 0.0;
}

// Computes X = V·diag(1/S)·Uᵀ·B. A component whose singular value is zero is set to 0 instead of
// divided, which selects the shortest least-squares solution when the columns are dependent. B is
// read completely before X is written.
void SV_SOLVE(const TMatrix& U, const TVector& S, const TMatrix& V, const TVector& B, int32_t LB, int32_t UB1,
              int32_t UB2, const TVector& X) {
    TVector tmp;
    DIMVECTOR(tmp, UB2);
    for (int32_t j = LB; j <= UB2; ++j) {
        double sum = 0.0;
        if (S[j] > 0.0) {
            for (int32_t i = LB; i <= UB1; ++i) sum += U[i][j] * B[i];
            sum /= S[j];
        }
        tmp[j] = sum;
    }
    for (int32_t j = LB; j <= UB2; ++j) {
        double sum = 0.0;
        for (int32_t k = LB; k <= UB2; ++k) sum += V[j][k] * tmp[k];
        X[j] = sum;
    }
}

// U and V are still read after elements of A have been written, so A must not share storage with
// either.
void SV_APPROX(const TMatrix& U, const TVector& S, const TMatrix& V, int32_t LB, int32_t UB1, int32_t UB2,
               const TMatrix& A) {
    for (int32_t i = LB; i <= UB1; ++i)
        for (int32_t j = LB; j <= UB2; ++j) {
            double sum = 0.0;
            for (int32_t k = LB; k <= UB2; ++k)
                if (S[k] > 0.0) sum += U[i][k] * S[k] * V[j][k];
            A[i][j] = sum;
        }
}

}  // namespace qv
