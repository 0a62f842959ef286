/*
 * Turns one frame of an image slot into 16-bit voxels, a header and a count of every value, and
 * derives display limits from such counts. prepareSlotFrame settles the frame, the source and the
 * sampling, then ends with no voxels, with counts alone, with a plain copy, or with base and
 * overlay fused into codes. Rows are handled in runs on worker threads, each gathering its own
 * totals and merging them under a mutex. INITINT16 works from the counts, so it need not walk the
 * voxels again.
 */
#include "gpu/core/VolumePreparation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "common/ConsoleDialogs.h"
#include "common/NumberConversion.h"
#include "tools/SliceRuns.h"

namespace qv::gpu {

namespace {

constexpr size_t kValues = 65536;
// Shifts a signed 16-bit value to a table position: -32768 goes to 0, 0 to 32768 and 32767 to
// 65535.
constexpr size_t valueIndex(int32_t v) { return static_cast<size_t>(v + 32768); }

void consoleLine(const char* format, double a, double b) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    MSG(line);
}

// Whether the slot holds frame t in full: its voxels are what its dimensions say.
bool holdsFrame(const VolumeData& v, int32_t t) {
    if (v.XDIM <= 0 || v.YDIM <= 0 || v.ZDIM <= 0) return false;
    const VoxelVolume& d = v.DATA;
    // Frames lie one after another along the slices, so frame 2 of a volume with ZDIM = 30 needs
    // at least 90. The product is taken in 64 bits to keep it from overflowing.
    return d.columns() == v.XDIM && d.rows() == v.YDIM && int64_t{d.slices()} >= (int64_t{t} + 1) * v.ZDIM;
}

// The sampled rows of the output, each given as (slice of the source's frame, row).
struct Sampling {
    // Output dimensions, and the distance between sampled source voxels along all three axes.
    int32_t D1 = 0, D2 = 0, D3 = 0, step = 1;
    int64_t rows() const { return int64_t{D2} * D3; }
    size_t count() const { return static_cast<size_t>(D1) * static_cast<size_t>(rows()); }
    // The source line of output row r in a volume whose frame starts at slice frameStart.
    const int16_t* line(const VolumeData& v, int32_t frameStart, int64_t r) const {
        // With D2 = 100, output row 250 is slice 2, row 50; at step 2 it reads slice 4 of the
        // frame, row 100. The caller still has to apply step along x.
        const auto z = static_cast<int32_t>(r / D2), y = static_cast<int32_t>(r % D2);
        return v.DATA.slice(frameStart + z * step) + static_cast<size_t>(y) * step * v.XDIM;
    }
};

// Runs of output rows on the worker threads; per-run value counts summed into `counts`.
template <typename Work>
void countedRuns(const Sampling& s, int threads, ValueCounts& counts, Work work) {
    counts.assign(kValues, 0);
    std::mutex merge;
    forEachSliceRun(static_cast<int32_t>(s.rows()), threads, [&](int32_t first, int32_t last) {
        // A table per run keeps the lock out of the voxel loop. Runs execute at the same time, so
        // work may write only to its own output row and the table it is given.
        ValueCounts own(kValues, 0);
        for (int64_t r = first; r < last; ++r) work(r, own);
        const std::lock_guard<std::mutex> lock(merge);
        for (size_t i = 0; i < kValues; ++i) counts[i] += own[i];
    });
}

struct MinMax {
    // The limits start reversed and outside the 16-bit range, so the first value sets both and
    // merging an untouched MinMax changes nothing.
    int32_t lo = 999999999, hi = -999999999;
    void add(int32_t v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    void add(const MinMax& o) {
        lo = std::min(lo, o.lo);
        hi = std::max(hi, o.hi);
    }
};

// The code of a value within its band: round((v − lo) × 1024 / (hi − lo)), halves to even; the
// band's lowest code when the band is flat.
int32_t bandCode(int32_t v, const MinMax& m) {
    // A flat band would divide by zero. In a band from 0 to 2000, 500 gives 256 and 2000 gives
    // 1024.
    if (m.hi == m.lo) return 0;
    return roundToInt<int32_t>(static_cast<double>(v - m.lo) * 1024.0 / static_cast<double>(m.hi - m.lo)).value_or(0);
}

void prepareFused(const SlotFrame& in, const Sampling& s, int32_t frameStart, PreparedVoxels& out) {
    const VolumeData& base = *in.slot;
    const VolumeData& overlay = *in.overlay;
    // Both ranges over the sampled positions: the base's frame against the overlay's one frame.
    MinMax b, f;
    std::mutex merge;
    // A separate first pass, because no code can be computed until both ranges are complete. The
    // base range also takes in voxels at or below the threshold.
    forEachSliceRun(static_cast<int32_t>(s.rows()), in.threads, [&](int32_t first, int32_t last) {
        MinMax ob, of;
        for (int64_t r = first; r < last; ++r) {
            const int16_t* bl = s.line(base, frameStart, r);
            const int16_t* fl = s.line(overlay, 0, r);
            for (int32_t x = 0; x < s.D1; ++x) {
                ob.add(bl[static_cast<size_t>(x) * s.step]);
                of.add(fl[static_cast<size_t>(x) * s.step]);
            }
        }
        const std::lock_guard<std::mutex> lock(merge);
        b.add(ob);
        f.add(of);
    });
    countedRuns(s, in.threads, out.counts, [&](int64_t r, ValueCounts& counts) {
        const int16_t* bl = s.line(base, frameStart, r);
        const int16_t* fl = s.line(overlay, 0, r);
        int16_t* o = out.voxels.data() + static_cast<size_t>(r) * s.D1;
        for (int32_t x = 0; x < s.D1; ++x) {
            const int32_t v = bl[static_cast<size_t>(x) * s.step], fv = fl[static_cast<size_t>(x) * s.step];
            int32_t code = 0;
            // Base voxels at or below the threshold stay at code 0; the others fall in 0 to 1024.
            if (v > in.threshold) code = bandCode(v, b);
            // Comes second so that the overlay replaces the base wherever it is not 0. Its codes
            // run from 1024 to 2048: in an overlay range of 0 to 4, the value 2 gives 512 + 1024 =
            // 1536.
            if (fv != 0) code = bandCode(fv, f) + 1024;
            o[x] = static_cast<int16_t>(code);
            ++counts[valueIndex(code)];
        }
    });
}

void prepareCopy(const SlotFrame& in, const Sampling& s, int32_t frameStart, PreparedVoxels& out) {
    countedRuns(s, in.threads, out.counts, [&](int64_t r, ValueCounts& counts) {
        const int16_t* line = s.line(*in.slot, frameStart, r);
        // Each row has its own stretch of the output, so the threads need no lock here. The voxels
        // must already have their full size.
        int16_t* o = out.voxels.data() + static_cast<size_t>(r) * s.D1;
        for (int32_t x = 0; x < s.D1; ++x) {
            o[x] = line[static_cast<size_t>(x) * s.step];
            ++counts[valueIndex(o[x])];
        }
    });
}

// The low and high cut bins: the first bin, walking up from 0 and down from the top, at which
// the running count exceeds thr.
void cutBins(const std::vector<uint64_t>& bins, uint64_t thr, int& lo, int& hi) {
    const int top = static_cast<int>(bins.size()) - 1;
    // For the bins 1, 5, 10, 4 and thr = 2, the upward count passes 2 at bin 1 and the downward
    // count at bin 3. With thr = 0 the cuts are the outermost used bins.
    lo = top;
    uint64_t sum = 0;
    for (int i = 0; i <= top; ++i)
        if ((sum += bins[i]) > thr) {
            lo = i;
            break;
        }
    hi = 0;
    sum = 0;
    for (int i = top; i >= 0; --i)
        if ((sum += bins[i]) > thr) {
            hi = i;
            break;
        }
}

// 1000 voxels give 10, while 40 give 0, so a very small volume loses nothing at either end.
uint64_t onePercent(uint64_t n) { return roundToInt<uint64_t>(static_cast<double>(n) * 0.01).value_or(0); }

}  // namespace

PreparedVoxels prepareSlotFrame(const SlotFrame& in, const TNIFTIHDR& previous, TInt16s&& storage) {
    PreparedVoxels out;
    // Header fields not set below carry over from the previous header.
    out.header = previous;
    const VolumeData& base = *in.slot;
    // A frame number out of range goes to the nearest existing frame: 7 of 5 frames gives 4. A
    // TDIM of 0 counts as one frame.
    const int32_t t = std::clamp(in.frame, 0, std::max(base.TDIM, 1) - 1);
    // An overlay of other dimensions, or without a complete first frame, is ignored and the base
    // is prepared alone.
    const bool fused = in.overlay != nullptr && in.overlay->XDIM == base.XDIM && in.overlay->YDIM == base.YDIM &&
                       in.overlay->ZDIM == base.ZDIM && holdsFrame(*in.overlay, 0);
    const VolumeData& source = fused ? *in.overlay : base;

    TNIFTIHDR& h = out.header;
    Sampling s;
    s.step = in.fastDisplay ? 2 : 1;
    s.D1 = in.fastDisplay ? fastDisplayHalf(source.XDIM) : source.XDIM;
    s.D2 = in.fastDisplay ? fastDisplayHalf(source.YDIM) : source.YDIM;
    s.D3 = in.fastDisplay ? fastDisplayHalf(source.ZDIM) : source.ZDIM;
    if (!holdsFrame(base, t)) s.D1 = s.D2 = s.D3 = 0;  // nothing to read: no voxels at all
    h.DIM = {3, static_cast<int16_t>(s.D1), static_cast<int16_t>(s.D2), static_cast<int16_t>(s.D3), 1, 1, 1, 1};
    // Voxels grow as their number shrinks: 512 columns of 0.5 mm become 256 of 1 mm, so the volume
    // keeps its physical width.
    h.PIXDIM[1] = source.XMM * static_cast<float>(s.step);
    h.PIXDIM[2] = source.YMM * static_cast<float>(s.step);
    h.PIXDIM[3] = source.ZMM * static_cast<float>(s.step);
    h.BITPIX = 16;
    h.DATATYPE = kNiftiInt16;
    h.GLMIN = 0;
    h.GLMAX = 255;
    h.SCL_SLOPE = 1;
    h.MAGIC = {'n', 'i', '1', '\0'};

    out.fusedCodes = fused;
    if (s.count() == 0) {
        storage = TInt16s();
        out.counts.assign(kValues, 0);
        return out;
    }
    const int32_t frameStart = t * base.ZDIM;
    // At full resolution without an overlay the slot's own voxels already serve, so only the
    // counts are made. The voxels of the result stay empty, and the caller has to read the slot
    // instead.
    if (!fused && s.step == 1 && !in.copyPlainFrame) {
        storage = TInt16s();
        countedRuns(s, in.threads, out.counts, [&](int64_t r, ValueCounts& counts) {
            const int16_t* line = s.line(base, frameStart, r);
            for (int32_t x = 0; x < s.D1; ++x) ++counts[valueIndex(line[x])];
        });
        return out;
    }
    // Storage of exactly the right size is reused. Its old contents do not matter, since both
    // fills below write every element.
    if (storage.size() == s.count()) {
        out.voxels = std::move(storage);
    } else {
        // Releases the old block before the new one is reserved, so that the two are not held
        // together.
        storage = TInt16s();
        out.voxels = VoxelVolume::reserveStorage<int16_t, UninitialisedAllocator<int16_t>>(s.count());
        out.voxels.resize(s.count());
    }
    if (fused) prepareFused(in, s, frameStart, out);
    else prepareCopy(in, s, frameStart, out);
    return out;
}

int32_t fastDisplayHalf(int32_t n) {
    // Without this, 0.5 would round to 0 and a single slice would disappear. Halves round to even:
    // 5 gives 2 and 7 gives 4. The last sampled index, 2 * (4 - 1) = 6, is still inside 7.
    if (n == 1) return 1;
    return roundToInt<int32_t>(n / 2.0).value_or(0);
}

TRGBAs halvedVolume(const TRGBAs& voxels, const TVec3i& dims, TVec3i& halvedDims) {
    halvedDims = {fastDisplayHalf(dims.X), fastDisplayHalf(dims.Y), fastDisplayHalf(dims.Z)};
    TRGBAs out;
    out.reserve(static_cast<size_t>(halvedDims.X) * halvedDims.Y * halvedDims.Z);
    for (int32_t z = 0; z < halvedDims.Z; ++z)
        for (int32_t y = 0; y < halvedDims.Y; ++y)
            for (int32_t x = 0; x < halvedDims.X; ++x)
                out.push_back(voxels[(static_cast<size_t>(2 * z) * dims.Y + 2 * y) * dims.X + 2 * x]);
    return out;
}

TUInt8s MAKEBORG(int32_t n) {
    const auto count = static_cast<size_t>(n) * n * n;
    std::vector<double> F(count, 0.0);
    size_t i = 0;
    for (int32_t z = 0; z < n; ++z)
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x, ++i) {
                // Leaves an empty margin: for n = 64, indices 0 to 3 and 61 to 63 stay 0 on each
                // axis. The loop header advances i, so skipped voxels still keep their place.
                if (x < 4 || y < 4 || z < 4 || n - x < 4 || n - y < 4 || n - z < 4) continue;
                F[i] = std::sin(0.005 * z * y) + std::sin(0.005 * y * x) + std::sin(0.005 * x * z);
            }
    TUInt8s bytes(count, 0);
    if (count == 0) return bytes;
    const auto [mn, mx] = std::minmax_element(F.begin(), F.end());
    const double lo = *mn, range = *mx - *mn;
    for (size_t k = 0; k < count; ++k)
        if (F[k] > 0) bytes[k] = static_cast<uint8_t>(roundToInt<int32_t>((F[k] - lo) * 255.0 / range).value_or(0));
    return bytes;
}

