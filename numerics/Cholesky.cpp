/*
 * Builds the factor column by column: each diagonal root comes first, then the entries below it,
 * which divide by that root.
 */
#include "numerics/Cholesky.h"

#include <cmath>

namespace qv {

void CHOLESKY(const TMatrix& A, const TMatrix& L, int32_t LB, int32_t UB) {
    for (int32_t i = LB; i <= UB; ++i) {
        double sum = A[i][i];
        for (int32_t k = LB; k <= i - 1; ++k) sum -= L[i][k] * L[i][k];
        // Negated so that a pivot that is not a number is refused too.
        if (!(sum > 0.0)) {
            SETERRCODE(MATNOTPD);
            return;
        }
        L[i][i] = std::sqrt(sum);
        for (int32_t j = i + 1; j <= UB; ++j) {
            sum = A[j][i];
            for (int32_t k = LB; k <= i - 1; ++k) sum -= L[j][k] * L[i][k];
            L[j][i] = sum / L[i][i];
            L[i][j] = 0.0;
        }
    }
    SETERRCODE(MATOK);
}

}  // namespace qv
