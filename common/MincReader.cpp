/*
 * Walks the netCDF classic header of a MINC volume from front to back: dimensions, global
 * attributes, then variables. The lists have no index, so each entry must be consumed exactly for
 * the next one to be found. NetCdfWalk holds the position and a failure flag that stays set, which
 * lets the reader take several fields and test once. Sizes, steps and starts are gathered by name
 * during the walk and placed into DICOMdata slots afterwards, when the axis order of the image
 * variable is known.
 */
#include "common/MincReader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "common/BoundedFile.h"
#include "common/ConsoleDialogs.h"
#include "common/ForeignFormat.h"
#include "common/NumberConversion.h"

namespace qv {

namespace {

constexpr int32_t kMagic = 0x43444601;  // "CDF" and version 1
constexpr int32_t kDimensionTag = 10;
constexpr int32_t kVariableTag = 11;
constexpr int32_t kAttributeTag = 12;

// Bytes of one value of a netCDF type; 0 for a type it does not know.
int64_t typeSize(int32_t type) {
    switch (type) {
        case 1:
        case 2: return 1;
        case 3: return 2;
        case 4:
        case 5: return 4;
        case 6: return 8;
        default: return 0;
    }
}

// Names and attribute values are padded to a multiple of four bytes: 5 becomes 8, while 8 stays 8.
int64_t paddedTo4(int64_t n) { return (n + 3) / 4 * 4; }

bool isSpatial(const std::string& name) { return name == "xspace" || name == "yspace" || name == "zspace"; }

// The header walk at a position of its own. Every length and count from the file is checked
// against the bytes left before it is used; the first that does not fit ends the walk.
class NetCdfWalk {
public:
    explicit NetCdfWalk(BoundedFile& file) : f_{file, false}, size_(static_cast<int64_t>(file.size())) {}

    bool ok() const { return ok_; }
    int64_t position() const { return pos_; }
    void moveTo(int64_t p) {
        // A target past the end sets the failure flag and leaves the position alone, which is why
        // callers pass INT64_MAX to declare the header damaged. The exact end of the file is
        // allowed.
        if (p > size_) ok_ = false;
        else pos_ = p;
    }
    int64_t left() const { return size_ - pos_; }

