/*
 * Resamples one frame of a series onto the voxel grid of another so that the two can be overlaid.
 * rigidFusedVolume checks the frame, describes both grids with infoHDROf, lets RESLICEFUSEDVOL
 * fill a new buffer and gives that buffer to fillFusedVolume. In between, VOXEL2VOXEL joins the
 * target's matrix with the inverse of the source's, which is why isRegularGeometry has to accept
 * both grids first. resliceRun then visits the target voxels and looks up each one's position in
 * the source. A Mismatch is still a usable result, filled with zeros; Failed is not.
 */
#include "viewer/core/state/FusionReslice.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "common/LargeBlocks.h"
#include "common/VolumeGeometry.h"
#include "tools/SliceRuns.h"

namespace qv {

BMatrix HDR2MAT(const InfoHDR& LHDR) {
    std::array<float, 3> step;
    // A single slice has no distance between first and last location, so the step is the slice
    // normal times the slice spacing.
    if (LHDR.DIM[3] == 1) {
        const std::array<float, 3> normal = sliceNormal(LHDR.IOP);
        for (int r = 0; r < 3; ++r) step[r] = normal[r] * LHDR.MM[3];
    } else {
        // Taking the step from the two end locations keeps the real direction and spacing of the
        // stack: 5 slices from 0 to 20 have 4 gaps and a step of 5, and a stack running backwards
        // gets a negative step.
        const float gaps = static_cast<float>(LHDR.DIM[3] - 1);
        for (int r = 0; r < 3; ++r) step[r] = (LHDR.ENDLOC[r + 1] - LHDR.ORILOC[r + 1]) / gaps;
    }
    const auto& c = LHDR.IOP;
    const auto& mm = LHDR.MM;
    // The columns are the steps for one voxel in x, y and z, then the location of voxel (0, 0, 0).
    // With a spacing of 2 along (1, 0, 0) and an origin of -100, voxel x = 10 lies at -80.
    return MATRIX3D(c[1] * mm[1], c[4] * mm[2], step[0], LHDR.ORILOC[1],  //
                    c[2] * mm[1], c[5] * mm[2], step[1], LHDR.ORILOC[2],  //
                    c[3] * mm[1], c[6] * mm[2], step[2], LHDR.ORILOC[3]);
}

void COORD(BVector& LV, const BMatrix& LMAT) {
    const auto& m = LMAT.MATRIX;
    // Copied first because the loop overwrites the vector while later rows still need the old
    // components.
    const float x = LV.VECTOR[1], y = LV.VECTOR[2], z = LV.VECTOR[3];
    for (int r = 1; r <= 3; ++r) LV.VECTOR[r] = m[r][1] * x + m[r][2] * y + m[r][3] * z + m[r][4];
}

void SUBVEC(BVector& a, const BVector& b) {
    for (int r = 1; r <= 3; ++r) a.VECTOR[r] = a.VECTOR[r] - b.VECTOR[r];
}

BMatrix VOXEL2VOXEL(const InfoHDR& LDESTHDR, const InfoHDR& LSRCHDR) {
    const BMatrix dest = HDR2MAT(LDESTHDR);
    // The origin and one step along each axis are enough to recover an affine mapping: each is
    // carried from target voxels to space and on to source voxels.
    std::array<BVector, 4> p = {VECTOR3D(0, 0, 0), VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0), VECTOR3D(0, 0, 1)};
    for (BVector& v : p) COORD(v, dest);
    BMatrix src = HDR2MAT(LSRCHDR);
    // Needs an invertible matrix; RESLICEFUSEDVOL checks both geometries before it calls this
    // function.
    INVERTMATRIX(src);
    // TRANSFORM multiplies a row vector by its matrix: the transpose makes it apply the inverse.
    TRANSPOSEMATRIX(src);
    for (BVector& v : p) v = TRANSFORM(v, src);
    // Removing the mapped origin leaves the pure steps, which become the matrix columns. Aligned
    // grids with a target spacing of 2 and a source spacing of 4 give 0.5 on the diagonal. p[0]
    // itself stays as it is and supplies the translation.
    for (int k = 1; k <= 3; ++k) SUBVEC(p[k], p[0]);
    const auto& o = p[0].VECTOR;
    const auto &dx = p[1].VECTOR, &dy = p[2].VECTOR, &dz = p[3].VECTOR;
    return MATRIX3D(dx[1], dy[1], dz[1], o[1],  //
                    dx[2], dy[2], dz[2], o[2],  //
                    dx[3], dy[3], dz[3], o[3]);
}

