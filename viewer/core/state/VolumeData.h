#pragma once
// VolumeData: one loaded series as a volume (identity, geometry as stored and as acquired,
// 16-bit voxels with their backup, display defaults, statistics, VOI and stripping state).
// Plain data: the loader fills it, the renderers, tools and GPU views read and edit it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/OneBased.h"
#include "common/SeriesIdentity.h"
#include "common/VolumeGeometry.h"

namespace qv {

// The platform's point: two ints.
struct VPoint {
    int32_t X = 0, Y = 0;
    friend bool operator==(const VPoint&, const VPoint&) = default;
};

// Geometry of one series handed to the reslicing of rigid fusion.
struct InfoHDR {
    OneBased<int32_t, 4> DIM;
    OneBased<float, 3> MM;
    OneBased<float, 3> ORILOC;
    OneBased<float, 3> ENDLOC;
    DirectionCosines IOP;
};

// Voxels of a 4D series in one contiguous buffer: slice s = t * ZDIM + z, then row, then
// column. Copies share the buffer (a slot copied into another sees the same voxels); a
// writer that must not disturb the other copy calls allocate() first, which detaches it.
class VoxelVolume {
public:
    // New zero-filled storage of slices x rows x columns; any shared buffer is dropped.
    void allocate(int32_t slices, int32_t rows, int32_t columns);
    // Takes a finished buffer of exactly slices x rows x columns values.
    void adopt(std::vector<int16_t>&& voxels, int32_t slices, int32_t rows, int32_t columns);
    void release();  // length 0

    bool empty() const { return !buffer_ || buffer_->empty(); }
    int32_t slices() const { return slices_; }
    int32_t rows() const { return rows_; }
    int32_t columns() const { return columns_; }
    size_t sliceSize() const { return static_cast<size_t>(rows_) * static_cast<size_t>(columns_); }
    size_t size() const { return buffer_ ? buffer_->size() : 0; }

    int16_t* data() { return buffer_ ? buffer_->data() : nullptr; }
    const int16_t* data() const { return buffer_ ? buffer_->data() : nullptr; }
    int16_t* slice(int32_t s) { return data() + static_cast<size_t>(s) * sliceSize(); }
    const int16_t* slice(int32_t s) const { return data() + static_cast<size_t>(s) * sliceSize(); }
    int16_t& operator()(int32_t s, int32_t y, int32_t x) { return slice(s)[static_cast<size_t>(y) * columns_ + x]; }
    int16_t operator()(int32_t s, int32_t y, int32_t x) const {
        return slice(s)[static_cast<size_t>(y) * columns_ + x];
    }
    bool contains(int32_t s, int32_t y, int32_t x) const {
        return s >= 0 && s < slices_ && y >= 0 && y < rows_ && x >= 0 && x < columns_;
    }
    // True when this and other refer to the same storage.
    bool sharesWith(const VoxelVolume& other) const { return buffer_ && buffer_ == other.buffer_; }
    // True when this alone refers to its storage, so that writing into it disturbs no copy.
    bool ownsAlone() const { return buffer_ && buffer_.use_count() == 1; }
    // An independent copy of the voxels.
    VoxelVolume deepCopy() const;
    // Empty storage with room for count elements (voxels, or the 32-bit texels of an RGBA
    // volume), asked of the system in large pages where it offers them: a volume of hundreds of
    // megabytes otherwise costs one page fault per 4 KiB when it is first written.
    template <typename T = int16_t, typename Allocator = std::allocator<T>>
    static std::vector<T, Allocator> reserveStorage(size_t count) {
        std::vector<T, Allocator> storage;
        storage.reserve(count);
        adviseLargePages(storage.data(), count * sizeof(T));
        return storage;
    }
    // Maps the free capacity of such storage in one call, which costs far less than a fault per
    // page; for storage that will certainly be filled.
    template <typename T, typename Allocator>
    static void prefault(std::vector<T, Allocator>& storage) {
        populateForWriting(storage.data() + storage.size(), (storage.capacity() - storage.size()) * sizeof(T));
    }

private:
    // Advice on the whole pages inside a block of at least 4 MiB; advice the system refuses (an
    // older kernel, large pages turned off) changes nothing but the speed.
    static void adviseLargePages(const void* start, size_t bytes);
    static void populateForWriting(const void* start, size_t bytes);

