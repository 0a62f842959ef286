// The worker programs run as the perfusion program runs them: their results against the
// per-voxel functions in this process, their command lines, files and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>

#include "perfusion/CurveDeconvolution.h"
#include "perfusion/VoxelCurves.h"
#include "support/PerfusionPhantom.h"
#include "support/WorkerFixtures.h"
#include "workers/QuennelFit.h"
#include "workers/SlabDeconvolution.h"
#include "workers/TireloFit.h"
#include "workers/WorkerError.h"
#include "workers/WorkerFiles.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Compares the stored bits, not the values: 0.0f and -0.0f count as different, and a NaN equals a
// NaN with the same bits. The sizes are compared first because memcmp reads as many bytes as a
// holds from both vectors.
bool sameBytes(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The concentration curves the perfusion program fits in its own process, in slab order.
std::vector<float> fittedInProcess(const test::SlabFixture& f, int32_t perfOffset) {
    const SlabShape& shape = f.shape;
    // Voxels skipped below keep these zeros, so the expected result is zero over the whole curve
    // of an unselected voxel.
    std::vector<float> out(shape.values(), 0.0f);
    std::vector<float> curve(static_cast<std::size_t>(shape.T));
    for (std::size_t v = 0; v < shape.voxels(); ++v) {
        const std::size_t at = shape.curveStart(v);
        const int16_t s0 = f.samples[at];
        // Only the first sample selects a voxel, and both bounds are exclusive: 1 and 2047 are
        // fitted, 0 and 2048 are not. The upper bound must match the "2048" that workerArguments
        // puts on the command line.
        if (!(0 < s0 && s0 < 2048)) continue;
        // The frames of one voxel lie sliceSize() values apart. The subtraction is done in int, so
        // it cannot overflow int16_t, and the difference is exact in float: a sample of 120 over a
        // first sample of 80 gives 40.
        for (std::size_t t = 0; t < curve.size(); ++t) curve[t] = static_cast<float>(f.samples[at + t * shape.sliceSize()] - s0);
        // The fit works in place: curve goes in as differences from the first sample and is copied
        // out as the fitted curve.
        fitVoxelCurve(curve, f.ttp[v], perfOffset);
        for (std::size_t t = 0; t < curve.size(); ++t) out[at + t * shape.sliceSize()] = curve[t];
    }
    return out;
}

// Inputs and the programs' working folder are kept apart, so a listing of work_ shows just what a
// program left there plus what a test put there itself.
class WorkerPrograms : public ::testing::Test {
protected:
    // Also called directly by the command line test, to rebuild the folders for each case. The
    // fixed seed makes every rebuild give the same slab.
    void SetUp() override {
        in_ = dir_.path() / "in";
        work_ = dir_.path() / "work";
        fs::create_directories(in_);
        fs::create_directories(work_);
        slab_ = test::makeSlab(shape_, 11);
        test::writeRaw(in_ / "ImgFile3.img", slab_.samples);
        test::writeRaw(in_ / "ImgFile3.ttp", slab_.ttp);
    }
    std::string slabFile() const { return (in_ / "ImgFile3.img").string(); }

    test::TempFolder dir_;
    fs::path in_, work_;
    // 7 × 5 × 3 = 105 voxels of 40 frames, 4200 values. The four sizes all differ, so mixed-up
    // axes are not hidden by equal lengths.
    SlabShape shape_{7, 5, 3, 40};
    test::SlabFixture slab_;
};

TEST_F(WorkerPrograms, FitAndDeconvolutionEqualThePerfusionProgramsOwnPerVoxelWorkByteForByte) {
    const int32_t perfOffset = 3;
    const test::WorkerRun fit = test::runWorker("MTTirelo", test::workerArguments(slabFile(), shape_, perfOffset, "CT"), work_);
    // An assertion, not an expectation, because the lines below read the file that a successful
    // run writes.
    ASSERT_EQ(fit.status, 0) << fit.output;
    EXPECT_EQ(fit.output, "");
    const std::vector<float> fitted = test::readFloatFile(work_ / "ImgFile3-gf.cmt");
    const std::vector<float> expected = fittedInProcess(slab_, perfOffset);
    EXPECT_TRUE(sameBytes(fitted, expected));
    // Not vacuous: most selected voxels were fitted, the unselected ones are all zero.
    std::size_t nonZero = 0;
    for (float v : fitted) nonZero += v != 0.0f;
    // In makeSlab's pattern 29 of the 105 voxels fail the selection, which leaves 76 × 40 = 3040
    // values that can be non-zero. The bound is 4200 / 3 = 1400.
    EXPECT_GT(nonZero, shape_.values() / 3);

    // The deconvolution of those curves, by the arterial curve in the working folder.
    test::writeRaw(in_ / "ImgFile3.img", fitted);
    test::writeRaw(in_ / "ImgFile3.bat", slab_.bat);
    const std::vector<float> aif = test::arterialCurve(shape_.T);
    test::writeRaw(work_ / "aif.img", aif);
    const test::WorkerRun deconvolution = test::runWorker("Dravik", test::workerArguments(slabFile(), shape_, perfOffset, "T1"), work_);
    ASSERT_EQ(deconvolution.status, 0) << deconvolution.output;
    // Starts as a copy of the input because a voxel for which deconvolveCurve returns false must
    // come out with its fitted curve unchanged.
    std::vector<float> deconvolved = fitted;
    const ArterialSpectrum arterial = arterialSpectrum(aif);
    std::vector<float> curve(static_cast<std::size_t>(shape_.T));
    for (std::size_t v = 0; v < shape_.voxels(); ++v) {
        const std::size_t at = shape_.curveStart(v);
        for (std::size_t t = 0; t < curve.size(); ++t) curve[t] = fitted[at + t * shape_.sliceSize()];
        if (!deconvolveCurve(curve, arterial, slab_.bat[v])) continue;
        for (std::size_t t = 0; t < curve.size(); ++t) deconvolved[at + t * shape_.sliceSize()] = curve[t];
    }
    const std::vector<float> result = test::readFloatFile(work_ / "ImgFile3-deconv.cmt");
    EXPECT_TRUE(sameBytes(result, deconvolved));
    // Without this, a deconvolution that refused every voxel on both sides would pass the
    // comparison above.
    EXPECT_FALSE(sameBytes(result, fitted));

    // Quennel's program and its work in this process agree too; only the results are left.
    test::writeRaw(in_ / "ImgFile3.img", slab_.samples);
    ASSERT_EQ(test::runWorker("Quennel", test::workerArguments(slabFile(), shape_, perfOffset, "-1"), work_).status, 0);
    // These fields repeat the offset, upper bound and ninth argument of the command line above, so
    // both sides work from the same settings.
    WorkerArguments a;
    a.PERFOFFSET = perfOffset;
    a.HIGHDISPTHR = 2048;
    a.MODALITY = "-1";
    EXPECT_TRUE(sameBytes(test::readFloatFile(work_ / "ImgFile3-gf.cmt"),
                          quennelSlab(shape_, slab_.samples, slab_.ttp, quennelSettings(a))));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(work_)) left.push_back(e.path().filename().string());
    // directory_iterator gives no particular order. Three runs leave only two results because
    // Quennel writes to the same -gf.cmt name as MTTirelo.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ImgFile3-deconv.cmt", "ImgFile3-gf.cmt", "aif.img"}));
}

