#include "perfusion/Preprocessing.h"

#include <algorithm>
#include <cmath>

#include "common/LargeBlocks.h"
#include "tools/SmoothingFilter.h"

namespace qv {

void HALFVOLUME(HemoraState& state, int v) {
    state.write("Scaling Size...");
    VolumeSlot& src = state.VISUALVOL[static_cast<std::size_t>(v)];
    VolumeSlot& dst = state.VISUALVOL[static_cast<std::size_t>(v + 4)];
    // Every field but the voxels, which are built below: the full-size voxels are not copied.
    std::vector<int16_t> voxels = std::move(src.DATA);
    dst = src;
    src.DATA = std::move(voxels);
    const int32_t X = src.XDIM, Y = src.YDIM;
    dst.XDIM = static_cast<int32_t>(std::nearbyint(X * 0.5));
    dst.YDIM = static_cast<int32_t>(std::nearbyint(Y * 0.5));
    dst.XMM = std::nearbyint(src.XMM * 2.0f);
    dst.YMM = std::nearbyint(src.YMM * 2.0f);
    const int32_t HX = dst.XDIM, HY = dst.YDIM;
    const std::size_t slices = static_cast<std::size_t>(src.TDIM) * static_cast<std::size_t>(src.ZDIM);
    dst.DATA = reserveLargeVoxels(slices * static_cast<std::size_t>(HX) * static_cast<std::size_t>(HY));
    dst.DATA.resize(slices * static_cast<std::size_t>(HX) * static_cast<std::size_t>(HY), 0);
    for (std::size_t s = 0; s < slices; ++s) {
        const int16_t* in = src.DATA.data() + s * static_cast<std::size_t>(X) * Y;
        int16_t* out = dst.DATA.data() + s * static_cast<std::size_t>(HX) * HY;
        for (int32_t k = 1; k <= HY - 2; ++k) {
            const int16_t* r0 = in + static_cast<std::size_t>(2 * k) * X;
            const int16_t* r1 = r0 + X;
            // The mean of the four in single precision, rounded half to even, is exact in integers:
            // the sum is a whole number below 2^24 and the quarter's remainder picks the rounding.
            for (int32_t l = 1; l <= HX - 2; ++l) {
                const int32_t sum = int32_t{r0[2 * l]} + r0[2 * l + 1] + r1[2 * l] + r1[2 * l + 1];
                const int32_t quarter = sum >> 2, remainder = sum & 3;
                out[static_cast<std::size_t>(k) * HX + l] =
                    static_cast<int16_t>(quarter + (remainder + (quarter & 1) > 2 ? 1 : 0));
            }
        }
    }
    state.writeLine("Done");
}

void SMOOTHVOLUME(HemoraState& state, int v, int32_t n, float sigma) {
    VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(v)];
    state.write("Smoothing Volume...");
    // Always the in-plane, truncating smoothing; its result does not depend on the number of
    // threads, so it takes one per processor.
    SMOOTHBUFF16(s.DATA, s.XDIM, s.YDIM, s.ZDIM, s.TDIM, state.LOWDISPTHR[static_cast<std::size_t>(v)], n, sigma,
                 perfusionSmoothingMode, std::max(1, state.NBCPU));
    state.writeLine("Done");
}

}  // namespace qv
