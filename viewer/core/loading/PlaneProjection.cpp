/*
 * Turns one slice or a slab of a volume into a two-dimensional buffer of 16-bit values, by mean,
 * maximum or minimum. projectPlane checks the voxels, reduces the chosen plane to a base address
 * with three strides, and settles slice range, tilt and thresholds in one Projection. fillFor then
 * picks the matching instantiation of fill, which walks the pixels and updates the buffer's
 * extremes. planeSize and fill must agree on rounding and resolution step, because one sizes the
 * buffer the other writes. Conv3DAngle applies the same tilt to a single point.
 */
#include "viewer/core/loading/PlaneProjection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "common/Matrix4.h"

namespace qv {

// Rounds to the nearest integer and ties to the even one: 2.5 gives 2, 3.5 gives 4, and −2.5 gives
// −2 because floor yields the odd −3. The value must be finite and fit 32 bits, or the cast is
// undefined.
int32_t nearestEven(double x) {
    double r = std::floor(x);
    const double diff = x - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return static_cast<int32_t>(r);
}

int32_t resolutionStep(int32_t XDIM, int32_t YDIM, bool fastDisplay) {
    if (!fastDisplay) return 1;
    auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    // The coarser step is tested first, so one long side decides: 1500 x 600 gives 4 although 600
    // alone would give 2.
    if (within(XDIM, 1024, 2047) || within(YDIM, 1024, 2047)) return 4;
    if (within(XDIM, 512, 1023) || within(YDIM, 512, 1023)) return 2;
    return 1;
}

namespace {

// Rows, columns and slices of a plane's voxel grid; none for the as-stored orientation.
struct PlaneAxes {
    int32_t rows = 0, columns = 0, slices = 0;
};
PlaneAxes planeAxes(const VolumeData& s, ViewportOrientation plane) {
    // Negative sizes count as 0, so later products and loops see an empty grid.
    const int32_t X = std::max(s.XDIM, 0), Y = std::max(s.YDIM, 0), Z = std::max(s.ZDIM, 0);
    switch (plane) {
        case ViewportOrientation::Transversal: return {Y, X, Z};
        case ViewportOrientation::Sagittal: return {Z, Y, X};
        case ViewportOrientation::Coronal: return {Z, X, Y};
        case ViewportOrientation::AsStored: break;
    }
    return {};
}

}  // namespace

PlaneSize planeSize(const VolumeData& s, ViewportOrientation plane, int32_t RESFACT) {
    const PlaneAxes axes = planeAxes(s, plane);
    const double r = std::max(RESFACT, 1);
    // Ties go to even: at step 2, 25 rows give 12 and 27 rows give 14. fill drops a sampled row
    // beyond that count.
    return {nearestEven(axes.rows / r), nearestEven(axes.columns / r)};
}

// Angles are in degrees. The entries are those of a turn about x by the third angle, then y by the
// second, then z by the first, acting on column vectors; three zeros give the identity.
BMatrix obliqueMatrix(const std::array<float, 3>& angles) {
    const double k = std::numbers::pi / 180.0;
    const double a = angles[0] * k, b = angles[1] * k, c = angles[2] * k;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    auto f = [](double v) { return static_cast<float>(v); };
    return MATRIX3D(f(ca * cb), f(ca * sb * sc - sa * cc), f(ca * sb * cc + sa * sc), 0,  //
                    f(sa * cb), f(sa * sb * sc + ca * cc), f(sa * sb * cc - ca * sc), 0,  //
                    f(-sb), f(cb * sc), f(cb * cc), 0);
}

namespace {

enum class Mode { Mean, Maximum, Minimum };

// Larger than any 16-bit sample, so the first admitted one replaces it.
constexpr int32_t kMinimumStart = 99999999;

// Samples and their means fit 16 bits already; the cut matters for kMinimumStart, whose low half
// reads as −7937.
int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// The offset (dx, dy, dz) from the grid's centre, each rounded half to even, turned by m.
BVector turnedOffset(double dx, double dy, double dz, const BMatrix& m) {
    return TRANSFORM(VECTOR3D(static_cast<float>(nearestEven(dx)), static_cast<float>(nearestEven(dy)),
                              static_cast<float>(nearestEven(dz))),
                     m);
}

// Everything one projection needs; the pixel loop is instantiated per mode, layer and tilt
// so that the slab loop carries no per-voxel decisions.
struct Projection {
    // Borrowed from the slot, so a Projection must not outlive the voxels it was made for.
    const int16_t* voxels;
    int32_t X, Y, Z, R, rowDim, colDim;
    ptrdiff_t sliceSize, t, base, si, sj, sk;
    int32_t sld, k0, k1;
    bool slab;
    ViewportOrientation plane;
    int32_t low;
    double mean, minimum, maximum;
    BMatrix AMAT;
};

// Decides whether a voxel counts towards its pixel. The fused layer takes everything; otherwise a
// voxel must exceed the threshold, and in addition lie above the volume's mean for Maximum, or
// within minimum (included) to maximum (excluded) for Minimum.
template <Mode M, bool Fused>
bool admitted(const Projection& c, int32_t v) {
    if constexpr (Fused) return true;
    if (v <= c.low) return false;
    if constexpr (M == Mode::Maximum) return static_cast<double>(v) > c.mean;
    if constexpr (M == Mode::Minimum) return static_cast<double>(v) >= c.minimum && static_cast<double>(v) < c.maximum;
    return true;
}

// Whether a voxel of the slab lies above the threshold.
bool anyAbove(const Projection& c, const int16_t* p) {
    for (int32_t k = c.k0; k <= c.k1; ++k)
        if (p[k * c.sk] > c.low) return true;
    return false;
}

// The sample of (i, j, k) tilted about the volume's centre; 0 outside the volume.
int32_t tiltedSample(const Projection& c, int32_t i, int32_t j, int32_t k) {
    const double halfX = c.X / 2.0, halfY = c.Y / 2.0, halfZ = c.Z / 2.0;
    double dx, dy, dz;
    // Row i counts downwards in the sagittal and coronal planes, so its slice is Z − 1 − i, the
    // same reversal as the negative stride si.
    if (c.plane == ViewportOrientation::Transversal) { dx = j - halfX; dy = i - halfY; dz = k - halfZ; }
    else if (c.plane == ViewportOrientation::Sagittal) { dx = k - halfX; dy = j - halfY; dz = c.Z - 1 - i - halfZ; }
    else { dx = j - halfX; dy = k - halfY; dz = c.Z - 1 - i - halfZ; }
    const BVector d = turnedOffset(dx, dy, dz, c.AMAT);
    const int32_t x = nearestEven(halfX + d.VECTOR[1]);
    const int32_t y = nearestEven(halfY + d.VECTOR[2]);
    const int32_t z = nearestEven(halfZ + d.VECTOR[3]);
    // A turned corner can leave the grid; without this test the index would read another row,
    // another phase or memory outside the voxels.
    if (x < 0 || x > c.X - 1 || y < 0 || y > c.Y - 1 || z < 0 || z > c.Z - 1) return 0;
    return c.voxels[(c.t + z) * c.sliceSize + static_cast<ptrdiff_t>(y) * c.X + x];
}

template <Mode M, bool Fused, bool Rotated>
void fill(const Projection& c, PlaneBuffer& out) {
    const int64_t start = M == Mode::Minimum ? kMinimumStart : 0;
    for (int32_t i = 0; i < c.rowDim; i += c.R) {
        const int32_t bi = i / c.R;
        // The loop can visit one row more than the buffer has: 25 rows at step 2 give indices 0 to
        // 12, but only 12 rows exist.
        if (bi >= out.rows) continue;
        int16_t* row = out.values.data() + static_cast<size_t>(bi) * out.columns;
        for (int32_t j = 0; j < c.colDim; j += c.R) {
            const int32_t bj = j / c.R;
            if (bj >= out.columns) continue;
            const int16_t* p = c.voxels + c.base + i * c.si + j * c.sj;
            int64_t aval = start;
            if (c.slab) {
                int64_t count = 0;
                for (int32_t k = c.k0; k <= c.k1; ++k) {
                    const int32_t v = p[k * c.sk];
                    if (!admitted<M, Fused>(c, v)) continue;
                    int32_t sample = v;
                    // Admission was judged on the untilted voxel; the tilt changes only where the
                    // value is read.
                    if constexpr (Rotated) sample = tiltedSample(c, i, j, k);
                    if constexpr (M == Mode::Mean) { aval += sample; ++count; }
                    if constexpr (M == Mode::Maximum) { if (sample > aval) aval = sample; }
                    if constexpr (M == Mode::Minimum) { if (sample < aval) aval = sample; }
                }
                // With nothing admitted the mean is 0, which also avoids a division by zero.
                if constexpr (M == Mode::Mean) aval = count == 0 ? 0 : aval / count;  // truncates
            } else {
                // A single slice follows the slab's rules without the loop. Maximum has a floor of
                // 0 here because the slab's maximum starts from 0 as well.
                const int32_t v = p[c.sld * c.sk];
                if constexpr (Fused) aval = v;
                else if (admitted<M, Fused>(c, v)) {
                    if constexpr (Rotated) aval = tiltedSample(c, i, j, c.sld);
                    else aval = M == Mode::Maximum ? std::max(0, v) : v;
                }
            }
            const int16_t stored = low16(aval);
            // Only a pixel left at its start value can show nothing; it is looked at again
            // rather than slowing every voxel down.
            row[bj] = stored > c.low && aval == start && !anyAbove(c, p) ? kNothingAboveThreshold : stored;
            out.VVMAX = std::max<int32_t>(out.VVMAX, stored);
            out.VVMIN = std::min<int32_t>(out.VVMIN, stored);
        }
    }
}

template <Mode M>
void fillFor(const Projection& c, bool fused, bool rotated, PlaneBuffer& out) {
    // The fused layer comes first and is drawn untilted, so no instantiation combines the two.
    if (fused) fill<M, true, false>(c, out);
    else if (rotated) fill<M, false, true>(c, out);
    else fill<M, false, false>(c, out);
}

}  // namespace

Point3D Conv3DAngle(const VolumeData& slot, const Point3D& INPT, bool INVERTSTATE) {
    // The offset from the centre is rounded to whole voxels before the turn, but the result is
    // not. With zero angles and XDIM = 20, X = 3.3 has offset −6.7, becomes −7 and returns as 3,
    // so a turn and its inverse need not restore the point.
    BMatrix m = obliqueMatrix(slot.ANGLE3D);
    if (INVERTSTATE) INVERTMATRIX(m);
    const double halfX = slot.XDIM / 2.0, halfY = slot.YDIM / 2.0, halfZ = slot.ZDIM / 2.0;
    const BVector d = turnedOffset(INPT.X - halfX, INPT.Y - halfY, INPT.Z - halfZ, m);
    return {static_cast<float>(halfX + d.VECTOR[1]), static_cast<float>(halfY + d.VECTOR[2]),
            static_cast<float>(halfZ + d.VECTOR[3])};
}

PlaneBuffer projectPlane(const VolumeData& s, const PlaneRequest& q) {
    PlaneBuffer out;
    if (q.fusedLayer) out.VVMIN = kMinimumStart;
    const int32_t X = std::max(s.XDIM, 0), Y = std::max(s.YDIM, 0), Z = std::max(s.ZDIM, 0);
    const int32_t R = std::max(q.RESFACT, 1);
    if (q.plane == ViewportOrientation::AsStored) return out;
    const PlaneAxes axes = planeAxes(s, q.plane);
    const int32_t rowDim = axes.rows, colDim = axes.columns, N = axes.slices;
    const PlaneSize size = planeSize(s, q.plane, R);
    out.rows = size.rows;
    out.columns = size.columns;
    // Sized and zeroed before the remaining checks, so Volume mode or unusable voxels still yield
    // a blank plane of the right size.
    out.values.assign(static_cast<size_t>(out.rows) * static_cast<size_t>(out.columns), 0);

    Mode mode = Mode::Mean;
    switch (q.mode) {
        case DisplayMode::Mean: mode = Mode::Mean; break;
        case DisplayMode::Maximum: mode = Mode::Maximum; break;
        case DisplayMode::Minimum: mode = Mode::Minimum; break;
        case DisplayMode::Volume: return out;
    }

    // The voxels must hold at least one phase of the announced grid.
    const VoxelVolume& data = s.DATA;
    // Rows and columns must match exactly because the strides come from the slot's sizes, not the
    // data's. Z is the slice count or the row count of each plane, so passing these tests also
    // rules out a division by zero below.
    if (N == 0 || rowDim == 0 || colDim == 0 || data.empty() || data.rows() != Y || data.columns() != X ||
        data.slices() < Z)
        return out;
    // An incomplete last phase is not counted: 25 slices with Z = 6 make 4 phases.
    const int32_t phases = data.slices() / Z;
    const int32_t phase = q.fusedLayer ? 0 : std::clamp(q.phase, 0, phases - 1);

    Projection c{};
    c.voxels = data.data();
    c.X = X; c.Y = Y; c.Z = Z; c.R = R; c.rowDim = rowDim; c.colDim = colDim;
    c.sliceSize = static_cast<ptrdiff_t>(X) * Y;
    c.t = static_cast<ptrdiff_t>(phase) * Z;
    // Transversal starts at the phase's first slice. The other two start at its last and step
    // back, so with Z = 11 row 0 shows slice 10 and row 10 shows slice 0.
    c.plane = q.plane;
    // Address of voxel (i, j, k) = base + i * si + j * sj + k * sk.
    if (c.plane == ViewportOrientation::Transversal) { c.base = c.t * c.sliceSize; c.si = X; c.sj = 1; c.sk = c.sliceSize; }
    else if (c.plane == ViewportOrientation::Sagittal) { c.base = (c.t + Z - 1) * c.sliceSize; c.si = -c.sliceSize; c.sj = X; c.sk = 1; }
    else { c.base = (c.t + Z - 1) * c.sliceSize; c.si = -c.sliceSize; c.sj = 1; c.sk = X; }

    // A slider beyond the volume (or a base slot larger than the fused one) shows the
    // nearest slice instead of reading outside the voxels.
    c.sld = std::clamp(q.SLDPOS, 0, N - 1);
    const int32_t S = std::max(q.SLDTHICK, 0);
    // The slab is used only if it fits whole and stays clear of slice 0; otherwise the single
    // slice is shown. With N = 10 and S = 2, positions 3 to 7 get a slab. The first test also
    // keeps S below N, so the sum cannot overflow.
    c.slab = c.sld - S > 0 && c.sld + S < N;
    c.k0 = c.slab ? c.sld - S : c.sld;
    c.k1 = c.slab ? c.sld + S : c.sld;

    // The fused layer ignores the slot's tilt; zero angles also make rotated false.
    const std::array<float, 3> angles = q.fusedLayer ? std::array<float, 3>{} : s.ANGLE3D;
    const bool rotated = angles[0] != 0 || angles[1] != 0 || angles[2] != 0;
    c.AMAT = obliqueMatrix(angles);
    c.low = q.LOWDISPTHR;
    c.mean = s.MINMOYMAXVAL[1];
    c.minimum = s.MINMOYMAXVAL[0];
    c.maximum = s.MINMOYMAXVAL[2];

    switch (mode) {
        case Mode::Mean: fillFor<Mode::Mean>(c, q.fusedLayer, rotated, out); break;
        case Mode::Maximum: fillFor<Mode::Maximum>(c, q.fusedLayer, rotated, out); break;
        case Mode::Minimum: fillFor<Mode::Minimum>(c, q.fusedLayer, rotated, out); break;
    }
    return out;
}

}  // namespace qv