    int32_t int32() {
        // After a failure this returns 0 without reading, so a run of calls needs just one test of
        // ok() at its end.
        if (!ok_ || left() < 4) {
            ok_ = false;
            return 0;
        }
        const int32_t v = f_.i32(pos_);
        pos_ += 4;
        return v;
    }
    double real64(int32_t type) {
        // The position does not move for another type; the attribute code skips the value by its
        // declared size.
        if (type != 6) {
            SHOWMESSAGE("Unknown data type: Vistrel is unable to determine the voxel size.");
            return 1.0;
        }
        if (!ok_ || left() < 8) {
            ok_ = false;
            return 1.0;
        }
        const double v = f_.f64(pos_);
        pos_ += 8;
        return v;
    }
    std::string name() {
        const int32_t length = int32();
        if (!ok_) return {};
        if (length < 1) {
            SHOWMESSAGE("Terminal error reading netCDF/MINC header (String length < 1)");
            return {};
        }
        // Checks the padded length, because that is how far the position moves: "xspace" has 6
        // characters but takes 8 bytes. The 64-bit arithmetic keeps the rounding of a huge length
        // from overflowing.
        if (paddedTo4(length) > left()) {
            ok_ = false;
            return {};
        }
        std::string s = f_.raw(pos_, static_cast<std::size_t>(length));
        pos_ += paddedTo4(length);
        return s;
    }
    // A list's entry count, 0 for an absent list; each entry takes at least `minBytes`, so a
    // count the rest of the file cannot hold is a damaged header.
    int32_t listCount(int32_t tag, int64_t minBytes) {
        const int32_t got = int32();
        const int32_t count = int32();
        if (!ok_) return 0;
        // An absent list is stored as two zeros in place of tag and count.
        if (got == 0 && count == 0) return 0;
        // Dividing the remaining bytes avoids an overflowing product: with 1000 bytes left and 24
        // per entry, at most 41 entries are believed.
        if (got != tag || count < 0 || count > left() / minBytes) {
            ok_ = false;
            return 0;
        }
        return count;
    }

private:
    FieldReader f_;
    int64_t size_;
    int64_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

void READ_MINC_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                    const std::string& fileName) {
    imageFormatOk = true;
    hdrOk = false;
    BoundedFile file;
    if (!openForeignFile(file, fileName, imageFormatOk, &d)) return;
    // Returns without a message, with hdrOk still false.
    if (file.size() < 77) return;
    NetCdfWalk w(file);
    const int32_t magic = w.int32();
    if (magic != kMagic) {
        SHOWMESSAGE("Problem with MINC signature: " + std::to_string(magic));
        return;
    }
    d.ROTATE180DEG = true;
    w.int32();  // record count

    struct Dimension {
        std::string name;
        int32_t length;
    };
    // Kept in file order, because variables refer to dimensions by their index in this list.
    std::vector<Dimension> dimensionList;
    const int32_t dimensions = w.listCount(kDimensionTag, 8);
    for (int32_t i = 0; w.ok() && i < dimensions; ++i) {
        std::string name = w.name();
        const int32_t length = w.int32();
        // A failed read may add a broken entry here; the test of ok() after the walk returns
        // before the list is used.
        dimensionList.push_back({std::move(name), length});
    }

    // Step and start of each axis variable, by name.
    struct Axis {
        double step = 1.0;
        double start = 0.0;
    };
    std::map<std::string, Axis> axes;
    // One attribute; those of the axis variables give the voxel sizes and starts.
    auto attribute = [&](Axis* axis) {
        const std::string name = w.name();
        const int32_t type = w.int32();
        const int32_t count = w.int32();
        if (!w.ok()) return;
        // The value's end is counted from here, so the walk resumes at the same place whether or
        // not the value was read. A step stored as one double ends 8 bytes on; a text of 5
        // characters is skipped with its padding, also 8.
        const int64_t resume = w.position();
        if (axis && name == "step") axis->step = w.real64(type);
        if (axis && name == "start") axis->start = w.real64(type);
        // Widened to 64 bits before multiplying, since a 32-bit count times 8 could overflow.
        const int64_t bytes = count < 0 ? -1 : paddedTo4(int64_t{count} * typeSize(type));
        // The bytes left are measured from resume, adding back what real64 may have consumed.
        if (bytes < 0 || bytes > w.left() + (w.position() - resume)) {
            w.moveTo(INT64_MAX);
            return;
        }
        w.moveTo(resume + bytes);
    };
    const int32_t globals = w.listCount(kAttributeTag, 12);
    // Global attributes belong to no axis, so they are walked just to get past them.
    for (int32_t i = 0; w.ok() && i < globals; ++i) attribute(nullptr);

    std::vector<int32_t> imageDimensions;
    const int32_t variables = w.listCount(kVariableTag, 24);
    for (int32_t i = 0; w.ok() && i < variables; ++i) {
        const std::string name = w.name();
        const int32_t dims = w.int32();
        // Each dimension id takes 4 bytes, so a larger count cannot be genuine; testing it first
        // bounds the loop below.
        if (dims < 0 || dims > w.left() / 4) {
            w.moveTo(INT64_MAX);
            break;
        }
        std::vector<int32_t> ids;
        for (int32_t k = 0; k < dims; ++k) ids.push_back(w.int32());
        // The map entry appears even if the variable has no attributes, leaving step 1 and start
        // 0. Pointers into a std::map stay valid as more axes are added.
        Axis* axis = isSpatial(name) ? &axes[name] : nullptr;
        const int32_t attributes = w.listCount(kAttributeTag, 12);
        for (int32_t k = 0; w.ok() && k < attributes; ++k) attribute(axis);
        const int32_t type = w.int32();
        w.int32();  // data size
        const int32_t begin = w.int32();
        if (w.ok() && name == "image") {
            const int64_t bits = typeSize(type) * 8;
            // Type 3 has 2 bytes and so gives 16 bits; an unknown type leaves the depth as it was.
            if (bits > 0) d.ALLOCBITS_PER_PIXEL = d.STOREDBITS_PER_PIXEL = static_cast<int32_t>(bits);
            // Needed beside the size, because types 4 and 5 both take 4 bytes and just the second
            // is floating point.
            if (type == 5 || type == 6) d.FLOAT = true;
            d.IMAGESTART = begin;
            imageDimensions = std::move(ids);
        }
    }
    // Failures anywhere in the walk end up here. Fields of d may already be filled by then, so
    // callers have to go by hdrOk.
    if (!w.ok()) {
        SHOWMESSAGE("Unable to read the netCDF/MINC header of " + fileName + ": it ends before its lists do.");
        return;
    }

    // The slot of each dimension: the image's own list, fastest-varying (last) first, puts
    // the spatial axes into slots 1 to 3 and a time axis into slot 4. Without that list
    // the axes keep fixed slots.
    std::map<std::string, int> slots;
    int spatialSlots = 0;
    // For an image declared as zspace, yspace, xspace the reverse walk gives xspace slot 1, yspace
    // slot 2 and zspace slot 3.
    for (auto it = imageDimensions.rbegin(); it != imageDimensions.rend(); ++it) {
        if (*it < 0 || static_cast<std::size_t>(*it) >= dimensionList.size()) continue;
        const std::string& name = dimensionList[static_cast<std::size_t>(*it)].name;
        // A repeated name keeps its first slot. With three spatial names, spatialSlots therefore
        // cannot pass 3 and run into the time slot.
        if (slots.count(name)) continue;
        if (isSpatial(name)) slots[name] = ++spatialSlots;
        if (name == "time") slots[name] = 4;
    }
    // Replaces the whole map, so a time slot found above is dropped as well.
    if (spatialSlots == 0) slots = {{"zspace", 1}, {"yspace", 2}, {"xspace", 3}};
    for (const Dimension& dimension : dimensionList) {
        const auto slot = slots.find(dimension.name);
        if (slot != slots.end()) d.XYZDIM[static_cast<std::size_t>(slot->second)] = dimension.length;
    }
    for (const auto& [name, axis] : axes) {
        const auto slot = slots.find(name);
        if (slot == slots.end() || slot->second > 3) continue;
        const std::size_t k = static_cast<std::size_t>(slot->second);
        // The step keeps its sign, so an axis that runs backwards gets a negative size.
        d.XYZMM[k] = axis.step;
        if (axis.start == 0) continue;
        // The voxel at coordinate 0, counted from 1: start -90 with step 1 gives 90 and origin 91,
        // and start 90 with step -1 gives the same. A start of 0 leaves the origin as it was.
        const auto voxel = roundToInt<int32_t>(-axis.start / d.XYZMM[k]);
        // The bound leaves room for the + 1.
        if (voxel && *voxel < INT32_MAX) d.XYZORI[k] = *voxel + 1;
    }
    description = "MINC image\rXYZ dim:" + dimsText(d) + "\rXYZ origin:" + std::to_string(d.XYZORI[1]) + "/" +
                  std::to_string(d.XYZORI[2]) + "/" + std::to_string(d.XYZORI[3]) +
                  "\rXYZ size [mm or micron]:" + sizesText(d) + "\rBits per sample/Samples per pixel: " +
                  std::to_string(d.ALLOCBITS_PER_PIXEL) + "/" + std::to_string(d.SAMPLESPERPIXEL) +
                  "\rData offset:" + std::to_string(d.IMAGESTART);
    // Set before the extent check, which reports through imageFormatOk, so a header with too few
    // voxels still counts as read.
    hdrOk = true;
    imageFormatOk = true;
    checkImageExtent(d, fileName, imageFormatOk);
}

}  // namespace qv
