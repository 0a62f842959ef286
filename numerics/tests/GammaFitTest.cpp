#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>

#include "numerics/ArithmeticFault.h"
#include "numerics/GammaBatch.h"
#include "numerics/GammaFit.h"
#include "numerics/NonlinearFit.h"
#include "numerics/Simplex.h"
#include "support/GammaCurves.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

using test::ToVector;

// The per-voxel settings of the perfusion program.
void PerVoxelSettings(TOptAlgo algo) {
    SETOPTALGO(algo);
    SETMAXPARAM(4);
    for (uint8_t i = 1; i <= 4; ++i) SETPARAMBOUNDS(i, 0, 1000);
}

struct Curve {
    TVector x, y;
};

Curve ToCurve(const std::vector<double>& values) {
    Curve c;
    DIMVECTOR(c.x, static_cast<int32_t>(values.size()));
    DIMVECTOR(c.y, static_cast<int32_t>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k) {
        c.x[static_cast<int32_t>(k) + 1] = static_cast<double>(k);
        c.y[static_cast<int32_t>(k) + 1] = values[k];
    }
    return c;
}

TEST(GammaFit, ModelAndDerivatives) {
    const TVector b = ToVector({1, 1, 2, 1}, 1);
    for (double x : {-3.0, 0.0, 1.0}) EXPECT_EQ(GAMMAFIT_FUNC(x, b), 0) << x;
    EXPECT_NEAR(GAMMAFIT_FUNC(1.5, b), 0.25 * std::exp(-0.5), 1e-16);
    // W = -708.4 is below MINLOG: 0 although e^W is a positive subnormal number.
    const TVector decay = ToVector({1, 0, 0, 1}, 1);
    EXPECT_EQ(GAMMAFIT_FUNC(708.4, decay), 0);
    EXPECT_GT(GAMMAFIT_FUNC(708.39, decay), 0);

    TVector d = ToVector({9, 9, 9, 9}, 1);
    GAMMAFIT_DERIV(1.0, 5.0, b, d);
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(d[i], 0);
    const TVector p = ToVector({3, 2, 2.5, 1.7}, 1);
    const double x = 6.3;
    GAMMAFIT_DERIV(x, GAMMAFIT_FUNC(x, p), p, d);
    for (int32_t i = 1; i <= 4; ++i) {
        TVector hi = ToVector({p[1], p[2], p[3], p[4]}, 1), lo = ToVector({p[1], p[2], p[3], p[4]}, 1);
        const double h = 1e-6 * p[i];
        hi[i] += h;
        lo[i] -= h;
        EXPECT_NEAR(d[i], (GAMMAFIT_FUNC(x, hi) - GAMMAFIT_FUNC(x, lo)) / (2 * h), 1e-6 * std::fabs(d[i])) << i;
    }
}

// Start values: B2 is 0.9 times the first positive abscissa with a positive value, the others a
// regression of ln y on ln(x - B2) and x - B2 weighted by y².
TEST(GammaFit, StartValuesAreWeightedLogLinearRegression) {
    const Curve c = ToCurve({0, 0, 1.5, 6, 9, 7.5, 5, 3, 1.7, 0.9, 0.4, 0});
    TVector b;
    TMatrix v;
    DIMVECTOR(b, 4);
    DIMMATRIX(v, 4, 4);
    PerVoxelSettings(NL_SIMP);
    GAMMAFIT(c.x, c.y, 1, 12, 0, 1e-4, b, v);
    ASSERT_EQ(MATHERR(), 0);
    EXPECT_DOUBLE_EQ(b[2], 1.8);
    const auto ref = test::ParseNumbers(test::RunPython(R"(
import numpy as np
y = np.array([1.5, 6, 9, 7.5, 5, 3, 1.7, 0.9, 0.4])
t = np.arange(2.0, 11.0) - 1.8
A = np.column_stack([np.ones_like(t), np.log(t), t]) * y[:, None]
a = np.linalg.lstsq(A, np.log(y) * y, rcond=None)[0]
print(repr(np.exp(a[0])), repr(a[1]), repr(-1 / a[2]))
)",
                                                        ""));
    ASSERT_EQ(ref.size(), 3u);
    EXPECT_NEAR(b[1], ref[0], 1e-10 * ref[0]);
    EXPECT_NEAR(b[3], ref[1], 1e-10 * std::fabs(ref[1]));
    EXPECT_NEAR(b[4], ref[2], 1e-10 * std::fabs(ref[2]));

    // Start values without a zero are the caller's: nothing is computed.
    TVector own = ToVector({1, 2, 3, 4}, 1);
    SETERRCODE(-9);
    GAMMAFIT(c.x, c.y, 1, 12, 0, 1e-4, own, v);
    EXPECT_EQ(own[2], 2);
    EXPECT_EQ(MATHERR(), -9);

    // No positive value: the regression has no points and the fit refuses the zero start.
    const Curve flat = ToCurve(std::vector<double>(12, -1.0));
    DIMVECTOR(b, 4);
    b.Fill(0);
    GAMMAFIT(flat.x, flat.y, 1, 12, 1000, 1e-4, b, v);
    EXPECT_EQ(MATHERR(), NLNULLPAR);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[4], 0);
}

