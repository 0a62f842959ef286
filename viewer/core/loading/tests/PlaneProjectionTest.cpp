/*
 * Checks projectPlane, resolutionStep and Conv3DAngle against independently worked results. Random
 * slots are drawn both by projectPlane and by reference, a slow loop over single pixels, and the
 * sizes, values and extremes must agree exactly. Integer matrices from rotation let reference and
 * the inverse test make quarter turns without trigonometric error. Small slots with hand-computed
 * answers cover addressing, sampling, empty slabs, positions past the ends and fused layers.
 * Angles reach the tested functions through the slot's ANGLE3D, so it has to be set before the
 * call.
 */
#include "viewer/core/loading/PlaneProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

namespace qv {
namespace {

// The viewport's letters, as the tables below write them.
constexpr ViewportOrientation kO = ViewportOrientation::AsStored, kT = ViewportOrientation::Transversal,
                              kS = ViewportOrientation::Sagittal, kC = ViewportOrientation::Coronal;
constexpr DisplayMode kM = DisplayMode::Mean, kI = DisplayMode::Maximum, kN = DisplayMode::Minimum,
                      kV = DisplayMode::Volume;

// A slot of random voxels with the loader's statistics.
VolumeData randomSlot(int32_t X, int32_t Y, int32_t Z, int32_t T, unsigned seed) {
    VolumeData v;
    v.XDIM = X; v.YDIM = Y; v.ZDIM = Z; v.TDIM = T;
    v.DATA.allocate(T * Z, Y, X);
    // The fixed seed repeats the same voxels on the next run with the same library, so a mismatch
    // can be reproduced.
    std::mt19937 random(seed);
    // The range straddles the thresholds of the large comparison: -1000 lets all of these values
    // through, while -100 and 100 each reject a part of them.
    std::uniform_int_distribution<int> value(-300, 1200);
    double sum = 0;
    int16_t lo = 32767, hi = -32768;
    for (size_t n = 0; n < v.DATA.size(); ++n) {
        const auto s = static_cast<int16_t>(value(random));
        v.DATA.data()[n] = s;
        sum += s;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
    }
    // The order is minimum, mean, maximum. reference admits voxels by the mean in Maximum mode and
    // by the two ends in Minimum mode, so these must describe the voxels just written.
    v.MINMOYMAXVAL = {static_cast<float>(lo), static_cast<float>(sum / v.DATA.size()), static_cast<float>(hi)};
    return v;
}

using IntMatrix = std::array<std::array<int, 3>, 3>;

IntMatrix product(const IntMatrix& a, const IntMatrix& b) {
    // The braces zero the matrix, which the innermost loop needs because it adds into p.
    IntMatrix p{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) p[r][c] += a[r][k] * b[k][c];
    return p;
}

// Rz(a) Ry(b) Rx(g) for angles that are multiples of 90 degrees, exactly.
IntMatrix rotation(const std::array<float, 3>& degrees) {
    auto cs = [](float d) {
        // Adding 4 after the first remainder brings negative turns into 0..3: -90 gives -1, then
        // 3, the same entry as 270, with cosine 0 and sine -1.
        const int q = ((static_cast<int>(d) / 90) % 4 + 4) % 4;
        const int c[] = {1, 0, -1, 0}, s[] = {0, 1, 0, -1};
        return std::pair{c[q], s[q]};
    };
    // The angles are stored in the order z, y, x, matching the order of the factors in the product
    // below.
    const auto [ca, sa] = cs(degrees[0]);
    const auto [cb, sb] = cs(degrees[1]);
    const auto [cg, sg] = cs(degrees[2]);
    const IntMatrix rz{{{ca, -sa, 0}, {sa, ca, 0}, {0, 0, 1}}};
    const IntMatrix ry{{{cb, 0, sb}, {0, 1, 0}, {-sb, 0, cb}}};
    const IntMatrix rx{{{1, 0, 0}, {0, cg, -sg}, {0, sg, cg}}};
    return product(product(rz, ry), rx);
}

// The plane as the slice-rendering rules describe it, pixel by pixel, straight from the
// plane table: no strides, no shared code with the renderer.
PlaneBuffer reference(const VolumeData& v, const PlaneRequest& q) {
    const int X = v.XDIM, Y = v.YDIM, Z = v.ZDIM, R = q.RESFACT;
    // Phases follow one another along the slice axis, so phase 1 of an 11-slice slot starts at
    // slice 11.
    const int t = q.phase * Z;
    int rowDim, colDim, N;
    if (q.plane == kT) { rowDim = Y; colDim = X; N = Z; }
    else if (q.plane == kS) { rowDim = Z; colDim = Y; N = X; }
    else { rowDim = Z; colDim = X; N = Y; }
    PlaneBuffer out;
    // nearbyint rounds halves to even under the default rounding mode: 513 / 2 = 256.5 gives 256
    // columns, but 7 / 2 = 3.5 gives 4 rows, whose last sample, 3 * 2 = 6, is still inside.
    out.rows = static_cast<int>(std::nearbyint(static_cast<double>(rowDim) / R));
    out.columns = static_cast<int>(std::nearbyint(static_cast<double>(colDim) / R));
    out.values.assign(out.rows * out.columns, 0);
    // Maps pixel (i, j) at depth k to a voxel, with DATA indexed by slice, row, column. Sagittal
    // and coronal planes count slices down from Z - 1, which puts the highest slice in pixel row
    // 0.
    auto voxel = [&](int i, int j, int k) -> int {
        if (q.plane == kT) return v.DATA(t + k, i, j);
        if (q.plane == kS) return v.DATA(t + Z - 1 - i, j, k);
        return v.DATA(t + Z - 1 - i, k, j);
    };
    const bool rotated = v.ANGLE3D != std::array<float, 3>{};
    const IntMatrix m = rotation(v.ANGLE3D);
    // The value shown for a pixel of a turned slot: the offset from the volume's centre is
    // rounded, turned, moved back and rounded again. A position that lands outside the volume
    // gives 0 rather than a clamped edge voxel.
    auto tilted = [&](int i, int j, int k) -> int {
        double d[3];
        if (q.plane == kT) { d[0] = j - X / 2.0; d[1] = i - Y / 2.0; d[2] = k - Z / 2.0; }
        else if (q.plane == kS) { d[0] = k - X / 2.0; d[1] = j - Y / 2.0; d[2] = Z - 1 - i - Z / 2.0; }
        else { d[0] = j - X / 2.0; d[1] = k - Y / 2.0; d[2] = Z - 1 - i - Z / 2.0; }
        for (double& c : d) c = std::nearbyint(c);
        double s[3] = {0, 0, 0};
        // Indexing m[b][a] applies the transposed matrix. For 90 degrees about z an offset (dx,
        // dy) becomes (dy, -dx); using m[a][b] would turn the picture the other way.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) s[a] += d[b] * m[b][a];
        const int x = static_cast<int>(std::nearbyint(X / 2.0 + s[0]));
        const int y = static_cast<int>(std::nearbyint(Y / 2.0 + s[1]));
        const int z = static_cast<int>(std::nearbyint(Z / 2.0 + s[2]));
        if (x < 0 || x >= X || y < 0 || y >= Y || z < 0 || z >= Z) return 0;
        return v.DATA(t + z, y, x);
    };
    // Decides whether a voxel takes part. The threshold itself is excluded; Maximum mode also
    // wants values above the slot's mean, and Minimum mode leaves out the slot's largest value.
    auto admit = [&](int value) {
        if (value <= q.LOWDISPTHR) return false;
        if (q.mode == kI) return value > v.MINMOYMAXVAL[1];
        if (q.mode == kN) return value >= v.MINMOYMAXVAL[0] && value < v.MINMOYMAXVAL[2];
        return true;
    };
    const int S = q.SLDTHICK, P = q.SLDPOS;
    for (int bi = 0; bi < out.rows; ++bi)
        for (int bj = 0; bj < out.columns; ++bj) {
            const int i = bi * R, j = bj * R;
            // Start values that the first admitted voxel can replace: a huge one for the minimum,
            // 0 for the maximum and the sum. They survive when nothing is admitted.
            long long a = q.mode == kN ? 99999999 : 0;
            bool above = false;  // a voxel lies above the threshold
            // A slab is used only when it lies wholly inside and does not touch slice 0. With N =
            // 8 and S = 3, position 4 spans 1..7 and qualifies; position 3 would start at 0 and
            // shows a single slice instead.
            if (P - S > 0 && P + S < N) {
                long long count = 0;
                for (int k = P - S; k <= P + S; ++k) {
                    // Looks at the threshold alone, before admit, because a voxel can lie above it
                    // and still be refused by the mode's own limits.
                    above = above || voxel(i, j, k) > q.LOWDISPTHR;
                    if (!admit(voxel(i, j, k))) continue;
                    // Admission is judged on the unturned voxel, while the value that enters the
                    // result comes from the turned position. Testing the turned value instead
                    // would give different pixels.
                    const int s = rotated ? tilted(i, j, k) : voxel(i, j, k);
                    if (q.mode == kM) { a += s; ++count; }
                    if (q.mode == kI) a = std::max<long long>(a, s);
                    if (q.mode == kN) a = std::min<long long>(a, s);
                }
                // Integer division truncates toward zero, and an empty slab must not divide by
                // zero.
                if (q.mode == kM) a = count ? a / count : 0;
            } else {
                above = voxel(i, j, P) > q.LOWDISPTHR;
                if (admit(voxel(i, j, P)))
                    a = rotated ? tilted(i, j, P) : q.mode == kI ? std::max(0, voxel(i, j, P)) : voxel(i, j, P);
            }
            // Keeps the low 16 bits. An untouched minimum, 99999999 = 0x5F5E0FF, leaves 0xE0FF,
            // which reads as -7937 when signed.
            const auto stored = static_cast<int16_t>(static_cast<uint16_t>(a & 0xFFFF));
            // Nothing above the threshold shows as black, not as a start value above it; the
            // smallest and largest values count the start value.
            out.values[bi * out.columns + bj] = !above && stored > q.LOWDISPTHR ? kNothingAboveThreshold : stored;
            out.VVMIN = std::min<int32_t>(out.VVMIN, stored);
            out.VVMAX = std::max<int32_t>(out.VVMAX, stored);
        }
    return out;
}

TEST(PlaneProjectionTest, MatchesThePixelByPixelRulesForEveryPlaneModeAndSlab) {
    struct Slot { VolumeData v; int phase; std::vector<std::array<float, 3>> angles; };
    std::vector<Slot> slots;
    // 513 voxels across: fast display samples every second voxel and drops the 257th.
    slots.push_back({randomSlot(513, 7, 11, 2, 1), 1, {{0, 0, 0}}});
    // Both sides are below 512, so fast display keeps step 1 here and this slot exercises the
    // angles. Its even sizes make the offsets from the centre whole numbers.
    slots.push_back({randomSlot(12, 10, 8, 1, 2), 0, {{0, 0, 0}, {90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {180, 90, 0}}});
    int compared = 0;
    for (auto& slot : slots)
        for (const auto& angles : slot.angles) {
            slot.v.ANGLE3D = angles;
            for (ViewportOrientation plane : {kT, kS, kC})
                for (DisplayMode mode : {kM, kI, kN})
                    for (int thick : {0, 1, 3})
                        for (bool fast : {false, true})
                            for (int low : {-1000, -100, 100}) {
                                const int N = plane == kT ? slot.v.ZDIM
                                              : plane == kS ? slot.v.XDIM
                                                                          : slot.v.YDIM;
                                // Positions at and near both ends, plus the middle, cover both
                                // sides of the slab rule. For N = 8 and thickness 3 only position
                                // 4 forms a slab.
                                for (int pos : {0, 1, 2, 3, N / 2, N - 2, N - 1}) {
                                    PlaneRequest q{plane, mode, pos, thick, low, slot.phase,
                                                   resolutionStep(slot.v.XDIM, slot.v.YDIM, fast)};
                                    const PlaneBuffer got = projectPlane(slot.v, q);
                                    const PlaneBuffer want = reference(slot.v, q);
                                    const auto where = ::testing::Message()
                                                       << codeOf(plane) << codeOf(mode) << " thick " << thick << " fast " << fast
                                                       << " low " << low << " pos " << pos << " angles "
                                                       << angles[0] << "," << angles[1] << "," << angles[2];
                                    // The sizes are asserted first, since differing rows or
                                    // columns would make the value comparison hard to interpret.
                                    // ASSERT leaves the test at the first mismatch, with the
                                    // combination in the message.
                                    ASSERT_EQ(got.rows, want.rows) << where;
                                    ASSERT_EQ(got.columns, want.columns) << where;
                                    ASSERT_EQ(got.values, want.values) << where;
                                    ASSERT_EQ(got.VVMIN, want.VVMIN) << where;
                                    ASSERT_EQ(got.VVMAX, want.VVMAX) << where;
                                    ++compared;
                                }
                            }
        }
    // Guards against loops that run empty: 6 angle sets, 3 planes, 3 modes, 3 thicknesses, 2
    // speeds, 3 thresholds and 7 positions make 6804 comparisons.
    EXPECT_GT(compared, 2000);
}

TEST(PlaneProjectionTest, ExactVoxelAtExactPixel) {
    // Voxel (z, y, x) holds 100 z + 10 y + x: every pixel names the voxel it shows.
    VolumeData v;
    v.XDIM = 6; v.YDIM = 5; v.ZDIM = 4; v.TDIM = 1;
    v.DATA.allocate(4, 5, 6);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) v.DATA(z, y, x) = static_cast<int16_t>(100 * z + 10 * y + x);
    // The largest voxel is 100 * 3 + 10 * 4 + 5 = 345.
    v.MINMOYMAXVAL = {0, 0, 345};
    auto at = [&](ViewportOrientation plane, int pos, int row, int column) {
        // The threshold is -1 because a voxel equal to it is refused; with 0, voxel (0, 0, 0)
        // would not be admitted.
        const PlaneBuffer b = projectPlane(v, {plane, kM, pos, 0, -1, 0, 1});
        return b.values[row * b.columns + column];
    };
    const auto T = projectPlane(v, {kT, kM, 2, 0, -1, 0, 1});
    EXPECT_EQ(T.rows, 5);
    EXPECT_EQ(T.columns, 6);
    EXPECT_EQ(at(kT, 2, 3, 4), 234);  // y down, x across
    const auto S = projectPlane(v, {kS, kM, 4, 0, -1, 0, 1});
    EXPECT_EQ(S.rows, 4);
    EXPECT_EQ(S.columns, 5);
    // Row 0 is slice 3, column 1 is y = 1 and the position is x = 4: 300 + 10 + 4.
    EXPECT_EQ(at(kS, 4, 0, 1), 314);  // the highest slice on top, y across
    EXPECT_EQ(at(kS, 4, 3, 2), 24);
    const auto C = projectPlane(v, {kC, kM, 1, 0, -1, 0, 1});
    EXPECT_EQ(C.rows, 4);
    EXPECT_EQ(C.columns, 6);
    // Row 1 is slice 4 - 1 - 1 = 2, with y = 1 from the position and x = 5.
    EXPECT_EQ(at(kC, 1, 1, 5), 215);
    // The extremes belong to the drawn plane, not to the slot: slice 2 runs from 200 to 200 + 40 +
    // 5.
    EXPECT_EQ(T.VVMIN, 200);
    EXPECT_EQ(T.VVMAX, 245);
}

TEST(PlaneProjectionTest, QuarterTurnAboutZIsTheTransposedPlane) {
    VolumeData v = randomSlot(8, 8, 4, 1, 7);  // even sizes: no half-voxel offsets
    // The threshold lies below the int16_t range, so no voxel is refused and the comparison sees
    // the turn alone.
    const PlaneRequest q{kT, kM, 1, 0, -99999, 0, 1};
    const PlaneBuffer flat = projectPlane(v, q);
    v.ANGLE3D = {90, 0, 0};
    const PlaneBuffer turned = projectPlane(v, q);
    // For example, pixel (2, 3) has offsets (-1, -2) in x and y, which turn into (-2, 1), so it
    // shows x = 2, y = 5, found at index 5 * 8 + 2 in the flat plane.
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            // Pixel (i, j) shows voxel (x = i, y = 8 - j); column 0 looks outside: 0.
            const int16_t want = j == 0 ? 0 : flat.values[(8 - j) * 8 + i];
            EXPECT_EQ(turned.values[i * 8 + j], want) << i << "," << j;
        }
}

TEST(PlaneProjectionTest, ResolutionStepBySize) {
    struct Case { int x, y; bool fast; int step; };
    // The larger side decides, so 10 x 2047 steps by 4. The sizes 511, 512, 1023, 2047 and 2048
    // sit at the edges where the step changes, and 2048 goes back to 1.
    const Case cases[] = {{512, 512, false, 1}, {512, 512, true, 2},   {300, 600, true, 2}, {600, 1100, true, 4},
                          {2048, 2048, true, 1}, {511, 511, true, 1}, {1023, 10, true, 2}, {10, 2047, true, 4}};
    for (const auto& c : cases) EXPECT_EQ(resolutionStep(c.x, c.y, c.fast), c.step) << c.x << "x" << c.y;
    VolumeData v = randomSlot(512, 512, 2, 1, 3);
    const auto b = projectPlane(v, {kT, kM, 0, 0, -1000, 0, resolutionStep(512, 512, true)});
    EXPECT_EQ(b.rows, 256);
    EXPECT_EQ(b.columns, 256);
    // Pixel row 10 and column 7 at step 2 take the voxel at y = 20, x = 14 itself, not an average
    // of its neighbours.
    EXPECT_EQ(b.values[10 * 256 + 7], v.DATA(0, 20, 14));
}

TEST(PlaneProjectionTest, EmptySlabsModesAndSlicesOutsideTheVolume) {
    VolumeData v = randomSlot(6, 6, 9, 1, 4);
    // Everything at or below the threshold: MinIP keeps its start value's low bits, MPR 0.
    const auto minip = projectPlane(v, {kT, kN, 4, 2, 5000, 0, 1});
    EXPECT_TRUE(std::all_of(minip.values.begin(), minip.values.end(), [](int16_t s) { return s == -7937; }));
    EXPECT_EQ(minip.VVMIN, -7937);
    const auto mpr = projectPlane(v, {kT, kM, 4, 2, 5000, 0, 1});
    EXPECT_TRUE(std::all_of(mpr.values.begin(), mpr.values.end(), [](int16_t s) { return s == 0; }));
    // The GPU view's mode draws nothing; the as-stored orientation has no plane buffer.
    const auto gpu = projectPlane(v, {kT, kV, 4, 0, -1000, 0, 1});
    EXPECT_EQ(gpu.values.size(), 36u);
    EXPECT_TRUE(std::all_of(gpu.values.begin(), gpu.values.end(), [](int16_t s) { return s == 0; }));
    // Position 4 is valid here, so the empty buffer comes from the orientation alone.
    EXPECT_EQ(projectPlane(v, {kO, kM, 4, 0, -1000, 0, 1}).values.size(), 0u);
    // A slider beyond either end shows the end slice; a slab there is never read outside.
    EXPECT_EQ(projectPlane(v, {kT, kM, 9, 3, -1000, 0, 1}).values, projectPlane(v, {kT, kM, 8, 0, -1000, 0, 1}).values);
    // Position -2 must match position 0 with thickness 0, so the slab is dropped as well as the
    // position clamped.
    EXPECT_EQ(projectPlane(v, {kT, kI, -2, 3, -1000, 0, 1}).values,
              projectPlane(v, {kT, kI, 0, 0, -1000, 0, 1}).values);
    // Voxels that do not fill the announced grid are not read.
    VolumeData torn = v;
    // Announces 20 slices while the buffer still holds 9, so reading by ZDIM would run past its
    // end.
    torn.ZDIM = 20;
    const auto none = projectPlane(torn, {kS, kM, 3, 0, -1000, 0, 1});
    EXPECT_TRUE(std::all_of(none.values.begin(), none.values.end(), [](int16_t s) { return s == 0; }));
}

TEST(PlaneProjectionTest, FusedLayerCountsEverySlabVoxelOnItsFirstPhase) {
    VolumeData v = randomSlot(5, 4, 7, 2, 5);
    v.ANGLE3D = {30, 0, 0};  // never applied to the layer
    for (DisplayMode mode : {kM, kI, kN}) {
        // The threshold 5000 exceeds all voxels and the phase is 1, yet the expected values ignore
        // both. Slices 1..5 of 7 satisfy the slab rule.
        const auto layer = projectPlane(v, {kT, mode, 3, 2, 5000, 1, 1, true});
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                long long sum = 0, hi = 0, lo = 99999999;
                for (int k = 1; k <= 5; ++k) {
                    const int s = v.DATA(k, y, x);  // phase 0 whatever the request says
                    sum += s; hi = std::max<long long>(hi, s); lo = std::min<long long>(lo, s);
                }
                // The sum is divided by all five voxels, since none is refused, and truncates
                // toward zero like the mean in reference.
                const long long want = mode == kM ? sum / 5 : mode == kI ? hi : lo;
                EXPECT_EQ(layer.values[y * 5 + x], want) << codeOf(mode) << " " << y << "," << x;
            }
    }
    // Outside the slab rule the layer shows the voxel itself, also a negative one under MIP.
    const auto single = projectPlane(v, {kT, kI, 0, 2, 5000, 0, 1, true});
    // Position 0 cannot hold a slab of thickness 2. Index n runs along the 5-voxel rows, so n = 7
    // is y = 1, x = 2.
    for (int n = 0; n < 20; ++n) EXPECT_EQ(single.values[n], v.DATA(0, n / 5, n % 5));
    // A MIP slab of the layer whose voxels all lie at or below the source viewport's threshold
    // shows nothing rather than its start value 0; the colour scale still counts the 0.
    VolumeData air = v;
    std::fill(air.DATA.data(), air.DATA.data() + air.DATA.size(), int16_t{-1000});
    const auto mip = projectPlane(air, {kT, kI, 3, 2, -100, 0, 1, true});
    EXPECT_TRUE(std::all_of(mip.values.begin(), mip.values.end(), [](int16_t s) { return s <= -100; }));
    // max(0, -1000) leaves 0 in each pixel, and both extremes record that 0 although the pixels
    // hold another value.
    EXPECT_EQ(mip.VVMIN, 0);
    EXPECT_EQ(mip.VVMAX, 0);
    // Its mean and minimum already lie at or below it and are kept.
    for (DisplayMode mode : {kM, kN}) {
        const auto layer = projectPlane(air, {kT, mode, 3, 2, -100, 0, 1, true});
        EXPECT_TRUE(std::all_of(layer.values.begin(), layer.values.end(), [](int16_t s) { return s == -1000; }));
    }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(Conv3DAngleTest, TurnsTheRoundedOffsetFromTheCentreByTheTransposedMatrix) {
    VolumeData v;
    v.XDIM = 10; v.YDIM = 20; v.ZDIM = 30;
    // A quarter turn about x: R has the rows (0, -1, 0), (1, 0, 0), (0, 0, 1).
    v.ANGLE3D = {90, 0, 0};
    // The half sizes are 5, 10 and 15, so the offset is (2, 3, 1). The transposed matrix makes it
    // (3, -2, 1), and adding the halves back gives (8, 8, 16).
    const Point3D turned = Conv3DAngle(v, {7, 13, 16}, false);
    EXPECT_NEAR(turned.X, 8, 1e-5);
    EXPECT_NEAR(turned.Y, 8, 1e-5);
    EXPECT_NEAR(turned.Z, 16, 1e-5);
    // At any angle: the Part's rows, applied transposed to the rounded offset (-2.5 -> -2, 3.5 -> 4).
    v.XDIM = 5; v.YDIM = 7; v.ZDIM = 9;
    v.ANGLE3D = {30, -45, 60};
    const double k = std::numbers::pi / 180, a = 30 * k, b = -45 * k, c = 60 * k;
    // Written out from sines and cosines because rotation handles only quarter turns. It is the
    // same product, z by y by x, with a, b and c as the angles in that order.
    const double R[3][3] = {
        {std::cos(a) * std::cos(b), std::cos(a) * std::sin(b) * std::sin(c) - std::sin(a) * std::cos(c),
         std::cos(a) * std::sin(b) * std::cos(c) + std::sin(a) * std::sin(c)},
        {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b) * std::sin(c) + std::cos(a) * std::cos(c),
         std::sin(a) * std::sin(b) * std::cos(c) - std::cos(a) * std::sin(c)},
        {-std::sin(b), std::cos(b) * std::sin(c), std::cos(b) * std::cos(c)}};
    const double offset[3] = {-2, 4, 1};  // (0, 7, 5.2) less the half sizes, rounded
    const Point3D p = Conv3DAngle(v, {0, 7, 5.2f}, false);
    const double half[3] = {2.5, 3.5, 4.5};
    const float got[3] = {p.X, p.Y, p.Z};
    for (int i = 0; i < 3; ++i) {
        // Reads column i of R, which is the transposed product. The half sizes are added back
        // unrounded, so odd dimensions keep their .5.
        const double want = half[i] + R[0][i] * offset[0] + R[1][i] * offset[1] + R[2][i] * offset[2];
        EXPECT_NEAR(got[i], want, 1e-4) << i;
    }
    // No angles: only the rounding of the offset shows, and the result is not rounded.
    v.ANGLE3D = {0, 0, 0};
    // The offsets -2.5, -3.1 and 0 round to -2, -3 and 0; adding 2.5, 3.5 and 4.5 gives the values
    // below.
    const Point3D flat = Conv3DAngle(v, {0, 0.4f, 4.5f}, false);
    EXPECT_FLOAT_EQ(flat.X, 0.5f);
    EXPECT_FLOAT_EQ(flat.Y, 0.5f);
    EXPECT_FLOAT_EQ(flat.Z, 4.5f);
}