// How each program answers its command line and its files.
TEST_F(WorkerPrograms, CommandLinesAndInputFiles) {
    using Args = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string program;
        std::function<void(Args&, const fs::path& in, const fs::path& work)> prepare;
        int status;
        bool result;
        std::string output;  // the first line, when given
    };
    // Gives Dravik a complete set of valid float inputs under a name of their own and points the
    // first argument at them. A case calls it first and then spoils one thing, so the failure
    // comes from that thing alone.
    const auto floats = [&](Args& a, const fs::path& in, const fs::path& work) {
        test::writeRaw(in / "Curves.img", std::vector<float>(shape_.values(), 1.0f));
        test::writeRaw(in / "Curves.bat", slab_.bat);
        test::writeRaw(work / "aif.img", test::arterialCurve(shape_.T));
        a[0] = (in / "Curves.img").string();
    };
    // Each case edits a valid argument list: a[0] is the slab file, a[1] to a[3] the sizes X, Y
    // and Z, a[4] the frames, a[5] the offset and a[8] the ninth word. The short file has 8399
    // bytes where 4200 samples need 8400; the long one has a whole sample too many. Failures are
    // expected as status 1 from MTTirelo and Dravik and 217 from Quennel.
    const Case cases[] = {
        {"-h", "MTTirelo", [](Args& a, auto&, auto&) { a = {"-h"}; }, 0, false, "Usage: MTTirelo -h"},
        {"--help after the arguments", "Dravik", [](Args& a, auto&, auto&) { a.push_back("--help"); }, 0, false,
         "Usage: Dravik -h"},
        {"an unknown option", "MTTirelo", [](Args& a, auto&, auto&) { a[5] = "-1"; }, 1, false, ""},
        {"a size that is no number", "MTTirelo", [](Args& a, auto&, auto&) { a[1] = "7x"; }, 1, false, ""},
        {"no frames", "Dravik", [&](Args& a, auto& in, auto& w) { floats(a, in, w); a[4] = "0"; }, 1, false, ""},
        {"eight arguments: log formula", "MTTirelo", [](Args& a, auto&, auto&) { a.pop_back(); }, 0, true, ""},
        {"eight arguments: no factor", "Quennel", [](Args& a, auto&, auto&) { a.pop_back(); }, 217, false, ""},
        {"a negative size", "Quennel", [](Args& a, auto&, auto&) { a[3] = "-3"; }, 217, false, ""},
        {"any ninth word", "Dravik", [&](Args& a, auto& in, auto& w) { floats(a, in, w); a[8] = "anything"; }, 0, true, ""},
        {"a short slab file", "MTTirelo",
         [&](Args&, auto& in, auto&) { fs::resize_file(in / "ImgFile3.img", shape_.values() * 2 - 1); }, 1, false, ""},
        {"a long slab file", "MTTirelo",
         [&](Args&, auto& in, auto&) { fs::resize_file(in / "ImgFile3.img", shape_.values() * 2 + 2); }, 1, false, ""},
        {"sizes that do not describe the file", "MTTirelo", [](Args& a, auto&, auto&) { a[3] = "2"; }, 1, false, ""},
        {"no companion map", "MTTirelo", [](Args&, auto& in, auto&) { fs::remove(in / "ImgFile3.ttp"); }, 1, false, ""},
        {"no arterial curve", "Dravik", [&](Args& a, auto& in, auto& w) { floats(a, in, w); fs::remove(w / "aif.img"); },
         1, false, ""},
        {"a log baseline of no frames", "MTTirelo", [](Args& a, auto&, auto&) { a[5] = "0"; a[8] = "T2"; }, 1, false, ""},
        {"a log baseline of no frames", "Quennel", [](Args& a, auto&, auto&) { a[5] = "0"; }, 217, false, ""},
        {"a slab of no slices", "MTTirelo",
         [](Args& a, auto& in, auto&) {
             // The files must be emptied along with the size, since a file longer than its sizes
             // describe is refused.
             a[3] = "0";
             test::writeRaw(in / "ImgFile3.img", std::vector<int16_t>());
             test::writeRaw(in / "ImgFile3.ttp", std::vector<float>());
         },
         0, true, ""},
        {"no columns", "Dravik",
         [&](Args& a, auto& in, auto& w) {
             // Has to come first: it writes full-sized files, which the empty ones below then
             // replace.
             floats(a, in, w);
             a[1] = "0";
             test::writeRaw(in / "Curves.img", std::vector<float>());
             test::writeRaw(in / "Curves.bat", std::vector<float>());
         },
         0, true, ""},
    };
    for (const Case& c : cases) {
        // Names the program as well, because two cases share the same description.
        SCOPED_TRACE(c.program + ": " + c.what);
        // A result or input left by the previous case would be counted in this one, so both
        // folders are emptied before SetUp fills them again.
        fs::remove_all(work_);
        fs::remove_all(in_);
        SetUp();
        // Quennel takes a numeric factor as its ninth argument where MTTirelo takes a formula
        // name.
        Args args = test::workerArguments(slabFile(), shape_, 3, c.program == "Quennel" ? "1" : "CT");
        c.prepare(args, in_, work_);
        const test::WorkerRun run = test::runWorker(c.program, args, work_);
        EXPECT_EQ(run.status, c.status) << run.output;
        // The whole output must be this one line; runWorker ends each relayed line with a newline.
        if (!c.output.empty()) {
            EXPECT_EQ(run.output, c.output + "\n");
        }
        if (c.status != 0) {
            EXPECT_NE(run.output, "");
        }
        std::size_t results = 0;
        for (const auto& e : fs::directory_iterator(work_)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 4 && name.ends_with(".cmt")) {
                ++results;
                const bool empty = args[1] == "0" || args[3] == "0";
                // Results are 4-byte floats, 4200 × 4 = 16800 bytes, though the input samples take
                // 2 bytes. A slab without voxels still gives a result file, of length 0.
                EXPECT_EQ(fs::file_size(e.path()), empty ? 0u : shape_.values() * 4);
            } else {
                EXPECT_EQ(name, "aif.img");  // no temporary file is left behind
            }
        }
        EXPECT_EQ(results, c.result ? 1u : 0u);
    }
}

