#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/FreshFolder.h"
#include "support/FslStandIn.h"
#include "tools/FslLauncher.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Runs = std::vector<std::vector<std::string>>;

// An application folder with the stand-in tools, and input volumes whose names hold blanks.
struct App {
    // Declared first because bin and data are built from it, and members are initialized in order
    // of declaration.
    test::FreshFolder root;
    fs::path bin = root / "app" / "bin";
    fs::path data = root / "my scans";
    FslSettings settings;
    App() {
        test::installFslStandIns(bin);
        fs::create_directories(data);
        settings.appFolder = (root / "app").string() + "/";
        settings.NBCPU = 2;
    }
    // Forms the path only; no volume is created there.
    std::string at(const std::string& name) const { return (data / name).string(); }
};

// The full registration of FSLFLIRT and FSLFLIRTALL.
std::vector<std::string> registration(const std::string& in, const std::string& ref, const std::string& out,
                                      const std::string& matrix) {
    // The order matters beyond this list: the first eight words, up to the matrix path, are what a
    // repeated plain registration is expected to use.
    return {"-in",    in,  "-ref",      ref, "-out", out, "-omat",     matrix, "-bins", "256", "-cost", "mutualinfo",
            "-searchrx", "-90", "90", "-searchry", "-90", "90", "-searchrz", "-90", "90", "-dof", "12", "-interp",
            "trilinear"};
}

struct Builder {
    const char* name;
    std::string tool;
    std::function<FslRun(const App&)> call;
    // Functions taking the App, because the paths are known only once its temporary folder exists.
    std::function<Runs(const App&)> runs;  // every run's words, in order
    bool sideBySide;                        // the order of the runs is not fixed
    std::string outputType;
    // Gives an empty string for the builders that report no output path, FSLFAST and FSLCLUSTER.
    std::function<std::string(const App&)> output;
};

// GoogleTest finds this by argument-dependent lookup and shows the name instead of the bytes of
// the struct.
void PrintTo(const Builder& b, std::ostream* out) { *out << b.name; }

