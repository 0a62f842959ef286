#include "viewer/core/state/VolumeStripping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

namespace qv {

namespace {

// The box bounds are defined on the 80-bit format: its 64-bit significand decides which
// percentages come out one lower.
static_assert(std::numeric_limits<long double>::digits == 64, "box bounds need the 80-bit extended format");

// A closed run first..last of one axis; empty when first > last.
struct Run {
    int32_t first = 0;
    int32_t last = -1;
    bool empty() const { return first > last; }
    int32_t length() const { return empty() ? 0 : last - first + 1; }
    bool holds(int32_t c) const { return c >= first && c <= last; }
};

Run clipped(int32_t first, int32_t last, int32_t D) { return {std::max(first, 0), std::min(last, D - 1)}; }

bool holdsOwnBackup(const VolumeData& slot) {
    return holdsSlotGrid(slot, slot.DATA) && holdsSlotGrid(slot, slot.BCKDATA) && !slot.DATA.sharesWith(slot.BCKDATA);
}

// The cursor voxel along an axis of D voxels, truncated toward zero. Past either end it acts as
// the end (-1 or D), which keeps every clipped run the same and the truncation in range.
std::optional<int32_t> cursorVoxel(float v, int32_t D) {
    if (std::isnan(v)) return std::nullopt;
    return static_cast<int32_t>(std::trunc(std::clamp(static_cast<double>(v), -1.0, static_cast<double>(D))));
}

int32_t percentOf(int32_t percent, int32_t D) {
    const long double scaled = static_cast<long double>(percent) * 0.01L;
    const long double product = std::trunc(scaled * static_cast<long double>(D));
    constexpr long double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::clamp(product, lo, hi));
}

// The coordinates strictly between the bounds, clipped to the axis.
Run insideRun(const BoxBounds& b, int32_t D) {
    if (b.upper <= b.lower) return {};
    return clipped(b.lower + 1, b.upper - 1, D);
}

}  // namespace

void stripOctant(VolumeData& slot, Octant octant) {
    if (!holdsSlotGrid(slot, slot.DATA) || slot.DATA.size() == 0) return;
    backUpVoxels(slot);
    const int32_t X = slot.XDIM, Y = slot.YDIM, Z = slot.ZDIM;
    const std::optional<int32_t> cx = cursorVoxel(slot.VOLLOC.X, X), cy = cursorVoxel(slot.VOLLOC.Y, Y),
                                 cz = cursorVoxel(slot.VOLLOC.Z, Z);
    if (!cx || !cy || !cz) return;
    const bool anterior = octant == Octant::AnteroLeft || octant == Octant::AnteroRight;
    const Run rows = anterior ? clipped(0, *cy - 1, Y) : clipped(*cy, Y - 1, Y);
    Run columns;
    switch (octant) {
        case Octant::AnteroLeft:
        case Octant::PosteroLeft: columns = clipped(*cx, X - 1, X); break;
        case Octant::AnteroRight: columns = clipped(0, *cx - 1, X); break;
        case Octant::PosteroRight: columns = clipped(0, *cx, X); break;
    }
    const Run slices = clipped(*cz, Z - 1, Z);
    if (rows.empty() || columns.empty() || slices.empty()) return;
    for (int32_t t = 0; t < slot.TDIM; ++t)
        for (int32_t z = slices.first; z <= slices.last; ++z)
            for (int32_t y = rows.first; y <= rows.last; ++y)
                std::fill_n(&slot.DATA(t * Z + z, y, columns.first), columns.length(), int16_t{0});
}

void restoreFromBackup(VolumeData& slot) {
    if (!holdsOwnBackup(slot) || slot.DATA.size() == 0) return;
    std::copy_n(slot.BCKDATA.data(), slot.DATA.size(), slot.DATA.data());
}

BoxBounds boxBounds(int32_t lowerPercent, int32_t upperPercent, int32_t D) {
    return {percentOf(lowerPercent, D), percentOf(upperPercent, D)};
}

void keepBoxPart(VolumeData& slot, const std::array<int32_t, 6>& thumbs, BoxPart keep) {
    backUpVoxels(slot);
    if (!holdsOwnBackup(slot) || slot.DATA.size() == 0) return;
    const int32_t X = slot.XDIM, Y = slot.YDIM, Z = slot.ZDIM;
    const Run columns = insideRun(boxBounds(thumbs[0], thumbs[1], X), X);
    const Run rows = insideRun(boxBounds(thumbs[2], thumbs[3], Y), Y);
    // z = Z - 1 - s is inside when lower < z < upper, so the slices s run from Z - upper to
    // Z - 2 - lower.
    const BoxBounds zBounds = boxBounds(thumbs[4], thumbs[5], Z);
    const Run slices = zBounds.upper <= zBounds.lower
                           ? Run{}
                           : clipped(Z - zBounds.upper, Z - 2 - zBounds.lower, Z);

    const bool keepInside = keep == BoxPart::Inside;
    // A run of n voxels takes its backup values when kept, else 0.
    auto write = [](int16_t* out, const int16_t* backup, ptrdiff_t n, bool kept) {
        if (n <= 0) return;
        if (kept) std::copy_n(backup, n, out);
        else std::fill_n(out, n, int16_t{0});
    };
    const bool boxEmpty = columns.empty() || rows.empty() || slices.empty();
    const size_t sliceSize = slot.DATA.sliceSize();
    for (int32_t t = 0; t < slot.TDIM; ++t) {
        for (int32_t s = 0; s < Z; ++s) {
            int16_t* out = slot.DATA.slice(t * Z + s);
            const int16_t* backup = slot.BCKDATA.slice(t * Z + s);
            if (boxEmpty || !slices.holds(s)) {
                write(out, backup, static_cast<ptrdiff_t>(sliceSize), !keepInside);
                continue;
            }
            for (int32_t y = 0; y < Y; ++y, out += X, backup += X) {
                if (!rows.holds(y)) {
                    write(out, backup, X, !keepInside);
                    continue;
                }
                write(out, backup, columns.first, !keepInside);
                write(out + columns.first, backup + columns.first, columns.length(), keepInside);
                write(out + columns.last + 1, backup + columns.last + 1, X - 1 - columns.last, !keepInside);
            }
        }
    }
}

}  // namespace qv
