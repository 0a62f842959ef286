#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>

#include "common/AnalyzeHeader.h"
#include "common/TextHeader.h"
#include "viewer/core/loading/SeriesLoader.h"
#include "viewer/core/loading/VolumeAnalyzeHeader.h"
#include "support/SeriesWriter.h"
#include "support/ThreadRefusal.h"
#include "tools/ProcessLauncher.h"
#include "tools/SliceRuns.h"

namespace qv {
namespace {

using testing::freshFolder;
using testing::pythonSeries;
using testing::sliceRecord;
using testing::writeSlice;

// Messages the user would have seen, in order.
struct Loading {
    ViewerState state;
    std::vector<std::string> messages;
    LoadHooks hooks;
    Loading() {
        hooks.showMessage = [this](const std::string& m) { messages.push_back(m); };
        hooks.appFolder = QV_APP_DIR;
    }
    LoadOutcome load(const std::vector<std::string>& files, int slot = 0) {
        return loadvolume(state, slot, files, true, hooks);
    }
};

std::vector<int16_t> filled(int32_t X, int32_t Y, const std::function<int16_t(int32_t, int32_t)>& f) {
    std::vector<int16_t> p(static_cast<size_t>(X) * Y);
    for (int32_t y = 0; y < Y; ++y)
        for (int32_t x = 0; x < X; ++x) p[static_cast<size_t>(y) * X + x] = f(y, x);
    return p;
}

// Ten transversal CT slices, head to feet 2.5 mm apart, whose middle file carries its own
// window. Voxel (z, y, x) stores `stored` at (0, 0) and 10 z + y + x elsewhere.
std::vector<std::string> writeCtSeries(const std::filesystem::path& folder, float slope, int16_t stored,
                                       float intercept = -1024) {
    std::vector<std::string> files;
    for (int z = 0; z < 10; ++z) {
        DICOMdata d = sliceRecord("CT", 4, 3);
        d.XYZMM[3] = 5;  // the header's thickness, which the positions overrule
        d.XYZLOC[1] = -50;
        d.XYZLOC[2] = -60;
        d.XYZLOC[3] = 100 - 2.5 * z;
        d.INTENINTERCEPT = intercept;
        d.INTENSCALE = slope;
        d.WINDOWCENTER = z == 5 ? 40 : 900;
        d.WINDOWWIDTH = z == 5 ? 400 : 900;
        files.push_back(writeSlice(folder / ("ct" + std::to_string(z) + ".dcm"), d, filled(4, 3, [&](int y, int x) {
                                       return static_cast<int16_t>(y == 0 && x == 0 ? stored : 10 * z + y + x);
                                   })));
    }
    return files;
}

TEST(SeriesLoader, HeadToFeetCtSeriesGetsStepInterceptThresholdAndMiddleWindow) {
    struct Case {
        float slope;
        int16_t stored;
        float intercept;
        int16_t expected;
    };
    // A sum beyond 16 bits keeps its low 16 bits, a fraction is truncated toward zero.
    for (const Case& c : {Case{1, 1000, -1024, -24}, Case{2, 1000, -1024, 976}, Case{1, 1000, -1024.5f, -24},
                          Case{1, 32000, 1024, -32512}, Case{1, 32000, 1024.5f, -32512}}) {
        SCOPED_TRACE(::testing::Message() << c.slope << " " << c.stored << " " << c.intercept);
        Loading l;
        const auto files = writeCtSeries(freshFolder("ct"), c.slope, c.stored, c.intercept);
        const LoadOutcome out = l.load(files, 2);
        ASSERT_TRUE(out.loaded()) << out.message;
        const VolumeData& v = l.state.VISUALVOL[2];
        EXPECT_EQ(v.XDIM, 4);
        EXPECT_EQ(v.YDIM, 3);
        EXPECT_EQ(v.ZDIM, 10);
        EXPECT_EQ(v.TDIM, 1);
        EXPECT_FLOAT_EQ(v.ZMM, 2.5f);
        EXPECT_FLOAT_EQ(v.SPACING, 0);
        EXPECT_EQ(v.SLICEORIENT, SliceOrientation::Transversal);
        EXPECT_EQ(v.ORIGORIENT, SliceOrientation::Transversal);
        EXPECT_EQ(v.DATA(0, 0, 0), c.expected);
        // Slices keep the list's order; the slope applies once, the intercept once.
        EXPECT_EQ(v.DATA(7, 2, 3), static_cast<int16_t>(std::trunc(std::trunc((70 + 5) * c.slope) + c.intercept)));
        EXPECT_EQ(v.CENTERWIDTH, 40);
        EXPECT_EQ(v.WINDOWWIDTH, 400);
        EXPECT_EQ(l.state.LOWDISPTHR[2], -100);
        EXPECT_FLOAT_EQ(v.ZORI, 77.5f);  // lowest slice first
        EXPECT_FLOAT_EQ(v.ZEND, 100.0f);
        EXPECT_EQ(v.FILEPATH, std::filesystem::path(files[0]).parent_path().string() + "/");
        EXPECT_FLOAT_EQ(v.MINMOYMAXVAL[1], 0);  // no mean for CT
        EXPECT_TRUE(v.BCKDATA.empty()) << "the first change makes the backup";
        EXPECT_EQ(out.timePhases, 1);
        EXPECT_EQ(out.sliceSliderMax, 9);
    }
}

TEST(SeriesLoader, MrSeriesKeepsStoredValuesAndCountsPositiveVoxels) {
    Loading l;
    const auto folder = freshFolder("mr");
    std::vector<std::string> files;
    for (int z = 0; z < 3; ++z) {
        DICOMdata d = sliceRecord("MR", 2, 2);
        d.XYZMM[3] = 5;
        d.SPACING = 1;
        d.XYZLOC[3] = 6.0 * z;
        d.INTENINTERCEPT = -1024;  // not applied to MR
        files.push_back(writeSlice(folder / ("mr" + std::to_string(z) + ".dcm"), d, {0, -5, 600, 3000}));
    }
    ASSERT_TRUE(l.load(files).loaded());
    const VolumeData& v = l.state.VISUALVOL[0];
    EXPECT_EQ(v.DATA(1, 1, 1), 3000);
    EXPECT_FLOAT_EQ(v.ZMM, 6.0f);  // thickness plus spacing
    EXPECT_EQ(l.state.LOWDISPTHR[0], 0);
    EXPECT_FLOAT_EQ(l.state.CENTERFACT[0], 3.0f);  // largest voxel 3000
    EXPECT_FLOAT_EQ(v.MINMOYMAXVAL[0], 600);
    EXPECT_FLOAT_EQ(v.MINMOYMAXVAL[1], 1800);
    EXPECT_FLOAT_EQ(v.MINMOYMAXVAL[2], 3000);
    EXPECT_EQ(v.CENTERWIDTH, 250);  // no window in the files
    EXPECT_EQ(v.WINDOWWIDTH, 500);
}

// Coronal: rows r = (1,0,0), columns c = (0,0,-1), slices along +y. Sagittal: rows
// r = (0,1,0), columns c = (0,0,-1), slices along -x (r x c). Voxel (z, y, x) holds 100 z +
// 10 y + x. Files are listed in increasing (or, for the mirrored case, decreasing) position.
struct PlaneCase {
    const char* name;
    bool sagittal;
    bool descending;
};

std::vector<std::string> writePlaneSeries(const std::filesystem::path& folder, const PlaneCase& c, int32_t X,
                                          int32_t Y, int32_t Z) {
    std::vector<std::string> files;
    for (int i = 0; i < Z; ++i) {
        const int z = c.descending ? Z - 1 - i : i;
        DICOMdata d = sliceRecord("MR", X, Y);
        d.XYZMM[1] = 0.9;  // along a row
        d.XYZMM[2] = 0.8;  // along a column
        d.XYZMM[3] = 3;
        d.SPACING = 0.3f;
        d.XYZXYZ[1] = c.sagittal ? 0 : 1;
        d.XYZXYZ[2] = c.sagittal ? 1 : 0;
        d.XYZXYZ[5] = 0;
        d.XYZXYZ[6] = -1;
        d.XYZLOC[1] = c.sagittal ? 10 + 3.3 * z : 5;
        d.XYZLOC[2] = c.sagittal ? 7 : 20 + 3.3 * z;
        d.XYZLOC[3] = 40;
        files.push_back(writeSlice(folder / ("p" + std::to_string(i) + ".dcm"), d,
                                   filled(X, Y, [&](int y, int x) { return static_cast<int16_t>(100 * z + 10 * y + x); })));
    }
    return files;
}

TEST(SeriesLoader, CoronalAndSagittalSeriesBecomeTransversal) {
    const int32_t X = 6, Y = 5, Z = 4;
    for (const PlaneCase& c : {PlaneCase{"coronal", false, false}, PlaneCase{"coronal mirrored", false, true},
                               PlaneCase{"sagittal", true, false}, PlaneCase{"sagittal mirrored", true, true}}) {
        SCOPED_TRACE(c.name);
        Loading l;
        const auto files = writePlaneSeries(freshFolder("plane"), c, X, Y, Z);
        ASSERT_TRUE(l.load(files).loaded());
        const VolumeData& v = l.state.VISUALVOL[0];
        EXPECT_EQ(v.SLICEORIENT, SliceOrientation::Transversal);
        EXPECT_EQ(v.ORIGORIENT, c.sagittal ? SliceOrientation::Sagittal : SliceOrientation::Coronal);
        EXPECT_EQ(v.ORIGDIM[1], X);
        EXPECT_EQ(v.ORIGDIM[3], Z);
        // Entry row y of the slice at position z becomes slice Y - 1 - y; the slice
        // positions fill the rows (coronal) or the columns (sagittal) in increasing order,
        // whatever order the files are listed in.
        const int32_t newX = c.sagittal ? Z : X, newY = c.sagittal ? X : Z;
        ASSERT_EQ(v.XDIM, newX);
        ASSERT_EQ(v.YDIM, newY);
        ASSERT_EQ(v.ZDIM, Y);
        for (int32_t z = 0; z < Z; ++z)
            for (int32_t y = 0; y < Y; ++y)
                for (int32_t x = 0; x < X; ++x) {
                    const int32_t row = c.sagittal ? x : z, column = c.sagittal ? z : x;
                    ASSERT_EQ(v.DATA(Y - 1 - y, row, column), 100 * z + 10 * y + x) << z << "," << y << "," << x;
                }
        EXPECT_TRUE(l.messages.empty());
        // Sizes: coronal keeps the row size across, gets the slice step down and the entry
        // row size as its step; sagittal gets the slice step across and the row size down.
        EXPECT_FLOAT_EQ(v.XMM, c.sagittal ? 3.3f : 0.9f);
        EXPECT_FLOAT_EQ(v.YMM, c.sagittal ? 0.9f : 3.3f);
        EXPECT_FLOAT_EQ(v.ZMM, 0.8f);
        EXPECT_FLOAT_EQ(v.SPACING, 0);
        // Directions: coronal rows stay r, columns become r x c = (0,1,0); sagittal rows
        // become -(r x c) = (1,0,0), columns r = (0,1,0).
        const float expected[6] = {1, 0, 0, 0, 1, 0};
        for (int k = 1; k <= 6; ++k) EXPECT_NEAR(v.XYZXYZ[k], expected[k - 1], 1e-6) << k;
        // The first new slice is the last entry row of the lowest slice position, the last
        // new slice that slice's first voxel: z from 40 down by 0.8 mm per row.
        const float x0 = c.sagittal ? 10 : 5, y0 = c.sagittal ? 7 : 20;
        EXPECT_NEAR(v.XORI, x0, 1e-4);
        EXPECT_NEAR(v.YORI, y0, 1e-4);
        EXPECT_NEAR(v.ZORI, 40 - 0.8f * (Y - 1), 1e-4);
        EXPECT_NEAR(v.XEND, x0, 1e-4);
        EXPECT_NEAR(v.YEND, y0, 1e-4);
        EXPECT_NEAR(v.ZEND, 40, 1e-4);
    }
}

// Series made by pydicom whose every voxel holds a code of its own patient position:
// after reformatting, each voxel of the slot must sit where the slot's origin, direction
// cosines and voxel sizes place it, and hold the code of that position.
TEST(SeriesLoader, ReformattedVoxelsLieWhereTheSlotGeometrySaysWithoutAHeaderFault) {
    struct Case {
        const char* layout;  // plane, listing order, modality, phases
    };
    for (const Case& c : {Case{"cor,along,MR,1"}, Case{"cor,against,MR,1"}, Case{"cor,along,CT,1"},
                          Case{"cor,against,CT,1"}, Case{"sag,along,MR,1"}, Case{"sag,against,MR,1"},
                          Case{"sag,along,CT,1"}, Case{"sag,against,CT,1"}, Case{"cor,against,MR,2"},
                          Case{"sag,along,MR,2"}}) {
        SCOPED_TRACE(c.layout);
        Loading l;
        const auto files = pythonSeries("plane", freshFolder("positions"), c.layout);
        const int phases = c.layout[std::strlen(c.layout) - 1] - '0';
        ASSERT_EQ(files.size(), 3u * phases);
        ASSERT_TRUE(l.load(files).loaded());
        EXPECT_TRUE(l.messages.empty()) << l.messages.front();
        const VolumeData& v = l.state.VISUALVOL[0];
        ASSERT_EQ(v.TDIM, phases);
        ASSERT_EQ(v.XDIM * v.YDIM * v.ZDIM, 4 * 3 * 3);
        const float r[3] = {v.XYZXYZ[1], v.XYZXYZ[2], v.XYZXYZ[3]}, col[3] = {v.XYZXYZ[4], v.XYZXYZ[5], v.XYZXYZ[6]};
        const float n[3] = {r[1] * col[2] - r[2] * col[1], r[2] * col[0] - r[0] * col[2], r[0] * col[1] - r[1] * col[0]};
        const float origin[3] = {v.XORI, v.YORI, v.ZORI};
        for (int t = 0; t < v.TDIM; ++t)
            for (int k = 0; k < v.ZDIM; ++k)
                for (int j = 0; j < v.YDIM; ++j)
                    for (int i = 0; i < v.XDIM; ++i) {
                        int32_t code = 4096 * t, weight = 1;
                        for (int a = 0; a < 3; ++a, weight *= 16) {
                            const float p = origin[a] + i * v.XMM * r[a] + j * v.YMM * col[a] + k * v.ZMM * n[a];
                            ASSERT_NEAR(p, std::round(p), 1e-3) << "axis " << a << " of " << t << "," << k << "," << j << "," << i;
                            ASSERT_TRUE(p > -0.5f && p < 15.5f) << "outside the series: " << p;
                            code += weight * static_cast<int32_t>(std::round(p));
                        }
                        ASSERT_EQ(v.DATA(t * v.ZDIM + k, j, i), code) << t << "," << k << "," << j << "," << i;
                    }
        // The last slice lies one slab of slices beyond the first along the normal.
        const float end[3] = {v.XEND, v.YEND, v.ZEND};
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(end[a], origin[a] + (v.ZDIM - 1) * v.ZMM * n[a], 1e-3) << a;
    }
}

TEST(SeriesLoader, InterleavedPhasesLoadInTimeOrder) {
    struct Case {
        const char* name;
        bool positionMajor;  // all phases of one position first
    };
    for (const Case& c : {Case{"phase after phase", false}, Case{"position after position", true}}) {
        SCOPED_TRACE(c.name);
        Loading l;
        const auto folder = freshFolder("phases");
        std::vector<std::string> files;
        for (int i = 0; i < 60; ++i) {
            const int t = c.positionMajor ? i % 3 : i / 20, z = c.positionMajor ? i / 3 : i % 20;
            DICOMdata d = sliceRecord("MR", 2, 2);
            d.XYZLOC[3] = 4.0 * z;
            files.push_back(writeSlice(folder / ("f" + std::to_string(100 + i) + ".dcm"), d,
                                       std::vector<int16_t>(4, static_cast<int16_t>(100 * t + z + 1))));
        }
        const LoadOutcome out = l.load(files);
        ASSERT_TRUE(out.loaded());
        const VolumeData& v = l.state.VISUALVOL[0];
        ASSERT_EQ(v.TDIM, 3);
        ASSERT_EQ(v.ZDIM, 20);
        for (int t = 0; t < 3; ++t)
            for (int z = 0; z < 20; ++z) {
                ASSERT_EQ(v.DATA(t * 20 + z, 1, 1), 100 * t + z + 1) << t << "," << z;
                ASSERT_FLOAT_EQ(v.ORIGLOC[t * 20 + z].Z, 4.0f * z);
            }
        EXPECT_EQ(out.timePhases, 3);
        EXPECT_TRUE(l.messages.empty());
    }
}

TEST(SeriesLoader, MosaicIsUntiledIntoPhasesOfTiles) {
    Loading l;
    const auto files = pythonSeries("mosaic", freshFolder("mosaic"));
    ASSERT_EQ(files.size(), 3u);
    ASSERT_TRUE(l.load(files).loaded());
    const VolumeData& v = l.state.VISUALVOL[0];
    ASSERT_EQ(v.XDIM, 4);
    ASSERT_EQ(v.YDIM, 4);
    ASSERT_EQ(v.ZDIM, 6);  // tiles of the first image that hold anything
    ASSERT_EQ(v.TDIM, 3);
    EXPECT_EQ(v.ORIGDIM[3], 6);
    for (int t = 0; t < 3; ++t)
        for (int k = 0; k < 6; ++k) EXPECT_EQ(v.DATA(t * 6 + k, 3, 2), 100 * t + k + 1) << t << "," << k;
    // Tile centre: the mosaic's 16 x 16 of 2 mm shifted by half the difference to one tile.
    EXPECT_NEAR(v.XORI, -10 + 2 * 12 * 0.5f, 1e-4);
    EXPECT_NEAR(v.YORI, -20 + 2 * 12 * 0.5f, 1e-4);
    ASSERT_EQ(v.ORIGLOC.size(), 18u);
    EXPECT_TRUE(l.messages.empty());
}

// The process's character classes of a Turkish single-byte locale, built in a temporary
// folder, while the object lives: the desktop program runs in its user's locale, and in this
// one std::toupper makes "i" the dotted capital I (0xDD) and "mosaic" no longer "MOSAIC".
class TurkishCharacters {
public:
    TurkishCharacters() {
        ProcessOptions options;
        options.program = "/usr/bin/localedef";
        options.arguments = {"-i", "tr_TR", "-f", "ISO-8859-9", (folder_ / "tr_TR.ISO-8859-9").string()};
        runProcess(options, std::chrono::seconds(60));  // warnings give a non-zero status
        setenv("LOCPATH", folder_.c_str(), 1);
        active_ = std::setlocale(LC_CTYPE, "tr_TR.ISO-8859-9") != nullptr;
    }
    ~TurkishCharacters() {
        std::setlocale(LC_CTYPE, "C");
        unsetenv("LOCPATH");
    }
    bool active() const { return active_; }

private:
    std::filesystem::path folder_ = freshFolder("locale");
    bool active_ = false;
};

TEST(SeriesLoader, UpperCasingIsAsciiInATurkishLocale) {
    TurkishCharacters turkish;
    ASSERT_TRUE(turkish.active()) << "localedef failed: install 'locales'";
    ASSERT_EQ(std::toupper('i'), 0xDD) << "the locale should change the C library's upper case";
    // a..z become A..Z; every other byte stays, so UTF-8 text keeps its sequences.
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        ASSERT_EQ(upperAscii(c), b >= 'a' && b <= 'z' ? static_cast<char>(b - 'a' + 'A') : c) << b;
    }
    // A mosaic whose image type is written in lower case is still untiled.
    Loading l;
    ASSERT_TRUE(l.load(pythonSeries("mosaic", freshFolder("mosaic-lower-case"), "mosaic")).loaded());
    const VolumeData& v = l.state.VISUALVOL[0];
    ASSERT_EQ(v.ZDIM, 6);
    ASSERT_EQ(v.TDIM, 3);
    EXPECT_EQ(v.DATA(2 * 6 + 5, 3, 2), 206);
}

TEST(SeriesLoader, CompressedSeriesLoadsLikeItsUncompressedTwin) {
    if (!std::filesystem::exists(std::filesystem::path(QV_APP_BIN_DIR) / "gdcmconv")) GTEST_SKIP() << "no gdcmconv";
    const auto plain = freshFolder("plain"), packed = freshFolder("packed");
    std::vector<std::string> plainFiles, packedFiles;
    for (int z = 0; z < 3; ++z) {
        DICOMdata d = sliceRecord("MR", 16, 12);
        d.XYZLOC[3] = 2.0 * z;
        const std::string name = "s" + std::to_string(z) + ".dcm";
        plainFiles.push_back(writeSlice(plain / name, d, filled(16, 12, [&](int y, int x) {
                                            return static_cast<int16_t>(37 * z + 13 * y + 7 * x + (x % 3) * 100);
                                        })));
        ProcessOptions options;
        options.program = "dcmcjpls";
        options.arguments = {plainFiles.back(), (packed / name).string()};
        ASSERT_TRUE(runProcess(options, std::chrono::seconds(30)).ok());
        packedFiles.push_back((packed / name).string());
    }
    ASSERT_LT(std::filesystem::file_size(packedFiles[0]), std::filesystem::file_size(plainFiles[0]));
    Loading a, b;
    ASSERT_TRUE(a.load(plainFiles).loaded());
    const LoadOutcome out = b.load(packedFiles);
    ASSERT_TRUE(out.loaded()) << out.message;
    const VolumeData &va = a.state.VISUALVOL[0], &vb = b.state.VISUALVOL[0];
    ASSERT_EQ(va.DATA.size(), vb.DATA.size());
    EXPECT_TRUE(std::equal(va.DATA.data(), va.DATA.data() + va.DATA.size(), vb.DATA.data()));
}

TEST(SeriesLoader, BigEndianAndColourPixels) {
    struct Case {
        const char* kind;
        const char* slope;
        std::vector<int16_t> expected;
    };
    // 0xFFFF unsigned times the slope, truncated, low 16 bits; colour is 10 x the weighted
    // luminance: white 2550, (10, 20, 30) 10 x sqrt(361.7) = 190.2.
    for (const Case& c : {Case{"big-endian", "1", {-1, 0x0102, 2, 0}}, Case{"big-endian", "0.5", {32767, 129, 1, 0}},
                          Case{"rgb", "", {2550, 190}}}) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.slope);
        Loading l;
        const auto files = pythonSeries(c.kind, freshFolder(c.kind), c.slope);
        ASSERT_TRUE(l.load(files).loaded());
        const VolumeData& v = l.state.VISUALVOL[0];
        ASSERT_EQ(v.DATA.size(), c.expected.size());
        EXPECT_EQ(std::vector<int16_t>(v.DATA.data(), v.DATA.data() + v.DATA.size()), c.expected);
    }
}

