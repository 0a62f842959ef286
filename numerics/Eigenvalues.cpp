/*
 * Finds eigenvalues along two separate paths. For a general matrix, EIGENVALS chains BALANCE,
 * ELMHES and HQR over one array: each step overwrites it with a similar matrix, so the eigenvalues
 * survive, and the range low..igh found by the first step confines the work of the next two. For a
 * symmetric matrix, JACOBI rotates the upper triangle towards a diagonal, while EIGENSYM relies on
 * a singular value decomposition; both finish in SortEigen, which settles the order and signs of
 * the results. Success or failure travels through the shared error code, to be read before the
 * outputs are used.
 */
#include "numerics/Eigenvalues.h"

#include <cmath>
#include <utility>

#include "numerics/ElementaryFunctions.h"
#include "numerics/Svd.h"

namespace qv {
namespace {

// Decreasing order by selection, the columns of V exchanged alike; then every column whose
// first component is negative is negated.
void SortEigen(const TVector& LAMBDA, const TMatrix& V, int32_t LB, int32_t UB) {
    // Exchanging column and value together keeps LAMBDA[i] paired with column i of V.
    for (int32_t i = LB; i < UB; ++i) {
        int32_t k = i;
        for (int32_t j = i + 1; j <= UB; ++j)
            if (LAMBDA[j] > LAMBDA[k]) k = j;
        if (k != i) {
            std::swap(LAMBDA[i], LAMBDA[k]);
            for (int32_t r = LB; r <= UB; ++r) std::swap(V[r][i], V[r][k]);
        }
    }
    // An eigenvector is defined only up to its sign, so negating a whole column keeps it valid.
    for (int32_t j = LB; j <= UB; ++j)
        if (V[LB][j] < 0.0)
            for (int32_t r = LB; r <= UB; ++r) V[r][j] = -V[r][j];
}

}  // namespace

// The exchanges and factors left in scale and iint would matter only for carrying eigenvectors
// back to A, so they are dropped here.
void EIGENVALS(const TMatrix& A, int32_t LB, int32_t UB, const TCompVector& LAMBDA) {
    TVector scale;
    TIntVector iint;
    DIMVECTOR(scale, UB);
    DIMINTVECTOR(iint, UB);
    int32_t low = LB, igh = UB;
    BALANCE(A, LB, UB, low, igh, scale);
    ELMHES(A, LB, UB, low, igh, iint);
    HQR(A, LB, UB, low, igh, LAMBDA);
}

// Rows and columns outside I_LOW..I_IGH end up triangular, so their diagonal entries already are
// eigenvalues. SCALE has two meanings: the scaling factor inside that range, the index of the
// exchange partner outside it.
void BALANCE(const TMatrix& A, int32_t LB, int32_t UB, int32_t& I_LOW, int32_t& I_IGH, const TVector& SCALE) {
    constexpr double radix = 2.0;
    constexpr double b2 = radix * radix;
    int32_t k = LB, l = UB;

    // Rows and columns are swapped together to keep the matrix similar to A. The swaps may stop at
    // row l and start at column k because both partners hold zeros beyond.
    auto exchange = [&](int32_t j, int32_t m) {
        SCALE[m] = j;
        if (j == m) return;
        for (int32_t i = LB; i <= l; ++i) std::swap(A[i][j], A[i][m]);
        for (int32_t i = k; i <= UB; ++i) std::swap(A[j][i], A[m][i]);
    };

    // Rows isolating an eigenvalue, pushed down to the bottom.
    for (bool found = true; found;) {
        found = false;
        // Removing one row can isolate another that was passed over, hence the restart with the
        // smaller l after each hit.
        for (int32_t j = l; j >= LB; --j) {
            bool isolated = true;
            for (int32_t i = LB; i <= l && isolated; ++i)
                if (i != j && A[j][i] != 0.0) isolated = false;
            if (!isolated) continue;
            exchange(j, l);
            // A single remaining row means the whole matrix was permuted to triangular form, with
            // nothing left to scale.
            if (l == LB) {
                I_LOW = k;
                I_IGH = l;
                return;
            }
            --l;
            found = true;
            break;
        }
    }
    // Columns isolating an eigenvalue, pushed to the left.
    for (bool found = true; found;) {
        found = false;
        for (int32_t j = k; j <= l; ++j) {
            bool isolated = true;
            for (int32_t i = k; i <= l && isolated; ++i)
                if (i != j && A[i][j] != 0.0) isolated = false;
            if (!isolated) continue;
            exchange(j, k);
            ++k;
            found = true;
            break;
        }
    }
    for (int32_t i = k; i <= l; ++i) SCALE[i] = 1.0;
    for (bool noconv = true; noconv;) {
        noconv = false;
        for (int32_t i = k; i <= l; ++i) {
            // The diagonal is left out of both sums: the factors f and 1/f cancel there.
            double c = 0.0, r = 0.0;
            for (int32_t j = k; j <= l; ++j) {
                if (j == i) continue;
                c += std::fabs(A[j][i]);
                r += std::fabs(A[i][j]);
            }
            // A row or column with an infinity or a NaN would keep the power-of-2 loops below
            // turning for ever; leave it as it is.
            if (!std::isfinite(c) || !std::isfinite(r)) continue;
            // A zero sum would also keep one of the loops below from ending.
            if (c == 0.0 || r == 0.0) continue;
            // Finds the power of 2 that brings column sum c and row sum r closest; c is tracked as
            // c·f². With c = 1 and r = 16, g is 8, c goes 1, 4, 16 and f ends at 4. The new sums
            // are 4 and 4, and 8 < 0.95·17 accepts the step.
            double g = r / radix;
            double f = 1.0;
            const double s = c + r;
            while (c < g) {
                f *= radix;
                c *= b2;
            }
            g = r * radix;
            while (c >= g) {
                f /= radix;
                c /= b2;
            }
            // Demanding a gain of more than 5% stops the sweeps once little improvement is left.
            if ((c + r) / f < 0.95 * s) {
                g = 1.0 / f;
                SCALE[i] = SCALE[i] * f;
                noconv = true;
                for (int32_t j = k; j <= UB; ++j) A[i][j] = A[i][j] * g;
                for (int32_t j = LB; j <= l; ++j) A[j][i] = A[j][i] * f;
            }
        }
    }
    I_LOW = k;
    I_IGH = l;
}

// Eliminates column m-1 below its subdiagonal entry for each m. The multipliers are stored in the
// positions they clear, so the area below the subdiagonal does not hold zeros afterwards and must
// not be read as part of the Hessenberg matrix.
void ELMHES(const TMatrix& A, int32_t LB, int32_t UB, int32_t I_LOW, int32_t I_IGH, const TIntVector& I_INT) {
    for (int32_t m = I_LOW + 1; m <= I_IGH - 1; ++m) {
        const int32_t mm1 = m - 1;
        double x = 0.0;
        int32_t i = m;
        // Taking the largest entry as pivot keeps every multiplier y at magnitude 1 or less.
        for (int32_t j = m; j <= I_IGH; ++j)
            if (std::fabs(A[j][mm1]) > std::fabs(x)) {
                x = A[j][mm1];
                i = j;
            }
        I_INT[m] = i;
        if (i != m) {
            for (int32_t j = mm1; j <= UB; ++j) std::swap(A[i][j], A[m][j]);
            for (int32_t j = LB; j <= I_IGH; ++j) std::swap(A[j][i], A[j][m]);
        }
        // The column is already in the wanted form, and dividing by x would fail.
        if (x == 0.0) continue;
        for (i = m + 1; i <= I_IGH; ++i) {
            double y = A[i][mm1];
            if (y == 0.0) continue;
            y /= x;
            A[i][mm1] = y;
            for (int32_t j = m; j <= UB; ++j) A[i][j] = A[i][j] - y * A[m][j];
            // Inverse of the row operation above, applied to columns; without it the eigenvalues
            // would change.
            for (int32_t j = LB; j <= I_IGH; ++j) A[j][m] = A[j][m] + y * A[j][i];
        }
    }
}

// Works from the bottom up: iterates on the block ending at en until one or two eigenvalues split
// off, then moves en above them. Values outside I_LOW..I_IGH are copied from the diagonal at once.
void HQR(const TMatrix& H, int32_t LB, int32_t UB, int32_t I_LOW, int32_t I_IGH, const TCompVector& LAMBDA) {
    double norm = 0.0;
    for (int32_t i = LB; i <= UB; ++i) {
        // Starting at i - 1 skips the multipliers that ELMHES leaves below the subdiagonal.
        for (int32_t j = std::max(LB, i - 1); j <= UB; ++j) norm += std::fabs(H[i][j]);
        if (i < I_LOW || i > I_IGH) LAMBDA[i] = {H[i][i], 0.0};
    }
    int32_t en = I_IGH;
    double t = 0.0;
    int32_t itn = 30 * (UB - LB + 1);
    double p = 0, q = 0, r = 0, s = 0, w = 0, x = 0, y = 0, zz = 0;

    while (en >= I_LOW) {
        int32_t its = 0;
        const int32_t na = en - 1;
        const int32_t enm2 = na - 1;
        for (;;) {
            // Looks upwards for a subdiagonal entry too small to change the sum of its diagonal
            // neighbours in floating point. The active block then starts at l; if none is found it
            // starts at I_LOW.
            int32_t l = I_LOW;
            for (int32_t ll = en; ll >= I_LOW + 1; --ll) {
                s = std::fabs(H[ll - 1][ll - 1]) + std::fabs(H[ll][ll]);
                if (s == 0.0) s = norm;
                if (s + std::fabs(H[ll][ll - 1]) == s) {
                    l = ll;
                    break;
                }
            }
            x = H[en][en];
            if (l == en) {
                LAMBDA[en] = {x + t, 0.0};
                en = na;
                break;
            }
            y = H[na][na];
            w = H[en][na] * H[na][en];
            if (l == na) {
                // Solves the trailing 2×2 block. For rows (1, 2) and (3, 2): x = 2, y = 1, w = 6,
                // p = -0.5, q = 6.25, so zz becomes -0.5 - 2.5 = -3 and the values are 2 - 3 = -1
                // and 2 + 6/3 = 4. Giving the root the sign of p avoids cancellation. A negative q
                // means a conjugate pair.
                p = (y - x) * 0.5;
                q = p * p + w;
                zz = std::sqrt(std::fabs(q));
                x += t;
                if (q >= 0.0) {
                    zz = p + DSGN(zz, p);
                    LAMBDA[na] = {x + zz, 0.0};
                    LAMBDA[en] = {zz != 0.0 ? x - w / zz : x + zz, 0.0};
                } else {
                    LAMBDA[na] = {x + p, zz};
                    LAMBDA[en] = {x + p, -zz};
                }
                en = enm2;
                break;
            }
            // The step budget is shared by all eigenvalues. On this exit the entries from en + 1
            // to I_IGH are already stored, those from I_LOW to en are not.
            if (itn == 0) {
                SETERRCODE(-en);
                return;
            }
            // Exceptional shift for a block that will not settle. What is subtracted from the
            // diagonal accumulates in t, which is added back whenever an eigenvalue is stored.
            if (its == 10 || its == 20) {
                t += x;
                for (int32_t i = I_LOW; i <= en; ++i) H[i][i] = H[i][i] - x;
                s = std::fabs(H[en][na]) + std::fabs(H[na][enm2]);
                x = 0.75 * s;
                y = x;
                w = -0.4375 * s * s;
            }
            ++its;
            --itn;
            // Seeks the lowest row m where the double step can begin because the coupling to the
            // row above is negligible; p, q, r are the scaled first column of the shifted product.
            int32_t m = enm2;
            for (; m >= l; --m) {
                zz = H[m][m];
                r = x - zz;
                s = y - zz;
                p = (r * s - w) / H[m + 1][m] + H[m][m + 1];
                q = H[m + 1][m + 1] - zz - r - s;
                r = H[m + 2][m + 1];
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l) break;
                const double tst1 =
                    std::fabs(p) * (std::fabs(H[m - 1][m - 1]) + std::fabs(zz) + std::fabs(H[m + 1][m + 1]));
                if (tst1 + std::fabs(H[m][m - 1]) * (std::fabs(q) + std::fabs(r)) == tst1) break;
            }
            // Clears old multipliers and leftovers that the sweep would otherwise take for matrix
            // elements.
            for (int32_t i = m + 2; i <= en; ++i) {
                H[i][i - 2] = 0.0;
                if (i != m + 2) H[i][i - 3] = 0.0;
            }
            for (int32_t k = m; k <= na; ++k) {
                const bool notlas = k != na;
                if (k != m) {
                    p = H[k][k - 1];
                    q = H[k + 1][k - 1];
                    r = notlas ? H[k + 2][k - 1] : 0.0;
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x == 0.0) continue;
                    p /= x;
                    q /= x;
                    r /= x;
                }
                // With the sign of p, s cannot cancel against it in p + s, which is a divisor
                // below.
                s = DSGN(std::sqrt(p * p + q * q + r * r), p);
                if (k != m)
                    H[k][k - 1] = -s * x;
                else if (l != m)
                    H[k][k - 1] = -H[k][k - 1];
                p += s;
                x = p / s;
                y = q / s;
                zz = r / s;
                q /= p;
                r /= p;
                // The row pass ends at en and the column pass starts at l: eigenvalues need only
                // the active block, so H does not end as a complete triangular form.
                for (int32_t j = k; j <= en; ++j) {
                    p = H[k][j] + q * H[k + 1][j];
                    if (notlas) {
                        p += r * H[k + 2][j];
                        H[k + 2][j] = H[k + 2][j] - p * zz;
                    }
                    H[k][j] = H[k][j] - p * x;
                    H[k + 1][j] = H[k + 1][j] - p * y;
                }
                for (int32_t i = l; i <= std::min(en, k + 3); ++i) {
                    p = x * H[i][k] + y * H[i][k + 1];
                    if (notlas) {
                        p += zz * H[i][k + 2];
                        H[i][k + 2] = H[i][k + 2] - p * r;
                    }
                    H[i][k] = H[i][k] - p;
                    H[i][k + 1] = H[i][k + 1] - p * q;
                }
            }
        }
    }
    SETERRCODE(MATOK);
}

