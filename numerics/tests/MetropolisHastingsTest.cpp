#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/MetropolisHastings.h"
#include "numerics/NonlinearFit.h"
#include "numerics/RandomGenerators.h"
#include "numerics/TextFormat.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::ToMatrix;
using test::ToVector;

// Clock seeds that give the multiply-with-carry generator a non-zero high half.
int32_t Seed(int32_t k) { return 1000003 + k * 4999999; }

class Sampler : public ::testing::Test {
protected:
    void TearDown() override {
        INITMHPARAMS(10, 1000, 1000);
        UnfixClockSeed();
    }
};

std::vector<int32_t> Settings() {
    int32_t nc, ms, ss;
    GETMHPARAMS(nc, ms, ss);
    return {nc, ms, ss};
}

TEST_F(Sampler, Settings) {
    EXPECT_EQ(Settings(), (std::vector<int32_t>{10, 1000, 1000}));
    INITMHPARAMS(0, 0, 500);
    EXPECT_EQ(Settings(), (std::vector<int32_t>{10, 1000, 1000}));
    INITMHPARAMS(5, 2000, 500);
    EXPECT_EQ(Settings(), (std::vector<int32_t>{5, 2000, 500}));
    INITMHPARAMS(5, 2000, 3000);
    EXPECT_EQ(Settings(), (std::vector<int32_t>{5, 2000, 500}));
    // Lowering the moves below the saved count lowers the saved count with them.
    INITMHPARAMS(0, 300, 0);
    EXPECT_EQ(Settings(), (std::vector<int32_t>{5, 300, 300}));
}

// A correlated two-dimensional Gaussian: mean (1, −2), variances 4 and 1, covariance 1.2.
const double kMean[] = {0, 1, -2};
const double kCov[3][3] = {{0, 0, 0}, {0, 4, 1.2}, {0, 1.2, 1}};

double GaussianEnergy(const TVector& x) {
    const double det = kCov[1][1] * kCov[2][2] - kCov[1][2] * kCov[1][2];
    const double a = x[1] - kMean[1], b = x[2] - kMean[2];
    return 0.5 * (kCov[2][2] * a * a - 2 * kCov[1][2] * a * b + kCov[1][1] * b * b) / det;
}

// Batch means: the standard error of a chain's mean allowing for its autocorrelation.
double BatchStandardError(const TMatrix& xmat, int32_t n, int32_t col) {
    const int32_t batches = 40, len = n / batches;
    std::vector<double> means;
    double total = 0;
    for (int32_t b = 0; b < batches; ++b) {
        double s = 0;
        for (int32_t k = 1 + b * len; k <= (b + 1) * len; ++k) s += xmat[k][col];
        means.push_back(s / len);
        total += s / len;
    }
    total /= batches;
    double var = 0;
    for (double m : means) var += (m - total) * (m - total);
    return std::sqrt(var / (batches - 1) / batches);
}

// The density e^(−E/T) with E the Gaussian's energy and T = 1 is the Gaussian itself: the last
// cycle's mean lies within 4 standard errors, its covariance within 10 %.
TEST_F(Sampler, GaussianMeanAndCovariance) {
    const int32_t n = 20000;
    INITMHPARAMS(3, n, n);
    for (int32_t seed : {1, 2}) {
        FixClockSeed(Seed(seed));
        TVector x = ToVector({5, 5}, 1), xMin;
        TMatrix v = ToMatrix({1, 0, 0, 1}, 2, 2, 1), xmat;
        DIMVECTOR(xMin, 2);
        DIMMATRIX(xmat, n, 2);
        double fMin = 0;
        testing::internal::CaptureStdout();
        HASTINGS(GaussianEnergy, 1.0, x, v, 1, 2, xmat, xMin, fMin);
        const std::string dots = testing::internal::GetCapturedStdout();
        ASSERT_EQ(MATHERR(), MATOK);
        EXPECT_EQ(dots, std::string(3 * n, '.'));
        for (int32_t i = 1; i <= 2; ++i) {
            const double se = BatchStandardError(xmat, n, i);
            EXPECT_LT(se, 0.1) << seed;
            EXPECT_NEAR(x[i], kMean[i], 4 * se) << seed << " mean " << i;
            for (int32_t j = 1; j <= 2; ++j) {
                EXPECT_NEAR(v[i][j], kCov[i][j], 0.1 * std::sqrt(kCov[i][i] * kCov[j][j])) << seed << " cov " << i << j;
                EXPECT_EQ(v[i][j], v[j][i]);
            }
        }
        // X and V summarise exactly the saved samples (divisor: their number).
        double m1 = 0, v11 = 0;
        for (int32_t k = 1; k <= n; ++k) m1 += xmat[k][1];
        m1 /= n;
        for (int32_t k = 1; k <= n; ++k) v11 += (xmat[k][1] - m1) * (xmat[k][1] - m1);
        EXPECT_NEAR(x[1], m1, 1e-12);
        EXPECT_NEAR(v[1][1], v11 / n, 1e-12);
        EXPECT_NEAR(fMin, GaussianEnergy(xMin), 1e-15);
        EXPECT_LT(fMin, 1e-3);
    }
}

