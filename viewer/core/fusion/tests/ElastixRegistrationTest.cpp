/*
 * Tests the affine registration on small synthetic volumes, from the call down to the files left
 * behind. One test runs the real programs and compares the centre of a bright blob before and
 * after. The others install a script under both program names, which logs how it was called and
 * then succeeds or breaks as a mode file tells it. All of them work in an application folder with
 * an awkward path and check that another tool's file in Temp survives alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FreshFolder.h"
#include "viewer/core/fusion/ElastixRegistration.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kX = 64, kY = 64, kZ = 32;
constexpr size_t kVolume = static_cast<size_t>(kX) * kY * kZ;
// The feature: the brightest blob, centred on this voxel of the target.
constexpr std::array<double, 3> kFeature = {20, 30, 12};

// A textured head-like volume of 1 x 1 x 2 mm voxels seen from (dx, dy, dz) voxels away:
// a smooth background pattern, three dim blobs and the bright feature.
std::vector<int16_t> texturedVolume(double dx, double dy, double dz) {
    // The centre is in voxels, the radius in millimetres.
    struct Blob {
        double x, y, z, radius, height;
    };
    const Blob blobs[] = {{kFeature[0], kFeature[1], kFeature[2], 6, 1500},
                          {44, 20, 18, 5, 500},
                          {30, 48, 8, 4, 300},
                          {40, 40, 22, 7, 450}};
    std::vector<int16_t> v;
    v.reserve(kVolume);
    for (int32_t z = 0; z < kZ; ++z)
        for (int32_t y = 0; y < kY; ++y)
            for (int32_t x = 0; x < kX; ++x) {
                // Subtracting the shift moves the pattern the other way: with (3, -2, 1) the
                // feature of voxel (20, 30, 12) appears at (23, 28, 13).
                const double px = x - dx, py = y - dy, pz = z - dz;
                // The background stays between 30 and 170, so it is positive everywhere and
                // setting negatives to 0 does not touch it.
                double value = 100 + 40 * std::sin(0.3 * px) * std::cos(0.25 * py) + 30 * std::sin(0.5 * pz + 0.1 * py);
                for (const Blob& b : blobs) {
                    // A voxel is 2 mm deep, so a squared step in z counts four times. Three slices
                    // from the feature's centre are 6 mm, its radius, where its height has dropped
                    // to 1/e.
                    const double mm2 = (px - b.x) * (px - b.x) + (py - b.y) * (py - b.y) + 4 * (pz - b.z) * (pz - b.z);
                    value += b.height * std::exp(-mm2 / (b.radius * b.radius));
                }
                v.push_back(static_cast<int16_t>(std::lround(value)));
            }
    return v;
}

VolumeData slotWith(std::vector<int16_t> voxels, int32_t frames, const std::string& name) {
    VolumeData v;
    v.XDIM = kX;
    v.YDIM = kY;
    v.ZDIM = kZ;
    v.TDIM = frames;
    v.XMM = 1;
    v.YMM = 1;
    v.ZMM = 2;
    v.XYZXYZ[1] = 1;
    v.XYZXYZ[5] = 1;
    v.SERNAME = name;
    v.LOADEDSTATE = true;
    // With two frames the vector grows from 131072 to 262144 voxels, the second half zero.
    voxels.resize(kVolume * static_cast<size_t>(frames), 0);  // later frames: empty
    // Frames are stacked along the slice axis: two frames of 32 slices make 64, and the first
    // volume is the leading 32.
    v.DATA.adopt(std::move(voxels), kZ * frames, kY, kX);
    // The backup is filled so that a test can tell whether the overlay wrongly took it over from
    // the target.
    v.BCKDATA = v.DATA.deepCopy();
    return v;
}

// Centroid (in voxels) of what stands above the background and the dim blobs.
std::array<double, 3> featureCentroid(const int16_t* v) {
    double sum = 0, at[3] = {0, 0, 0};
    for (int32_t z = 0; z < kZ; ++z)
        for (int32_t y = 0; y < kY; ++y)
            for (int32_t x = 0; x < kX; ++x) {
                // The tallest dim blob reaches about 500 + 170 = 670, below the cut of 800, so the
                // weight comes from the bright feature alone.
                const double w = std::max(0, v[(static_cast<size_t>(z) * kY + y) * kX + x] - 800);
                sum += w;
                at[0] += w * x;
                at[1] += w * y;
                at[2] += w * z;
            }
    // With no voxel above 800 the sum is 0 and the result is not a number, which makes the
    // comparisons with EXPECT_NEAR fail.
    return {at[0] / sum, at[1] / sum, at[2] / sum};
}

// An application folder whose path holds blanks and a quote, with the installed registration
// parameters in bin/ and a file of another tool in Temp/.
struct OddApp {
    // Members are initialised in the order they are declared: app needs root, and bin needs app.
    test::FreshFolder root;
    fs::path app = root / "my \"fusion\" app's folder";
    fs::path bin = app / "bin";
    ElastixSettings settings;
    OddApp() {
        fs::create_directories(bin);
        fs::create_directories(app / "Temp");
        fs::copy_file(fs::path(QV_APP_BIN_DIR) / "affine16.txt", bin / "affine16.txt");
        test::writeWholeFile(app / "Temp" / "vol.img", "another tool's volume");
        // ElastixSettings asks for a folder name that ends with a slash.
        settings.appFolder = app.string() + "/";
    }
    // Comparing the whole listing also catches a scratch folder that was not removed, whether the
    // run succeeded or failed.
    void expectTempHoldsOnlyTheForeignFile() const {
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(app / "Temp")) left.push_back(e.path().filename());
        EXPECT_EQ(left, std::vector<fs::path>{"vol.img"});
        EXPECT_EQ(test::readWholeFile(app / "Temp" / "vol.img"), "another tool's volume");
    }
};

TEST(ElastixRegistration, DebiansElastixBringsTheShiftedFeatureBackWithinHalfAVoxel) {
    OddApp a;
    for (const char* tool : {"elastix", "transformix"}) {
        if (!fs::exists(fs::path(QV_APP_BIN_DIR) / tool)) GTEST_SKIP() << tool << " is not installed";
        // The link lets the installed program be started through the awkward path, and the
        // registration's check for a regular file follows links.
        fs::create_symlink(fs::path(QV_APP_BIN_DIR) / tool, a.bin / tool);
    }
    const VolumeData target = slotWith(texturedVolume(0, 0, 0), 1, "target");
    // The source moved by (3, -2, 1) voxels; its second frame, empty, must play no part.
    const VolumeData source = slotWith(texturedVolume(3, -2, 1), 2, "source");
    VolumeData overlay;
    ASSERT_EQ(ElastixReg(target, source, overlay, a.settings), "");

    ASSERT_TRUE(overlay.LOADEDSTATE);
    // One volume's worth of voxels, although the source holds two frames.
    ASSERT_EQ(overlay.DATA.size(), kVolume);
    EXPECT_EQ(overlay.TDIM, 1);
    EXPECT_EQ(overlay.SERNAME, "target");
    EXPECT_TRUE(overlay.BCKDATA.empty());
    EXPECT_FALSE(overlay.DATA.sharesWith(target.DATA));
    const std::array<double, 3> want = featureCentroid(target.DATA.data());
    const std::array<double, 3> got = featureCentroid(overlay.DATA.data());
    // The tolerance is in voxels, so it means 0.5 mm along x and y but 1 mm along z.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 0.5) << "axis " << k;
    EXPECT_NEAR(featureCentroid(source.DATA.data())[0], want[0] + 3, 0.5);  // the fixture moved it
    a.expectTempHoldsOnlyTheForeignFile();
}

// A stand-in for both programs: records its arguments, environment, working folder and the
// files it found there, then behaves as bin/<tool>.mode says. elastix writes a transform file,
// transformix the vol image's voxels unchanged as result.nii.gz.
const char* const kStandIn = R"PY(#!/usr/bin/python3
import gzip, os, shutil, struct, sys, time
here = os.path.dirname(os.path.abspath(__file__))
tool = os.path.basename(sys.argv[0])
args = sys.argv[1:]
def keep(name, data):
    with open(os.path.join(here, tool + '.' + name), 'wb') as f:
        f.write(data)
keep('argv', b'\0'.join(a.encode() for a in args))
keep('env', open('/proc/self/environ', 'rb').read())
keep('cwd', os.getcwd().encode())
for name in os.listdir('.'):
    keep('seen.' + name, open(name, 'rb').read())
mode = 'ok'
if os.path.exists(os.path.join(here, tool + '.mode')):
    mode = open(os.path.join(here, tool + '.mode')).read().strip()
if mode == 'hang':
    time.sleep(60)
if mode == 'fail':
    sys.exit(3)
if mode == 'nooutput':
    sys.exit(0)
out = args[args.index('-out') + 1]
if tool == 'elastix':
    open(os.path.join(out, 'TransformParameters.0.txt'), 'w').write('(Transform "AffineTransform")\n')
    sys.exit(0)
moving = args[args.index('-in') + 1]
dims = struct.unpack_from('<8h', open(moving, 'rb').read(), 40)
voxels = open(moving[:-4] + '.img', 'rb').read()
hdr = bytearray(348)
struct.pack_into('<i', hdr, 0, 348)
struct.pack_into('<8h', hdr, 40, 3, dims[1], dims[2], dims[3], 1, 1, 1, 1)
struct.pack_into('<hh', hdr, 70, 4, 16)
struct.pack_into('<f', hdr, 108, 352.0)
hdr[344:348] = b'n+1\0'
body = bytes(hdr) + bytes(4) + voxels
if mode == 'shortdata':
    body = body[:len(body) // 2]
packed = gzip.compress(body)
if mode == 'cutgzip':
    packed = packed[:len(packed) // 2]
open(os.path.join(out, 'result.nii.gz'), 'wb').write(packed)
)PY";

// The script writes its records into bin beside itself, not into its working folder, because the
// scratch folder is gone by the time the test looks at them.
struct StandInApp : OddApp {
    StandInApp() {
        for (const char* tool : {"elastix", "transformix"}) {
            test::writeWholeFile(bin / tool, kStandIn);
            // The script is started by its path like a real program, so it needs the execute
            // permission.
            fs::permissions(bin / tool, fs::perms::owner_all);
        }
    }
    // The mode stays in force for the life of this folder; a tool without a mode file behaves
    // normally.
    void setMode(const std::string& tool, const std::string& mode) { test::writeWholeFile(bin / (tool + ".mode"), mode); }
    std::string kept(const std::string& tool, const std::string& what) const {
        return test::readWholeFile(bin / (tool + "." + what));
    }
    // Splits a record at its zero bytes. A record that ends with a zero byte yields one more,
    // empty word: "a", zero gives "a" and "". The arguments are joined without a final zero, while
    // the environment block has one.
    std::vector<std::string> keptList(const std::string& tool, const std::string& what) const {
        std::vector<std::string> words;
        const std::string text = kept(tool, what);
        // The test uses <= so that the empty word after a final zero byte is still taken.
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find('\0', start), text.size());
            words.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return words;
    }
};

std::string bytesOf(const int16_t* v, size_t n) { return std::string(reinterpret_cast<const char*>(v), 2 * n); }

TEST(ElastixRegistration, ProgramsRunInPlaceOnTheScratchFolderAndTheResultLosesItsNegatives) {
    StandInApp a;
    std::vector<int16_t> sourceVoxels(kVolume, 1200);
    // The special values are one just below zero, zero itself and the lowest an int16_t can hold,
    // placed at both ends of the volume so that a pass that misses the first or last voxel shows
    // up.
    sourceVoxels[0] = -5;
    sourceVoxels[1] = 0;
    sourceVoxels[kVolume - 1] = -32768;
    // The target has two frames here, so the single phase expected of the overlay cannot simply be
    // copied from it.
    const VolumeData target = slotWith(texturedVolume(0, 0, 0), 2, "target");
    const VolumeData source = slotWith(sourceVoxels, 1, "source");
    VolumeData overlay;
    ASSERT_EQ(ElastixReg(target, source, overlay, a.settings), "");

    // The scratch folder's name is not known in advance, so it is taken from the working folder
    // that the script recorded.
    const std::string tmp = a.kept("elastix", "cwd") + "/";
    // The first parent_path drops only the trailing slash, the second the scratch folder's own
    // name.
    EXPECT_EQ(fs::path(tmp).parent_path().parent_path(), a.app / "Temp");
    // Each path arrives as one word despite the blanks and quotes in it, which shows that no shell
    // has split the arguments.
    EXPECT_EQ(a.keptList("elastix", "argv"), (std::vector<std::string>{"-f", tmp + "ref.img", "-m", tmp + "vol.hdr",
                                                                       "-out", "./", "-p", tmp + "affine16.txt"}));
    EXPECT_EQ(a.keptList("transformix", "argv"),
              (std::vector<std::string>{"-in", tmp + "vol.hdr", "-out", "./", "-tp", tmp + "TransformParameters.0.txt"}));
    for (const char* tool : {"elastix", "transformix"}) {
        EXPECT_EQ(a.kept(tool, "cwd") + "/", tmp) << tool;
        // The library path is the whole environment, with nothing inherited from the test; the
        // empty word comes from the block's final zero byte.
        EXPECT_EQ(a.keptList(tool, "env"), (std::vector<std::string>{"LD_LIBRARY_PATH=" + tmp, ""})) << tool;
    }
    // The first volume of each series, and the parameters as installed.
    EXPECT_EQ(a.kept("elastix", "seen.ref.img"), bytesOf(target.DATA.data(), kVolume));
    // The negative voxels reach the programs as they are; they are set to 0 only in the result
    // that is read back.
    EXPECT_EQ(a.kept("elastix", "seen.vol.img"), bytesOf(source.DATA.data(), kVolume));
    EXPECT_EQ(a.kept("elastix", "seen.affine16.txt"), test::readWholeFile(fs::path(QV_APP_BIN_DIR) / "affine16.txt"));
    const std::string header = a.kept("elastix", "seen.ref.hdr");
    ASSERT_EQ(header.size(), 348u);
    int16_t dim[4];
    // In this header format the dimension array starts at byte 40, with the number of dimensions
    // ahead of the sizes.
    std::memcpy(dim, header.data() + 40, sizeof dim);
    EXPECT_EQ((std::array<int16_t, 4>{dim[0], dim[1], dim[2], dim[3]}), (std::array<int16_t, 4>{4, kX, kY, kZ}));

    ASSERT_EQ(overlay.DATA.size(), kVolume);
    const int16_t* v = overlay.DATA.data();
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    // A positive voxel comes through unchanged, so clearing the negatives does not disturb the
    // rest.
    EXPECT_EQ(v[2], 1200);
    EXPECT_EQ(v[kVolume - 1], 0);
    EXPECT_EQ(overlay.TDIM, 1);
    EXPECT_TRUE(overlay.LOADEDSTATE);
    a.expectTempHoldsOnlyTheForeignFile();
}

TEST(ElastixRegistration, FailingHangingOrTruncatingProgramsLeaveNoOverlayAndForeignFiles) {
    // The message is the part of the text that names the cause. In the shortdata case the gzip
    // stream is whole but holds half the bytes, while in cutgzip the stream itself breaks off.
    struct Case {
        const char* tool;
        const char* mode;  // "missing": not in bin/
        const char* message;
    } const cases[] = {
        {"elastix", "fail", "elastix ended with exit code 3"},
        {"elastix", "nooutput", "elastix ended without writing TransformParameters.0.txt"},
        {"elastix", "hang", "elastix did not end in time"},
        {"elastix", "missing", "elastix is missing"},
        {"transformix", "fail", "transformix ended with exit code 3"},
        {"transformix", "hang", "transformix did not end in time"},
        {"transformix", "nooutput", "transformix ended without writing result.nii.gz"},
        {"transformix", "shortdata", "the voxel data is incomplete"},
        {"transformix", "cutgzip", "result.nii.gz"},
        {"transformix", "missing", "transformix is missing"},
        {"affine16.txt", "missing", "the registration parameters cannot be copied"},
    };
    const VolumeData target = slotWith(texturedVolume(0, 0, 0), 1, "target");
    const VolumeData source = slotWith(texturedVolume(3, -2, 1), 1, "source");
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's mode file or missing program from affecting
        // the next.
        StandInApp a;
        // The hanging script sleeps for 60 seconds, so it is this limit that has to end it; the
        // bound of 20 seconds below would expose a wait for the script's own end.
        a.settings.timeLimit = std::chrono::milliseconds(1500);
        // A missing program is noticed before any scratch folder exists, whereas missing
        // parameters are noticed after the images are written, so that case also tests the
        // clean-up.
        if (std::string(c.mode) == "missing") fs::remove(a.bin / c.tool);
        else a.setMode(c.tool, c.mode);
        VolumeData overlay;
        // The name marks the overlay as already in use, so the check below can tell that a failure
        // left its record alone.
        overlay.SERNAME = "earlier overlay";
        const auto start = std::chrono::steady_clock::now();
        const std::string message = ElastixReg(target, source, overlay, a.settings);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_NE(message.find("Affine registration failed: "), std::string::npos) << c.tool << " " << c.mode;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.tool << " " << c.mode << ": " << message;
        EXPECT_FALSE(overlay.LOADEDSTATE) << c.tool << " " << c.mode;
        EXPECT_TRUE(overlay.DATA.empty()) << c.tool << " " << c.mode;
        EXPECT_EQ(overlay.SERNAME, "earlier overlay");
        EXPECT_LT(took, std::chrono::seconds(20)) << c.tool << " " << c.mode;
        a.expectTempHoldsOnlyTheForeignFile();
    }
}

}  // namespace
}  // namespace qv
