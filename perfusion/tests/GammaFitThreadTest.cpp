// The per-slice fitting thread against the program's own fit of the same slices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>

#include "perfusion/ConcentrationCurves.h"
#include "perfusion/GammaFitThread.h"
#include "perfusion/TimingMaps.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

// Four instances at once, one slice each, give the in-process fit of those slices byte for byte;
// voxels out of range stay 0.
TEST(GammaFitThread, FourSlicesAtOnceEqualTheInProcessFit) {
    HemoraState state;
    std::ostringstream out;
    state.out = &out;
    VolumeSlot& s = state.VISUALVOL[4];
    s.XDIM = 9;
    s.YDIM = 7;
    s.ZDIM = 5;
    s.TDIM = 30;
    // Samples are stored frame by frame: voxel `at` of frame t sits at t * volume + at. With 9 x 7
    // x 5 = 315 voxels and 30 frames the buffer holds 9450 samples.
    const std::size_t volume = static_cast<std::size_t>(s.volumeVoxels());
    state.DCMIMPORTBUFFER.assign(volume * s.TDIM, 0);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> delay(2.0, 7.0), amplitude(0.02, 0.5), width(1.0, 2.5), noise(-3.0, 3.0);
    for (std::size_t at = 0; at < volume; ++at) {
        // Every seventh voxel out of range by its first frame.
        const int16_t base = at % 7 == 3 ? 0 : 100;
        const std::vector<float> curve = test::gammaCurve(s.TDIM, delay(rng), amplitude(rng), 3.0, width(rng), s.TDIM);
        for (int32_t t = 0; t < s.TDIM; ++t) {
            // Frame 0 gets neither curve nor noise, so it is exactly 0 or 100 and alone settles
            // the range test. Later frames of an excluded voxel still carry a curve, so fitting it
            // by mistake would show as nonzero output.
            const double v = t == 0 ? base : base + curve[static_cast<std::size_t>(t)] + noise(rng);
            state.DCMIMPORTBUFFER[static_cast<std::size_t>(t) * volume + at] = static_cast<int16_t>(std::nearbyint(v));
        }
    }
    state.VLOWDISPTHR = 0;
    state.VHIGHDISPTHR = 2048;
    state.PERFOFFSET = 2;
    state.NBCPU = 1;
    COMPUTETTP(state, 4);
    COMPUTECMT(state, 4);

    const std::size_t sliceSize = static_cast<std::size_t>(s.sliceVoxels());
    // Filled with -1 so that a sample a thread fails to write cannot pass for the 0 expected of an
    // excluded voxel.
    std::vector<std::vector<float>> slices(4, std::vector<float>(sliceSize * s.TDIM, -1.0f));
    std::vector<std::unique_ptr<TgammacmtThread>> threads;
    for (int32_t k = 0; k < 4; ++k) {
        // Each thread takes one slice, 1 to 4, and its own buffer of 63 x 30 floats. Starting at
        // slice 1 makes a mix-up between volume and slice offsets visible.
        threads.push_back(std::make_unique<TgammacmtThread>(k + 1, k + 1, s.XDIM, s.YDIM, s.ZDIM, s.TDIM,
                                                            slices[static_cast<std::size_t>(k)].data(), state));
    }
    // The buffers are read only after every thread has finished.
    for (auto& thread : threads) thread->WaitFor();
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t z = k + 1;
        std::size_t fitted = 0;
        for (int32_t t = 0; t < s.TDIM; ++t) {
            const float* expected = &state.CMTBUFF[seriesIndex(s, t, z, 0, 0)];
            const float* got = &slices[static_cast<std::size_t>(k)][static_cast<std::size_t>(t) * sliceSize];
            ASSERT_EQ(std::memcmp(expected, got, sliceSize * sizeof(float)), 0) << "slice " << z << " frame " << t;
            for (std::size_t i = 0; i < sliceSize; ++i) fitted += got[i] != 0.0f;
        }
        // Guards against two all-zero results comparing equal. Nine of the 63 voxels in a slice
        // are excluded, so at most 1620 of 1890 samples can be nonzero, and more than 945 must be.
        EXPECT_GT(fitted, sliceSize * s.TDIM / 2) << "slice " << z;
        for (std::size_t at = 0; at < sliceSize; ++at) {
            // No frame offset in the index: this reads frame 0, which decides the range.
            if (state.inRange(state.DCMIMPORTBUFFER[static_cast<std::size_t>(z) * sliceSize + at])) continue;
            for (int32_t t = 0; t < s.TDIM; ++t) ASSERT_EQ(slices[static_cast<std::size_t>(k)][t * sliceSize + at], 0.0f);
        }
    }
}

}  // namespace
}  // namespace qv