// Both optimisers recover clean curves, and from the same start the model evaluated through its
// batch form reaches the optimum of the point-wise model.
TEST(GammaFit, CleanCurvesAreRecoveredByBothOptimisersAndBothModelForms) {
    for (TOptAlgo algo : {NL_SIMP, NL_MARQ}) {
        PerVoxelSettings(algo);
        for (int32_t i = 0; i < 20; ++i) {
            const test::GammaCurve g = test::MakeGammaCurve(11, i, 40, 0.0);
            const Curve c = ToCurve(g.y);
            TVector start, b[2];
            TMatrix v;
            DIMVECTOR(start, 4);
            DIMMATRIX(v, 4, 4);
            GAMMAFIT(c.x, c.y, 1, 40, 0, 1e-12, start, v);  // the start values only
            for (int batch = 0; batch < 2; ++batch) {
                DIMVECTOR(b[batch], 4);
                for (int32_t p = 1; p <= 4; ++p) b[batch][p] = start[p];
                NLFIT(GAMMAFIT_FUNC, GAMMAFIT_DERIV, c.x, c.y, 1, 40, 20000, 1e-12, b[batch], 1, 4, v,
                      batch ? GAMMAFIT_FUNCS : nullptr);
                EXPECT_EQ(MATHERR(), 0) << algo << " curve " << i;
                for (int32_t p = 1; p <= 4; ++p)
                    EXPECT_NEAR(b[batch][p], g.b[p], 1e-6 * g.b[p]) << algo << " curve " << i << " parameter " << p;
            }
            for (int32_t p = 1; p <= 4; ++p)
                EXPECT_NEAR(b[1][p], b[0][p], 1e-6 * std::fabs(b[0][p])) << algo << " curve " << i << " parameter " << p;
        }
    }
}

// The bolus window that the per-voxel callers fit: from one frame before the arrival (the
// first frame reaching 7.5 % of the peak) to one frame before the return below 33 % of it.
std::pair<int32_t, int32_t> BolusWindow(const std::vector<double>& y) {
    const int32_t frames = static_cast<int32_t>(y.size());
    const int32_t ttp = static_cast<int32_t>(std::max_element(y.begin(), y.end()) - y.begin());
    const double peak = y[static_cast<std::size_t>(ttp)];
    int32_t arrival = 1;
    while (arrival <= ttp && y[static_cast<std::size_t>(arrival)] < 0.075 * peak) ++arrival;
    int32_t ret = ttp;
    while (ret < frames && y[static_cast<std::size_t>(ret)] > 0.33 * peak) ++ret;
    return {arrival, std::min(ret, frames)};  // vector indices: element k holds frame k - 1
}