std::vector<Builder> builders() {
    return {
        {"FSLMEAN", "fslmaths", [](const App& a) { return FSLMEAN(a.settings, a.at("t1 a.img")); },
         [](const App& a) { return Runs{{a.at("t1 a.img"), "-Tmean", a.at("wt1 a.img")}}; }, false, "NIFTI_GZ",
         [](const App& a) { return a.at("wt1 a.img"); }},
        {"FSLFLIRT", "flirt",
         [](const App& a) { return FSLFLIRT(a.settings, {a.at("t1 a.img"), a.at("t1 b.img")}, a.at("ref.img")); },
         [](const App& a) {
             // The second run reads the matrix that the first one writes, so this order is fixed.
             // The matrix takes the input's name with .mat in place of .img.
             return Runs{registration(a.at("t1 a.img"), a.at("ref.img"), a.at("wt1 a.img"), a.at("t1 a.mat")),
                         {"-in", a.at("t1 b.img"), "-ref", a.at("ref.img"), "-applyxfm", "-init", a.at("t1 a.mat"),
                          "-out", a.at("wt1 b.img")}};
         },
         false, "NIFTI_GZ", [](const App& a) { return a.at("wt1 a.img"); }},
        {"FSLFLIRTONE", "flirt", [](const App& a) { return FSLFLIRTONE(a.settings, a.at("t1 a.img"), a.at("ref.img")); },
         [](const App& a) {
             // The matrix name joins "inv" to the input's stem: "t1 a.img" looks for "invt1
             // a.mat", the name that FSLCONVERTXFM gives to the inverse of "t1 a.mat".
             return Runs{{"-in", a.at("t1 a.img"), "-ref", a.at("ref.img"), "-out", a.at("wt1 a.img"), "-init",
                          a.at("invt1 a.mat"), "-applyxfm"}};
         },
         false, "NIFTI_GZ", [](const App& a) { return a.at("wt1 a.img"); }},
        {"FSLCONVERTXFM", "convert_xfm", [](const App& a) { return FSLCONVERTXFM(a.settings, a.at("m 1.mat")); },
         [](const App& a) { return Runs{{"-omat", a.at("invm 1.mat"), "-inverse", a.at("m 1.mat")}}; }, false,
         "NIFTI_GZ", [](const App& a) { return a.at("invm 1.mat"); }},
        {"FSLFLIRTALL", "flirt",
         [](const App& a) {
             return FSLFLIRTALL(a.settings, {a.at("t1 a.img"), a.at("t1 b.img"), a.at("t1 c.nii.gz")},
                                a.at("ref.img"));
         },
         [](const App& a) {
             // Every volume is registered on its own here, with its own matrix. The third shows
             // that .nii.gz counts as one extension: "t1 c.nii.gz" leads to "t1 c.mat", not "t1
             // c.nii.mat".
             return Runs{registration(a.at("t1 a.img"), a.at("ref.img"), a.at("wt1 a.img"), a.at("t1 a.mat")),
                         registration(a.at("t1 b.img"), a.at("ref.img"), a.at("wt1 b.img"), a.at("t1 b.mat")),
                         registration(a.at("t1 c.nii.gz"), a.at("ref.img"), a.at("wt1 c.nii.gz"), a.at("t1 c.mat"))};
         },
         true, "NIFTI_GZ", [](const App& a) { return a.at("wt1 a.img"); }},
        {"FSLFLIRTISO", "flirt",
         [](const App& a) { return FSLFLIRTISO(a.settings, {a.at("t1 a.img"), a.at("t1 b.img")}); },
         [](const App& a) {
             // Each volume serves as its own reference, so the tool only resamples it to the given
             // voxel size. The reported output is that of the last volume, unlike FSLFLIRTALL,
             // which reports the first.
             return Runs{{"-in", a.at("t1 a.img"), "-ref", a.at("t1 a.img"), "-out", a.at("it1 a.img"), "-nosearch",
                          "-applyisoxfm", "1.2"},
                         {"-in", a.at("t1 b.img"), "-ref", a.at("t1 b.img"), "-out", a.at("it1 b.img"), "-nosearch",
                          "-applyisoxfm", "1.2"}};
         },
         true, "NIFTI_GZ", [](const App& a) { return a.at("it1 b.img"); }},
        {"FSLFLIRTISOONE", "flirt", [](const App& a) { return FSLFLIRTISOONE(a.settings, a.at("t1 a.img")); },
         [](const App& a) {
             return Runs{{"-in", a.at("t1 a.img"), "-ref", a.at("t1 a.img"), "-out", a.at("it1 a.img"), "-nosearch",
                          "-applyisoxfm", "1"}};
         },
         false, "NIFTI_PAIR", [](const App& a) { return a.at("it1 a.img"); }},
        {"FSLFLIRTANALYZE", "flirt",
         [](const App& a) {
             return FSLFLIRTANALYZE(a.settings, a.at("t1 a.img"), a.at("ref.img"), a.at("out 1.nii.gz"),
                                    a.at("m 1.mat"));
         },
         [](const App& a) {
             // The tool gets the output name as passed in, but with NIFTI_PAIR the reported result
             // is "out 1.img" in place of "out 1.nii.gz".
             return Runs{{"-in", a.at("t1 a.img"), "-ref", a.at("ref.img"), "-out", a.at("out 1.nii.gz"), "-init",
                          a.at("m 1.mat"), "-applyxfm"}};
         },
         false, "NIFTI_PAIR", [](const App& a) { return a.at("out 1.img"); }},
        {"FSLFLIRTISOVALUE", "flirt",
         [](const App& a) {
             return FSLFLIRTISOVALUE(a.settings, a.at("t1 a.img"), a.at("ref.img"), a.at("out 1.img"), 0.1f);
         },
         [](const App& a) {
             // The float 0.1f must be printed as "0.1", without the digits of its inexact binary
             // value.
             return Runs{{"-in", a.at("t1 a.img"), "-ref", a.at("ref.img"), "-out", a.at("out 1.img"), "-nosearch",
                          "-applyisoxfm", "0.1"}};
         },
         false, "NIFTI_PAIR", [](const App& a) { return a.at("out 1.img"); }},
        // The isotropic copy of b exists: b's scaling takes it.
        {"FSLSCALEINTENS", "fslmaths",
         [](const App& a) {
             // Written inside the call so that it exists in each new App, in the failure runs too.
             // It is stored as .nii.gz although the run names it with .img, so the lookup has to
             // go beyond the literal name.
             test::writeWholeFile(a.data / "it1 b.nii.gz", "iso");
             return FSLSCALEINTENS(a.settings, {a.at("t1 a.img"), a.at("t1 b.img"), a.at("t1 c.img")}, -3);
         },
         [](const App& a) {
             // The "s" goes before whichever input was taken: "t1 a.img" gives "st1 a.img", and
             // the isotropic "it1 b.img" gives "sit1 b.img".
             return Runs{{a.at("t1 a.img"), "-mul", "-3", a.at("st1 a.img")},
                         {a.at("it1 b.img"), "-mul", "-3", a.at("sit1 b.img")},
                         {a.at("t1 c.img"), "-mul", "-3", a.at("st1 c.img")}};
         },
         true, "NIFTI_GZ", [](const App& a) { return a.at("st1 c.img"); }},
        {"FSLFAST", "fast", [](const App& a) { return FSLFAST(a.settings, a.at("t1 a.nii.gz"), 3); },
         [](const App& a) { return Runs{{"-g", "-n", "3", a.at("t1 a.nii.gz")}}; }, false, "NIFTI_GZ",
         [](const App&) { return std::string(); }},
        {"FSLCLUSTER", "cluster", [](const App& a) { return FSLCLUSTER(a.settings, a.at("z 1.nii.gz"), 2.5f); },
         [](const App& a) { return Runs{{"-i", a.at("z 1.nii.gz"), "-t", "2.5", "-o", a.at("cl_z 1.nii.gz")}}; },
         false, "NIFTI_GZ", [](const App&) { return std::string(); }},
    };
}

