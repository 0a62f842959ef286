/*
 * Cuts one 16-bit plane image out of a voxel volume for planes "T", "S" or "C", reducing a slab of
 * slices to a mean, maximum or minimum. projectPlane turns the plane name into a base offset and
 * three strides, so one pixel loop serves all orientations. Each voxel passes a threshold test and
 * may be replaced by a sample from the tilted volume before it enters the result. A resolution
 * factor thins rows and columns, and the extremes of the stored pixels are gathered on the way.
 */
#include "manager/loading/PlaneProjection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

#include "common/Matrix4.h"

namespace qv {

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. Because floor is
// used, diff stays in [0, 1) for negative input too.
int32_t nearestEven(double x) {
    double r = std::floor(x);
    const double diff = x - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return static_cast<int32_t>(r);
}

// The coarser range is tested first, so one side in 1024..2047 decides: 600 x 1024 gives 4, not 2.
int32_t resolutionStep(int32_t XDIM, int32_t YDIM, bool fastDisplay) {
    if (!fastDisplay) return 1;
    auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    if (within(XDIM, 1024, 2047) || within(YDIM, 1024, 2047)) return 4;
    if (within(XDIM, 512, 1023) || within(YDIM, 512, 1023)) return 2;
    return 1;
}

namespace {

enum class Mode { Mean, Maximum, Minimum };

// Lies above every int16_t, so the first sample compared with it in Minimum mode replaces it.
constexpr int32_t kMinimumStart = 99999999;

int16_t low16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// Rz(alpha) Ry(beta) Rx(gamma), angles in degrees, applied to row vectors by TRANSFORM.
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

}  // namespace

PlaneBuffer projectPlane(const VolumeData& s, const PlaneRequest& q) {
    PlaneBuffer out;
    // Set before the early returns, so a fused layer that yields no pixels still carries this
    // start value.
    if (q.fusedLayer) out.VVMIN = kMinimumStart;
    const int32_t X = std::max(s.XDIM, 0), Y = std::max(s.YDIM, 0), Z = std::max(s.ZDIM, 0);
    const int32_t R = std::max(q.RESFACT, 1);
    int32_t rowDim = 0, colDim = 0, N = 0;
    if (q.plane == "T") { rowDim = Y; colDim = X; N = Z; }
    else if (q.plane == "S") { rowDim = Z; colDim = Y; N = X; }
    else if (q.plane == "C") { rowDim = Z; colDim = X; N = Y; }
    else return out;
    // The rounded size can be smaller than the number of steps in the loops below: 5 rows at R = 2
    // give 2.5, rounded to 2, while i visits 0, 2 and 4.
    out.rows = nearestEven(static_cast<double>(rowDim) / R);
    out.columns = nearestEven(static_cast<double>(colDim) / R);
    out.values.assign(static_cast<size_t>(out.rows) * static_cast<size_t>(out.columns), 0);

    // An unknown mode returns a zero-filled image of the right size, whereas an unknown plane
    // returned above with no size at all.
    Mode mode;
    if (q.mode == "M") mode = Mode::Mean;
    else if (q.mode == "I") mode = Mode::Maximum;
    else if (q.mode == "N") mode = Mode::Minimum;
    else return out;

    // The voxels must hold at least one phase of the announced grid.
    const VoxelVolume& data = s.DATA;
    if (N == 0 || rowDim == 0 || colDim == 0 || data.empty() || data.rows() != Y || data.columns() != X ||
        data.slices() < Z)
        return out;
    // Phases lie one after another in the slices: 120 slices with Z = 30 are 4 phases, and phase 2
    // starts at slice 60. The check above guarantees Z >= 1 and at least one whole phase.
    const int32_t phases = data.slices() / Z;
    const int32_t phase = q.fusedLayer ? 0 : std::clamp(q.phase, 0, phases - 1);
    const ptrdiff_t sliceSize = static_cast<ptrdiff_t>(X) * Y;
    const int16_t* voxels = data.data();
    const ptrdiff_t t = static_cast<ptrdiff_t>(phase) * Z;

    // Address of voxel (i, j, k) = base + i * si + j * sj + k * sk.
    ptrdiff_t base = 0, si = 0, sj = 0, sk = 0;
    // In S and C, row 0 is the last slice of the phase and the negative si walks back towards its
    // first, so row i reads slice t + Z - 1 - i.
    if (q.plane == "T") { base = t * sliceSize; si = X; sj = 1; sk = sliceSize; }
    else if (q.plane == "S") { base = (t + Z - 1) * sliceSize; si = -sliceSize; sj = X; sk = 1; }
    else { base = (t + Z - 1) * sliceSize; si = -sliceSize; sj = 1; sk = X; }

    // A slider beyond the volume (or a base slot larger than the fused one) shows the
    // nearest slice instead of reading outside the voxels.
    const int32_t sld = std::clamp(q.SLDPOS, 0, N - 1);
    const int32_t S = std::max(q.SLDTHICK, 0);
    // With N = 10, sld = 3 and S = 2 the slab is slices 1 to 5; a window that fails the test falls
    // back to the single slice sld. S = 0 with sld > 0 still takes the slab path, with one slice.
    // The left test keeps S below sld, so sld + S cannot overflow.
    const bool slab = sld - S > 0 && sld + S < N;
    const int32_t k0 = slab ? sld - S : sld, k1 = slab ? sld + S : sld;

    const std::array<float, 3> angles = q.fusedLayer ? std::array<float, 3>{} : s.ANGLE3D;
    const bool rotated = angles[0] != 0 || angles[1] != 0 || angles[2] != 0;
    const BMatrix AMAT = obliqueMatrix(angles);
    const double halfX = X / 2.0, halfY = Y / 2.0, halfZ = Z / 2.0;

    const int32_t low = q.LOWDISPTHR;
    const double mean = s.MINMOYMAXVAL[1], minimum = s.MINMOYMAXVAL[0], maximum = s.MINMOYMAXVAL[2];
    // Decides on the untilted voxel, even when a tilted sample is then used in its place. With low
    // = 10 and mean = 100, a value of 50 counts for Mean but not for Maximum.
    auto admitted = [&](int32_t v) {
        if (q.fusedLayer) return true;
        if (v <= low) return false;
        switch (mode) {
            case Mode::Mean: return true;
            case Mode::Maximum: return static_cast<double>(v) > mean;
            case Mode::Minimum: return static_cast<double>(v) >= minimum && static_cast<double>(v) < maximum;
        }
        return false;
    };
    // The sample of (i, j, k) tilted about the volume's centre; 0 outside the volume.
    auto rotatedSample = [&](int32_t i, int32_t j, int32_t k) -> int32_t {
        // The offsets must follow the same axis order and slice flip as base, si, sj and sk, hence
        // Z - 1 - i in S and C.
        double dx, dy, dz;
        if (q.plane == "T") { dx = j - halfX; dy = i - halfY; dz = k - halfZ; }
        else if (q.plane == "S") { dx = k - halfX; dy = j - halfY; dz = Z - 1 - i - halfZ; }
        else { dx = j - halfX; dy = k - halfY; dz = Z - 1 - i - halfZ; }
        const BVector d = TRANSFORM(VECTOR3D(static_cast<float>(nearestEven(dx)), static_cast<float>(nearestEven(dy)),
                                             static_cast<float>(nearestEven(dz))),
                                    AMAT);
        const int32_t x = nearestEven(halfX + d.VECTOR[1]);
        const int32_t y = nearestEven(halfY + d.VECTOR[2]);
        const int32_t z = nearestEven(halfZ + d.VECTOR[3]);
        if (x < 0 || x > X - 1 || y < 0 || y > Y - 1 || z < 0 || z > Z - 1) return 0;
        return voxels[(t + z) * sliceSize + static_cast<ptrdiff_t>(y) * X + x];
    };

    const int64_t start = mode == Mode::Minimum ? kMinimumStart : 0;
    for (int32_t i = 0; i < rowDim; i += R) {
        const int32_t bi = i / R;
        // Drops the surplus step that rounding the size down leaves over, which would otherwise
        // write past the buffer.
        if (bi >= out.rows) continue;
        int16_t* row = out.values.data() + static_cast<size_t>(bi) * out.columns;
        for (int32_t j = 0; j < colDim; j += R) {
            const int32_t bj = j / R;
            if (bj >= out.columns) continue;
            const int16_t* p = voxels + base + i * si + j * sj;
            int64_t aval = start;
            if (slab) {
                int64_t count = 0;
                for (int32_t k = k0; k <= k1; ++k) {
                    const int32_t v = p[k * sk];
                    if (!admitted(v)) continue;
                    const int32_t sample = rotated ? rotatedSample(i, j, k) : v;
                    switch (mode) {
                        case Mode::Mean: aval += sample; ++count; break;
                        case Mode::Maximum: if (sample > aval) aval = sample; break;
                        case Mode::Minimum: if (sample < aval) aval = sample; break;
                    }
                }
                if (mode == Mode::Mean) aval = count == 0 ? 0 : aval / count;  // integer division truncates
            } else {
                const int32_t v = p[sld * sk];
                // Outside a slab a fused layer passes its voxel through unfiltered. For the
                // others, Maximum cuts negative values to 0, matching the slab path, whose running
                // maximum starts at 0.
                if (q.fusedLayer) aval = v;
                else if (admitted(v))
                    aval = rotated ? rotatedSample(i, j, sld) : (mode == Mode::Maximum ? std::max(0, v) : v);
            }
            const int16_t stored = low16(aval);
            row[bj] = stored;
            // Taken from the stored 16-bit value rather than aval, so the extremes match what the
            // image holds.
            out.VVMAX = std::max<int32_t>(out.VVMAX, stored);
            out.VVMIN = std::min<int32_t>(out.VVMIN, stored);
        }
    }
    return out;
}

}  // namespace qv