bool isRegularGeometry(const InfoHDR& hdr) {
    // Tested before HDR2MAT, where a slice count of 0 would divide by -1 and give a finite but
    // meaningless step.
    for (int k = 1; k <= 3; ++k)
        if (hdr.DIM[k] < 1) return false;
    const BMatrix m = HDR2MAT(hdr);
    double col[3][3];
    double norms = 1;
    for (int c = 0; c < 3; ++c) {
        double sq = 0;
        for (int r = 0; r < 3; ++r) {
            col[c][r] = m.MATRIX[r + 1][c + 1];
            if (!std::isfinite(col[c][r]) || !std::isfinite(m.MATRIX[r + 1][4])) return false;
            sq += col[c][r] * col[c][r];
        }
        norms *= std::sqrt(sq);
    }
    // Written as a negation so that a NaN is refused along with a zero-length axis.
    if (!(norms > 0) || !std::isfinite(norms)) return false;
    // Right-angled axes of length 2, 2 and 5 give a determinant of 20 against a product of 20, a
    // ratio of 1; two parallel axes give 0. Dividing out the lengths keeps small voxels from
    // looking degenerate.
    const double det = col[0][0] * (col[1][1] * col[2][2] - col[1][2] * col[2][1]) -
                       col[1][0] * (col[0][1] * col[2][2] - col[0][2] * col[2][1]) +
                       col[2][0] * (col[0][1] * col[1][2] - col[0][2] * col[1][1]);
    // |det| over the product of the column lengths is the volume of the unit cell against a
    // right-angled one: below this the axes lie in one plane up to the rounding of the headers.
    return std::fabs(det) > 1e-4 * norms;
}

namespace {

struct Grid {
    int32_t X, Y, Z;
    // Holds only for sizes that are not negative, as the casts would turn a negative one into a
    // huge number. RESLICEFUSEDVOL rules those out before it asks for a count.
    size_t count() const { return static_cast<size_t>(X) * static_cast<size_t>(Y) * static_cast<size_t>(Z); }
};

// A position this close outside the first or last sample counts as on it: the mapping between
// two grids is computed in single precision, and an edge that lands a rounding error outside
// would otherwise lose whole rows or slices of a grid onto itself.
constexpr float kEdgeSlack = 1.0f / 1024.0f;

int16_t toVoxel(float value) {
    const float r = std::nearbyint(value);  // halves to even in the default rounding mode
    // The limit comes before the cast, since converting a float outside the range of int16_t is
    // undefined.
    return static_cast<int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}

// Writes slices [first, last) of the target grid; true when any voxel lay inside the source.
template <bool Trilinear>
bool resliceRun(const BMatrix& m, const Grid& src, const Grid& dst, const int16_t* in, int16_t* out,
                const std::array<std::vector<float>, 3>& xTerms, int32_t first, int32_t last) {
    const auto& M = m.MATRIX;
    const float maxX = static_cast<float>(src.X - 1), maxY = static_cast<float>(src.Y - 1),
                maxZ = static_cast<float>(src.Z - 1);
    const size_t row = static_cast<size_t>(src.X), plane = row * static_cast<size_t>(src.Y);
    bool overlap = false;
    for (int32_t z = first; z < last; ++z) {
        const float zf = static_cast<float>(z);
        // The z part is computed once for a slice and the y part once for a row, which leaves one
        // addition per axis for each voxel.
        const float z1 = zf * M[1][3] + M[1][4], z2 = zf * M[2][3] + M[2][4], z3 = zf * M[3][3] + M[3][4];
        for (int32_t y = 0; y < dst.Y; ++y) {
            const float yf = static_cast<float>(y);
            const float yz1 = yf * M[1][2] + z1, yz2 = yf * M[2][2] + z2, yz3 = yf * M[3][2] + z3;
            // Addressed by the absolute slice number, so runs over different slices write to
            // separate parts of out.
            int16_t* o = out + (static_cast<size_t>(z) * dst.Y + y) * dst.X;
            for (int32_t x = 0; x < dst.X; ++x) {
                float sx = xTerms[0][x] + yz1, sy = xTerms[1][x] + yz2, sz = xTerms[2][x] + yz3;
                // Voxels that map outside the source stay 0.
                int16_t value = 0;
                if constexpr (Trilinear) {
                    // Comparisons that also send a NaN outside.
                    if (sx >= -kEdgeSlack && sx <= maxX + kEdgeSlack && sy >= -kEdgeSlack && sy <= maxY + kEdgeSlack &&
                        sz >= -kEdgeSlack && sz <= maxZ + kEdgeSlack) {
                        // Brings a position within the slack back onto the grid: -0.0005 becomes
                        // 0. With nothing negative left, the casts below round down and the
                        // indices stay inside.
                        sx = std::clamp(sx, 0.0f, maxX);
                        sy = std::clamp(sy, 0.0f, maxY);
                        sz = std::clamp(sz, 0.0f, maxZ);
                        const int32_t x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy),
                                      z0 = static_cast<int32_t>(sz);
                        // The fraction is the weight of the next sample: sx = 2.25 gives x0 = 2
                        // and fx = 0.25, so along x the value is 0.75 of column 2 and 0.25 of
                        // column 3.
                        const float fx = sx - static_cast<float>(x0), fy = sy - static_cast<float>(y0),
                                    fz = sz - static_cast<float>(z0);
                        // The last column, row and slice are their own neighbours (weight 0).
                        const size_t dx = x0 < src.X - 1 ? 1 : 0;
                        const size_t dy = y0 < src.Y - 1 ? row : 0;
                        const size_t dz = z0 < src.Z - 1 ? plane : 0;
                        const int16_t* c = in + static_cast<size_t>(z0) * plane + static_cast<size_t>(y0) * row +
                                           static_cast<size_t>(x0);
                        const float gx = 1 - fx, gy = 1 - fy, gz = 1 - fz;
                        // The first digit stands for the step in y, the second for the step in z.
                        // With the x weights the eight products sum to 1 up to rounding, so a
                        // uniform area keeps its value.
                        const float w00 = gy * gz, w10 = fy * gz, w01 = gy * fz, w11 = fy * fz;
                        const float sum = c[0] * (gx * w00) + c[dx] * (fx * w00) + c[dy] * (gx * w10) +
                                          c[dy + dx] * (fx * w10) + c[dz] * (gx * w01) + c[dz + dx] * (fx * w01) +
                                          c[dz + dy] * (gx * w11) + c[dz + dy + dx] * (fx * w11);
                        value = toVoxel(sum);
                        overlap = true;
                    }
                } else {
                    // Rounding before the range test gives the edges about half a voxel of reach,
                    // so no slack is needed: -0.4 takes column 0 and -0.6 falls outside. A NaN
                    // fails the comparisons here too.
                    const float rx = std::nearbyint(sx), ry = std::nearbyint(sy), rz = std::nearbyint(sz);
                    if (rx >= 0 && rx <= maxX && ry >= 0 && ry <= maxY && rz >= 0 && rz <= maxZ) {
                        value = in[static_cast<size_t>(rz) * plane + static_cast<size_t>(ry) * row +
                                   static_cast<size_t>(rx)];
                        overlap = true;
                    }
                }
                o[x] = value;
            }
        }
    }
    return overlap;
}

}  // namespace