VoxelRange INITINT16(const ValueCounts& counts, float slope, float inter) {
    VoxelRange r;
    uint64_t n = 0;
    for (uint64_t c : counts) n += c;
    if (n == 0) {
        consoleLine("int16 range %g...%g", 0, 0);
        consoleLine("int16 window %g...%g", 0, 0);
        return r;
    }
    const auto used = [](uint64_t c) { return c != 0; };
    const auto mn = static_cast<int32_t>(std::find_if(counts.begin(), counts.end(), used) - counts.begin()) - 32768;
    // The distance from a reverse iterator to rend is the index plus one, hence the extra -1.
    const auto mx = static_cast<int32_t>(counts.rend() - std::find_if(counts.rbegin(), counts.rend(), used)) - 1 - 32768;
    r.FMIN = static_cast<float>(mn) * slope + inter;
    r.FMAX = static_cast<float>(mx) * slope + inter;
    consoleLine("int16 range %g...%g", r.FMIN, r.FMAX);
    // A single value leaves no range to spread over bins, and g would divide by zero.
    if (mx == mn) {
        r.FAUTOBALMIN = r.FAUTOBALMAX = r.FMIN;
    } else {
        // Bins per stored value: with mn = 0 and mx = 8190, g is 0.5 and the value 100 goes to bin
        // 50. Narrow ranges leave bins empty between values.
        const float g = 4095.0f / static_cast<float>(mx - mn);
        std::vector<uint64_t> bins(4096, 0);
        for (int32_t v = mn; v <= mx; ++v) {
            const uint64_t c = counts[valueIndex(v)];
            if (c == 0) continue;
            const int bin = std::clamp(roundToInt<int32_t>(static_cast<float>(v - mn) * g).value_or(0), 0, 4095);
            bins[static_cast<size_t>(bin)] += c;
        }
        int lo = 0, hi = 0;
        cutBins(bins, onePercent(n), lo, hi);
        // Dividing by g turns the bin back into a stored value, 50 / 0.5 = 100, before slope and
        // intercept are applied.
        r.FAUTOBALMIN = (static_cast<float>(mn) + static_cast<float>(lo) / g) * slope + inter;
        r.FAUTOBALMAX = (static_cast<float>(mn) + static_cast<float>(hi) / g) * slope + inter;
    }
    consoleLine("int16 window %g...%g", r.FAUTOBALMIN, r.FAUTOBALMAX);
    return r;
}

VoxelRange INITUINT8(const TUInt8s& voxels, float slope, float inter) {
    VoxelRange r;
    if (voxels.empty()) {
        consoleLine("uint8 range %g...%g", 0, 0);
        consoleLine("uint8 window %g...%g", 0, 0);
        return r;
    }
    // One bin per possible value, so the cut bins are stored values themselves and need no scaling
    // back.
    std::vector<uint64_t> bins(256, 0);
    for (uint8_t v : voxels) ++bins[v];
    const auto [mn, mx] = std::minmax_element(voxels.begin(), voxels.end());
    r.FMIN = static_cast<float>(*mn) * slope + inter;
    r.FMAX = static_cast<float>(*mx) * slope + inter;
    consoleLine("uint8 range %g...%g", r.FMIN, r.FMAX);
    int lo = 0, hi = 0;
    cutBins(bins, onePercent(voxels.size()), lo, hi);
    r.FAUTOBALMIN = static_cast<float>(lo) * slope + inter;
    r.FAUTOBALMAX = static_cast<float>(hi) * slope + inter;
    consoleLine("uint8 window %g...%g", r.FAUTOBALMIN, r.FAUTOBALMAX);
    return r;
}

}  // namespace qv::gpu
