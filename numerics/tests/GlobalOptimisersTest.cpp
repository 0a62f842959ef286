#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/ArithmeticFault.h"
#include "numerics/GeneticAlgorithm.h"
#include "numerics/NonlinearFit.h"
#include "numerics/RandomGenerators.h"
#include "numerics/SimulatedAnnealing.h"
#include "support/Matrices.h"

namespace qv {
namespace {

using test::ToVector;

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string TempPath(const std::string& name) {
    return std::string(QV_BINARY_DIR) + "/numerics/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "_" + name;
}

// Clock seeds that give the multiply-with-carry generator a non-zero high half (a seed below
// 65536 makes it repeat nearly the same number).
int32_t Seed(int32_t k) { return 1000003 + k * 4999999; }

// Every point a run evaluates, to check that it stays in its box.
struct Seen {
    int64_t calls = 0;
    double lo[4] = {1e300, 1e300, 1e300, 1e300}, hi[4] = {-1e300, -1e300, -1e300, -1e300};
};
thread_local Seen gSeen;

double Bowl3(const TVector& x) {
    ++gSeen.calls;
    for (int i = 1; i <= 3; ++i) {
        gSeen.lo[i] = std::min(gSeen.lo[i], x[i]);
        gSeen.hi[i] = std::max(gSeen.hi[i], x[i]);
    }
    return std::pow(x[1] - 1.5, 2) + 2 * std::pow(x[2] + 0.7, 2) + 0.5 * std::pow(x[3] - 3.2, 2);
}
const double kBowlMin[] = {0, 1.5, -0.7, 3.2};

double Constant(const TVector&) {
    ++gSeen.calls;
    return 2.5;
}
double Zero(const TVector&) { return 0.0; }

// Restores the default settings of both optimisers and the clock seed after each test.
class GlobalOptimisers : public ::testing::Test {
protected:
    void TearDown() override {
        INITSAPARAMS(5, 15, 1, 0.9);
        INITGAPARAMS(200, 40, 0.6, 0.1, 0.5);
        UnfixClockSeed();
    }
};

TEST_F(GlobalOptimisers, AnnealingSettings) {
    int32_t nt, ns, nc;
    double rt;
    INITSAPARAMS(0, -1, 0, 1.5);
    GETSAPARAMS(nt, ns, nc, rt);
    EXPECT_EQ(nt, 5);
    EXPECT_EQ(ns, 15);
    EXPECT_EQ(nc, 1);
    EXPECT_EQ(rt, 0.9);
    INITSAPARAMS(10, 20, 3, 0.5);
    GETSAPARAMS(nt, ns, nc, rt);
    EXPECT_EQ(nt, 10);
    EXPECT_EQ(ns, 20);
    EXPECT_EQ(nc, 3);
    EXPECT_EQ(rt, 0.5);
    // One cycle can be chosen again once more were set.
    INITSAPARAMS(0, 0, 1, 0);
    GETSAPARAMS(nt, ns, nc, rt);
    EXPECT_EQ(nc, 1);
}

// Twenty seeded runs of a global optimiser from `start` on the bowl: at least 19 end within
// 1e-2 of its minimum, each with the objective of its result, and no probe leaves the box.
template <typename Optimiser>
void expectFindsTheBowlMinimum(Optimiser optimise, int32_t firstSeed, const std::vector<double>& start) {
    const TVector xmin = ToVector({-5, -5, -5}, 1), xmax = ToVector({5, 5, 5}, 1);
    int good = 0;
    gSeen = Seen();
    for (int32_t seed = firstSeed; seed < firstSeed + 20; ++seed) {
        FixClockSeed(Seed(seed));
        TVector x = ToVector(start, 1);
        double f = 0;
        optimise(Bowl3, x, xmin, xmax, 1, 3, f);
        EXPECT_EQ(MATHERR(), 0);
        double err = 0;
        for (int i = 1; i <= 3; ++i) err = std::max(err, std::fabs(x[i] - kBowlMin[i]));
        if (err < 1e-2) ++good;
        EXPECT_DOUBLE_EQ(f, Bowl3(x));
    }
    EXPECT_GE(good, 19);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_GE(gSeen.lo[i], -5);
        EXPECT_LE(gSeen.hi[i], 5);
    }
}

TEST_F(GlobalOptimisers, AnnealingFindsTheBowlMinimum) { expectFindsTheBowlMinimum(SIMANN, 1, {-4, 4, 0}); }

// The same seed gives the same run.
TEST_F(GlobalOptimisers, FixedSeedRepeatsARun) {
    const TVector xmin = ToVector({-5, -5, -5}, 1), xmax = ToVector({5, 5, 5}, 1);
    std::vector<double> runs[2];
    for (auto& run : runs) {
        FixClockSeed(Seed(4));
        TVector x = ToVector({0, 0, 0}, 1);
        double f = 0;
        SIMANN(Bowl3, x, xmin, xmax, 1, 3, f);
        GENALG(Bowl3, x, xmin, xmax, 1, 3, f);
        run = {x[1], x[2], x[3], f};
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// The start temperature: the median of the increases over 50 probes, times 1/ln 2; the probes
// leave the start point as it was.
TEST_F(GlobalOptimisers, StartTemperature) {
    const TVector xmin = ToVector({-5, -5, -5}, 1), range = ToVector({10, 10, 10}, 1);
    const TVector x = ToVector({0.5, 0.25, -1}, 1);
    INITGEN(Seed(9));
    std::vector<double> probe{0, 0.5, 0.25, -1}, increases;
    double f = Bowl3(ToVector({0.5, 0.25, -1}, 1));
    for (int k = 0; k < 50; ++k) {
        const int i = 1 + k % 3;
        probe[static_cast<std::size_t>(i)] = -5 + RANGEN3() * 10;
        const double f1 = Bowl3(ToVector({probe[1], probe[2], probe[3]}, 1));
        if (f1 > f) increases.push_back(f1 - f);
        f = f1;
    }
    std::sort(increases.begin(), increases.end());
    const std::size_t n = increases.size();
    const double median = n % 2 ? increases[n / 2] : 0.5 * (increases[n / 2 - 1] + increases[n / 2]);
    INITGEN(Seed(9));
    EXPECT_DOUBLE_EQ(INITTEMP(Bowl3, x, xmin, range, 1, 3), median * INVLN2);
    EXPECT_EQ(x[1], 0.5);
    EXPECT_EQ(x[2], 0.25);
    EXPECT_EQ(x[3], -1);
    EXPECT_EQ(INITTEMP(Constant, x, xmin, range, 1, 3), 1.0);
}

// Where the objective is infinite the probes' increases are infinite too: the temperature
// stays finite, and the run, started in the finite part, ends there.
double HalfInfinite(const TVector& x) {
    return x[1] > 0 ? std::numeric_limits<double>::infinity() : (x[1] + 0.5) * (x[1] + 0.5);
}

TEST_F(GlobalOptimisers, AnnealingWithInfiniteValues) {
    const TVector xmin = ToVector({-1}, 1), xmax = ToVector({1}, 1), range = ToVector({2}, 1);
    for (int32_t seed : {1, 2, 3}) {
        FixClockSeed(Seed(seed));
        INITGEN(Seed(seed));
        const double t = INITTEMP(HalfInfinite, ToVector({-0.9}, 1), xmin, range, 1, 1);
        EXPECT_TRUE(std::isfinite(t)) << seed;
        TVector x = ToVector({-0.9}, 1);
        double f = 0;
        SIMANN(HalfInfinite, x, xmin, xmax, 1, 1, f);
        EXPECT_NEAR(x[1], -0.5, 1e-2) << seed;
        EXPECT_TRUE(std::isfinite(f)) << seed;
    }
}

std::vector<std::string> AnnealLog(TFuncNVar f) {
    const std::string log = TempPath("sa.log");
    SA_CREATELOGFILE(log);
    TVector x = ToVector({0.3}, 1);
    double fmin = 0;
    SIMANN(f, x, ToVector({-1}, 1), ToVector({1}, 1), 1, 1, fmin);
    return ReadLines(log);
}

// A constant objective accepts every proposal: the stages go on until the temperature falls
// below 1e-30 (656 stages from 1.0), or end at once when the value is 0. With a cooling factor
// close to 1 the stage cap ends the cycle.
TEST_F(GlobalOptimisers, AnnealingStagesAndLog) {
    FixClockSeed(Seed(5));
    auto lines = AnnealLog(Constant);
    ASSERT_EQ(lines.size(), 3u + 656u);
    EXPECT_EQ(lines[0], "Simulated annealing: Cycle 1");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Iter         T              F        Inc    Acc");
    EXPECT_EQ(lines[3], "   0    1.0000E+000    2.5000E+000    75    75");
    EXPECT_EQ(lines.back().substr(0, 4), " 655");
    EXPECT_EQ(AnnealLog(Zero).size(), 4u);

    INITSAPARAMS(0, 0, 2, 0.999999);
    lines = AnnealLog(Constant);
    ASSERT_EQ(lines.size(), 2u * (3u + static_cast<std::size_t>(SA_MAXSTAGES)));
    EXPECT_EQ(lines[3 + SA_MAXSTAGES], "Simulated annealing: Cycle 2");
    // Logging ended with the call.
    TVector x = ToVector({0.3}, 1);
    double f = 0;
    SIMANN(Zero, x, ToVector({-1}, 1), ToVector({1}, 1), 1, 1, f);
    EXPECT_EQ(ReadLines(TempPath("sa.log")).size(), lines.size());
}

TEST_F(GlobalOptimisers, GeneticSettings) {
    int32_t np, ng;
    double sr, mr, hr;
    INITGAPARAMS(0, 0, 1.0, 0, 0);
    GETGAPARAMS(np, ng, sr, mr, hr);
    EXPECT_EQ(std::vector<double>({double(np), double(ng), sr, mr, hr}), std::vector<double>({200, 40, 0.6, 0.1, 0.5}));
    INITGAPARAMS(50, 10, 0.5, 0.2, 0.3);
    GETGAPARAMS(np, ng, sr, mr, hr);
    EXPECT_EQ(std::vector<double>({double(np), double(ng), sr, mr, hr}), std::vector<double>({50, 10, 0.5, 0.2, 0.3}));
    // Fewer than two survivors are refused: size and rate stay, the other settings are taken.
    INITGAPARAMS(3, 7, 0.5, 0, 0);
    GETGAPARAMS(np, ng, sr, mr, hr);
    EXPECT_EQ(np, 50);
    EXPECT_EQ(sr, 0.5);
    EXPECT_EQ(ng, 7);
    INITGAPARAMS(0, 0, 0.03, 0, 0);  // Trunc(50·0.03) = 1
    GETGAPARAMS(np, ng, sr, mr, hr);
    EXPECT_EQ(sr, 0.5);
    INITGAPARAMS(4, 0, 0, 0, 0);  // Trunc(4·0.5) = 2 survivors is enough
    GETGAPARAMS(np, ng, sr, mr, hr);
    EXPECT_EQ(np, 4);
}

TEST_F(GlobalOptimisers, GeneticAlgorithmFindsTheBowlMinimum) { expectFindsTheBowlMinimum(GENALG, 101, {0, 0, 0}); }

// The log: two header lines, then the best value of each population, generations 0..NG; the
// run's result is the best of them.
TEST_F(GlobalOptimisers, GeneticLog) {
    INITGAPARAMS(60, 8, 0.5, 0, 0);
    FixClockSeed(Seed(6));
    const std::string log = TempPath("ga.log");
    GA_CREATELOGFILE(log);
    TVector x;
    DIMVECTOR(x, 3);
    double f = 0;
    GENALG(Bowl3, x, ToVector({-5, -5, -5}, 1), ToVector({5, 5, 5}, 1), 1, 3, f);
    const auto lines = ReadLines(log);
    ASSERT_EQ(lines.size(), 2u + 9u);
    EXPECT_EQ(lines[0], "Genetic Algorithm");
    EXPECT_EQ(lines[1], " Iter          F ");
    double best = 1e300;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 17u) << lines[i];
        EXPECT_EQ(std::stoi(lines[i].substr(0, 5)), static_cast<int>(i - 2));
        best = std::min(best, std::stod(lines[i].substr(5)));
    }
    EXPECT_NEAR(f, best, 1e-4 * best);
}

// Children that are never as good as their parents are bred again a bounded number of times.
int64_t gCalls = 0;
double EverWorse(const TVector&) { return static_cast<double>(++gCalls); }

TEST_F(GlobalOptimisers, GeneticCrossoverRetriesAreCapped) {
    INITGAPARAMS(10, 2, 0.5, 0, 0);
    FixClockSeed(Seed(7));
    gCalls = 0;
    TVector x;
    DIMVECTOR(x, 1);
    double f = 0;
    GENALG(EverWorse, x, ToVector({0}, 1), ToVector({1}, 1), 1, 1, f);
    // 10 first evaluations, then per generation 5 children of GA_MAXCROSSTRIES tries and 10.
    EXPECT_EQ(gCalls, 10 + 2 * (5 * GA_MAXCROSSTRIES + 10));
    EXPECT_EQ(f, 1);
}

// A clock seed below 65536 makes the generator repeat nearly the same number, so the second
// parent's draw keeps meeting the first: the run still ends, inside its box.
TEST_F(GlobalOptimisers, GeneticAlgorithmEndsWithADegenerateSeed) {
    INITGAPARAMS(20, 3, 0.5, 0, 0);
    FixClockSeed(99);
    TVector x;
    DIMVECTOR(x, 3);
    double f = 0;
    GENALG(Bowl3, x, ToVector({-5, -5, -5}, 1), ToVector({5, 5, 5}, 1), 1, 3, f);
    EXPECT_EQ(MATHERR(), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_GE(x[i], -5);
        EXPECT_LE(x[i], 5);
    }
}

// The nonlinear driver with either optimiser and zero start values fits a line inside its bounds.
double Line(double x, const TVector& b) { return b[1] + b[2] * x; }

TEST_F(GlobalOptimisers, DriverFitsWithZeroStartValues) {
    const TVector x = ToVector({1, 2, 3, 4, 5}, 1), y = ToVector({2.5, 3, 3.5, 4, 4.5}, 1);
    SETPARAMBOUNDS(1, -10, 10);
    SETPARAMBOUNDS(2, -10, 10);
    for (TOptAlgo algo : {NL_SA, NL_GA}) {
        SETOPTALGO(algo);
        FixClockSeed(Seed(8));
        TVector b;
        TMatrix v;
        DIMVECTOR(b, 2);
        DIMMATRIX(v, 2, 2);
        NLFIT(Line, [](double xx, double, const TVector&, const TVector& d) { d[1] = 1; d[2] = xx; }, x, y, 1, 5, 0,
              0, b, 1, 2, v);
        EXPECT_EQ(MATHERR(), 0) << algo;
        EXPECT_NEAR(b[1], 2, 2e-2) << algo;
        EXPECT_NEAR(b[2], 0.5, 1e-2) << algo;
        // V: the inverse of the normal matrix of the line.
        EXPECT_NEAR(v[2][2], 0.1, 1e-12) << algo;
    }
    SETOPTALGO(NL_MARQ);
    SETPARAMBOUNDS(1, -MAX_BOUND, MAX_BOUND);
    SETPARAMBOUNDS(2, -MAX_BOUND, MAX_BOUND);
}

}  // namespace
}  // namespace qv
