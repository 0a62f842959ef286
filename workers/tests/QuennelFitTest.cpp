// Quennel's own fit: one set of parameters for the whole run, the model in every frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "workers/QuennelFit.h"

namespace qv {
namespace {

// A log-formula-like bolus curve: 0 until the arrival, a gamma variate after it.
std::vector<float> bolus(int32_t T, double arrival, double height, double alpha, double beta) {
    std::vector<float> c(static_cast<std::size_t>(T), 0.0f);
    for (int32_t t = 0; t < T; ++t) {
        const double u = t - arrival;
        if (u > 0) c[static_cast<std::size_t>(t)] = static_cast<float>(height * std::pow(u, alpha) * std::exp(-u / beta));
    }
    return c;
}

std::vector<double> parametersOf(const QuennelFit& fit) {
    return {fit.parameters()[1], fit.parameters()[2], fit.parameters()[3], fit.parameters()[4]};
}

float peakFrame(const std::vector<float>& c) {
    return static_cast<float>(std::max_element(c.begin(), c.end()) - c.begin());
}

TEST(QuennelFit, EachFitStartsFromThePreviousVoxelsParameters) {
    const std::vector<float> first = bolus(40, 4.2, 0.02, 3.0, 1.7);
    const std::vector<float> second = bolus(40, 6.7, 0.05, 2.2, 2.4);

    QuennelFit fresh;
    EXPECT_EQ(parametersOf(fresh), std::vector<double>(4, 0.0));
    std::vector<float> alone = second;
    fresh.fitCurve(alone, peakFrame(second), 2);

    QuennelFit carried;
    std::vector<float> c = first;
    carried.fitCurve(c, peakFrame(first), 2);
    const std::vector<double> afterFirst = parametersOf(carried);
    for (double b : afterFirst) EXPECT_NE(b, 0.0);
    std::vector<float> afterOther = second;
    carried.fitCurve(afterOther, peakFrame(second), 2);
    // The same curve, fitted from other start values, ends elsewhere.
    EXPECT_NE(parametersOf(carried), parametersOf(fresh));
    EXPECT_NE(afterOther, alone);
    // Both are fits of it: the model's values, close to the curve at its peak.
    const std::size_t p = static_cast<std::size_t>(peakFrame(second));
    EXPECT_NEAR(afterOther[p], second[p], 0.02 * second[p]);
    EXPECT_NEAR(alone[p], second[p], 0.02 * second[p]);
}

TEST(QuennelFit, CurvesWhoseWindowLeavesTheCurveAreNotFitted) {
    struct Case {
        const char* what;
        std::vector<float> curve;
        float ttp;
        int32_t baseline;
    };
    std::vector<float> rising(40);
    for (std::size_t t = 0; t < rising.size(); ++t) rising[t] = 0.01f * static_cast<float>(t);
    std::vector<float> negative = bolus(40, 5.0, -0.03, 3.0, 1.5);
    const Case cases[] = {
        {"never back below a third of the peak: the window ends at T", rising, 39.0f, 2},
        {"a peak of 0 in frame 0 and no baseline: the window starts at frame 0", negative, 0.0f, 0},
        {"all zero", std::vector<float>(40, 0.0f), 10.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuennelFit fit;
        std::vector<float> curve = c.curve;
        fit.fitCurve(curve, c.ttp, c.baseline);
        EXPECT_EQ(curve, c.curve);
        EXPECT_EQ(parametersOf(fit), std::vector<double>(4, 0.0));
    }
}

}  // namespace
}  // namespace qv
