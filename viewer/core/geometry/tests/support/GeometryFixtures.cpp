/*
 * Fills volume slots with a consistent geometry for the tests. series starts from a fresh slot and
 * leaves the work to placeSeries, which writes the volume fields and the stored-file fields from
 * the same arguments, so both descriptions agree.
 */
#include "support/GeometryFixtures.h"

namespace qv::test {

DirectionCosines cosinesOf(std::array<double, 3> row, std::array<double, 3> column) {
    DirectionCosines c;
    for (int k = 0; k < 3; ++k) {
        // Elements count from 1: the row direction fills 1 to 3, the column direction 4 to 6.
        c[k + 1] = static_cast<float>(row[k]);
        c[k + 4] = static_cast<float>(column[k]);
    }
    return c;
}

VolumeData series(int X, int Y, int Z, float xmm, float ymm, float zmm, const DirectionCosines& cosines,
                  Point3D first, std::array<float, 3> step, SliceOrientation stored) {
    VolumeData v;
    placeSeries(v, X, Y, Z, xmm, ymm, zmm, cosines, first, step, stored);
    return v;
}

void placeSeries(VolumeData& v, int X, int Y, int Z, float xmm, float ymm, float zmm, const DirectionCosines& cosines,
                 Point3D first, std::array<float, 3> step, SliceOrientation stored) {
    v.XDIM = X;
    v.YDIM = Y;
    v.ZDIM = Z;
    // One phase; a test with more raises TDIM and extends ORIGLOC itself.
    v.TDIM = 1;
    v.XMM = xmm;
    v.YMM = ymm;
    v.ZMM = zmm;
    v.XYZXYZ = v.ORIGIOP = cosines;
    v.XORI = first.X;
    v.YORI = first.Y;
    v.ZORI = first.Z;
    v.ORIGDIM[1] = X;
    v.ORIGDIM[2] = Y;
    v.ORIGDIM[3] = Z;
    v.ORIGMM[1] = xmm;
    v.ORIGMM[2] = ymm;
    v.ORIGMM[3] = zmm;
    // Cleared first, so placing a slot twice does not append a second set of positions.
    v.ORIGLOC.clear();
    for (int k = 0; k < Z; ++k)
        v.ORIGLOC.push_back({first.X + k * step[0], first.Y + k * step[1], first.Z + k * step[2]});
    v.ORIGORIENT = stored;
}

}  // namespace qv::test