TEST(SeriesLoader, DiffusionPhasesEndInIncreasingBValue) {
    Loading l;
    const auto files = pythonSeries("diffusion", freshFolder("diffusion"));
    ASSERT_TRUE(l.load(files).loaded());
    const VolumeData& v = l.state.VISUALVOL[0];
    ASSERT_EQ(v.TDIM, 2);
    ASSERT_EQ(v.ZDIM, 2);
    EXPECT_EQ(v.DIFFBVALUES, (std::vector<float>{0, 0, 1000, 1000}));
    EXPECT_EQ(v.DATA(0, 0, 0), 11);  // the b = 0 phase, listed second
    EXPECT_EQ(v.DATA(3, 0, 0), 2);
}

TEST(SeriesLoader, AnalyzeHeaderDescribesTheLoadedSlot) {
    Loading l;
    const PlaneCase coronal{"coronal", false, false};
    ASSERT_TRUE(l.load(writePlaneSeries(freshFolder("hdr-series"), coronal, 6, 5, 4)).loaded());
    const auto folder = freshFolder("hdr") / "Temp";  // missing: made by the call
    ASSERT_TRUE(SaveVolToHDR((folder / "ref.img").string(), l.state.VISUALVOL[0], 1));
    std::ifstream in(folder / "ref.hdr", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), kAnalyzeHeaderSize);
    auto i16 = [&](size_t at) { int16_t v; std::memcpy(&v, &bytes[at], 2); return v; };
    auto f32 = [&](size_t at) { float v; std::memcpy(&v, &bytes[at], 4); return v; };
    EXPECT_EQ(i16(40), 4);
    EXPECT_EQ(i16(42), 6);
    EXPECT_EQ(i16(44), 4);
    EXPECT_EQ(i16(46), 5);
    EXPECT_EQ(i16(48), 1);
    EXPECT_EQ(i16(70), 4);   // signed 16-bit
    EXPECT_EQ(i16(72), 16);  // bits per voxel
    EXPECT_FLOAT_EQ(f32(80), 0.9f);
    EXPECT_FLOAT_EQ(f32(84), 3.3f);
    EXPECT_FLOAT_EQ(f32(88), 0.8f);
}

