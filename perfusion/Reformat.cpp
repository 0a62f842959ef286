#include "perfusion/Reformat.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

void mirrorRows(VolumeSlot& s) {
    const std::size_t X = static_cast<std::size_t>(s.XDIM);
    for (std::size_t row = 0; row + 1 <= s.DATA.size() / X; ++row) {
        int16_t* line = s.DATA.data() + row * X;
        for (std::size_t x = 0; x < X / 2; ++x) std::swap(line[x], line[X - 1 - x]);
    }
}

}  // namespace

void DCMBUFFERREFORMAT(HemoraState& state, int slot) {
    VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(slot)];
    if (s.LOADEDSTATE) {
        const int32_t X = s.XDIM, Y = s.YDIM, Z = s.ZDIM, T = s.TDIM;
        const DirectionCosines old = s.XYZXYZ;
        const float gap = s.SPACING;
        const bool coronal = s.SLICEORIENT == SliceOrientation::Coronal;
        const bool sagittal = s.SLICEORIENT == SliceOrientation::Sagittal;
        if (coronal || sagittal) {
            std::vector<int16_t> data(s.DATA.size(), 0);
            // New slice index t·Y + (Y − 1 − y): the old rows become slices, bottom row first.
            for (int32_t t = 0; t < T; ++t) {
                for (int32_t z = 0; z < Z; ++z) {
                    for (int32_t y = 0; y < Y; ++y) {
                        const int16_t* src = s.DATA.data() + ((static_cast<std::size_t>(t) * Z + z) * Y + y) * X;
                        const std::size_t slice = static_cast<std::size_t>(t) * Y + (Y - 1 - y);
                        if (coronal) {  // new rows are the old slices: X x Z slices
                            int16_t* dst = data.data() + (slice * Z + z) * X;
                            std::copy_n(src, X, dst);
                        } else {  // new rows are the old columns, new columns the old slices: Z x X slices
                            for (int32_t x = 0; x < X; ++x) data[(slice * X + x) * Z + z] = src[x];
                        }
                    }
                }
            }
            s.DATA = std::move(data);
            const float oldXMM = s.XMM, oldYMM = s.YMM, oldZMM = s.ZMM;
            const Point3D origin{s.XORI, s.YORI, s.ZORI};
            if (coronal) {
                s.XDIM = X;
                s.YDIM = Z;
                s.ZDIM = Y;
                s.YMM = oldZMM + gap;
                s.ZMM = oldYMM - gap;
            } else {
                s.XDIM = Z;
                s.YDIM = X;
                s.ZDIM = Y;
                s.XMM = oldZMM + gap;
                s.YMM = oldXMM;
                s.ZMM = oldYMM - gap;
                const Point3D end = pointCoord(old, origin, {0, 0, 0}, s.ORIGMM[1], s.ORIGMM[2], s.ORIGMM[3] + s.ORIGSPACING);
                s.XEND = end.X;
                s.YEND = end.Y;
                s.ZEND = end.Z;
            }
            // The new first slice is the old last row of the old first slice.
            const Point3D first = pointCoord(old, origin, {0, float(s.ZDIM - 1), 0}, s.ORIGMM[1], s.ORIGMM[2],
                                             s.ORIGMM[3] + s.ORIGSPACING);
            s.XORI = first.X;
            s.YORI = first.Y;
            s.ZORI = first.Z;
            if (coronal) {
                s.XYZXYZ = {old[1], -old[3], old[2], old[4], -old[6], old[5]};
                if (state.CORREVERTSTATE) mirrorRows(s);
                state.CORREVERTSTATE = false;
            } else {
                s.XYZXYZ = {old[2], old[1], old[3], old[4], -old[6], old[5]};
                if (state.SAGREVERTSTATE) mirrorRows(s);
                state.SAGREVERTSTATE = false;
            }
        }
        // CT slices are as far apart as their first two positions; a single slice, two
        // files at one position, or a reformatted series (whose positions differ across
        // the new rows) keep the header's thickness plus gap.
        const bool fromPositions = state.GDICOMDATA.MODALITY == "CT" && !coronal && !sagittal && s.ORIGLOC.size() > 1 &&
                                   s.ZDIM > 1 && s.ORIGLOC[1].Z != s.ORIGLOC[0].Z;
        if (fromPositions) {
            s.ZMM = std::fabs(s.ORIGLOC[1].Z - s.ORIGLOC[0].Z);
        } else {
            s.ZMM = s.ZMM + s.SPACING;
        }
        s.SPACING = 0;
    }
    s.SLICEORIENT = SliceOrientation::Transversal;
}

}  // namespace qv