TEST_F(Sampler, FailuresLeaveTheCallersData) {
    TVector x = ToVector({1, 2}, 1), xMin;
    TMatrix xmat;
    DIMVECTOR(xMin, 2);
    DIMMATRIX(xmat, 1000, 2);
    double fMin = 0;
    // A zero variance: nothing sampled, nothing printed.
    TMatrix v = ToMatrix({1, 0, 0, 0}, 2, 2, 1);
    testing::internal::CaptureStdout();
    HASTINGS(GaussianEnergy, 1.0, x, v, 1, 2, xmat, xMin, fMin);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(MATHERR(), MATNOTPD);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(x[2], 2);
    EXPECT_EQ(v[1][1], 1);
    EXPECT_EQ(v[2][2], 0);
    EXPECT_EQ(fMin, MAXNUM);

    // A chain that can never move: the cycle gives up after its proposal budget with
    // non-convergence, X back at its start.
    INITMHPARAMS(2, 10, 10);
    v = ToMatrix({1, 0, 0, 1}, 2, 2, 1);
    testing::internal::CaptureStdout();
    HASTINGS([](const TVector& p) { return p[1] == 1 && p[2] == 2 ? 0.0 : 1e300; }, 1.0, x, v, 1, 2, xmat, xMin,
             fMin);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(MATHERR(), MATNONCONV);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(x[2], 2);
    EXPECT_EQ(v[1][2], 0);
}

// A matrix with fewer rows than the saved count receives only the rows it holds, and the
// summary is over those rows.
TEST_F(Sampler, SavedSamplesNeverOverrunTheMatrix) {
    INITMHPARAMS(1, 50, 50);
    FixClockSeed(Seed(3));
    TVector x = ToVector({0, 0}, 1), xMin;
    TMatrix v = ToMatrix({1, 0, 0, 1}, 2, 2, 1), xmat;
    DIMVECTOR(xMin, 2);
    DIMMATRIX(xmat, 20, 2);
    double fMin = 0;
    testing::internal::CaptureStdout();
    HASTINGS(GaussianEnergy, 1.0, x, v, 1, 2, xmat, xMin, fMin);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(50, '.'));
    ASSERT_EQ(MATHERR(), MATOK);
    double m2 = 0;
    for (int32_t k = 1; k <= 20; ++k) m2 += xmat[k][2];
    EXPECT_NEAR(x[2], m2 / 20, 1e-12);
}

// The Markov-chain fit of a straight line: start in the middle of the bounds, samples to the
// file, one numbered line each, B and V their mean and covariance.
double Line(double x, const TVector& b) { return b[1] + b[2] * x; }

TEST_F(Sampler, MarkovChainFitWritesItsSampleFile) {
    const std::string file = std::string(QV_BINARY_DIR) + "/numerics/MarkovChainFit_mcmc.txt";
    SETMCFILE(file);
    SETPARAMBOUNDS(1, 0, 4);
    SETPARAMBOUNDS(2, -1, 1);
    INITMHPARAMS(4, 3000, 2000);
    FixClockSeed(Seed(4));
    const TVector x = ToVector({0, 1, 2, 3, 4, 5, 6, 7}, 1);
    const TVector y = ToVector({2.1, 2.4, 3.1, 3.4, 4.1, 4.4, 5.1, 5.4}, 1);
    TVector b = ToVector({9, 9}, 1);
    TMatrix v;
    DIMMATRIX(v, 2, 2);
    testing::internal::CaptureStdout();
    SIMFIT(Line, x, y, 1, 8, b, 1, 2, v);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(MATHERR(), 0);
    // The density e^(−SS/2): around the least-squares line 2.0714 + 0.4762·x.
    EXPECT_NEAR(b[1], 2.0714, 0.15);
    EXPECT_NEAR(b[2], 0.4762, 0.05);
    std::ifstream in(file);
    std::string line;
    int32_t count = 0;
    double sum2 = 0;
    while (std::getline(in, line)) {
        ++count;
        EXPECT_EQ(line.substr(0, INTSTR(count).size()), INTSTR(count));
        const auto values = test::ParseNumbers(line);
        ASSERT_EQ(values.size(), 3u) << line;
        EXPECT_EQ(values[0], count);
        sum2 += values[2];
    }
    EXPECT_EQ(count, 2000);
    EXPECT_NEAR(sum2 / count, b[2], 1e-6);
    EXPECT_GT(v[1][1], 0);
    EXPECT_EQ(v[1][2], v[2][1]);
    SETMCFILE("mcmc.txt");
    SETPARAMBOUNDS(1, -MAX_BOUND, MAX_BOUND);
    SETPARAMBOUNDS(2, -MAX_BOUND, MAX_BOUND);
}

}  // namespace
}  // namespace qv
