/*
 * Reads or clears the voxels that a contour mask selects on one plane of a slot. Access to a slot
 * passes fitsSlot before any index is formed. The readers turn the mask into in-frame offsets once
 * and add the start of the wanted frame; stripByContour turns it into runs instead, so that whole
 * stretches of a row can be filled. Values collected under a mask go to voiStatistics, and
 * voiLabel formats the result.
 */
#include "viewer/core/state/ContourRegion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>

namespace qv {

namespace {

bool isVolumePlane(ViewportOrientation plane) { return plane != ViewportOrientation::AsStored; }

// Whether the mask lies on a plane of the slot at `slice`, and the slot has voxels to read.
bool fitsSlot(const VolumeData& slot, ViewportOrientation plane, int32_t slice, const PlaneMask& mask) {
    if (!isVolumePlane(plane) || !holdsSlotGrid(slot, slot.DATA) || slot.DATA.size() == 0) return false;
    const PlaneExtent e = planeExtent(slot, plane);
    // cells is a public vector that can change apart from columns and rows, and inside() does no
    // bounds check, so its length is compared too.
    return mask.columns == e.columns && mask.rows == e.rows && slice >= 0 && slice < e.slices &&
           mask.cells.size() == static_cast<size_t>(e.columns) * static_cast<size_t>(e.rows);
}

// Offset within one frame of the voxel under cell (column, row) of the plane at `slice`.
size_t frameOffset(const VolumeData& slot, ViewportOrientation plane, int32_t slice, int32_t column, int32_t row) {
    // Widened before the products below, which could overflow 32 bits on a large volume.
    const auto X = static_cast<size_t>(slot.XDIM), Y = static_cast<size_t>(slot.YDIM);
    size_t x = 0, y = 0, z = 0;
    switch (plane) {
        case ViewportOrientation::Sagittal:
            // For a 4 x 3 x 2 slot, slice 1, column 2 and row 0 give x = 1, y = 2, z = 1 and the
            // offset (1 * 3 + 2) * 4 + 1 = 21.
            x = static_cast<size_t>(slice), y = static_cast<size_t>(column), z = static_cast<size_t>(slot.ZDIM - 1 - row);
            break;
        case ViewportOrientation::Coronal:
            x = static_cast<size_t>(column), y = static_cast<size_t>(slice), z = static_cast<size_t>(slot.ZDIM - 1 - row);
            break;
        case ViewportOrientation::Transversal:
        case ViewportOrientation::AsStored:
            x = static_cast<size_t>(column), y = static_cast<size_t>(row), z = static_cast<size_t>(slice);
            break;
    }
    return (z * Y + y) * X + x;
}

// The in-frame offsets of the mask's voxels, in scan order.
std::optional<std::vector<size_t>> maskOffsets(const VolumeData& slot, ViewportOrientation plane, int32_t slice,
                                               const PlaneMask& mask) {
    // No value means the mask does not fit; an empty list means it fits but selects nothing.
    // regionCurve answers the two differently.
    if (!fitsSlot(slot, plane, slice, mask)) return std::nullopt;
    std::vector<size_t> offsets;
    offsets.reserve(mask.count());
    for (int32_t r = 0; r < mask.rows; ++r)
        for (int32_t c = 0; c < mask.columns; ++c)
            if (mask.inside(c, r)) offsets.push_back(frameOffset(slot, plane, slice, c, r));
    return offsets;
}

// DATA stacks the frames along its slice axis, ZDIM slices for each, so frame t starts at t times
// this size.
size_t frameSize(const VolumeData& slot) {
    return static_cast<size_t>(slot.ZDIM) * slot.DATA.sliceSize();
}

// A run of cells first .. first + length - 1 of one mask row.
struct Run {
    int32_t first = 0, length = 0;
};

// The runs of each mask row that the side selects.
std::vector<std::vector<Run>> runsOf(const PlaneMask& mask, StripSide side) {
    // Cells are compared as zero or non-zero, so a mask holding values other than 1 still works.
    const uint8_t wanted = side == StripSide::Inside ? 1 : 0;
    std::vector<std::vector<Run>> rows(static_cast<size_t>(mask.rows));
    for (int32_t r = 0; r < mask.rows; ++r) {
        const uint8_t* row = mask.cells.data() + static_cast<size_t>(r) * static_cast<size_t>(mask.columns);
        for (int32_t c = 0; c < mask.columns;) {
            if ((row[c] != 0 ? 1 : 0) != wanted) {
                ++c;
                continue;
            }
            const int32_t first = c;
            while (c < mask.columns && (row[c] != 0 ? 1 : 0) == wanted) ++c;
            // A row 0 1 1 0 1 gives {1, 2} and {4, 1} for Inside, {0, 1} and {3, 1} for Outside.
            // Runs stay within their row, and a row without wanted cells keeps an empty list.
            rows[static_cast<size_t>(r)].push_back({first, c - first});
        }
    }
    return rows;
}

void zeroRuns(int16_t* row, const std::vector<Run>& runs) {
    for (const Run& run : runs) std::fill_n(row + run.first, run.length, int16_t{0});
}

}  // namespace

// Members are initialised in declaration order, so cells must stay declared after columns and rows
// to be sized from the limited values. A size of -3 x 5 becomes 0 columns, 5 rows and no cells.
PlaneMask::PlaneMask(int32_t c, int32_t r)
    : columns(std::max(c, 0)), rows(std::max(r, 0)), cells(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0) {}

size_t PlaneMask::count() const {
    return static_cast<size_t>(std::count_if(cells.begin(), cells.end(), [](uint8_t v) { return v != 0; }));
}

PlaneExtent planeExtent(const VolumeData& slot, ViewportOrientation plane) {
    switch (plane) {
        case ViewportOrientation::Transversal: return {slot.XDIM, slot.YDIM, slot.ZDIM};
        case ViewportOrientation::Sagittal: return {slot.YDIM, slot.ZDIM, slot.XDIM};
        case ViewportOrientation::Coronal: return {slot.XDIM, slot.ZDIM, slot.YDIM};
        case ViewportOrientation::AsStored: break;
    }
    // With 0 slices no slice index is in range.
    return {};
}

std::vector<float> valuesUnderMask(const VolumeData& slot, ViewportOrientation plane, int32_t slice,
                                   const PlaneMask& mask, int32_t frame) {
    const std::optional<std::vector<size_t>> offsets = maskOffsets(slot, plane, slice, mask);
    // The offsets are already known to lie within a frame, so the frame number is the one index
    // left to check.
    if (!offsets || frame < 0 || frame >= slot.TDIM) return {};
    const int16_t* voxels = slot.DATA.data() + static_cast<size_t>(frame) * frameSize(slot);
    std::vector<float> values;
    values.reserve(offsets->size());
    for (size_t offset : *offsets) values.push_back(voxels[offset]);
    return values;
}

std::vector<float> pixelsUnderMask(const std::vector<int16_t>& pixels, const PlaneMask& mask) {
    // Only the number of pixels is compared: a 4 x 6 image passes with a 6 x 4 mask, so the caller
    // must keep the shapes alike.
    if (pixels.size() != mask.cells.size()) return {};
    std::vector<float> values;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (mask.cells[i] != 0) values.push_back(pixels[i]);
    return values;
}

VoiStatistics voiStatistics(const std::vector<float>& values) {
    VoiStatistics s;
    // Zero is also what stripByContour writes, so stripped voxels drop out of the count and of the
    // label's volume. Values 0, 2, 4 give a count of 2, a mean of 3 and a deviation of about 1.41.
    std::vector<long double> kept;
    for (float v : values)
        if (v != 0.0f) kept.push_back(v);
    s.count = kept.size();
    if (kept.empty()) return s;
    const auto [lowest, highest] = std::minmax_element(kept.begin(), kept.end());
    s.VMIN = *lowest;
    s.VMAX = *highest;
    const auto n = static_cast<long double>(kept.size());
    s.VMEAN = std::accumulate(kept.begin(), kept.end(), 0.0L) / n;
    // The sample formula divides by n - 1, which is 0 for a single value.
    if (kept.size() > 1) {
        long double squares = 0;
        for (long double v : kept) squares += (v - s.VMEAN) * (v - s.VMEAN);
        s.VSD = std::sqrt(squares / (n - 1));
    }
    return s;
}

std::string oneDecimal(long double value) {
    char text[5000];  // the largest long double has 4933 integer digits
    // The buffer also has room for the sign, the point and the decimal, so the conversion cannot
    // run out of space and its error code is not read.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1);
    std::string s(text, written.ptr);
    // -0.04 is written as -0.0 and loses its sign; -0.06 is written as -0.1 and keeps it.
    if (s == "-0.0") s = "0.0";  // a small negative value is not shown as a signed zero
    return s;
}

VoiLabel voiLabel(const VoiStatistics& s, float XMM, float YMM, float ZMM) {
    // Ten kept voxels of 0.5 x 0.5 x 2 give 5.0. Zero voxels inside the contour add no volume,
    // because count leaves them out.
    const float volume = static_cast<float>(s.count) * XMM * YMM * ZMM;
    return {"voi: " + oneDecimal(volume) + " mm3",
            oneDecimal(s.VMIN) + "/" + oneDecimal(s.VMEAN) + "/" + oneDecimal(s.VMAX) + "/" + oneDecimal(s.VSD),
            "(Min/Mean/Max/SD)"};
}

std::vector<float> regionCurve(const VolumeData& slot, ViewportOrientation plane, int32_t slice,
                               const PlaneMask& mask) {
    const std::optional<std::vector<size_t>> offsets = maskOffsets(slot, plane, slice, mask);
    if (!offsets) return {};
    std::vector<float> curve(static_cast<size_t>(std::max(slot.TDIM, 0)), 0.0f);
    // The mean below divides by the number of offsets, so an empty mask must leave here with its
    // zeros.
    if (offsets->empty()) return curve;
    const size_t frame = frameSize(slot);
    for (int32_t t = 0; t < slot.TDIM; ++t) {
        const int16_t* voxels = slot.DATA.data() + static_cast<size_t>(t) * frame;
        // Zero voxels take part here, unlike in voiStatistics: 0, 2, 4 average to 2, not 3.
        long double sum = 0;
        for (size_t offset : *offsets) sum += voxels[offset];
        curve[static_cast<size_t>(t)] = static_cast<float>(sum / static_cast<long double>(offsets->size()));
    }
    return curve;
}

bool stripByContour(VolumeData& slot, ViewportOrientation plane, int32_t slice, const PlaneMask& mask,
                    StripSide side, StripReach reach) {
    if (!fitsSlot(slot, plane, slice, mask)) return false;
    // Comes after the fit test, so a refused mask leaves the slot untouched, and before the first
    // write, since a zeroed voxel cannot be recovered from DATA.
    backUpVoxels(slot);
    // The mask is the same for each frame and each parallel plane, so its runs are worked out
    // once.
    const std::vector<std::vector<Run>> runs = runsOf(mask, side);
    const bool whole = reach == StripReach::WholeVolume;
    const int32_t X = slot.XDIM, Y = slot.YDIM, Z = slot.ZDIM;
    VoxelVolume& data = slot.DATA;
    for (int32_t t = 0; t < slot.TDIM; ++t) {
        switch (plane) {
            case ViewportOrientation::Transversal:
                // The mask's rows are the volume's rows: a stencil on one slice or on each.
                for (int32_t z = whole ? 0 : slice; z <= (whole ? Z - 1 : slice); ++z)
                    for (int32_t y = 0; y < Y; ++y) zeroRuns(&data(t * Z + z, y, 0), runs[static_cast<size_t>(y)]);
                break;
            case ViewportOrientation::Sagittal:
                // A run of columns is a run of rows y; swept along x it zeroes whole rows.
                for (int32_t z = 0; z < Z; ++z)
                    for (const Run& run : runs[static_cast<size_t>(Z - 1 - z)])
                        for (int32_t y = run.first; y < run.first + run.length; ++y) {
                            // Voxels along x are adjacent in memory, so sweeping a cell through
                            // the volume is one fill of X voxels; on the shown plane it is the
                            // single voxel at x = slice.
                            if (whole) std::fill_n(&data(t * Z + z, y, 0), X, int16_t{0});
                            else data(t * Z + z, y, slice) = 0;
                        }
                break;
            case ViewportOrientation::Coronal:
                // A coronal picture row runs along x, so its runs apply directly to a row in
                // memory. Mask rows count from the top: with Z = 10, slice 9 takes row 0 and slice
                // 0 takes row 9.
                for (int32_t z = 0; z < Z; ++z)
                    for (int32_t y = whole ? 0 : slice; y <= (whole ? Y - 1 : slice); ++y)
                        zeroRuns(&data(t * Z + z, y, 0), runs[static_cast<size_t>(Z - 1 - z)]);
                break;
            // Already refused by fitsSlot; the case completes the switch.
            case ViewportOrientation::AsStored: return false;
        }
    }
    return true;
}

}  // namespace qv