// Damaged and awkward series: each loads correctly or is refused with a message, and a
// refused slot is empty (under the sanitizer build: without a stray read or write).
TEST(SeriesLoader, AwkwardSeriesLoadOrAreRefusedCleanly) {
    const auto folder = freshFolder("awkward");
    auto slice = [&](const std::string& name, double z, int32_t X = 4, int32_t Y = 4,
                     const std::string& modality = "MR", const std::function<void(DICOMdata&)>& change = {}) {
        DICOMdata d = sliceRecord(modality, X, Y);
        d.XYZLOC[3] = z;
        if (change) change(d);
        return writeSlice(folder / name, d, std::vector<int16_t>(static_cast<size_t>(X) * Y, 7));
    };
    // A first file of 4 x 4 pixels whose header changes as `change` says.
    auto changed = [&](const std::string& name, const std::function<void(DICOMdata&)>& change) {
        return slice(name, 0, 4, 4, "MR", change);
    };
    const std::string grown = slice("h1.dcm", 3, 6, 5), shrunk = slice("i1.dcm", 3, 3, 4);
    const std::string eightBit =
        changed("j1.dcm", [](DICOMdata& d) { d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = 8; });
    const std::string hugeSlope = changed("k0.dcm", [](DICOMdata& d) { d.INTENSCALE = 1e30f; });
    const std::string noSpacing = changed("l0.dcm", [](DICOMdata& d) { d.XYZMM[1] = 0; });
    const std::string backwards = changed("m0.dcm", [](DICOMdata& d) { d.XYZMM[2] = -1; });
    const std::string notEnough = std::string(kNotEnoughImageData) + " ";
    // Keeps `keep` bytes, or with a negative count drops that many from the end.
    auto truncated = [&](const std::string& name, long keep) {
        const std::string file = slice(name, 0);
        const auto size = static_cast<long>(std::filesystem::file_size(file));
        std::filesystem::resize_file(file, static_cast<uintmax_t>(keep < 0 ? size + keep : keep));
        return file;
    };
    const std::string garbage = (folder / "garbage.dcm").string();
    std::ofstream(garbage) << "not an image at all";
    // A header announcing 16384 x 16384 pixels over a handful of bytes.
    const std::string huge = slice("huge.dcm", 0, 4, 4);
    {
        std::fstream f(huge, std::ios::in | std::ios::out | std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(f)), {});
        for (const std::string& tag : {std::string("\x28\x00\x10\x00US", 6), std::string("\x28\x00\x11\x00US", 6)}) {
            const size_t at = content.find(tag);
            ASSERT_NE(at, std::string::npos);
            f.seekp(static_cast<std::streamoff>(at + 8));
            const char v[2] = {'\x00', '\x40'};
            f.write(v, 2);
        }
    }
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool loads;
        std::string message;  // shown to the user, when any
        int32_t Z = 0, T = 0;
    };
    const std::vector<Case> cases = {
        {"pixels cut short", {slice("a0.dcm", 0), truncated("a1.dcm", -10)}, false,
         notEnough + (folder / "a1.dcm").string() + " holds 22 bytes from its pixel start, where 4 x 4 pixels need 32."},
        {"header cut short", {truncated("b0.dcm", 100)}, false, ""},
        {"not an image", {slice("f0.dcm", 0), garbage}, false, ""},
        {"huge announced image", {huge}, false,
         notEnough + huge + " holds 32 bytes from its pixel start, where 16384 x 16384 pixels need 536870912."},
        // Files of one series that differ in size, either way; the first of them is named.
        {"size grows", {slice("h0.dcm", 0), grown, slice("h2.dcm", 6, 6, 5)}, false,
         "The images of this series differ in size: " + grown + " has 6 x 5 pixels, the first file 4 x 4."},
        {"size shrinks", {slice("i0.dcm", 0), shrunk}, false,
         "The images of this series differ in size: " + shrunk + " has 3 x 4 pixels, the first file 4 x 4."},
        // Read as 16-bit words, 8-bit pixels would be two to a voxel: the bit depth is the reason.
        {"8-bit pixels", {slice("j0.dcm", 0), eightBit}, false,
         notEnough + eightBit + " has 8-bit pixels; the viewer loads 16-bit grey and 8-bit colour images."},
        {"slope no voxel holds", {hugeSlope}, false,
         "The rescale slope of " + hugeSlope + " gives values that no voxel can hold."},
        {"zero pixel spacing", {noSpacing}, false,
         "The pixel spacing in the header of " + noSpacing + " is not a positive size."},
        {"negative pixel spacing", {backwards}, false,
         "The pixel spacing in the header of " + backwards + " is not a positive size."},
        {"missing file", {slice("c0.dcm", 0), (folder / "absent.dcm").string()}, false, ""},
        // Two of three heights repeat: 5 files of 2 phases give round(2.5) = 2 slices per
        // phase, and the file beyond the last phase is left out.
        {"files not a multiple of the phases",
         {slice("d0.dcm", 0), slice("d1.dcm", 3), slice("d2.dcm", 6), slice("d3.dcm", 0), slice("d4.dcm", 3)},
         true, "", 2, 2},
        {"single CT file", {slice("e0.dcm", 0, 4, 4, "CT")}, true, "", 1, 1},
        {"one height only", {slice("g0.dcm", 5), slice("g1.dcm", 5), slice("g2.dcm", 5)}, true,
         kHeaderFaultSingleVolume, 3, 1},
        {"mosaic without tile size", pythonSeries("mosaic-no-tile-size", folder / "m1"), false, ""},
        {"mosaic without data", pythonSeries("mosaic-empty", folder / "m2"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loading l;
        // Without the decompression tool (gdcmconv pads a cut file out to full length).
        l.hooks.appFolder = folder;
        l.state.VISUALVOL[1].VOLBORDER = {5, 95, 5, 95, 5, 95};
        const LoadOutcome out = l.load(c.files, 1);
        const VolumeData& v = l.state.VISUALVOL[1];
        EXPECT_EQ(out.loaded(), c.loads) << out.message;
        // A refusal is told once.
        if (!c.message.empty()) {
            EXPECT_EQ(std::count(l.messages.begin(), l.messages.end(), c.message), 1);
        }
        EXPECT_EQ(v.VOLBORDER, (std::array<int32_t, 6>{5, 95, 5, 95, 5, 95}));
        if (c.loads) {
            EXPECT_EQ(v.ZDIM, c.Z);
            EXPECT_EQ(v.TDIM, c.T);
            EXPECT_EQ(v.DATA.slices(), v.ZDIM * v.TDIM);
            EXPECT_EQ(v.ORIGLOC.size(), static_cast<size_t>(v.ZDIM * v.TDIM));
            EXPECT_GT(v.ZMM, 0);
        } else {
            EXPECT_FALSE(out.message.empty());
            EXPECT_FALSE(v.LOADEDSTATE);
            EXPECT_TRUE(v.DATA.empty());
            EXPECT_TRUE(v.BCKDATA.empty());
            EXPECT_EQ(v.XDIM, 0);
            EXPECT_TRUE(v.FILEPATH.empty());
        }
    }
}

// A worker thread that cannot be started in the slice runs of the GPU copy (as TNIfTI's
// preparation runs them): a message, the slot left empty, and the next series loads.
TEST(SeriesLoader, AThreadThatCannotStartGivesAMessageAndLeavesTheSlotEmpty) {
    const auto folder = freshFolder("thread-start");
    const std::vector<std::string> files = writeCtSeries(folder, 1, 0);
    Loading l;
    bool ran = false;
    l.hooks.loadGpuCopy = [&ran](ViewerState& state, int viewport) {
        forEachSliceRun(state.VISUALVOL[viewport].ZDIM, 4, [](int32_t, int32_t) {});
        ran = true;
        return GpuDisplayRange{1, 2};
    };
    const LoadOutcome refused = [&] {
        const test::RefusedThreads noThreads;
        return l.load(files, 3);
    }();
    EXPECT_FALSE(refused.loaded());
    EXPECT_FALSE(ran);
    ASSERT_EQ(l.messages.size(), 1u);
    EXPECT_EQ(l.messages[0].rfind(kNoMemoryToLoad, 0), 0u) << l.messages[0];
    const VolumeData& v = l.state.VISUALVOL[3];
    EXPECT_FALSE(v.LOADEDSTATE);
    EXPECT_TRUE(v.DATA.empty());
    EXPECT_EQ(v.XDIM, 0);

    EXPECT_TRUE(l.load(files, 3).loaded());
    EXPECT_TRUE(ran);
    EXPECT_TRUE(l.state.VISUALVOL[3].LOADEDSTATE);
}

}  // namespace
}  // namespace qv