// The per-voxel fits' simplex (the four parameters as one vector, the objective's problem read
// once per fit) takes the steps of SIMPLEX over the driver's objective: the same parameters,
// bit for bit, on clean and noisy curves, unweighted and weighted.
TEST(GammaFit, FourParameterSimplexTakesTheGeneralSteps) {
    PerVoxelSettings(NL_SIMP);
    for (double noise : {0.0, 0.2}) {
        for (int32_t i = 0; i < 30; ++i) {
            const test::GammaCurve g = test::MakeGammaCurve(31, i, 40, noise);
            const Curve c = ToCurve(g.y);
            const auto [lb, ub] = BolusWindow(g.y);
            TVector s;
            DIMVECTOR(s, 40);
            for (int32_t k = 1; k <= 40; ++k) s[k] = 1.0 + 0.1 * k;
            for (TRegMode mode : {OLS, WLS}) {
                SCOPED_TRACE(testing::Message() << "noise " << noise << " curve " << i << " mode " << mode);
                TVector general, fitted;
                DIMVECTOR(general, 4);
                DIMVECTOR(fitted, 4);
                APPROXFIT(mode, c.x, c.y, s, lb, ub, general);
                for (int32_t p = 1; p <= 4; ++p) fitted[p] = general[p];
                SETGLOBALVAR(mode, GAMMAFIT_FUNC, GAMMAFIT_DERIV, c.x, c.y, s, lb, ub, 1, 4, GAMMAFIT_FUNCS);
                double fMin = 0.0;
                SIMPLEX(mode == OLS ? OLS_OBJFUNC : WLS_OBJFUNC, general, 1, 4, 1000, 1e-4, fMin,
                        mode == OLS ? OLS_GAUSSNEWTON : WLS_GAUSSNEWTON);
                TMatrix v;
                DIMMATRIX(v, 4, 4);
                if (mode == OLS)
                    NLFIT(GAMMAFIT_FUNC, GAMMAFIT_DERIV, c.x, c.y, lb, ub, 1000, 1e-4, fitted, 1, 4, v, GAMMAFIT_FUNCS);
                else
                    WNLFIT(GAMMAFIT_FUNC, GAMMAFIT_DERIV, c.x, c.y, s, lb, ub, 1000, 1e-4, fitted, 1, 4, v,
                           GAMMAFIT_FUNCS);
                for (int32_t p = 1; p <= 4; ++p) EXPECT_EQ(fitted[p], general[p]) << "parameter " << p;
            }
        }
    }
}

// Clean curves (single precision, as the program holds them) on whose bolus window the simplex
// met its tolerance with sums of squares of 4 to 11, where the curve's own parameters give
// 1e-10: at the per-voxel settings the fit now ends at the minimum, its curve within 0.1 % of
// the peak of the data (one of them spends its iteration budget on the way and says so), and
// so does SIMPLEX on its own, restarting without the fit's test of a minimum.
TEST(GammaFit, ConvergedPerVoxelFitsOfCleanCurvesReachTheMinimum) {
    PerVoxelSettings(NL_SIMP);
    for (int32_t index : {6, 85, 337, 748, 1087, 1147, 1200, 1264}) {
        std::vector<double> y = test::MakeGammaCurve(64, index, 40, 0.0).y;
        for (double& value : y) value = static_cast<float>(value);
        const Curve c = ToCurve(y);
        const auto [lb, ub] = BolusWindow(y);
        TVector b;
        TMatrix v;
        DIMVECTOR(b, 4);
        DIMMATRIX(v, 4, 4);
        GAMMAFIT(c.x, c.y, lb, ub, 1000, 1e-4, b, v);
        EXPECT_TRUE(MATHERR() == OPTOK || MATHERR() == OPTNONCONV) << "curve " << index;
        TVector alone;
        DIMVECTOR(alone, 4);
        APPROXFIT(OLS, c.x, c.y, TVector(), lb, ub, alone);
        double fMin = 0.0;
        SIMPLEX(OLS_OBJFUNC, alone, 1, 4, 1000, 1e-4, fMin);
        const double peak = *std::max_element(y.begin(), y.end());
        for (const TVector& fitted : {b, alone}) {
            double squares = 0.0;
            for (int32_t k = lb; k <= ub; ++k) squares += std::pow(c.y[k] - GAMMAFIT_FUNC(c.x[k], fitted), 2);
            EXPECT_LT(std::sqrt(squares / (ub - lb + 1)), 1e-3 * peak) << "curve " << index;
        }
    }
}

