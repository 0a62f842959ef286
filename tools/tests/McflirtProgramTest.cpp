/*
 * Tests the motion correction on a synthetic head whose movements are known exactly. The
 * registration is checked directly against those movements, then through the whole step on 16-bit
 * data and through the command line on floats. The step's result is also held against elastix, run
 * on the same pair of volumes. Further tests cover the NIfTI writer with large results and command
 * lines that must be refused. Most comparisons use the middle volume, index 2, as the reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "support/FreshFolder.h"
#include "support/FslStandIn.h"
#include "tools/McflirtCommand.h"
#include "tools/MotionCorrection.h"
#include "tools/NiftiFile.h"
#include "tools/ProcessLauncher.h"
#include "tools/RigidRegistration.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr double kDegree = std::numbers::pi / 180;

// A smooth head: an ellipsoid of soft tissue with blobs of different brightness inside,
// given as a function of the position in mm from the volume's centre.
double head(const Point3& p) {
    // The blobs sit off centre and differ in size and brightness, so that no turn or shift maps
    // the head onto itself.
    struct Blob {
        Point3 centre;
        double sigma, value;
    };
    static constexpr Blob blobs[] = {{{-18, -10, -5}, 6, 800}, {{15, -16, 4}, 5, 600}, {{4, 18, -3}, 7, 1000},
                                     {{-8, 12, 8}, 4, 500},     {{20, 8, 0}, 5, 700}};
    // Equals 1 on the surface of an ellipsoid with half axes of 32, 30 and 16 mm.
    const double r = std::sqrt(p[0] * p[0] / (32.0 * 32) + p[1] * p[1] / (30.0 * 30) + p[2] * p[2] / (16.0 * 16));
    // A soft edge: close to 300 inside, 150 on the surface and towards 0 outside.
    double v = 300 / (1 + std::exp((r - 1) * 20));
    for (const Blob& b : blobs) {
        const double dx = p[0] - b.centre[0], dy = p[1] - b.centre[1], dz = p[2] - b.centre[2];
        v += b.value * std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * b.sigma * b.sigma));
    }
    return v;
}

// The series: volume t shows the head moved so that reference position p shows what
// head(moves[t](p)) holds; the middle volume does not move.
struct Series {
    static constexpr int32_t X = 40, Y = 40, Z = 16, T = 5;
    static constexpr float xmm = 2, ymm = 2, zmm = 3;
    // Each move is three angles in radians followed by three shifts in mm. The empty one in the
    // middle is the identity.
    std::vector<RigidTransform> moves = {
        {1 * kDegree, -2 * kDegree, 3 * kDegree, 6, -4, 2},
        {-2 * kDegree, 1 * kDegree, -1.5 * kDegree, -3, 5, -1.5},
        {},
        {0.5 * kDegree, 2 * kDegree, -3 * kDegree, 2, 6, 3},
        {3 * kDegree, 0, 2 * kDegree, -6, -2, 0},
    };
    std::vector<float> voxels;
    // Samples the formula itself at the moved positions, so the input carries no interpolation
    // error. x runs fastest, then y, z and the volume, the order on which the index in mismatch
    // relies.
    Series() {
        for (const RigidTransform& move : moves)
            for (int32_t z = 0; z < Z; ++z)
                for (int32_t y = 0; y < Y; ++y)
                    for (int32_t x = 0; x < X; ++x)
                        voxels.push_back(static_cast<float>(head(applyRigid(move, position(x, y, z)))));
    }
    static Point3 position(int32_t x, int32_t y, int32_t z) {
        // The origin is the middle of the grid: with 40 voxels of 2 mm, x runs from -39 to 39 mm.
        return {(x - (X - 1) * 0.5) * xmm, (y - (Y - 1) * 0.5) * ymm, (z - (Z - 1) * 0.5) * zmm};
    }
    static constexpr size_t size() { return size_t{X} * Y * Z; }
    // The result only views the given vector, which must outlive it and keep its storage.
    RigidVolume volume(int32_t t, const std::vector<float>& all) const {
        return {X, Y, Z, xmm, ymm, zmm, std::span<const float>(all).subspan(t * size(), size())};
    }
    std::vector<int16_t> rounded() const {
        std::vector<int16_t> v;
        for (float f : voxels) v.push_back(static_cast<int16_t>(std::lround(f)));
        return v;
    }
    // Root mean square difference of volume t to the middle one, inside the part of the field
    // of view that every volume covers.
    template <typename V>
    static double mismatch(const std::vector<V>& all, int32_t t) {
        double sum = 0;
        int64_t n = 0;
        // Leaves out 12 mm on every side, as 4 voxels of 3 mm or 6 of 2 mm, because voxels near
        // the border may have come from outside the moved volume. This leaves 28 x 28 x 8 voxels.
        for (int32_t z = 4; z < Z - 4; ++z)
            for (int32_t y = 6; y < Y - 6; ++y)
                for (int32_t x = 6; x < X - 6; ++x) {
                    const size_t i = x + size_t{X} * (y + size_t{Y} * z);
                    const double d = static_cast<double>(all[t * size() + i]) - all[2 * size() + i];
                    sum += d * d;
                    ++n;
                }
        return std::sqrt(sum / static_cast<double>(n));
    }
};

// How far, in voxels along the worst axis, the found transform leaves a corner of the head.
double residualVoxels(const RigidTransform& move, const RigidTransform& found) {
    double worst = 0;
    for (double sx : {-1.0, 1.0})
        for (double sy : {-1.0, 1.0})
            for (double sz : {-1.0, 1.0}) {
                // Corners of a box about the size of the head; being far from the centre, they
                // show an error in the angles most strongly.
                const Point3 p = {30 * sx, 28 * sy, 15 * sz};
                // found maps the reference into the moved volume, whose p shows head(move(p)).
                const Point3 q = applyRigid(move, applyRigid(found, p));
                // Dividing by the voxel size makes the axes comparable: half a voxel is 1 mm in x
                // and y but 1.5 mm in z.
                worst = std::max({worst, std::abs(q[0] - p[0]) / Series::xmm, std::abs(q[1] - p[1]) / Series::ymm,
                                  std::abs(q[2] - p[2]) / Series::zmm});
            }
    return worst;
}

TEST(RigidRegistration, RecoversKnownMovesWithinHalfAVoxel) {
    const Series s;
    for (RegistrationCost cost : {RegistrationCost::MutualInformation, RegistrationCost::LeastSquares}) {
        // The reference is given once, and the same object then aligns all five volumes, the
        // unmoved one included.
        const RigidRegistration registration(s.volume(2, s.voxels), cost);
        for (int32_t t = 0; t < Series::T; ++t) {
            const RigidTransform found = registration.align(s.volume(t, s.voxels));
            EXPECT_LT(residualVoxels(s.moves[t], found), 0.5)
                << "volume " << t << (cost == RegistrationCost::LeastSquares ? " least squares" : " mutual information");
        }
    }
}


// elastix's rigid registration of one volume to the middle one; its result volume.
std::vector<float> elastixResult(const Series& s, int32_t t, const fs::path& folder) {
    auto write = [&](int32_t volume, const std::string& name) {
        ImageVolume v{Series::X, Series::Y, Series::Z, 1, Series::xmm, Series::ymm, Series::zmm,
                      std::vector<float>(s.voxels.begin() + volume * Series::size(),
                                         s.voxels.begin() + (volume + 1) * Series::size())};
        EXPECT_EQ(writeNiftiGz((folder / name).string(), v, NiftiType::Float32), "");
    };
    write(2, "fixed.nii.gz");
    write(t, "moving.nii.gz");
    // The temporary stream closes at the end of the statement, so the parameters are completely on
    // disk before elastix starts. The transform is rigid, and interpolation of order 1 makes the
    // resampling linear.
    std::ofstream(folder / "rigid.txt") << R"((FixedInternalImagePixelType "float")
(MovingInternalImagePixelType "float")
(FixedImageDimension 3)
(MovingImageDimension 3)
(Registration "MultiResolutionRegistration")
(FixedImagePyramid "FixedSmoothingImagePyramid")
(MovingImagePyramid "MovingSmoothingImagePyramid")
(Interpolator "BSplineInterpolator")
(ResampleInterpolator "FinalBSplineInterpolator")
(Resampler "DefaultResampler")
(BSplineInterpolationOrder 1)
(FinalBSplineInterpolationOrder 1)
(Optimizer "AdaptiveStochasticGradientDescent")
(Transform "EulerTransform")
(AutomaticScalesEstimation "true")
(AutomaticTransformInitialization "false")
(HowToCombineTransforms "Compose")
(Metric "AdvancedMattesMutualInformation")
(NumberOfHistogramBins 32)
(NumberOfResolutions 3)
(MaximumNumberOfIterations 400)
(ImageSampler "RandomCoordinate")
(NumberOfSpatialSamples 4000)
(NewSamplesEveryIteration "true")
(DefaultPixelValue 0)
(WriteResultImage "true")
(ResultImagePixelType "float")
(ResultImageFormat "nii")
)";
    ProcessOptions run;
    run.program = (fs::path(QV_APP_BIN_DIR) / "elastix").string();
    run.arguments = {"-f", (folder / "fixed.nii.gz").string(), "-m", (folder / "moving.nii.gz").string(),
                     "-p", (folder / "rigid.txt").string(), "-out", folder.string()};
    const RunResult r = runProcess(run, std::chrono::minutes(5));
    EXPECT_TRUE(r.ok()) << r.error;
    ImageVolume result;
    // The name follows from the parameters: index 0 for the only parameter file, and the format
    // "nii".
    EXPECT_EQ(readImageVolume((folder / "result.0.nii").string(), result), "");
    return result.voxels;
}

TEST(McflirtProgram, MotionCorrectionStepAlignsTheSeriesAsWellAsElastix) {
    test::BuiltToolsApp app({"mcflirt"});
    const Series s;
    std::vector<int16_t> buffer = s.rounded();
    const std::vector<int16_t> before = buffer;
    const FslStepResult result =
        DOMOCO(buffer, Series::X, Series::Y, Series::Z, Series::T, Series::xmm, Series::ymm, Series::zmm, app.settings);
    ASSERT_TRUE(result.done()) << result.message;

    // The middle volume is the reference and stays as it was.
    EXPECT_TRUE(std::equal(buffer.begin() + 2 * Series::size(), buffer.begin() + 3 * Series::size(),
                           before.begin() + 2 * Series::size()));
    // Each moved volume must lose more than seven eighths of its difference to the middle one.
    for (int32_t t : {0, 1, 3, 4}) {
        EXPECT_LT(Series::mismatch(buffer, t), Series::mismatch(before, t) / 8) << "volume " << t;
    }

    // elastix on the first volume, the one moved furthest: ours matches at least about as well.
    test::FreshFolder folder;
    // Laid out as a small series of three: our result, that of elastix and the reference. The
    // reference has to be at index 2, where mismatch looks for it.
    std::vector<float> pair(3 * Series::size());
    std::copy(buffer.begin(), buffer.begin() + Series::size(), pair.begin());
    const std::vector<float> elastix = elastixResult(s, 0, folder.path());
    // Must hold before the copy below, which would otherwise write past its slot or leave it
    // partly zero.
    ASSERT_EQ(elastix.size(), Series::size());
    std::copy(elastix.begin(), elastix.end(), pair.begin() + Series::size());
    std::copy(s.voxels.begin() + 2 * Series::size(), s.voxels.begin() + 3 * Series::size(),
              pair.begin() + 2 * Series::size());
    const double ours = Series::mismatch(pair, 0), theirs = Series::mismatch(pair, 1);
    // The fixed 2.0 leaves room when both differences are small: if elastix reaches 4, ours may be
    // up to 8.
    EXPECT_LT(ours, 1.5 * theirs + 2.0) << "ours " << ours << ", elastix " << theirs;
}

TEST(McflirtProgram, FloatInputGivesFloatOutput) {
    test::FreshFolder folder;
    const Series s;
    ImageVolume in{Series::X, Series::Y, Series::Z, Series::T, Series::xmm, Series::ymm, Series::zmm, s.voxels};
    ASSERT_EQ(writeNiftiGz((folder / "vol.nii.gz").string(), in, NiftiType::Float32), "");
    std::ostringstream err;
    // Calls the program's function within the test process. The output is named without an
    // extension, and .nii.gz is added to it.
    ASSERT_EQ(runMcflirt({"-in", (folder / "vol.nii.gz").string(), "-o", (folder / "rvol").string(), "-cost",
                          "leastsquares"},
                         err),
              0)
        << err.str();
    ImageVolume out;
    ASSERT_EQ(readImageVolume((folder / "rvol.nii.gz").string(), out), "");
    EXPECT_FALSE(out.integral);
    ASSERT_EQ(out.voxels.size(), s.voxels.size());
    EXPECT_LT(Series::mismatch(out.voxels, 4), Series::mismatch(s.voxels, 4) / 8);
}

// Results larger than one compressed piece: the pieces in order are one gzip member whose
// check sum and length hold, and every value comes back, Int16 rounded half to even and
// saturated.
TEST(NiftiFile, ResultsWrittenInPiecesReadBackWhole) {
    test::FreshFolder folder;
    // 1146880 values in all, about 2.3 MB as Int16 and 4.6 MB as Float32.
    ImageVolume v{128, 128, 35, 2, 1, 1, 2.5f, {}};
    v.voxels.resize(static_cast<size_t>(v.volumeSize() * v.T));
    // Mixes halves, negatives and values beyond the Int16 range. Index 0 gives 39997.5, which
    // saturates to 32767, and index 2 gives -1.5, which rounds to -2.
    for (size_t i = 0; i < v.voxels.size(); ++i) v.voxels[i] = static_cast<float>(i % 70001) * 0.5f - 2.5f + (i % 3 ? 0 : 40000);
    for (NiftiType type : {NiftiType::Int16, NiftiType::Float32}) {
        const std::string name = (folder / (type == NiftiType::Int16 ? "i.nii.gz" : "f.nii.gz")).string();
        ASSERT_EQ(writeNiftiGz(name, v, type), "");
        ImageVolume back;
        ASSERT_EQ(readImageVolume(name, back), "");
        ASSERT_EQ(back.voxels.size(), v.voxels.size());
        EXPECT_EQ(back.T, 2);
        EXPECT_EQ(back.zmm, 2.5f);
        size_t wrong = 0;
        for (size_t i = 0; i < v.voxels.size(); ++i) {
            // nearbyint follows the current rounding mode, by default half to even, as the writer
            // is expected to do.
            const float expected =
                type == NiftiType::Int16 ? std::clamp(std::nearbyint(v.voxels[i]), -32768.0f, 32767.0f) : v.voxels[i];
            // Counts the differences so that a broken file gives one failure instead of a million.
            wrong += back.voxels[i] != expected;
        }
        EXPECT_EQ(wrong, 0u) << name;
    }
}

TEST(McflirtProgram, BadCommandLinesFailAndWriteNothing) {
    test::FreshFolder folder;
    const Series s;
    const std::string in = (folder / "vol.img").string(), out = (folder / "rvol.img").string();
    // A valid input, so that in the first five cases only the command line can be the reason for
    // the failure.
    ASSERT_EQ(writeAnalyzeVolume(in, s.rounded(), Series::X, Series::Y, Series::Z, Series::T, 2, 2, 3), "");
    const std::vector<std::vector<std::string>> cases = {
        {"-in", in, "-o", out, "-cost", "mutualinfo", "-plots"},  // unknown option
        {"-in", in, "-o", out, "-cost", "normcorr"},              // unknown cost
        {"-in", in, "-o"},                                        // value missing
        {"-in", in},                                              // no output
        {in, out},                                                // no options
        {"-in", (folder / "none.img").string(), "-o", out},       // missing input
    };
    for (const auto& args : cases) {
        std::ostringstream err;
        EXPECT_NE(runMcflirt(args, err), 0) << args.back();
        EXPECT_FALSE(err.str().empty());
        // Looks for .nii.gz although the commands name rvol.img, since that is the form in which
        // the program writes its result.
        EXPECT_FALSE(fs::exists(folder / "rvol.nii.gz"));
    }
}

}  // namespace
}  // namespace qv
