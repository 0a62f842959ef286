/*
 * Estimates an intensity threshold from a sparse walk over a volume's first frame, and finds peaks
 * in a curve. The two functions are independent of each other and keep no state between calls.
 */
#include "viewer/core/state/ThresholdEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace qv {

namespace {

constexpr size_t kMaximaCollected = 16777216;

// Halves to even: the rounding mode the program never changes.
double roundHalfEven(double v) { return std::nearbyint(v); }

// (n - 1) * step is at most D - step / 2, so the last sample stays inside the axis: D = 5 with
// step 2 gives 2 samples, at 0 and 2. An axis no longer than half the step gives none.
int32_t samplesAlong(int32_t D, int32_t step) {
    return static_cast<int32_t>(roundHalfEven(static_cast<double>(D) / step));
}

}  // namespace

int32_t MaskCompute(const VolumeData& slot) {
    if (!holdsSlotGrid(slot, slot.DATA) || slot.TDIM < 1) return 0;
    const int32_t X = slot.XDIM, Y = slot.YDIM, Z = slot.ZDIM;
    const int64_t pixels = static_cast<int64_t>(X) * Y;
    const int32_t step = pixels <= 16384 ? 2 : std::max(static_cast<int32_t>(static_cast<double>(X) * 2 * 0.0078125), 1);
    const int32_t nx = samplesAlong(X, step), ny = samplesAlong(Y, step), nz = samplesAlong(Z, step);

    // Sum and count of the positive absolute values, and how often the largest occurs.
    int64_t sum = 0, count = 0, largestCount = 0;
    int32_t largest = 0;
    for (int32_t z = 0; z < nz; ++z)
        for (int32_t y = 0; y < ny; ++y)
            for (int32_t x = 0; x < nx; ++x) {
                // Widened before abs, since the magnitude of -32768 does not fit a signed 16-bit
                // value.
                const int32_t v = std::abs(static_cast<int32_t>(slot.DATA(z * step, y * step, x * step)));
                if (v == 0) continue;
                sum += v;
                ++count;
                if (v > largest) {
                    largest = v;
                    largestCount = 1;
                } else if (v == largest) {
                    ++largestCount;
                }
            }
    // Samples 10, 20 and 90 lose the 90 and average 15, which the roundings below turn into 3 and
    // then 2. A largest value met twice stays in, and a lone sample leaves nothing, hence the test
    // for a count of 0.
    if (largestCount == 1) {
        sum -= largest;
        --count;
    }
    if (count == 0) return 0;
    const double mean = static_cast<double>(sum) / static_cast<double>(count);
    return static_cast<int32_t>(roundHalfEven(roundHalfEven(roundHalfEven(mean) * 0.2) * 0.66));
}

int32_t LOCALMAXINDEX(const std::vector<float>& BUFFERTOSEARCH, std::vector<int32_t>& LOCALMAXBUFFERIND,
                      bool ENABLESMOOTHING) {
    LOCALMAXBUFFERIND.clear();
    const auto H = static_cast<int64_t>(BUFFERTOSEARCH.size()) - 1;
    // A maximum needs two neighbours on each side, so five values are the least that can hold one.
    if (H < 4) return 0;
    std::vector<float> working = BUFFERTOSEARCH;
    if (ENABLESMOOTHING) {
        const double side = std::exp(-1.0 / 8.0) / (8.0 * std::numbers::pi);
        const double centre = 1.0 / (8.0 * std::numbers::pi);
        const double total = side + centre + side;
        working.front() = 0;
        working.back() = 0;
        // Reads the input, not working, so that a smoothed value does not feed into the next one.
        for (int64_t k = 1; k < H; ++k)
            working[k] = static_cast<float>(
                (side * BUFFERTOSEARCH[k - 1] + centre * BUFFERTOSEARCH[k] + side * BUFFERTOSEARCH[k + 1]) / total);
    }
    for (int64_t k = 2; k <= H - 2 && LOCALMAXBUFFERIND.size() < kMaximaCollected; ++k) {
        const float v = working[k];
        // The comparisons are strict: a flat top of two equal values yields no index.
        if (v > working[k - 2] && v > working[k - 1] && v > working[k + 1] && v > working[k + 2])
            LOCALMAXBUFFERIND.push_back(static_cast<int32_t>(k));
    }
    return static_cast<int32_t>(LOCALMAXBUFFERIND.size());
}

}  // namespace qv