// The sums of squares of the gamma variate's least-squares optima within the per-voxel bounds
// (scipy's), one for each line of `input` (four start parameters b0, the window's vector indices
// lb and ub, the 40 values), the best of the fits from each start of `starts`, a Python list of
// parameter lists that may use b0 and the window's x and y.
std::vector<double> BoundedOptima(const std::string& input, const std::string& starts) {
    return test::ParseNumbers(test::RunPython(R"(
import sys, numpy as np
from scipy.optimize import least_squares
v = np.array(sys.stdin.read().split(), dtype=float).reshape(-1, 46)
for row in v:
    b0, lb, ub = row[:4], int(row[4]), int(row[5])
    x = np.arange(lb - 1.0, ub)
    y = row[6:][lb - 1:ub]
    def residuals(b):
        z = x - b[1]
        out = np.zeros_like(x)
        m = z > 0
        w = b[2] * np.log(z[m]) - z[m] / b[3]
        out[m] = np.where(w > -708.3964185322641, b[0] * np.exp(w), 0.0)
        return out - y
    best = np.inf
    for start in )" + starts + R"(:
        r = least_squares(residuals, start, bounds=(0, 1000), xtol=1e-14, ftol=1e-14)
        best = min(best, 2 * r.cost)
    print(repr(best))
)",
                                              input));
}

// With 5 to 20 % noise, the fit of the bolus window (per-voxel bounds, from the library's own
// start values) reaches the least-squares optimum (scipy's, started from the true parameters)
// within 1 % of its sum of squares for at least 95 % of the curves. The iteration budget and
// tolerance are those of the arterial input fit: the per-voxel 1000 iterations and 1e-4 stop
// short of the optimum on a few more curves (see the benchmark's figures).
TEST(GammaFit, NoisyCurvesReachTheLeastSquaresOptimum) {
    const int32_t count = 120;
    std::vector<test::GammaCurve> curves;
    std::vector<std::pair<int32_t, int32_t>> windows;
    std::string input;
    for (int32_t i = 0; i < count; ++i) {
        curves.push_back(test::MakeGammaCurve(23, i, 40, 0.05 + 0.15 * i / (count - 1)));
        windows.push_back(BolusWindow(curves.back().y));
        std::vector<double> row(curves.back().b + 1, curves.back().b + 5);
        row.push_back(windows.back().first);
        row.push_back(windows.back().second);
        row.insert(row.end(), curves.back().y.begin(), curves.back().y.end());
        input += test::FormatNumbers(row);
    }
    const auto ref = BoundedOptima(input, "(b0, b0 * [1.2, 0.9, 1.1, 0.9])");
    ASSERT_EQ(ref.size(), static_cast<std::size_t>(count));
    for (TOptAlgo algo : {NL_SIMP, NL_MARQ}) {
        PerVoxelSettings(algo);
        int32_t good = 0;
        for (int32_t i = 0; i < count; ++i) {
            const std::size_t n = static_cast<std::size_t>(i);
            const Curve c = ToCurve(curves[n].y);
            const auto [lb, ub] = windows[n];
            TVector b;
            TMatrix v;
            DIMVECTOR(b, 4);
            DIMMATRIX(v, 4, 4);
            try {
                GAMMAFIT(c.x, c.y, lb, ub, 10000, 1e-9, b, v);
                double ss = 0;
                for (int32_t k = lb; k <= ub; ++k) ss += std::pow(c.y[k] - GAMMAFIT_FUNC(c.x[k], b), 2);
                if (ss <= 1.01 * ref[n]) ++good;
            } catch (const ArithmeticFault&) {
                // a fault counts as a miss
            }
        }
        EXPECT_GE(good, count * 95 / 100) << "optimiser " << algo;
    }
}