void JACOBI(const TMatrix& A, int32_t LB, int32_t UB, int32_t MAXITER, double TOL, const TVector& LAMBDA,
            const TMatrix& V) {
    double nd = 0.0, na = 0.0;
    for (int32_t i = LB; i <= UB; ++i) {
        for (int32_t j = LB; j <= UB; ++j) V[i][j] = i == j ? 1.0 : 0.0;
        nd += A[i][i] * A[i][i];
        for (int32_t j = i + 1; j <= UB; ++j) na += A[i][j] * A[i][j];
    }
    // b is the sum of squares of the full symmetric matrix, which rotations preserve; nd is the
    // diagonal's share and grows towards b.
    const double b = 2.0 * na + nd;
    int32_t iter = 0;
    for (;;) {
        double r = 0.0;
        int32_t im = LB, jm = LB;
        for (int32_t i = LB; i <= UB - 1; ++i)
            for (int32_t j = i + 1; j <= UB; ++j)
                if (std::fabs(A[i][j]) > r) {
                    r = std::fabs(A[i][j]);
                    im = i;
                    jm = j;
                }
        // No off-diagonal element left: the diagonal is the answer, whatever the norms say.
        const bool diagonal = r == 0.0;
        if (!diagonal) {
            // Chooses the rotation that zeroes A[im][jm]. For rows (2, 1) and (1, 2), p = 0 gives
            // c = s = 0.7071, and the diagonal becomes 3 and 1, while nd rises from 8 to 10, equal
            // to b.
            const double p = A[im][im] - A[jm][jm];
            double c, s;
            if (p != 0.0) {
                const double t = SGN(p) * 2.0 * A[im][jm];
                const double q = std::fabs(p);
                const double h = PYTHAG(t, q);
                c = std::sqrt((q / h + 1.0) * 0.5);
                s = 0.5 * t / (h * c);
            } else {
                c = 0.7071067811865476;
                s = SGN(A[im][jm]) * c;
            }
            for (int32_t j = LB; j <= UB; ++j) {
                const double v = V[j][im];
                V[j][im] = s * V[j][jm] + c * v;
                V[j][jm] = c * V[j][jm] - s * v;
            }
            // Three loops, split at im and jm, so that each element is reached through its upper
            // triangle position.
            for (int32_t j = LB; j <= im - 1; ++j) {
                const double v = A[j][im];
                A[j][im] = s * A[j][jm] + c * v;
                A[j][jm] = c * A[j][jm] - s * v;
            }
            for (int32_t j = im + 1; j <= jm - 1; ++j) {
                const double v = A[im][j];
                A[im][j] = s * A[j][jm] + c * v;
                A[j][jm] = c * A[j][jm] - s * v;
            }
            for (int32_t j = jm + 1; j <= UB; ++j) {
                const double v = A[im][j];
                A[im][j] = s * A[jm][j] + c * v;
                A[jm][j] = c * A[jm][j] - s * v;
            }
            nd += 2.0 * A[im][jm] * A[im][jm];
            const double c2 = c * c, s2 = s * s, t = 2.0 * s * c * A[im][jm];
            const double aii = A[im][im];
            A[im][im] = s2 * A[jm][jm] + c2 * aii + t;
            A[jm][jm] = c2 * A[jm][jm] + s2 * aii - t;
            A[im][jm] = 0.0;
            ++iter;
            // Tested before convergence, so this exit leaves LAMBDA unwritten and V only partly
            // rotated.
            if (iter > MAXITER) {
                SETERRCODE(MATNONCONV);
                return;
            }
        }
        if (diagonal || std::fabs(1.0 - b / nd) < TOL) {
            for (int32_t i = LB; i <= UB; ++i) LAMBDA[i] = A[i][i];
            SortEigen(LAMBDA, V, LB, UB);
            SETERRCODE(MATOK);
            return;
        }
    }
}

// On failure the code set by the decomposition stays in place and nothing is sorted.
void EIGENSYM(const TMatrix& A, int32_t LB, int32_t UB, const TVector& LAMBDA, const TMatrix& V) {
    SV_DECOMP(A, LB, UB, UB, LAMBDA, V);
    if (MATHERR() != MATOK) return;
    SortEigen(LAMBDA, V, LB, UB);
}

}  // namespace qv
