/*
 * Checks the reslicing of a fused volume into a target's grid, first on bare headers and voxel
 * buffers, then through whole slots. Grids are built from voxel counts, voxel sizes, first and
 * last slice positions and direction cosines, and the results are compared with values known in
 * advance: the source itself, a shifted copy, a linear field or zeros. The cases cover nearest and
 * trilinear sampling where the path depends on it, several thread counts, and the three outcomes
 * Resliced, Mismatch and Failed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "viewer/core/state/FusionReslice.h"

namespace qv {
namespace {

// An axis-aligned transversal grid: rows along x, columns along y, slices along z.
InfoHDR axisGrid(int32_t X, int32_t Y, int32_t Z, float mmX, float mmY, float mmZ, Point3D origin = {}) {
    // The header arrays are used from index 1: DIM, MM and the locations by axis, IOP with the row
    // direction in 1 to 3 and the column direction in 4 to 6.
    InfoHDR h;
    h.DIM[1] = X;
    h.DIM[2] = Y;
    h.DIM[3] = Z;
    h.DIM[4] = 1;
    h.MM[1] = mmX;
    h.MM[2] = mmY;
    h.MM[3] = mmZ;
    h.ORILOC[1] = origin.X;
    h.ORILOC[2] = origin.Y;
    h.ORILOC[3] = origin.Z;
    h.ENDLOC[1] = origin.X;
    h.ENDLOC[2] = origin.Y;
    // ENDLOC is the position of the last slice, not the far edge of the volume: 5 slices of 2 mm
    // starting at z 8 end at 16, four steps on. With one slice it equals ORILOC.
    h.ENDLOC[3] = origin.Z + mmZ * static_cast<float>(Z - 1);
    h.IOP[1] = 1;
    h.IOP[5] = 1;
    return h;
}

// Counts one frame, since DIM[4] is left out. The cast comes first so that the whole product is
// computed in size_t.
size_t countOf(const InfoHDR& h) { return static_cast<size_t>(h.DIM[1]) * h.DIM[2] * h.DIM[3]; }

// A fixed seed gives the same voxels on every run. The default range holds both signs, so lost
// signs show up too.
std::vector<int16_t> randomVoxels(size_t n, unsigned seed, int lo = -2000, int hi = 3000) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(lo, hi);
    std::vector<int16_t> v(n);
    for (auto& e : v) e = static_cast<int16_t>(dist(gen));
    return v;
}

// What one call gave back: its status, the header it filled in and the voxels it wrote.
struct Resliced {
    ResliceResult result;
    InfoHDR dest;
    std::vector<int16_t> voxels;
};

// Sizes the result buffer from the target, because the function writes into storage the caller
// provides.
Resliced reslice(const InfoHDR& src, const InfoHDR& tgt, const std::vector<int16_t>& in, bool trilinear,
                 int threads = 1) {
    Resliced r;
    r.voxels.assign(countOf(tgt), int16_t{-7});  // anything not written stands out
    r.result = RESLICEFUSEDVOL(src, tgt, r.dest, in, r.voxels, trilinear, threads);
    return r;
}

TEST(FusionReslice, IdenticalGeometriesReturnTheSourceWholeInBothSamplings) {
    // These sizes and positions are exact in float, so the comparison below can ask for equality
    // without a tolerance.
    const InfoHDR h = axisGrid(8, 6, 5, 0.5f, 1, 2, {-16, 32, 8});
    const std::vector<int16_t> in = randomVoxels(countOf(h), 1);
    for (bool trilinear : {true, false})
        for (int threads : {1, 3}) {
            // Three threads over 5 slices cannot share them evenly, so an uneven split has to give
            // the whole volume as well.
            const Resliced r = reslice(h, h, in, trilinear, threads);
            EXPECT_EQ(r.result.status, ResliceStatus::Resliced);
            EXPECT_EQ(r.voxels, in) << "trilinear " << trilinear << ", threads " << threads;
        }
}

TEST(FusionReslice, TargetOneColumnFurtherGivesTheNextColumn) {
    // The target starts 1 mm further along x, which is one source column: its column x lies on
    // source column x + 1.
    const InfoHDR src = axisGrid(8, 6, 5, 1, 1, 2, {0, 0, 0});
    const InfoHDR tgt = axisGrid(8, 6, 5, 1, 1, 2, {1, 0, 0});
    // Values start at 1, so a 0 in the result can only mean a position outside the source.
    const std::vector<int16_t> in = randomVoxels(countOf(src), 2, 1, 3000);
    for (bool trilinear : {true, false}) {
        const Resliced r = reslice(src, tgt, in, trilinear);
        ASSERT_EQ(r.result.status, ResliceStatus::Resliced);
        for (int32_t z = 0; z < 5; ++z)
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    const size_t at = (static_cast<size_t>(z) * 6 + y) * 8 + x;
                    // Target column 7 would need source column 8, which is beyond the last one,
                    // and becomes 0.
                    EXPECT_EQ(r.voxels[at], x < 7 ? in[at + 1] : 0) << x << "," << y << "," << z;
                }
    }
}

// A field linear in patient millimetres, sampled on an axis-aligned source and resliced into a
// grid turned about two axes with other voxel sizes: trilinear sampling of a linear field is
// exact up to rounding, so every target voxel inside the source holds the field at its position.
TEST(FusionReslice, LinearFieldSurvivesReslicingIntoADoubleObliqueGrid) {
    const InfoHDR src = axisGrid(40, 36, 24, 1.0f, 1.2f, 1.5f, {-20, -21, -17});
    // Over the source grid the field stays between about 568 and 1431: it fits int16_t and is
    // never 0, so an inside voxel cannot pass for an outside one.
    auto field = [](double x, double y, double z) { return 1000.0 + 7.0 * x - 5.0 * y + 11.0 * z; };
    std::vector<int16_t> in(countOf(src));
    for (int32_t z = 0; z < 24; ++z)
        for (int32_t y = 0; y < 36; ++y)
            for (int32_t x = 0; x < 40; ++x)
                in[(static_cast<size_t>(z) * 36 + y) * 40 + x] =
                    static_cast<int16_t>(std::lround(field(-20 + x * 1.0, -21 + y * 1.2, -17 + z * 1.5)));

    // Rows and columns turned by 25 degrees about z, then by 20 degrees about x.
    const double a = 25 * M_PI / 180, b = 20 * M_PI / 180;
    const double row[3] = {std::cos(a), std::sin(a) * std::cos(b), std::sin(a) * std::sin(b)};
    const double col[3] = {-std::sin(a), std::cos(a) * std::cos(b), std::cos(a) * std::sin(b)};
    // The cross product of row and column is the unit direction in which the target's slices
    // advance.
    const double normal[3] = {row[1] * col[2] - row[2] * col[1], row[2] * col[0] - row[0] * col[2],
                              row[0] * col[1] - row[1] * col[0]};
    InfoHDR tgt;
    tgt.DIM[1] = 30;
    tgt.DIM[2] = 28;
    tgt.DIM[3] = 18;
    tgt.DIM[4] = 1;
    tgt.MM[1] = 0.9f;
    tgt.MM[2] = 1.1f;
    tgt.MM[3] = 1.3f;
    const double origin[3] = {-12, -14, -10};
    for (int r = 0; r < 3; ++r) {
        tgt.IOP[r + 1] = static_cast<float>(row[r]);
        tgt.IOP[r + 4] = static_cast<float>(col[r]);
        tgt.ORILOC[r + 1] = static_cast<float>(origin[r]);
        // 18 slices lie 17 steps of 1.3 mm apart from first to last.
        tgt.ENDLOC[r + 1] = static_cast<float>(origin[r] + 17 * 1.3 * normal[r]);
    }

    const Resliced one = reslice(src, tgt, in, true, 1);
    ASSERT_EQ(one.result.status, ResliceStatus::Resliced);
    // The thread count may change only the speed: four threads must give the very same voxels as
    // one.
    EXPECT_EQ(reslice(src, tgt, in, true, 4).voxels, one.voxels);
    int inside = 0;
    for (int32_t z = 0; z < 18; ++z)
        for (int32_t y = 0; y < 28; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                // The voxel's patient position is worked out again here in double, from the
                // unrounded directions and independently of the header's floats.
                double p[3];
                for (int r = 0; r < 3; ++r)
                    p[r] = origin[r] + x * 0.9 * row[r] + y * 1.1 * col[r] + z * 1.3 * normal[r];
                // Subtracting the source origin and dividing by the voxel size turns millimetres
                // into fractional source indices.
                const double sx = (p[0] + 20) / 1.0, sy = (p[1] + 21) / 1.2, sz = (p[2] + 17) / 1.5;
                const int16_t got = one.voxels[(static_cast<size_t>(z) * 28 + y) * 30 + x];
                // Positions within this distance of the source's border are not checked, because
                // rounding can put them on either side.
                const double margin = 1e-3;
                // 39, 35 and 23 are the last indices of the 40 x 36 x 24 source; beyond them there
                // is no neighbour to interpolate with.
                if (sx > margin && sx < 39 - margin && sy > margin && sy < 35 - margin && sz > margin &&
                    sz < 23 - margin) {
                    ++inside;
                    // The tolerance is the sum of two roundings: up to 0.5 in the stored source
                    // values, which a weighted mean cannot enlarge, and up to 0.5 in the result.
                    EXPECT_NEAR(got, field(p[0], p[1], p[2]), 1.0) << x << "," << y << "," << z;
                } else if (sx < -margin || sx > 39 + margin || sy < -margin || sy > 35 + margin || sz < -margin ||
                           sz > 23 + margin) {
                    EXPECT_EQ(got, 0) << x << "," << y << "," << z;
                }
            }
    // Makes sure the comparison above really ran: of the 15120 target voxels more than 1000 must
    // lie inside.
    EXPECT_GT(inside, 1000);
}

TEST(FusionReslice, DisjointOrSingularGeometriesAreAMismatchOfZeros) {
    const InfoHDR good = axisGrid(6, 5, 4, 1, 1, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        InfoHDR src, tgt;
    };
    std::vector<Case> cases;
    // The source begins at x 500 while the target ends at x 5, so no target voxel meets it.
    cases.push_back({"disjoint", axisGrid(6, 5, 4, 1, 1, 2, {500, 0, 0}), good});
    InfoHDR collinear = good;
    collinear.IOP[4] = 1;  // columns along the rows
    collinear.IOP[5] = 0;
    cases.push_back({"collinear source cosines", collinear, good});
    InfoHDR noVoxel = good;
    noVoxel.MM[2] = 0;
    cases.push_back({"zero voxel size in the target", good, noVoxel});
    // The step between slices comes out as (0, 0, 0) although there are four of them.
    InfoHDR flat = good;
    flat.ENDLOC = flat.ORILOC;  // several slices in one place
    cases.push_back({"zero slice distance", flat, good});
    // The last slice lies 3 mm along x after three steps, so the slice step is (1, 0, 0), the same
    // as the row direction. The three axes then span only a plane and the mapping has no inverse.
    InfoHDR inPlane = good;
    inPlane.ENDLOC[1] = 3;  // slices stepping along the rows
    inPlane.ENDLOC[3] = 0;
    cases.push_back({"slices stepping within the plane", good, inPlane});
    InfoHDR undefinedCosine = good;
    undefinedCosine.IOP[2] = nan;
    cases.push_back({"undefined cosine", undefinedCosine, good});
    // First and last position coincide in a single slice, so only the thickness could give a step,
    // and it is 0 here.
    InfoHDR thinSlice = axisGrid(6, 5, 1, 1, 1, 0);
    cases.push_back({"one slice without thickness", thinSlice, good});
    // The positions themselves are finite, but a square of one, about 9e74, does not fit a float.
    InfoHDR hugeFar = axisGrid(6, 5, 4, 1, 1, 2, {3e37f, -3e37f, 3e37f});
    cases.push_back({"positions near the float limit", hugeFar, good});

    for (const Case& c : cases)
        for (bool trilinear : {true, false}) {
            // Every source voxel is 1234 and the buffer starts at -7, so the zeros expected below
            // must have been written.
            const std::vector<int16_t> in(countOf(c.src), 1234);
            const Resliced r = reslice(c.src, c.tgt, in, trilinear);
            EXPECT_EQ(r.result.status, ResliceStatus::Mismatch) << c.name;
            EXPECT_EQ(r.voxels, std::vector<int16_t>(countOf(c.tgt), 0)) << c.name;
            // Even on a mismatch the result header describes the target's grid, with a single
            // frame.
            InfoHDR expected = c.tgt;
            expected.DIM[4] = 1;
            EXPECT_EQ(r.dest.DIM, expected.DIM) << c.name;
            EXPECT_EQ(r.dest.ORILOC, expected.ORILOC) << c.name;
        }
}

// A single slice steps by its thickness along the normal: resliced onto itself it comes back
// whole, also when its rows run obliquely and the mapping carries rounding errors.
TEST(FusionReslice, OneSliceSeriesReslicedOntoItselfComesBackWhole) {
    InfoHDR oblique = axisGrid(9, 7, 1, 0.7f, 0.7f, 3);
    const double a = 30 * M_PI / 180;
    oblique.IOP[1] = static_cast<float>(std::cos(a));
    oblique.IOP[2] = static_cast<float>(std::sin(a));
    oblique.IOP[4] = static_cast<float>(-std::sin(a));
    oblique.IOP[5] = static_cast<float>(std::cos(a));
    // Both positions move together: a single slice must keep them equal, so the step has to come
    // from MM[3] and the normal.
    oblique.ORILOC[1] = oblique.ENDLOC[1] = 13.3f;
    oblique.ORILOC[3] = oblique.ENDLOC[3] = -41.7f;
    for (const InfoHDR& h : {axisGrid(9, 7, 1, 1, 1, 4, {2, 4, 8}), oblique}) {
        const std::vector<int16_t> in = randomVoxels(countOf(h), 3);
        for (bool trilinear : {true, false}) {
            const Resliced r = reslice(h, h, in, trilinear);
            EXPECT_EQ(r.result.status, ResliceStatus::Resliced);
            // Equality is asked for up to the border, where a tiny rounding error can push an
            // index just below 0 or just past the last voxel; such voxels must not turn into 0.
            EXPECT_EQ(r.voxels, in) << "trilinear " << trilinear;
        }
    }
}

TEST(FusionReslice, ExtremeValuesAtAllCornersSurviveInterpolation) {
    const InfoHDR src = axisGrid(2, 2, 2, 1, 1, 1);
    // The positions run from 0.13 to 0.87, 0.07 to 0.89 and 0.21 to 0.79, all strictly between the
    // two source voxels of each axis, so each of the 27 results blends all eight corners.
    const InfoHDR tgt = axisGrid(3, 3, 3, 0.37f, 0.41f, 0.29f, {0.13f, 0.07f, 0.21f});
    // A blend of eight equal values is that value. At the ends of int16_t there is no room for an
    // error of one: a step past 32767 or -32768 would not fit.
    for (int16_t v : {std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()}) {
        const Resliced r = reslice(src, tgt, std::vector<int16_t>(8, v), true);
        ASSERT_EQ(r.result.status, ResliceStatus::Resliced);
        EXPECT_EQ(r.voxels, std::vector<int16_t>(27, v));
    }
}

TEST(FusionReslice, BuffersSmallerThanTheirGeometryAreRefusedUntouched) {
    const InfoHDR h = axisGrid(4, 4, 3, 1, 1, 1);
    InfoHDR dest;
    std::vector<int16_t> in(countOf(h), 5), out(countOf(h), -7);
    // The source is one voxel short, 47 of 48; the second call gives a full source but room for
    // only 10 result voxels.
    const ResliceResult shortSource =
        RESLICEFUSEDVOL(h, h, dest, std::span<const int16_t>(in).first(countOf(h) - 1), out, true);
    EXPECT_EQ(shortSource.status, ResliceStatus::Failed);
    EXPECT_FALSE(shortSource.error.empty());
    const ResliceResult shortResult = RESLICEFUSEDVOL(h, h, dest, in, std::span<int16_t>(out).first(10), true);
    EXPECT_EQ(shortResult.status, ResliceStatus::Failed);
    // Both calls share this buffer, so the check covers both: a refusal comes before the first
    // write.
    EXPECT_EQ(out, std::vector<int16_t>(countOf(h), -7));
}

VolumeData slotOf(const InfoHDR& h, int32_t frames, unsigned seed) {
    VolumeData v;
    v.XDIM = h.DIM[1];
    v.YDIM = h.DIM[2];
    v.ZDIM = h.DIM[3];
    v.TDIM = frames;
    v.XMM = h.MM[1];
    v.YMM = h.MM[2];
    v.ZMM = h.MM[3];
    v.XORI = h.ORILOC[1];
    v.YORI = h.ORILOC[2];
    v.ZORI = h.ORILOC[3];
    v.XEND = h.ENDLOC[1];
    v.YEND = h.ENDLOC[2];
    v.ZEND = h.ENDLOC[3];
    v.XYZXYZ = h.IOP;
    // Frames are stacked along the slice axis, so the array has ZDIM x frames slices.
    v.DATA.adopt(randomVoxels(countOf(h) * frames, seed), v.ZDIM * frames, v.YDIM, v.XDIM);
    // The backup gets storage of its own, as a slot's DATA and BCKDATA must not share voxels.
    v.BCKDATA = v.DATA.deepCopy();
    v.LOADEDSTATE = true;
    v.SERNAME = "target";
    return v;
}

TEST(FusionReslice, RigidOverlayIsTheShownFrameInTheTargetsOwnRecord) {
    const VolumeData target = slotOf(axisGrid(6, 5, 4, 1, 1, 2), 3, 4);
    const VolumeData source = slotOf(axisGrid(6, 5, 4, 1, 1, 2), 6, 5);
    VolumeData overlay;
    const ResliceResult r = rigidFusedVolume(target, source, 5, 2, overlay);
    ASSERT_EQ(r.status, ResliceStatus::Resliced);
    const size_t n = countOf(infoHDROf(target));
    // Both slots have the same grid, so the overlay must equal the source's frame 5 exactly; that
    // frame starts at stored slice 5 x 4 = 20.
    EXPECT_TRUE(std::equal(overlay.DATA.data(), overlay.DATA.data() + n, source.DATA.slice(5 * 4)));
    // One frame of 6 x 5 x 4 = 120 voxels, although the target has three frames.
    EXPECT_EQ(overlay.DATA.size(), n);
    EXPECT_EQ(overlay.TDIM, 1);
    EXPECT_EQ(overlay.SERNAME, "target");
    EXPECT_TRUE(overlay.LOADEDSTATE);
    // The record is taken from the target but the voxels are not: writing to the overlay must
    // leave the target's DATA alone.
    EXPECT_FALSE(overlay.DATA.sharesWith(target.DATA));
    EXPECT_TRUE(overlay.BCKDATA.empty());

    // A frame the source does not have, or a source whose voxels do not match its sizes,
    // fails and leaves the overlay as it was.
    VolumeData broken = source;
    // Only the size changes; the stored rows still have 6 voxels.
    broken.XDIM = 7;
    const struct {
        const VolumeData* source;
        int32_t frame;
    } failing[] = {{&source, 6}, {&source, -1}, {&broken, 0}};
    for (const auto& f : failing) {
        EXPECT_EQ(rigidFusedVolume(target, *f.source, f.frame, 1, overlay).status, ResliceStatus::Failed);
        // The overlay still holds frame 5 from the successful call above.
        EXPECT_TRUE(std::equal(overlay.DATA.data(), overlay.DATA.data() + n, source.DATA.slice(5 * 4)));
    }
}

}  // namespace
}  // namespace qv