TEST(Conv3DAngleTest, TheInverseUndoesQuarterTurns) {
    VolumeData v;
    v.XDIM = 8; v.YDIM = 12; v.ZDIM = 6;  // even sizes: whole offsets stay whole
    // Negative angles, 270 degrees and turns about several axes at once check the order of the
    // factors, which a single turn cannot reveal.
    const std::array<float, 3> angleSets[] = {{90, 0, 0}, {0, 90, 0}, {0, 0, 90}, {180, -90, 270}, {-90, 180, 90}};
    // The last point lies outside the volume, so a conversion that clamped to the grid would fail
    // here.
    const Point3D points[] = {{0, 0, 0}, {7, 11, 5}, {3, 9, 1}, {-4, 20, 2}};
    for (const auto& angles : angleSets) {
        v.ANGLE3D = angles;
        const IntMatrix m = rotation(angles);
        for (const Point3D& p : points) {
            const Point3D turned = Conv3DAngle(v, p, false);
            const double d[3] = {p.X - 4.0, p.Y - 6.0, p.Z - 3.0};
            const double half[3] = {4, 6, 3};
            const float got[3] = {turned.X, turned.Y, turned.Z};
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], half[i] + m[0][i] * d[0] + m[1][i] * d[1] + m[2][i] * d[2], 1e-4);
            // Passing true must lead back to the start. With {90, 0, 0}, point (7, 11, 5) has
            // offset (3, 5, 2), turns into (9, 3, 5) and has to return to (7, 11, 5).
            const Point3D back = Conv3DAngle(v, turned, true);
            EXPECT_NEAR(back.X, p.X, 1e-4);
            EXPECT_NEAR(back.Y, p.Y, 1e-4);
            EXPECT_NEAR(back.Z, p.Z, 1e-4);
        }
    }
}

}  // namespace
}  // namespace qv