// Holds no state of its own; the App objects live inside the test body so that each scenario
// starts anew.
class FslBuilder : public ::testing::TestWithParam<Builder> {};

// Each builder's exact words, environment and output; then the same builder with its tool
// missing, failing, hanging and ending without its result: always a failure that names the
// tool, never a success.
TEST_P(FslBuilder, WordsResultsAndEveryWayTheToolCanFail) {
    const Builder& b = GetParam();
    {
        App app;
        const FslRun r = b.call(app);
        EXPECT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.output, b.output(app));
        Runs runs = test::standInRuns(app.bin, b.tool);
        Runs expected = b.runs(app);
        // Sorting both lists ignores which run was recorded first, but still compares the words
        // within a run in order and notices a missing or doubled run.
        if (b.sideBySide) {
            std::sort(runs.begin(), runs.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(runs, expected);
        const auto env = test::standInEnvironment(app.bin, b.tool);
        EXPECT_NE(std::find(env.begin(), env.end(), "FSLOUTPUTTYPE=" + b.outputType), env.end());
    }
    struct Failure {
        const char* mode;  // "missing": the tool is not installed
        std::string says;
    };
    // The text is what must follow the tool's name in the failure message.
    for (const Failure& f : {Failure{"missing", " could not be started"}, Failure{"fail", " ended with exit code 3"},
                             Failure{"hang", " did not end in time"}, Failure{"nooutput", " ended without writing "}}) {
        SCOPED_TRACE(f.mode);
        App app;
        // Only the hanging tool meets the limit: the others end in time however busy the machine.
        if (f.mode == std::string("hang")) app.settings.timeLimit = std::chrono::milliseconds(200);
        if (f.mode == std::string("missing"))
            fs::remove(app.bin / b.tool);
        else
            test::setStandInMode(app.bin, b.tool, f.mode);
        // The same call as in the successful part, so only the state of the tool can change the
        // outcome.
        const FslRun r = b.call(app);
        EXPECT_FALSE(r.ok());
        // Searching from position 0 backwards can match only at the start, so the message must
        // begin with, for example, "flirt ended with exit code 3".
        EXPECT_EQ(r.failure.rfind(b.tool + f.says, 0), 0u) << r.failure;
    }
}

// The builder's name becomes the test's suffix, so it has to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Table, FslBuilder, ::testing::ValuesIn(builders()),
                         [](const ::testing::TestParamInfo<Builder>& info) { return std::string(info.param.name); });

// A registration whose result is under 30000 bytes is run again with only its first words
// before the matrix is applied.
TEST(FslBuilders, SmallRegistrationResultIsRegisteredAgainPlainly) {
    App app;
    test::setStandInMode(app.bin, "flirt", "small");
    const FslRun r = FSLFLIRT(app.settings, {app.at("t1 a.img"), app.at("t1 b.img")}, app.at("ref.img"));
    EXPECT_TRUE(r.ok()) << r.failure;
    const std::vector<std::string> full =
        registration(app.at("t1 a.img"), app.at("ref.img"), app.at("wt1 a.img"), app.at("t1 a.mat"));
    // Three runs in a fixed order: the full registration, the same one cut after "-omat" and its
    // path, then the second volume with the resulting matrix.
    const Runs expected = {full,
                           std::vector<std::string>(full.begin(), full.begin() + 8),
                           {"-in", app.at("t1 b.img"), "-ref", app.at("ref.img"), "-applyxfm", "-init",
                            app.at("t1 a.mat"), "-out", app.at("wt1 b.img")}};
    EXPECT_EQ(test::standInRuns(app.bin, "flirt"), expected);
    // The file is looked up as .nii.gz because the output type is NIFTI_GZ, although the words
    // name .img. Its 100 bytes are far below the 30000 that cause the repeat.
    EXPECT_EQ(GETFILESIZEINBYTES(app.at("wt1 a.nii.gz")), 100);
}

TEST(FslBuilders, FileSizeOrWhyThereIsNone) {
    test::FreshFolder dir;
    test::writeWholeFile(dir / "f", std::string(1234, 'x'));
    EXPECT_EQ(GETFILESIZEINBYTES((dir / "f").string()), 1234);
    // A missing file gives -1, which keeps it apart from an empty size of 0.
    EXPECT_EQ(GETFILESIZEINBYTES((dir / "absent").string()), -1);
    EXPECT_EQ(GETFILESIZEINBYTES(dir.path().string()), 0);  // there, but not a file to open
}

}  // namespace
}  // namespace qv
