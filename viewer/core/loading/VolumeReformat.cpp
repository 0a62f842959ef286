#include "viewer/core/loading/VolumeReformat.h"

#include <cmath>
#include <utility>
#include <vector>

#include "common/VolumeGeometry.h"

namespace qv {

namespace {

// The first voxel of entry row `row` in patient space: the new first slice of a coronal or
// sagittal re-slicing lies at the last entry row, the new last slice at the entry origin.
Point3D entryRowOrigin(const VolumeData& v, const DirectionCosines& entryIop, float row) {
    return pointCoord(entryIop, {v.XORI, v.YORI, v.ZORI}, {0, row, 0}, v.ORIGMM[1], v.ORIGMM[2],
                      v.ORIGMM[3] + v.ORIGSPACING);
}

// Rewrites the voxels so that entry row y of every slice becomes slice Z' - 1 - y. For a
// coronal slot the entry slices become the rows and the columns stay; for a sagittal slot
// the entry columns become the rows and the entry slices the columns. `mirror` reverses the
// axis that the entry slices fill (rows for coronal, columns for sagittal): files listed
// against their position must still run from the slot's origin along its direction.
void reslice(VolumeData& v, bool sagittal, bool mirror) {
    const int32_t X = v.XDIM, Y = v.YDIM, Z = v.ZDIM, T = v.TDIM;
    const int32_t newX = sagittal ? Z : X, newY = sagittal ? X : Z, newZ = Y;
    VoxelVolume out;
    out.allocate(T * newZ, newY, newX);
    for (int32_t t = 0; t < T; ++t)
        for (int32_t z = 0; z < Z; ++z) {
            const int16_t* src = v.DATA.slice(t * Z + z);
            for (int32_t y = 0; y < Y; ++y) {
                int16_t* dst = out.slice(t * newZ + (newZ - 1 - y));
                const int16_t* row = src + static_cast<size_t>(y) * X;
                for (int32_t x = 0; x < X; ++x) {
                    const int32_t file = mirror ? Z - 1 - z : z;
                    const int32_t j = sagittal ? x : file;
                    const int32_t i = sagittal ? file : x;
                    dst[static_cast<size_t>(j) * newX + i] = row[x];
                }
            }
        }
    v.DATA = std::move(out);
    v.XDIM = newX;
    v.YDIM = newY;
    v.ZDIM = newZ;
}

}  // namespace

void dcmbufferreformat(VolumeData& v, ReformatInput& input) {
    if (!v.LOADEDSTATE) {
        v.SLICEORIENT = SliceOrientation::Transversal;
        return;
    }
    const bool coronal = v.SLICEORIENT == SliceOrientation::Coronal;
    const bool sagittal = v.SLICEORIENT == SliceOrientation::Sagittal;
    // A slot whose voxels do not match its dimensions is left as it is rather than read
    // beyond its buffer.
    const bool consistent = holdsSlotGrid(v, v.DATA) && !v.DATA.empty();
    if ((coronal || sagittal) && consistent) {
        const DirectionCosines entryIop = v.XYZXYZ;
        const float oldX = v.XMM, oldY = v.YMM, oldZ = v.ZMM;
        const int32_t newZ = v.YDIM;
        const Point3D first = entryRowOrigin(v, entryIop, static_cast<float>(newZ - 1));
        const Point3D last = entryRowOrigin(v, entryIop, 0);
        const std::array<float, 3> n = sliceNormal(entryIop);
        if (coronal) {
            reslice(v, false, input.CORREVERTSTATE);
            input.CORREVERTSTATE = false;
            v.YMM = oldZ + v.SPACING;
            v.ZMM = oldY - v.SPACING;
            v.XYZXYZ[4] = n[0];
            v.XYZXYZ[5] = n[1];
            v.XYZXYZ[6] = n[2];
        } else {
            reslice(v, true, input.SAGREVERTSTATE);
            input.SAGREVERTSTATE = false;
            v.XMM = oldZ + v.SPACING;
            v.YMM = oldX;
            v.ZMM = oldY - v.SPACING;
            v.XYZXYZ[4] = entryIop[1];
            v.XYZXYZ[5] = entryIop[2];
            v.XYZXYZ[6] = entryIop[3];
            v.XYZXYZ[1] = -n[0];
            v.XYZXYZ[2] = -n[1];
            v.XYZXYZ[3] = -n[2];
        }
        v.XORI = first.X;
        v.YORI = first.Y;
        v.ZORI = first.Z;
        v.XEND = last.X;
        v.YEND = last.Y;
        v.ZEND = last.Z;
    }
    // A CT slot's step is the z distance of its first two files, which only means something
    // for files acquired transversally; a single file, two files at one height, or a
    // coronal or sagittal acquisition take the header's step as other modalities do.
    bool ctStep = false;
    if (input.lastModality == "CT" && !coronal && !sagittal && v.ORIGLOC.size() >= 2) {
        const float step = std::fabs(v.ORIGLOC[1].Z - v.ORIGLOC[0].Z);
        if (step > 0) {
            v.ZMM = step;
            ctStep = true;
        }
    }
    if (!ctStep) v.ZMM = v.ZMM + v.SPACING;
    v.SPACING = 0;
    v.SLICEORIENT = SliceOrientation::Transversal;
}

}  // namespace qv
