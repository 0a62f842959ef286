// The maps with the gamma-variate fits evaluating their model through the vectorised batch
// form, against the maps with the model evaluated point by point: the timing maps are the
// same, the blood volume, flow and transit time maps move by less than 0.5 % in every block
// interior.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <thread>

#include "numerics/NonlinearFit.h"
#include "perfusion/PipelineDriver.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

TEST(BatchModelMaps, TimingMapsIdenticalAndPerfusionMapsWithinHalfAPercent) {
    test::TempFolder dir;
    // The standard layout at half its size: every block keeps its share of the image.
    test::PhantomConfig config = test::PhantomConfig::standard();
    for (test::PhantomBlock& b : config.blocks) {
        b.x0 /= 2, b.y0 /= 2, b.width /= 2, b.height /= 2;
    }
    config.X /= 2;
    config.Y /= 2;
    const test::Phantom phantom = test::writePhantom(config, dir.path());
    std::ostringstream out;
    HemoraState prepared = test::preparedPhantom(phantom, out);
    prepared.NBCPU = 1;

    HemoraState maps[2] = {prepared, prepared};  // point by point, then through the batch
    for (int batch = 0; batch < 2; ++batch) {
        // A thread of its own starts with the numerical library's settings of a new process.
        std::thread([&] {
            SETBATCHMODEL(batch == 1);
            computePerfusionMaps(maps[batch]);
        }).join();
    }
    const HemoraState& before = maps[0];
    const HemoraState& after = maps[1];
    EXPECT_EQ(after.TTPBUFF, before.TTPBUFF);
    EXPECT_EQ(after.BATBUFF, before.BATBUFF);
    EXPECT_EQ(after.TMAXBUFF, before.TMAXBUFF);
    ASSERT_EQ(after.AIFBUFF.size(), before.AIFBUFF.size());
    for (std::size_t t = 0; t < before.AIFBUFF.size(); ++t) {
        EXPECT_NEAR(after.AIFBUFF[t], before.AIFBUFF[t], 1e-5 * std::fabs(before.AIFBUFF[t])) << "arterial input, frame " << t;
    }

    const test::PhantomConfig& c = phantom.config;
    const int32_t X = c.X / 2, Y = c.Y / 2;
    const std::pair<const char*, const std::vector<float> HemoraState::*> perfusionMaps[] = {
        {"CBV", &HemoraState::CBVBUFF}, {"CBF", &HemoraState::CBFBUFF}, {"MTT", &HemoraState::MTTBUFF}};
    for (const auto& [name, map] : perfusionMaps) {
        const std::vector<float>& a = before.*map;
        const std::vector<float>& b = after.*map;
        ASSERT_EQ(a.size(), b.size());
        double largest = 0.0;
        int checked = 0, nonZero = 0, changed = 0, beyondHalfPercent = 0;
        for (std::size_t at = 0; at < a.size(); ++at) {
            nonZero += a[at] != 0.0f || b[at] != 0.0f ? 1 : 0;
            changed += a[at] != b[at] ? 1 : 0;
            beyondHalfPercent += std::fabs(double(b[at]) - a[at]) > 0.005 * std::fabs(a[at]) ? 1 : 0;
        }
        for (const test::PhantomBlock& block : c.blocks) {
            if (block.noiseHu != 0.0 || block.artery) continue;
            for (int32_t z = 0; z < c.Z; ++z) {
                for (int32_t y = block.y0 / 2 + 3; y < (block.y0 + block.height) / 2 - 3; ++y) {
                    for (int32_t x = block.x0 / 2 + 3; x < (block.x0 + block.width) / 2 - 3; ++x) {
                        const std::size_t at = (static_cast<std::size_t>(z) * Y + y) * X + x;
                        ASSERT_GT(a[at], 0.0f) << name;
                        const double change = std::fabs(double(b[at]) - a[at]) / a[at];
                        EXPECT_LE(change, 0.005) << name << " at " << x << "," << y << "," << z;
                        largest = std::max(largest, change);
                        ++checked;
                    }
                }
            }
        }
        EXPECT_GT(checked, 3 * 10 * 10);
        std::cout << name << ": largest relative change in the block interiors " << largest << "; of " << nonZero
                  << " voxels with a value " << changed << " changed, " << beyondHalfPercent << " by more than 0.5 %\n";
    }
}

}  // namespace
}  // namespace qv