// The workers share their slab's rows among threads: every formula's result, and the
// deconvolution's, is the same byte for byte whatever the number of threads, and a failure in
// any thread still ends the work.
TEST(SlabThreads, ResultsDoNotDependOnTheNumberOfThreads) {
    // 7 × 3 = 21 rows: 2 and 5 threads cannot share them evenly, and 64 threads are more than
    // there are rows.
    const SlabShape shape{9, 7, 3, 40};
    const test::SlabFixture slab = test::makeSlab(shape, 5);
    const std::vector<float> aif = test::arterialCurve(shape.T);
    for (const char* formula : {"CT", "T2", ""}) {
        SCOPED_TRACE(std::string("formula \"") + formula + "\"");
        WorkerArguments a;
        a.PERFOFFSET = 3;
        a.HIGHDISPTHR = 2048;
        a.MODALITY = formula;
        const std::vector<float> single = fitSlab(shape, slab.samples, slab.ttp, tireloSettings(a), 1);
        // deconvolveSlab overwrites the curves it is given, so it gets a copy and single stays as
        // the reference.
        std::vector<float> deconvolvedSingle = single;
        deconvolveSlab(shape, deconvolvedSingle, slab.bat, aif, 1);
        EXPECT_FALSE(sameBytes(deconvolvedSingle, single));
        for (const int threads : {2, 5, 64}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const std::vector<float> fitted = fitSlab(shape, slab.samples, slab.ttp, tireloSettings(a), threads);
            EXPECT_TRUE(sameBytes(fitted, single));
            // Starts from the single-threaded fit, so a difference here can come only from the
            // deconvolution.
            std::vector<float> deconvolved = single;
            deconvolveSlab(shape, deconvolved, slab.bat, aif, threads);
            EXPECT_TRUE(sameBytes(deconvolved, deconvolvedSingle));
        }
    }
    WorkerArguments noBaseline;
    noBaseline.HIGHDISPTHR = 2048;
    // An exception that escaped a thread's own function would end the process, so the error has to
    // reach the caller as a WorkerError.
    EXPECT_THROW(fitSlab(shape, slab.samples, slab.ttp, tireloSettings(noBaseline), 4), WorkerError);
}