// Noisy curves (single precision, as the program holds them) on which the simplex crawled along
// the gamma variate's valley, the amplitude falling by orders of magnitude, and spent the
// per-voxel budget of 1000 iterations with sums of squares 2 to 50 % above the least-squares
// optimum within the per-voxel bounds (scipy's): the fit now ends converged at that optimum.
TEST(GammaFit, NoisyCurvesThatCrawledToTheIterationLimitReachTheMinimum) {
    const int32_t indices[] = {1628, 1685, 1755, 1795, 1911, 1970};
    std::vector<std::vector<double>> curves;
    std::string input;
    for (int32_t index : indices) {
        std::vector<double> y = test::MakeGammaCurve(65, index, 40, 0.05 + 0.15 * index / 1999.0).y;
        for (double& value : y) value = static_cast<float>(value);
        const auto [lb, ub] = BolusWindow(y);
        std::vector<double> row = {0, 0, 0, 0, static_cast<double>(lb), static_cast<double>(ub)};
        row.insert(row.end(), y.begin(), y.end());
        input += test::FormatNumbers(row);
        curves.push_back(y);
    }
    // Starts along the valley: the peak where it is, the power from 2 to 16.
    const auto optimum = BoundedOptima(input, R"([[min(y.max() / (t ** p * np.exp(-p)), 999.0), a, p, t / p]
        for a in (0.0, 0.5 * x[0], 0.9 * x[0]) for p in (2.0, 8.0, 16.0) for t in [x[np.argmax(y)] - a]])");
    ASSERT_EQ(optimum.size(), std::size(indices));
    PerVoxelSettings(NL_SIMP);
    for (std::size_t n = 0; n < curves.size(); ++n) {
        const Curve c = ToCurve(curves[n]);
        const auto [lb, ub] = BolusWindow(curves[n]);
        TVector b;
        TMatrix v;
        DIMVECTOR(b, 4);
        DIMMATRIX(v, 4, 4);
        GAMMAFIT(c.x, c.y, lb, ub, 1000, 1e-4, b, v);
        EXPECT_EQ(MATHERR(), OPTOK) << "curve " << indices[n];
        double squares = 0.0;
        for (int32_t k = lb; k <= ub; ++k) squares += std::pow(c.y[k] - GAMMAFIT_FUNC(c.x[k], b), 2);
        EXPECT_LE(squares, 1.01 * optimum[n]) << "curve " << indices[n];
    }
}

TEST(GammaFit, FaultsReachTheCaller) {
    // A positive value at abscissa 0 lies before the appearance time: its logarithm faults.
    const Curve c = ToCurve({2, 0, 1.5, 6, 9, 7.5, 5, 3, 1.7, 0.9});
    TVector b;
    TMatrix v;
    DIMVECTOR(b, 4);
    DIMMATRIX(v, 4, 4);
    PerVoxelSettings(NL_SIMP);
    EXPECT_THROW(GAMMAFIT(c.x, c.y, 1, 10, 1000, 1e-4, b, v), ArithmeticFault);
    EXPECT_EQ(std::fetestexcept(kFaultFlags), 0);
}

// Each form of the batch model this processor runs.
struct BatchForm {
    const char* name;
    decltype(&GammaBatchTwoLanes) model;
};
std::vector<BatchForm> AvailableBatchForms() {
    std::vector<BatchForm> forms = {{"two lanes", GammaBatchTwoLanes}};
    if (__builtin_cpu_supports("avx2")) forms.push_back({"four lanes", GammaBatchFourLanes});
    if (__builtin_cpu_supports("avx512f")) forms.push_back({"eight lanes", GammaBatchEightLanes});
    return forms;
}