    std::shared_ptr<std::vector<int16_t>> buffer_;
    int32_t slices_ = 0, rows_ = 0, columns_ = 0;
};

inline constexpr size_t kVoiPoints = 1000000;
inline constexpr int kVoiCount = 4;

// The patient, study and series fields are its SeriesIdentity part.
struct VolumeData : SeriesIdentity {
    float XMM = 0, YMM = 0, ZMM = 0;
    int32_t XDIM = 0, YDIM = 0, ZDIM = 0, TDIM = 0;
    float XLOC = 0, YLOC = 0, ZLOC = 0;
    float XORI = 0, YORI = 0, ZORI = 0;
    float XEND = 0, YEND = 0, ZEND = 0;
    VoxelVolume DATA;     // [t * ZDIM + z][y][x]
    VoxelVolume BCKDATA;  // backup of DATA: made by the first change, replaced by each volume tool
    bool LOADEDSTATE = false;
    SliceOrientation SLICEORIENT = SliceOrientation::None;  // transversal once loaded
    SliceOrientation ORIGORIENT = SliceOrientation::None;   // as acquired
    std::string FILEPATH;  // series folder with its trailing "/"
    int32_t CENTERWIDTH = 0, WINDOWWIDTH = 0;
    DirectionCosines XYZXYZ;  // of the stored slices
    float SPACING = 0;
    // The contour last drawn on the viewport, its points in picture pixels in drawing order, at
    // most kVoiPoints; the region curves keep it as their outline.
    std::vector<VPoint> VOI;
    float LOCATION = 0;
    Point3D ABSLOC;  // cursor in patient coordinates (mm)
    Point3D VOLLOC;  // cursor in voxel coordinates (column, row, slice)
    // Per viewport: the two ends (patient mm) of this slot's reference line on it, as last drawn.
    std::array<std::array<float, 6>, 8> SLICELOC{};
    DirectionCosines ORIGIOP;  // as acquired
    std::vector<Point3D> ORIGLOC;  // acquired first-voxel position of each slice, [t * ZDIM + z]
    OneBased<int32_t, 3> ORIGDIM;
    OneBased<float, 3> ORIGMM;
    float ORIGSPACING = 0;
    int32_t FUSEDORIGINOBJ = 0;
    float CTINTERCEPT = 0, CTSCALE = 0;
    std::string MODALITY, MANUFACTURER;
    std::vector<float> DIFFBVALUES;                  // [t * ZDIM + z]
    std::vector<std::array<float, 3>> DIFFGRADIENTS;  // [t * ZDIM + z]
    std::array<float, 3> ANGLE3D{};
    std::array<float, 3> MINMOYMAXVAL{};
    std::array<std::vector<float>, kVoiCount> VOLVOI;
    std::array<std::array<float, 4>, kVoiCount> VOLVOISTATS{};
    std::array<std::vector<VPoint>, kVoiCount> VOIDATA;
    int32_t VOLVOICNT = 0;
    float VOISLICENB = 0;
    std::array<int32_t, 6> VOLBORDER{1, 99, 1, 99, 1, 99};  // stripping box, percent
    bool VOLBORDERSTATE = false;
};

// True when the voxels are the slot's whole grid: TDIM x ZDIM slices of YDIM rows of XDIM
// columns (an empty slot's grid is empty).
bool holdsSlotGrid(const VolumeData& slot, const VoxelVolume& voxels);

// The undo copy, made when a tool first changes the voxels rather than at load, which would
// double every slot's memory for an undo seldom used: BCKDATA := DATA when there is no backup
// (one of another shape stays, and the writers that read it skip the slot). Every writer of
// DATA that can be undone calls it before it writes.
void backUpVoxels(VolumeData& slot);

// Empties a slot (the viewer's slot `slot`, whose row of SLICELOC it clears). Keeps BCKDATA,
// the rescale values, modality, manufacturer, diffusion tables and the stripping box.
void ClearVisualVol(VolumeData& v, int slot);

// Clears the VOI group of a slot.
void ClearVoi(VolumeData& v);

// Empties a fusion overlay: strings, voxels, positions and VOI arrays released, not loaded.
void ClearFusedVol(VolumeData& v, int slot);

}  // namespace qv