ResliceResult RESLICEFUSEDVOL(const InfoHDR& LSRCHDR, const InfoHDR& LTARGHDR, InfoHDR& LDESTHDR,
                              std::span<const int16_t> ABUFF16, std::span<int16_t> RESBUFF16, bool TRILINEARINTERPOL,
                              int threads) {
    // Filled before the checks, so the result header describes the target grid even when the call
    // fails.
    LDESTHDR = LTARGHDR;
    LDESTHDR.DIM[4] = 1;
    const Grid src{LSRCHDR.DIM[1], LSRCHDR.DIM[2], LSRCHDR.DIM[3]};
    const Grid dst{LDESTHDR.DIM[1], LDESTHDR.DIM[2], LDESTHDR.DIM[3]};
    if (dst.X < 0 || dst.Y < 0 || dst.Z < 0) return {ResliceStatus::Failed, "the target has a negative size"};
    if (RESBUFF16.size() < dst.count())
        return {ResliceStatus::Failed, "the result buffer is smaller than the target grid"};
    const bool regular = isRegularGeometry(LSRCHDR) && isRegularGeometry(LTARGHDR);
    // Checked only for regular geometries, because otherwise the source is not read at all.
    if (regular && ABUFF16.size() < src.count())
        return {ResliceStatus::Failed, "the source holds fewer voxels than its geometry"};
    const std::span<int16_t> out = RESBUFF16.first(dst.count());
    if (!regular || dst.count() == 0) {
        // Clears what the buffer held before, so a caller that shows the result of a mismatch sees
        // an empty overlay. Voxels beyond the target grid are left alone.
        std::fill(out.begin(), out.end(), int16_t{0});
        return {ResliceStatus::Mismatch, {}};
    }

    const BMatrix m = VOXEL2VOXEL(LTARGHDR, LSRCHDR);
    std::array<std::vector<float>, 3> xTerms;
    // char and not bool: vector<bool> packs its flags into shared words, and threads setting
    // neighbouring flags would race.
    std::vector<char> overlaps;
    try {
        // The x part of the mapping is the same for each row, so it is tabled once and then only
        // read by the threads.
        for (int r = 0; r < 3; ++r) {
            xTerms[r].resize(static_cast<size_t>(dst.X));
            for (int32_t i = 0; i < dst.X; ++i) xTerms[r][i] = static_cast<float>(i) * m.MATRIX[r + 1][1];
        }
        // One flag per slice: each run writes only its own.
        overlaps.assign(static_cast<size_t>(dst.Z), 0);
        // Picks the interpolation once, which keeps the test out of the voxel loop.
        const auto run = TRILINEARINTERPOL ? resliceRun<true> : resliceRun<false>;
        // Each slice is passed on its own, although a run may hold several, so that its flag can
        // be stored separately.
        forEachSliceRun(dst.Z, threads, [&](int32_t first, int32_t last) {
            for (int32_t z = first; z < last; ++z)
                overlaps[static_cast<size_t>(z)] = run(m, src, dst, ABUFF16.data(), out.data(), xTerms, z, z + 1);
        });
    } catch (const std::bad_alloc&) {
        return {ResliceStatus::Failed, "not enough memory to reslice the series"};
    } catch (const std::system_error& e) {
        return {ResliceStatus::Failed, std::string("cannot start the reslicing threads: ") + e.what()};
    }
    // One target voxel inside the source is enough to count as resliced.
    const bool overlap = std::any_of(overlaps.begin(), overlaps.end(), [](char c) { return c != 0; });
    return {overlap ? ResliceStatus::Resliced : ResliceStatus::Mismatch, {}};
}