// The batch model against the point-wise one on a table of curves: values within the stated
// bound in every form, residuals and partial sums that follow from the form's values in the
// stated order, unweighted and weighted, the same results in two and four lanes, the objective
// within the same bound of its terms, and the same fault flags.
TEST(GammaFit, BatchModelMatchesThePointwiseModel) {
    struct Case {
        const char* name;
        std::vector<double> b;  // B1..B4
        double noise;           // relative noise on the data the objective compares with
    };
    const Case cases[] = {
        {"flat", {5, 0, 0.001, 1000}, 0},
        {"steep", {900, 6.5, 12, 0.3}, 0},
        {"late", {40, 36.2, 2, 1.5}, 0},
        {"noisy", {2.5, 4.2, 3, 2}, 0.2},
        {"near the lower bounds", {1e-6, 1e-6, 1e-6, 1e-6}, 0},
        {"near the upper bounds", {1000, 39.5, 100, 1000}, 0.05},
        {"exponent near its floor", {1, 0, 0, 0.0525}, 0},
        {"z = 1 under a large power", {1e-90, 30, 100, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TVector b = ToVector(c.b, 1);
        std::vector<double> model;
        for (int32_t k = 0; k < 40; ++k) model.push_back(GAMMAFIT_FUNC(k, b));
        Curve data = ToCurve(model);
        for (int32_t k = 1; k <= 40; ++k) data.y[k] *= 1.0 + c.noise * std::sin(7.0 * k);
        std::vector<double> weights(41);
        for (int32_t k = 1; k <= 40; ++k) weights[static_cast<std::size_t>(k)] = 1.0 / (1.0 + k);
        for (const auto& [lb, ub] : {std::pair{1, 40}, std::pair{3, 9}, std::pair{38, 40}, std::pair{5, 5}}) {
            for (const double* w : std::array<const double*, 2>{nullptr, weights.data()}) {
                SCOPED_TRACE(w ? "weighted" : "unweighted");
                std::vector<std::vector<double>> forms;  // each form's values, residuals and partial sums
                for (const BatchForm& form : AvailableBatchForms()) {
                    SCOPED_TRACE(form.name);
                    std::vector<double> values(41, -1.0), residuals(41, -1.0), partial(4);
                    ASSERT_TRUE(form.model(data.x.data(), data.y.data(), w, lb, ub, b.data(), values.data(),
                                           residuals.data(), partial.data()));
                    const std::size_t before = static_cast<std::size_t>(lb) - 1;
                    EXPECT_EQ(values[before], -1.0) << "nothing written before Lb";
                    EXPECT_EQ(residuals[before], -1.0) << "nothing written before Lb";
                    if (ub < 40) {
                        EXPECT_EQ(values[static_cast<std::size_t>(ub) + 1], -1.0) << "nothing written after Ub";
                        EXPECT_EQ(residuals[static_cast<std::size_t>(ub) + 1], -1.0) << "nothing written after Ub";
                    }
                    double expected[4] = {0, 0, 0, 0};
                    for (int32_t k = lb; k <= ub; ++k) {
                        const std::size_t at = static_cast<std::size_t>(k);
                        const double z = k - 1 - b[2];
                        const double bound =
                            z > 0 ? std::ldexp(1.0, -49) *
                                        (1 + std::fabs(b[3]) * (1 + std::fabs(std::log(z))) + std::fabs(z / b[4]))
                                  : 0;
                        const double pointwise = GAMMAFIT_FUNC(data.x[k], b);
                        EXPECT_LE(std::fabs(values[at] - pointwise), bound * std::fabs(pointwise)) << "point " << k;
                        EXPECT_EQ(residuals[at], data.y[k] - values[at]) << "point " << k;
                        const double r = residuals[at];
                        expected[(k - lb) % 4] += w ? w[at] * r * r : r * r;
                    }
                    EXPECT_EQ(partial, std::vector<double>(expected, expected + 4));
                    std::vector<double>& all = forms.emplace_back(values);
                    all.insert(all.end(), partial.begin(), partial.end());
                }
                if (forms.size() > 1) {
                    EXPECT_EQ(forms[0], forms[1]) << "two and four lanes";
                }
            }
        }
        // The objective through the batch, and point by point.
        std::feclearexcept(kFaultFlags);
        SETGLOBALVAR(OLS, GAMMAFIT_FUNC, GAMMAFIT_DERIV, data.x, data.y, TVector(), 1, 40, 1, 4, GAMMAFIT_FUNCS);
        const double batched = OLS_OBJFUNC(b);
        SETGLOBALVAR(OLS, GAMMAFIT_FUNC, GAMMAFIT_DERIV, data.x, data.y, TVector(), 1, 40, 1, 4);
        const double pointwise = OLS_OBJFUNC(b);
        double terms = 0;
        for (int32_t k = 1; k <= 40; ++k) terms += data.y[k] * data.y[k] + model[static_cast<std::size_t>(k) - 1] * model[static_cast<std::size_t>(k) - 1];
        EXPECT_LE(std::fabs(batched - pointwise), 1e-12 * terms + 1e-300);
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0);
    }
}

// Where the point-wise model faults or might, the batch refuses and the objective takes the
// point-wise model: the fault flags, the cap and the fit's fault are those of the point-wise model.
TEST(GammaFit, BatchModelLeavesFaultsToThePointwiseModel) {
    const Curve data = ToCurve(std::vector<double>(40, 1.0));
    std::vector<double> values(41), residuals(41), partial(4);
    for (const std::vector<double>& refused : std::vector<std::vector<double>>{
             {1, 0, 2, 0},          // B4 = 0: division by zero
             {1000, 0, 1000, 1000},  // e^W beyond the double range
             {1e305, 0, 10, 1},     // B1·e^W beyond it
             {1, 0, 2, std::nan("")}}) {
        EXPECT_FALSE(GAMMAFIT_FUNCS(data.x.data(), data.y.data(), nullptr, 1, 40, ToVector(refused, 1), values.data(),
                                    residuals.data(), partial.data()));
    }
    SETMAXPARAM(4);
    for (uint8_t i = 1; i <= 4; ++i) SETPARAMBOUNDS(i, -1e6, 1e6);
    // The objective through the batch and point by point: the same value and the same flags.
    // Where x − B2 or its quotient by B4 overflows (here at −1e300, before B2, where the
    // point-wise model computes nothing), the eight-lane form raises a flag instead of refusing,
    // alone and beside a point whose W passes 705, which it refuses: the objective clears the
    // batch's flags, and the point-wise model raises none.
    Curve far = ToCurve({0, 0, 0, 0, 0, 0});
    far.x[1] = -1e300;
    far.x[2] = 1e-9;
    const struct {
        const Curve* curve;
        std::vector<double> b;
    } objectives[] = {
        {&data, {1000, 0, 1000, 1000}},
        {&data, {1, 0, 2, 0}},
        {&data, {1e20, 0, 1, 1}},
        {&far, {1, 0, 2, 1e-10}},
        {&far, {1e-300, 0, -34.7, 1e-10}},
    };
    for (const auto& [curve, b] : objectives) {
        int flags[2];
        double values[2];
        for (int batch = 0; batch < 2; ++batch) {
            SETGLOBALVAR(OLS, GAMMAFIT_FUNC, GAMMAFIT_DERIV, curve->x, curve->y, TVector(), 1, curve->x.High(), 1, 4,
                         batch ? GAMMAFIT_FUNCS : nullptr);
            std::feclearexcept(kFaultFlags);
            values[batch] = OLS_OBJFUNC(ToVector(b, 1));
            flags[batch] = std::fetestexcept(kFaultFlags);
        }
        std::feclearexcept(kFaultFlags);
        EXPECT_EQ(values[1], values[0]) << b[0] << " " << b[3];
        EXPECT_EQ(flags[1], flags[0]) << b[0] << " " << b[3];
    }
    // The sum passes the cap at the first point: capped either way.
    const Curve huge = ToCurve(std::vector<double>(40, 1e16));
    for (TRegBatch batch : {TRegBatch{nullptr}, TRegBatch{GAMMAFIT_FUNCS}}) {
        SETGLOBALVAR(OLS, GAMMAFIT_FUNC, GAMMAFIT_DERIV, huge.x, huge.y, TVector(), 1, 40, 1, 4, batch);
        EXPECT_EQ(OLS_OBJFUNC(ToVector({1, 0, 2, 3}, 1)), MAX_FUNC);
    }
    // Four squares that each fit a double while their sum does not: the batch's partial sums
    // overflow only when they are added up, and that fault too goes to the point-wise model,
    // which stops at the cap and leaves no flag.
    const Curve edge = ToCurve({1.2e154, 1.2e154, 1.2e154, 1.2e154, 0.0});
    for (TRegBatch batch : {TRegBatch{nullptr}, TRegBatch{GAMMAFIT_FUNCS}}) {
        SETGLOBALVAR(OLS, GAMMAFIT_FUNC, GAMMAFIT_DERIV, edge.x, edge.y, TVector(), 1, 5, 1, 4, batch);
        ASSERT_EQ(MATHERR(), 0);
        std::feclearexcept(kFaultFlags);
        EXPECT_EQ(OLS_OBJFUNC(ToVector({1, 0, 2, 3}, 1)), MAX_FUNC);
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << (batch ? "batch" : "point-wise");
    }
    std::feclearexcept(kFaultFlags);
}

}  // namespace
}  // namespace qv
