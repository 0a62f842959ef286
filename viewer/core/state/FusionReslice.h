#pragma once
// Rigid reslicing for fusion: the voxels of one series resampled into the voxel grid of
// another from nothing but the two series' scanner geometry (slice positions, voxel sizes,
// direction cosines). No registration: two series of one examination that share the patient
// frame come out aligned.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/Matrix4.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// The voxel-to-patient matrix of a geometry: applied to (x, y, z, 1) it gives the patient
// position of voxel (x, y, z). x steps along the rows, y along the columns, z by an equal share
// of the distance between the first and the last slice; a single slice steps by its voxel size
// along the slice normal, since it has no second slice to measure against.
BMatrix HDR2MAT(const InfoHDR& LHDR);

// x, y, z of LV replaced by rows 1 to 3 of LMAT applied to (x, y, z, 1); the fourth element stays.
void COORD(BVector& LV, const BMatrix& LMAT);

// x, y, z of b subtracted from those of a; the fourth element stays.
void SUBVEC(BVector& a, const BVector& b);

// The matrix taking a voxel index of the LDESTHDR grid to the fractional, 0-based voxel index
// of the LSRCHDR grid at the same patient position. Meaningless when either geometry is
// singular (see isRegularGeometry).
BMatrix VOXEL2VOXEL(const InfoHDR& LDESTHDR, const InfoHDR& LSRCHDR);

// True when the geometry spans a volume: at least one voxel along each axis, finite values, and
// rows, columns and slice step that are neither zero nor (nearly) in one plane. A singular
// geometry maps no voxel anywhere in particular, so it cannot be resliced from or into.
bool isRegularGeometry(const InfoHDR& hdr);

enum class ResliceStatus {
    Resliced,  // at least one target voxel lies inside the source
    Mismatch,  // no common region, or a singular geometry: the result is all zeros
    Failed,    // buffers smaller than the geometries say, or no memory: the result is untouched
};

struct ResliceResult {
    ResliceStatus status = ResliceStatus::Resliced;
    std::string error;  // for Failed
};

// The message the caller shows for a mismatch.
inline constexpr const char* kHeaderMismatchMessage = "Series Headers informations mismatch!";

// Fills RESBUFF16 (the first LTARGHDR.DIM[1] * DIM[2] * DIM[3] voxels) with the first volume of
// ABUFF16 (LSRCHDR's grid, x fastest, then y, then z) resampled on the target grid, and LDESTHDR
// with the target geometry as one volume. Trilinear sampling, or the nearest voxel; positions
// outside the source give 0. Every position from the first to the last column, row and slice
// counts as inside, the neighbours of the last ones clamped to them. The target's slices are
// shared among `threads` threads; the result does not depend on their number.
ResliceResult RESLICEFUSEDVOL(const InfoHDR& LSRCHDR, const InfoHDR& LTARGHDR, InfoHDR& LDESTHDR,
                              std::span<const int16_t> ABUFF16, std::span<int16_t> RESBUFF16, bool TRILINEARINTERPOL,
                              int threads = 1);

// The reslicing geometry of a volume slot: its sizes (one volume), voxel size, first and last
// slice positions and direction cosines.
InfoHDR infoHDROf(const VolumeData& slot);

// Makes overlay the fusion overlay of target: a copy of the target's record (its voxels and
// backup not shared) holding `voxels`, one volume in the target's grid.
void fillFusedVolume(VolumeData& overlay, const VolumeData& target, std::vector<int16_t>&& voxels);

// The rigid fusion's overlay: a copy of the target's record (its voxels and backup not shared)
// whose voxels, one volume in the target's grid, are frame `frame` of the source resliced
// trilinearly. The overlay is replaced only when the reslicing does not fail; a mismatch gives
// an overlay of zeros, as the user may still want the target's controls set up.
ResliceResult rigidFusedVolume(const VolumeData& target, const VolumeData& source, int32_t frame, int threads,
                               VolumeData& overlay);

}  // namespace qv
