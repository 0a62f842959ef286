/*
 * Tests brain extraction on a synthetic head at three levels: FSLBET on a volume file with a mask
 * requested, DOBET on a three-phase buffer in memory, and runBet called directly with bad and good
 * arguments. Head::kind both paints the input and says what to expect at each voxel, so a change
 * to its geometry moves the input and the expected result together.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/FreshFolder.h"
#include "support/FslStandIn.h"
#include "tools/BetCommand.h"
#include "tools/BrainExtraction.h"
#include "tools/FslVolumeStep.h"
#include "tools/NiftiResult.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A cylindrical head: brain disc with a central ventricle, skull ring, scalp ring, air.
struct Head {
    static constexpr int32_t X = 48, Y = 48, Z = 10;
    // The order is also the index into the value arrays given to volume(), so reordering the kinds
    // would give tissues each other's values.
    enum Kind { Air, Scalp, Skull, Brain, Ventricle };
    static Kind kind(int32_t x, int32_t y, int32_t z) {
        const double r = std::hypot(x - 24.0, y - 24.0);
        // The radii are tested from the inside out and the first match wins: (24, 24, 5) is
        // ventricle, while (24, 24, 0) has the same radius but lies outside slices 3 to 6 and is
        // brain.
        if (r < 3 && z >= 3 && z <= 6) return Ventricle;
        if (r < 14) return Brain;
        if (r < 17) return Skull;
        if (r < 19) return Scalp;
        return Air;
    }
    // Values per kind for one modality, in kind order.
    static std::vector<int16_t> volume(const int16_t (&value)[5], int16_t add = 0) {
        std::vector<int16_t> v;
        // x runs fastest, the order in which the tests below turn a flat index back into
        // coordinates.
        for (int32_t z = 0; z < Z; ++z)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x) v.push_back(static_cast<int16_t>(value[kind(x, y, z)] + add));
        return v;
    }
};


TEST(BetProgram, CtCallMaskKeepsBrainAndDropsSkullAndScalp) {
    test::BuiltToolsApp app({"bet"});
    app.settings.brainMask = true;
    // As the perfusion program hands it over: frame 0 clipped to 0..100.
    std::vector<int16_t> head = Head::volume({-1000, 40, 1200, 35, 2});
    // Air at -1000 and skull at 1200 both become 0. Scalp at 40 stays brighter than brain at 35,
    // so only the dark skull ring separates them.
    for (auto& v : head)
        if (v < 0 || v > 100) v = 0;
    const fs::path image = app.root / "vol.img";
    ASSERT_EQ(writeAnalyzeVolume(image, head, Head::X, Head::Y, Head::Z, 1, 0.5f, 0.5f, 5.0f), "");
    const FslRun run = FSLBET(app.settings, image.string(), 0.1f);
    // An empty string means success here; stopping at once avoids reading results of a run that
    // failed.
    ASSERT_EQ(fslRunFailure("bet", run.run), "");

    std::vector<int16_t> mask(head.size());
    // The results take the input's name with a b in front: vol.img gives bvol and bvol_mask.
    ASSERT_EQ(readNiftiGzInt16((app.root / "bvol_mask.nii.gz").string(), Head::X, Head::Y, Head::Z, 1, mask), "");
    std::vector<int16_t> brain(head.size());
    ASSERT_EQ(readNiftiGzInt16((app.root / "bvol.nii.gz").string(), Head::X, Head::Y, Head::Z, 1, brain), "");
    int brainVoxels = 0, covered = 0;
    size_t i = 0;
    for (int32_t z = 0; z < Head::Z; ++z)
        for (int32_t y = 0; y < Head::Y; ++y)
            for (int32_t x = 0; x < Head::X; ++x, ++i) {
                const auto k = Head::kind(x, y, z);
                if (k == Head::Brain || k == Head::Ventricle) {
                    ++brainVoxels;
                    covered += mask[i] == 1;
                    // The ventricle's value of 2 is almost as dark as the cleared skull, yet it
                    // has to be inside the mask, because brain surrounds it.
                    EXPECT_TRUE(k != Head::Ventricle || mask[i] == 1) << "hole not filled at " << x << "," << y << "," << z;
                } else {
                    // Outside the brain no voxel may be marked, whereas inside a small loss is
                    // accepted by the check after the loops.
                    EXPECT_EQ(mask[i], 0) << "outside the brain at " << x << "," << y << "," << z;
                }
                EXPECT_EQ(brain[i], mask[i] ? head[i] : 0);
            }
    // A slice has 609 voxels within the brain radius, so ten slices have 6090 and at least 5785
    // must be covered.
    EXPECT_GE(covered, brainVoxels * 95 / 100);
}

TEST(BetProgram, SeriesThroughDesktopStepKeepsBrainInEveryPhase) {
    test::BuiltToolsApp app({"bet"});
    constexpr int32_t T = 3;
    std::vector<int16_t> series;
    for (int16_t t = 0; t < T; ++t) {
        // Each phase is 10 brighter than the one before, so voxels taken from the wrong phase show
        // up. Air is then 10 and 20 in the later phases, and its expected 0 must come from the
        // extraction.
        const auto phase = Head::volume({0, 800, 50, 600, 100}, static_cast<int16_t>(10 * t));
        series.insert(series.end(), phase.begin(), phase.end());
    }
    std::vector<int16_t> buffer = series;
    const auto result = DOBET(buffer, Head::X, Head::Y, Head::Z, T, 1, 1, 3, false, app.settings);
    ASSERT_TRUE(result.done()) << result.message;
    const size_t volume = static_cast<size_t>(Head::X) * Head::Y * Head::Z;
    for (size_t i = 0; i < series.size(); ++i) {
        // The phase is dropped first, then the index is split: i = 25000 leaves v = 1960 of 23040,
        // which is x = 40, y = 40, z = 0.
        const size_t v = i % volume;
        const int32_t x = static_cast<int32_t>(v % Head::X), y = static_cast<int32_t>(v / Head::X % Head::Y),
                      z = static_cast<int32_t>(v / (Head::X * Head::Y));
        const auto k = Head::kind(x, y, z);
        // Between radius 12 and 14 the edge may fall either way, but a voxel kept there must still
        // have its original value.
        const bool deepInside = std::hypot(x - 24.0, y - 24.0) < 12;
        if (k != Head::Brain && k != Head::Ventricle) EXPECT_EQ(buffer[i], 0) << i;
        else if (deepInside) EXPECT_EQ(buffer[i], series[i]) << i;
        else EXPECT_TRUE(buffer[i] == 0 || buffer[i] == series[i]) << i;
    }
}

TEST(BetProgram, BadCommandLinesFailAndWriteNothing) {
    test::FreshFolder folder;
    const std::vector<int16_t> head = Head::volume({0, 800, 50, 600, 100});
    const std::string in = (folder / "vol.img").string(), out = (folder / "bvol.img").string();
    ASSERT_EQ(writeAnalyzeVolume(in, head, Head::X, Head::Y, Head::Z, 1, 1, 1, 1), "");
    const std::vector<std::vector<std::string>> cases = {
        {in, out, "-m", "-x"},               // unknown option
        {in, out, "-f"},                     // fraction missing
        {in, out, "-f", "abc"},              // not a number
        {in, out, "-f", "1.5"},              // out of range
        {in, out, "-F", "-f", "0.5"},        // a series takes no fraction
        {in},                                // no output
        {(folder / "none.img").string(), out, "-m"},  // missing input
    };
    // The cases share one folder, so an output left by one of them would also fail those after it.
    for (const auto& args : cases) {
        std::ostringstream err;
        EXPECT_NE(runBet(args, err), 0) << args.back();
        EXPECT_FALSE(err.str().empty());
        EXPECT_FALSE(fs::exists(folder / "bvol.nii.gz"));
        EXPECT_FALSE(fs::exists(folder / "bvol_mask.nii.gz"));
    }
    std::ostringstream err;
    // The same input and output paths succeed with valid options, which shows that the failures
    // above came from the arguments. The output is named .img but arrives as .nii.gz.
    EXPECT_EQ(runBet({in, out, "-m", "-S", "-B", "-R", "-f", "0.5"}, err), 0) << err.str();
    EXPECT_TRUE(fs::exists(folder / "bvol.nii.gz"));
    EXPECT_TRUE(fs::exists(folder / "bvol_mask.nii.gz"));
}

}  // namespace
}  // namespace qv
