/*
 * Replaces the fitted curves in CMTBUFF by their deconvolution with AIFBUFF, voxel by voxel and in
 * place. Both routines therefore need the concentration curves and the arterial curve to be ready,
 * and a second call would deconvolve the already deconvolved curves. FFTDECONV also reads BATBUFF
 * to place the start of each result, and can leave the work to workers; SVDDECONV solves a linear
 * system per voxel in this process.
 */
#include "perfusion/Deconvolution.h"

#include <cmath>
#include <fstream>

#include "numerics/Svd.h"
#include "perfusion/CurveBuffer.h"
#include "perfusion/MapExport.h"
#include "perfusion/SlabHandOff.h"
#include "perfusion/TimingMaps.h"
#include "perfusion/CurveDeconvolution.h"

namespace qv {

void FFTDECONV(HemoraState& state, int vpos) {
    state.write("Deconvolving Data...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    if (state.NBCPU >= 2) {
        handOffToWorkers(state, vpos, WorkerStage::Deconvolution);
        state.writeLine("Done");
        return;
    }
    // The arterial curve is the same for the whole volume, so its spectrum is computed once
    // outside the loops.
    const ArterialSpectrum arterial = arterialSpectrum(state.AIFBUFF);
    std::vector<float> curve(static_cast<std::size_t>(s.TDIM));
    for (int32_t z = 0; z < s.ZDIM; ++z) {
        for (int32_t y = 0; y < s.YDIM; ++y) {
            for (int32_t x = 0; x < s.XDIM; ++x) {
                const std::size_t at = mapIndex(s, z, y, x);
                if (!state.inRange(state.DCMIMPORTBUFFER[at])) continue;
                readVoxelCurve(state.CMTBUFF, s, at, curve);
                if (deconvolveCurve(curve, arterial, state.BATBUFF[at])) writeVoxelCurve(state.CMTBUFF, s, at, curve);
            }
        }
    }
    state.writeLine("Done");
}

void SVDDECONV(HemoraState& state, int vpos) {
    state.writeLine("Deconvolving Data...");
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    const int32_t T = s.TDIM;
    TMatrix A, U, V;
    TVector S, B, XV;
    DIMMATRIX(A, T, T);
    for (int32_t i = 1; i <= T; ++i) {
        // Row i holds the arterial curve backwards up to the diagonal: A[3][1] is frame 2 and
        // A[3][3] is frame 0. Multiplying by the matrix thus convolves with the arterial input,
        // and a frame depends only on itself and earlier ones.
        for (int32_t j = 1; j <= i; ++j) A[i][j] = state.AIFBUFF[static_cast<std::size_t>(i - j)];
    }
    DIMVECTOR(S, T);
    DIMMATRIX(V, T, T);
    DIMVECTOR(B, T);
    DIMVECTOR(XV, T);
    std::vector<float> curve(static_cast<std::size_t>(T));
    for (int32_t z = 0; z < s.ZDIM; ++z) {
        for (int32_t y = 0; y < s.YDIM; ++y) {
            for (int32_t x = 0; x < s.XDIM; ++x) {
                const std::size_t at = mapIndex(s, z, y, x);
                if (!state.inRange(state.DCMIMPORTBUFFER[at])) continue;
                readVoxelCurve(state.CMTBUFF, s, at, curve);
                for (int32_t k = 1; k <= T; ++k) B[k] = curve[static_cast<std::size_t>(k - 1)];
                DIMMATRIX(U, T, T);
                for (int32_t i = 1; i <= T; ++i) {
                    // The decomposition overwrites the matrix it is given with its factor U, so A
                    // is kept apart and copied anew for each voxel.
                    for (int32_t j = 1; j <= T; ++j) U[i][j] = A[i][j];
                }
                SV_DECOMP(U, 1, T, T, S, V);
                if (MATHERR() == MATNONCONV) break;  // the rest of the row keeps its curves
                SV_SOLVE(U, S, V, B, 1, T, T, XV);
                // The solution counts from 1 and the curve from 0. Negative values are mirrored to
                // positive ones, not cut to 0.
                for (int32_t t = 0; t < T; ++t) curve[static_cast<std::size_t>(t)] = static_cast<float>(std::fabs(XV[t + 1]));
                writeVoxelCurve(state.CMTBUFF, s, at, curve);
            }
        }
    }
    const std::filesystem::path file = scratchFolder(state) / "deconv.img";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(state.CMTBUFF.data()),
              static_cast<std::streamsize>(state.CMTBUFF.size() * sizeof(float)));
    // The stream's state covers a failed open as well as a failed write, so one test at the end is
    // enough.
    if (!out) throw HemoraError("Unable to write " + file.string());
    state.writeLine("Done");
}

}  // namespace qv
