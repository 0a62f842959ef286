/*
 * Builds curves from known exponential parameters, fits them with EXPFIT and compares the
 * parameters it returns with the ones put in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "numerics/ExponentialFit.h"
#include "numerics/NonlinearFit.h"

namespace qv {
namespace {

// Noise-free sums of one and two exponentials, with and without a constant, on abscissas from 0
// and from 5, are recovered from the library's own start values.
TEST(ExponentialFit, CleanCurvesAreRecovered) {
    struct Case {
        int32_t nexp;
        bool consTerm;
        double x0;
        // Entry 0 is the constant, then each term has its amplitude at 2i - 1 and its decay rate
        // at 2i. The terms are compared by position, so they must come back in the order listed,
        // the faster decay first.
        std::vector<double> b;
    };
    const Case cases[] = {
        {1, false, 0, {0, 2, 0.5}},
        {1, true, 5, {3, 20, 0.3}},
        {2, false, 0, {0, 10, 0.8, 4, 0.1}},
        {2, true, 0, {1, 10, 0.8, 4, 0.1}},
    };
    SETOPTALGO(NL_MARQ);
    for (const Case& c : cases) {
        const int32_t n = 60;
        TVector x, y, b;
        TMatrix v;
        DIMVECTOR(x, n);
        DIMVECTOR(y, n);
        DIMVECTOR(b, 2 * c.nexp);
        DIMMATRIX(v, 2 * c.nexp, 2 * c.nexp);
        for (int32_t k = 1; k <= n; ++k) {
            // Sixty points in steps of 0.25 cover 14.75 units from x0.
            x[k] = c.x0 + 0.25 * (k - 1);
            double s = c.consTerm ? c.b[0] : 0;
            for (int32_t i = 1; i <= c.nexp; ++i)
                s += c.b[static_cast<std::size_t>(2 * i - 1)] * std::exp(-c.b[static_cast<std::size_t>(2 * i)] * x[k]);
            y[k] = s;
        }
        EXPFIT(x, y, 1, n, c.nexp, c.consTerm, 10000, 1e-12, b, v);
        EXPECT_EQ(MATHERR(), 0) << c.nexp << c.consTerm;
        // The library tells which entries of b took part in the last fit, so these bounds are read
        // after EXPFIT.
        for (int32_t i = expfit::FIRSTPARAM(); i <= expfit::LASTPARAM(); ++i) {
            const double want = c.b[static_cast<std::size_t>(i)];
            EXPECT_NEAR(b[i], want, 1e-6 * std::max(1.0, std::fabs(want))) << c.nexp << c.consTerm << " parameter " << i;
        }
    }
}

}  // namespace
}  // namespace qv