InfoHDR infoHDROf(const VolumeData& slot) {
    InfoHDR h;
    h.DIM[1] = slot.XDIM;
    h.DIM[2] = slot.YDIM;
    h.DIM[3] = slot.ZDIM;
    // The header describes a single frame, whatever the slot's TDIM; the caller selects the
    // frame's voxels.
    h.DIM[4] = 1;
    h.MM[1] = slot.XMM;
    h.MM[2] = slot.YMM;
    h.MM[3] = slot.ZMM;
    h.ORILOC[1] = slot.XORI;
    h.ORILOC[2] = slot.YORI;
    h.ORILOC[3] = slot.ZORI;
    h.ENDLOC[1] = slot.XEND;
    h.ENDLOC[2] = slot.YEND;
    h.ENDLOC[3] = slot.ZEND;
    h.IOP = slot.XYZXYZ;
    return h;
}

ResliceResult rigidFusedVolume(const VolumeData& target, const VolumeData& source, int32_t frame, int threads,
                               VolumeData& overlay) {
    const VoxelVolume& voxels = source.DATA;
    // The resampler indexes by the header's sizes, so DATA must really have that shape. With 40
    // slices, frame 2 needs at least 120 slices in DATA.
    if (frame < 0 || source.ZDIM < 0 || voxels.rows() != source.YDIM || voxels.columns() != source.XDIM ||
        static_cast<int64_t>(frame + 1) * source.ZDIM > voxels.slices())
        return {ResliceStatus::Failed, "the source series has no such frame"};
    const InfoHDR targetHdr = infoHDROf(target);
    // Negative sizes count as 0 here so that the allocation stays sensible; RESLICEFUSEDVOL then
    // reports them.
    const size_t count = static_cast<size_t>(std::max(target.XDIM, 0)) * static_cast<size_t>(std::max(target.YDIM, 0)) *
                         static_cast<size_t>(std::max(target.ZDIM, 0));
    std::vector<int16_t> resliced;
    try {
        resliced = zeroedLargeVoxels(count);
    } catch (const std::bad_alloc&) {
        return {ResliceStatus::Failed, "not enough memory to reslice the series"};
    }
    // An empty volume gets a null pointer, so no slice of it is asked for.
    const std::span<const int16_t> frameVoxels(voxels.empty() ? nullptr : voxels.slice(frame * source.ZDIM),
                                               static_cast<size_t>(source.ZDIM) * voxels.sliceSize());
    InfoHDR destHdr;
    const ResliceResult result =
        RESLICEFUSEDVOL(infoHDROf(source), targetHdr, destHdr, frameVoxels, resliced, true, threads);
    // Only a failure leaves the overlay as it was. A mismatch goes on and replaces it with zeros
    // on the target's grid.
    if (result.status == ResliceStatus::Failed) return result;
    fillFusedVolume(overlay, target, std::move(resliced));
    return result;
}

void fillFusedVolume(VolumeData& overlay, const VolumeData& target, std::vector<int16_t>&& voxels) {
    // Has to come first: it brings over the target's geometry, and done later it would overwrite
    // the adopted voxels and TDIM.
    overlay = target;
    // A backup taken over from the target would belong to the target's voxels, not to the resliced
    // ones.
    overlay.BCKDATA.release();
    // The buffer is moved in, so the caller's vector must not be used for its voxels afterwards.
    // Its length has to be ZDIM * YDIM * XDIM of the target, one frame, which TDIM = 1 then
    // records.
    overlay.DATA.adopt(std::move(voxels), target.ZDIM, target.YDIM, target.XDIM);
    overlay.TDIM = 1;
}

}  // namespace qv