TEST(WorkerFileNames, CompanionAndResultNames) {
    struct Case {
        std::string slab, companion, result;
    };
    // Only the last extension of the file name goes: x.y.img keeps x.y, and the dot in the folder
    // a.b is not taken for one. The result name drops the slab's folder.
    const Case cases[] = {
        {"/a/Temp/ImgFile3.img", "/a/Temp/ImgFile3.ttp", "/w/ImgFile3-gf.cmt"},
        {"/elsewhere/ImgFileEof.img", "/elsewhere/ImgFileEof.ttp", "/w/ImgFileEof-gf.cmt"},
        {"/a.b/slab", "/a.b/slab.ttp", "/w/slab-gf.cmt"},
        {"rel/x.y.img", "rel/x.y.ttp", "/w/x.y-gf.cmt"},
        {"plain", "plain.ttp", "/w/plain-gf.cmt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replaceExtension(c.slab, ".ttp"), c.companion);
        EXPECT_EQ(resultFilePath("/w", c.slab, "-gf.cmt"), c.result);
    }
}

TEST(LogFormula, FactorBaselineAndNonPositiveSamples) {
    // With two baseline frames the mean is 100, so 50 gives log 0.5 and 200 gives log 2. The
    // samples 0 and -5 have no logarithm and give 0, and the last 100 gives log 1 = 0.
    const std::vector<int16_t> s = {100, 100, 50, 200, 0, -5, 100};
    std::vector<float> c(s.size());
    logConcentrationCurve(s, 2, 1, c);
    EXPECT_EQ(c, (std::vector<float>{0.0f, 0.0f, static_cast<float>(std::log(0.5L)), static_cast<float>(std::log(2.0L)),
                                     0.0f, 0.0f, 0.0f}));
    std::vector<float> t2(s.size());
    logConcentrationCurve(s, 2, -1, t2);
    // Compared as values, so 0.0f and -0.0f are equal here, unlike in sameBytes.
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(t2[i], -c[i]);
    // The baseline mean of frames 0 … 2 is 250/3: every quotient is taken against it.
    logConcentrationCurve(s, 3, 1, c);
    // The quotient, 2.4, is rounded to float before the long double logarithm; the exact
    // comparison depends on that order.
    EXPECT_EQ(c[3], static_cast<float>(std::log(static_cast<long double>(200.0f / (250.0f / 3.0f)))));
    // A baseline mean at or below 0 gives no logarithm: the curve stays 0.
    const std::vector<int16_t> negative = {10, -30, 40};
    // The mean of 10 and -30 is -10. The curve is filled with 9 beforehand to show that the zeros
    // are written, not merely left alone.
    logConcentrationCurve(negative, 2, 1, c = std::vector<float>(3, 9.0f));
    EXPECT_EQ(c, std::vector<float>(3, 0.0f));
    EXPECT_THROW(logConcentrationCurve(s, 0, 1, c), WorkerError);
    // Eight baseline frames are one more than the seven samples.
    EXPECT_THROW(logConcentrationCurve(s, 8, 1, c), WorkerError);
}

}  // namespace
}  // namespace qv
