#include "viewer/core/loading/SeriesLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "common/ByteOrder.h"
#include "common/ConsoleDialogs.h"
#include "common/DicomReader.h"
#include "common/IndexSort.h"
#include "common/NumberConversion.h"
#include "common/TextHeader.h"
#include "viewer/core/loading/VolumeReformat.h"
#include "tools/DicomFilePreparation.h"

namespace qv {

namespace {

using Status = LoadOutcome::Status;

// The last six characters of the image type, upper-cased, blanks dropped ("MOSAIC" for a
// Siemens mosaic whatever padding the value carries).
std::string mosaicString(const std::string& imageType) {
    std::string s;
    for (char c : imageType)
        if (c != ' ') s += upperAscii(c);
    return s.size() > 6 ? s.substr(s.size() - 6) : s;
}

bool isSiemensWithoutSize(const DICOMdata& d) {
    return d.MANUFACTURER == "SIEMENS" && (d.XYZDIM[1] == 0 || d.XYZDIM[1] == 1 || d.XYZDIM[2] == 0 || d.XYZDIM[2] == 1);
}

// A file opened for one block read of its pixels.
class PixelFile {
public:
    explicit PixelFile(const std::string& name) : fd_(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0) size_ = st.st_size;
    }
    ~PixelFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    PixelFile(const PixelFile&) = delete;
    PixelFile& operator=(const PixelFile&) = delete;
    bool isOpen() const { return fd_ >= 0 && size_ >= 0; }
    int64_t size() const { return size_; }
    bool read(int64_t offset, uint8_t* out, size_t count) const {
        size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    int64_t size_ = -1;
};

struct VoxelRange {
    float vmin = 9999999.0f;
    float vmax = -9999999.0f;
    void add(int16_t v) {
        if (v > vmax) vmax = v;
        if (v < vmin) vmin = v;
    }
};

// A scaled pixel value stored as a voxel (voxelLow16). False for a value that no integer holds,
// which ends the conversion of the file.
inline bool truncateToVoxel(double value, int16_t& out) {
    const std::optional<int16_t> voxel = voxelLow16(value);
    if (voxel) out = *voxel;
    return voxel.has_value();
}

// Converts one slice of pixel bytes into voxels (rescale slope only). False when a scaled value
// is one that no voxel holds.
bool convertSlice(const uint8_t* bytes, size_t pixels, const DICOMdata& d, float scale, int16_t* out,
                  VoxelRange& range) {
    if (d.SAMPLESPERPIXEL == 3) {
        // Eight-bit samples have no byte order: colour is luminance-weighted in either case.
        for (size_t k = 0; k < pixels; ++k) {
            const double r = bytes[3 * k], g = bytes[3 * k + 1], b = bytes[3 * k + 2];
            // The weighted sum in full precision, its root in single: white gives 2550.
            const float sum = static_cast<float>(0.241 * r * r + 0.691 * g * g + 0.068 * b * b);
            const double lum = 10.0 * static_cast<double>(std::sqrt(sum));
            int16_t v;
            if (!truncateToVoxel(lum, v)) return false;
            out[k] = v;
            range.add(v);
        }
        return true;
    }
    if (d.LITTLE_ENDIAN_ != 1) {
        for (size_t k = 0; k < pixels; ++k) {
            const uint16_t w = ENDIANWORD(static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
            int16_t v;
            if (!truncateToVoxel(static_cast<double>(w) * scale, v)) return false;
            out[k] = v;
            range.add(v);
        }
        return true;
    }
    if (scale == 1.0f) {
        // The common case, kept to a copy and a min/max the compiler can vectorise.
        if constexpr (hostIsLittleEndian) {
            std::memcpy(out, bytes, pixels * sizeof(int16_t));
        } else {
            for (size_t k = 0; k < pixels; ++k)
                out[k] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
        }
        if (pixels == 0) return true;
        int16_t lo = out[0], hi = out[0];
        for (size_t k = 0; k < pixels; ++k) {
            lo = std::min(lo, out[k]);
            hi = std::max(hi, out[k]);
        }
        range.add(lo);
        range.add(hi);
        return true;
    }
    for (size_t k = 0; k < pixels; ++k) {
        const int16_t raw = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)));
        int16_t v;
        if (!truncateToVoxel(static_cast<double>(raw) * scale, v)) return false;
        out[k] = v;
        range.add(v);
    }
    return true;
}

// Adds the CT intercept to every voxel: the sum in single precision, truncated toward zero,
// its low 16 bits kept. A whole intercept gives the same in integers, which vectorises.
void addIntercept(std::vector<int16_t>& voxels, float intercept) {
    if (intercept == std::trunc(intercept) && std::fabs(intercept) <= 65536.0f) {
        const auto add = static_cast<int32_t>(intercept);
        for (int16_t& voxel : voxels) voxel = static_cast<int16_t>(static_cast<uint16_t>(voxel + add));
        return;
    }
    for (int16_t& voxel : voxels) {
        const float value = static_cast<float>(voxel) + intercept;
        int16_t out;
        if (truncateToVoxel(value, out)) voxel = out;
    }
}

// The minimum, mean and maximum of the positive voxels (0, 0, 0 when there are none).
std::array<float, 3> positiveStatistics(const VoxelVolume& data) {
    const int16_t* p = data.data();
    const size_t count = data.size();
    int16_t lo = std::numeric_limits<int16_t>::max(), hi = 0;
    int64_t sum = 0;  // exact: what a double would hold for any volume that fits in memory
    size_t positive = 0;
    for (size_t k = 0; k < count; ++k) {
        const int16_t value = p[k];
        const bool counted = value > 0;
        lo = counted ? std::min(lo, value) : lo;
        hi = counted ? std::max(hi, value) : hi;
        sum += counted ? value : 0;
        positive += counted ? 1 : 0;
    }
    if (positive == 0) return {0, 0, 0};
    return {static_cast<float>(lo), static_cast<float>(static_cast<double>(sum) / static_cast<double>(positive)),
            static_cast<float>(hi)};
}

class Loader {
public:
    Loader(ViewerState& state, int vpos, const std::vector<std::string>& files, bool reformat, const LoadHooks& hooks)
        : state_(state), vpos_(vpos), files_(files), reformat_(reformat), hooks_(hooks), slot_(state.VISUALVOL[vpos]) {}

    LoadOutcome run();

private:
    void show(const std::string& text) {
        if (hooks_.showMessage)
            hooks_.showMessage(text);
        else
            SHOWMESSAGE(text);
    }
    // Leaves the slot empty and consistent: nothing of a half-read series, and no backup or
    // per-slice table of an earlier series that would no longer match it.
    LoadOutcome stop(Status status, const std::string& text, bool showIt = true) {
        if (showIt) show(text);
        voxels_ = {};
        ClearVisualVol(slot_, vpos_);
        slot_.BCKDATA.release();
        slot_.DIFFBVALUES.clear();
        slot_.DIFFGRADIENTS.clear();
        outcome_.status = status;
        outcome_.message = text;
        return std::move(outcome_);
    }
    // Reads a header into `d` with the Siemens size repair. False (after stop) when the
    // repair cannot read the file.
    // recognised: an image header was found; packed: its pixels cannot be read in place
    // (compressed, or a transfer syntax the reader leaves to the decompression).
    bool readHeader(const std::string& file, DICOMdata& d, std::string& error, bool* recognised = nullptr);
    bool packed_ = false;
    bool readPixels(size_t index, DICOMdata& d, std::string& error, std::string& refusal);
    // Why file `index` cannot join the slot the first file made, if it cannot.
    std::string misfit(size_t index, const DICOMdata& d) const;
    void takeFirstHeader(const DICOMdata& d);
    float alongNormal(const Point3D& p) const;
    std::string untileMosaic();  // empty, or why the series is refused
    void arrangePhases();
    void transposeTime();
    void orderByBValue();

    ViewerState& state_;
    const int vpos_;
    const std::vector<std::string>& files_;
    const bool reformat_;
    const LoadHooks& hooks_;
    VolumeData& slot_;
    LoadOutcome outcome_;

    // Working data: voxels one slice per file at first, then [t * ZDIM + z].
    std::vector<int16_t> voxels_;
    std::vector<Point3D> positions_;  // DCMXYZLOC, which ORIGLOC mirrors throughout
    std::vector<float> bvalues_;
    std::vector<std::array<float, 3>> gradients_;
    std::vector<uint8_t> bytes_;
    std::vector<int16_t> slice_;
    VoxelRange range_;
    float bmax_ = -1000000000.0f;
    std::string mosaic_;
    size_t sliceSize_ = 0;
};

bool Loader::readHeader(const std::string& file, DICOMdata& d, std::string& error, bool* recognised) {
    CLEAR_DICOM_DATA(d);
    const DicomReadResult read = readDicomHeader(file, d);  // what could not be read keeps its default
    if (recognised) *recognised = read.headerRead();
    packed_ = read.headerRead() && (!read.usable() || d.RUNLENGTHENCODING || d.JPEGLOSSLESSCPT || d.JPEGLOSSYCPT);
    if (isSiemensWithoutSize(d)) {
        std::string note;
        const SiemensHeaderStatus status = correctsiemensHDR(d, file, &note);
        if (status == SiemensHeaderStatus::Failed) {
            error = note.empty() ? "Unable to read the Siemens header of " + file : note;
            return false;
        }
        if (status == SiemensHeaderStatus::WrongFormat) show(kWrongDicomFileFormat);
    }
    return true;
}

void Loader::takeFirstHeader(const DICOMdata& d) {
    VolumeData& v = slot_;
    v.FILEPATH = std::filesystem::path(files_[0]).parent_path().string() + "/";
    v.XDIM = d.XYZDIM[1];
    v.YDIM = d.XYZDIM[2];
    v.XMM = static_cast<float>(d.XYZMM[1]);
    v.YMM = static_cast<float>(d.XYZMM[2]);
    v.ZMM = static_cast<float>(d.XYZMM[3]);
    v.identity() = seriesIdentityOf(d);
    for (int k = 1; k <= 6; ++k) v.XYZXYZ[k] = v.ORIGIOP[k] = static_cast<float>(d.XYZXYZ[k]);
    v.ORIGDIM[1] = d.XYZDIM[1];
    v.ORIGDIM[2] = d.XYZDIM[2];
    for (int k = 1; k <= 3; ++k) v.ORIGMM[k] = static_cast<float>(d.XYZMM[k]);
    v.XLOC = static_cast<float>(d.XYZLOC[1]);
    v.YLOC = static_cast<float>(d.XYZLOC[2]);
    v.ZLOC = static_cast<float>(d.XYZLOC[3]);
    v.SPACING = v.ORIGSPACING = d.SPACING;
    v.LOCATION = static_cast<float>(d.LOCATION);
    v.CTINTERCEPT = d.INTENINTERCEPT;
    v.CTSCALE = d.INTENSCALE;
    v.MODALITY = d.MODALITY;
    v.MANUFACTURER = upperAscii(d.MANUFACTURER);
    const int32_t n = static_cast<int32_t>(files_.size());
    v.ZDIM = d.XYZDIM[3] > 1 ? d.XYZDIM[3] : n;
    v.TDIM = d.XYZDIM[4];
    v.ORIGDIM[3] = v.ZDIM;
    if (v.TDIM > 1 && v.ZDIM == 1) {
        v.ZDIM = v.TDIM;
        v.TDIM = 1;
    }
    v.DIFFBVALUES.assign(files_.size(), 0.0f);
    v.DIFFGRADIENTS.assign(files_.size(), {0, 0, 0});
    mosaic_ = mosaicString(d.IMAGETYPE);
    v.SLICEORIENT = v.ORIGORIENT = classifySliceOrientation(d.XYZXYZ);
}

// One block read of file `index`'s pixels into its slice. refusal: why the file's pixels cannot
// become voxels (too few bytes even after decompression, values no voxel holds).
bool Loader::readPixels(size_t index, DICOMdata& d, std::string& error, std::string& refusal) {
    const std::string& file = files_[index];
    const int64_t bytesPerSlice =
        static_cast<int64_t>(sliceSize_) * (d.SAMPLESPERPIXEL == 3 ? 3 : 2);
    std::optional<PixelFile> in(std::in_place, file);
    if (!in->isOpen()) {
        error = "Unable to open " + file;
        return false;
    }
    // Pixels that do not fit where the header puts them, or that the header calls
    // compressed, are decompressed first (a small compressed image can be longer than its
    // raw pixels, so the file's length alone does not tell).
    const bool encapsulated = packed_;
    if (bytesPerSlice > in->size() || (d.IMAGESTART > 0 && d.IMAGESTART + bytesPerSlice > in->size()) ||
        encapsulated) {
        in.reset();
        std::string why;
        if (UncompressDcm(file, hooks_.appFolder, &why, hooks_.pump)) {
            // The decompressed file's pixels start elsewhere than the compressed ones did,
            // so its own header says where they are now.
            DICOMdata fresh;
            if (!readHeader(file, fresh, error)) return false;
            d.IMAGESTART = fresh.IMAGESTART;
            d.LITTLE_ENDIAN_ = fresh.LITTLE_ENDIAN_;
        } else if (encapsulated) {
            error = "Unable to decompress " + file + (why.empty() ? "" : ": " + why);
            return false;
        }
        in.emplace(file);
        if (!in->isOpen()) {
            error = "Unable to open " + file;
            return false;
        }
    }
    int64_t start = d.IMAGESTART;
    if (start == 0) start = in->size() - bytesPerSlice;
    if (start < 0 || start + bytesPerSlice > in->size()) {
        refusal = std::string(kNotEnoughImageData) + " " + file + " holds " +
                  std::to_string(std::max<int64_t>(in->size() - std::max<int64_t>(start, 0), 0)) +
                  " bytes from its pixel start, where " + std::to_string(slot_.XDIM) + " x " +
                  std::to_string(slot_.YDIM) + " pixels need " + std::to_string(bytesPerSlice) + ".";
        return false;
    }
    bytes_.resize(static_cast<size_t>(bytesPerSlice));
    if (!in->read(start, bytes_.data(), bytes_.size())) {
        error = "Unable to read " + file;
        return false;
    }
    // Converted in a slice-sized buffer that stays in cache, then appended: growing the
    // volume itself would zero-fill every slice before it is written.
    slice_.resize(sliceSize_);
    const float scale = d.INTENSCALE == 0 ? 1.0f : d.INTENSCALE;
    if (!convertSlice(bytes_.data(), sliceSize_, d, scale, slice_.data(), range_)) {
        refusal = "The rescale slope of " + file + " gives values that no voxel can hold.";
        return false;
    }
    voxels_.insert(voxels_.end(), slice_.begin(), slice_.end());
    return true;
}

std::string Loader::misfit(size_t index, const DICOMdata& d) const {
    const std::string& file = files_[index];
    // Read as the first file's size, a larger image would give stripes and a smaller one the
    // next file's pixels.
    if (d.XYZDIM[1] != slot_.XDIM || d.XYZDIM[2] != slot_.YDIM)
        return "The images of this series differ in size: " + file + " has " + std::to_string(d.XYZDIM[1]) + " x " +
               std::to_string(d.XYZDIM[2]) + " pixels, the first file " + std::to_string(slot_.XDIM) + " x " +
               std::to_string(slot_.YDIM) + ".";
    // Voxels are read as 16-bit words: 8-bit grey pixels would be read two at a time.
    if (d.SAMPLESPERPIXEL != 3 && d.ALLOCBITS_PER_PIXEL == 8)
        return std::string(kNotEnoughImageData) + " " + file +
               " has 8-bit pixels; the viewer loads 16-bit grey and 8-bit colour images.";
    if (!std::isfinite(d.INTENSCALE))
        return "The rescale slope of " + file + " is not a number the viewer can apply.";
    return {};
}

// A file's place along the first file's slice normal.
float Loader::alongNormal(const Point3D& p) const { return positionAlongNormal(slot_.ORIGIOP, p); }

// Each mosaic file becomes one phase: its tiles, row of tiles by row of tiles, become the
// phase's slices, as many as slice 0 has tiles holding anything.
std::string Loader::untileMosaic() {
    VolumeData& v = slot_;
    const DICOMdata& last = outcome_.lastHeader;
    const int32_t n = static_cast<int32_t>(files_.size());
    const int32_t X = v.XDIM, Y = v.YDIM;
    int32_t w = 0, h = 0;
    if (last.ACQMATRIX[1] != 0) w = last.ACQMATRIX[1];
    if (last.ACQMATRIX[2] != 0) w = last.ACQMATRIX[2];
    if (last.ACQMATRIX[3] != 0) h = last.ACQMATRIX[3];
    if (last.ACQMATRIX[4] != 0) h = last.ACQMATRIX[4];
    if (w <= 0 || h <= 0 || w > X || h > Y) {
        return "The mosaic tile size of this series does not fit its images.";
    }
    auto tileHasData = [&](const int16_t* image, int32_t top, int32_t left) {
        for (int32_t y = top; y < std::min(top + h, Y); ++y)
            for (int32_t x = left; x < std::min(left + w, X); ++x)
                if (image[static_cast<size_t>(y) * X + x] != 0) return true;
        return false;
    };
    int32_t tiles = 0;
    for (int32_t top = 0; top < Y; top += h)
        for (int32_t left = 0; left < X; left += w)
            if (tileHasData(voxels_.data(), top, left)) ++tiles;
    if (tiles == 0) {
        return "The first mosaic image of this series holds no data.";
    }
    const size_t tileSize = static_cast<size_t>(w) * h;
    std::vector<int16_t> out(static_cast<size_t>(n) * tiles * tileSize);
    for (int32_t i = 0; i < n; ++i) {
        const int16_t* image = voxels_.data() + static_cast<size_t>(i) * sliceSize_;
        int32_t k = 0;
        for (int32_t top = 0; top < Y && k < tiles; top += h)
            for (int32_t left = 0; left < X && k < tiles; left += w, ++k) {
                int16_t* dst = out.data() + (static_cast<size_t>(i) * tiles + k) * tileSize;
                for (int32_t y = 0; y < h && top + y < Y; ++y)
                    for (int32_t x = 0; x < w && left + x < X; ++x)
                        dst[static_cast<size_t>(y) * w + x] = image[static_cast<size_t>(top + y) * X + left + x];
            }
    }
    voxels_ = std::move(out);
    const int32_t mosaicX = last.XYZDIM[1], mosaicY = last.XYZDIM[2];
    v.ZDIM = tiles;
    v.YDIM = h;
    v.XDIM = w;
    v.TDIM = n;
    sliceSize_ = tileSize;
    v.ORIGDIM[1] = w;
    v.ORIGDIM[2] = h;
    v.ORIGDIM[3] = tiles;
    const DirectionCosines& iop = v.XYZXYZ;
    v.XORI = static_cast<float>(last.XYZLOC[1]) + (iop[1] + iop[4]) * v.XMM * static_cast<float>(mosaicX - w) * 0.5f;
    v.YORI = static_cast<float>(last.XYZLOC[2]) + (iop[2] + iop[5]) * v.YMM * static_cast<float>(mosaicY - h) * 0.5f;
    v.ZORI = static_cast<float>(last.XYZLOC[3]);
    std::vector<float> b(static_cast<size_t>(n) * tiles);
    std::vector<std::array<float, 3>> g(b.size());
    std::vector<Point3D> p(b.size());
    for (int32_t t = 0; t < n; ++t)
        for (int32_t z = 0; z < tiles; ++z) {
            const size_t s = static_cast<size_t>(t) * tiles + z;
            b[s] = bvalues_[t];
            g[s] = gradients_[t];
            p[s] = pointCoord(iop, {v.XORI, v.YORI, v.ZORI}, {0, 0, static_cast<float>(z)}, v.ORIGMM[1], v.ORIGMM[2],
                              v.ORIGMM[3] + v.ORIGSPACING);
        }
    bvalues_ = std::move(b);
    gradients_ = std::move(g);
    positions_ = std::move(p);
    return {};
}

// Fits the one-slice-per-file buffer to ZDIM x TDIM slices: a count of files that is not a
// multiple of the phases leaves missing slices at 0, and files beyond the last phase out.
void Loader::arrangePhases() {
    const size_t slices = static_cast<size_t>(slot_.ZDIM) * slot_.TDIM;
    voxels_.resize(slices * sliceSize_);
    positions_.resize(slices);
    bvalues_.resize(slices);
    gradients_.resize(slices, {0, 0, 0});
}

// Files listed position by position (all phases of one position first) become phase-major.
void Loader::transposeTime() {
    const int32_t Z = slot_.ZDIM, T = slot_.TDIM;
    std::vector<int16_t> out(voxels_.size());
    std::vector<Point3D> p(positions_.size());
    std::vector<float> b(bvalues_.size());
    std::vector<std::array<float, 3>> g(gradients_.size());
    for (int32_t t = 0; t < T; ++t)
        for (int32_t z = 0; z < Z; ++z) {
            const size_t to = static_cast<size_t>(t) * Z + z, from = static_cast<size_t>(z) * T + t;
            std::memcpy(out.data() + to * sliceSize_, voxels_.data() + from * sliceSize_, sliceSize_ * sizeof(int16_t));
            p[to] = positions_[from];
            b[to] = bvalues_[from];
            g[to] = gradients_[from];
        }
    voxels_ = std::move(out);
    positions_ = std::move(p);
    bvalues_ = std::move(b);
    gradients_ = std::move(g);
}

// Diffusion phases in increasing b-value; positions are not reordered.
void Loader::orderByBValue() {
    const int32_t Z = slot_.ZDIM, T = slot_.TDIM;
    int32_t increasing = 0;
    for (int32_t t = 0; t + 1 < T; ++t)
        if (bvalues_[static_cast<size_t>(t) * Z] < bvalues_[static_cast<size_t>(t + 1) * Z]) ++increasing;
    if (!(bmax_ > 0 && T > 1 && increasing < T - 1)) return;
    std::vector<float> keys(static_cast<size_t>(T));
    for (int32_t t = 0; t < T; ++t) keys[t] = bvalues_[static_cast<size_t>(t) * Z];
    std::vector<int32_t> order = IncSortIndex(keys);
    if (T == 2 && keys[order[0]] > keys[order[1]]) std::swap(order[0], order[1]);
    const size_t phaseVoxels = static_cast<size_t>(Z) * sliceSize_;
    std::vector<int16_t> out(voxels_.size());
    std::vector<float> b(bvalues_.size());
    std::vector<std::array<float, 3>> g(gradients_.size());
    for (int32_t t = 0; t < T; ++t) {
        const size_t from = static_cast<size_t>(order[t]);
        std::memcpy(out.data() + t * phaseVoxels, voxels_.data() + from * phaseVoxels, phaseVoxels * sizeof(int16_t));
        for (int32_t z = 0; z < Z; ++z) {
            b[static_cast<size_t>(t) * Z + z] = bvalues_[from * Z + z];
            g[static_cast<size_t>(t) * Z + z] = gradients_[from * Z + z];
        }
    }
    voxels_ = std::move(out);
    bvalues_ = std::move(b);
    gradients_ = std::move(g);
}

LoadOutcome Loader::run() {
    VolumeData& v = slot_;
    ClearVisualVol(v, vpos_);
    // The old backup goes now rather than at the end: it must not sit beside the new
    // series' voxels and their copy.
    v.BCKDATA.release();
    state_.ClearFusedVol(vpos_);
    state_.GAPSLICE[vpos_] = 0;
    if (files_.empty()) return stop(Status::Refused, "No image file to load.", false);
    const size_t n = files_.size();

    std::string error;
    DICOMdata& d = outcome_.lastHeader;
    bool recognised = false;
    // A file in which no image header is found would only give a voxel of noise.
    const auto notAnImage = [](const std::string& file) { return "This file is not an image the viewer can read: " + file; };
    if (!readHeader(files_[0], d, error, &recognised)) return stop(Status::Failed, error);
    if (!recognised) return stop(Status::Refused, notAnImage(files_[0]));
    takeFirstHeader(d);
    if (v.XDIM < 1 || v.YDIM < 1) return stop(Status::Refused, "The image size in the header of " + files_[0] + " is not valid.");
    // Every length and area would be measured with it.
    const auto validSpacing = [](double mm) { return std::isfinite(mm) && mm > 0; };
    if (!validSpacing(d.XYZMM[1]) || !validSpacing(d.XYZMM[2]))
        return stop(Status::Refused, "The pixel spacing in the header of " + files_[0] + " is not a positive size.");
    sliceSize_ = static_cast<size_t>(v.XDIM) * static_cast<size_t>(v.YDIM);

    try {
        // Reserved, not filled: pages are taken only once the first file's pixels are found, so
        // a header that announces a huge image fails on its short file, not on the allocation.
        voxels_ = VoxelVolume::reserveStorage(n * sliceSize_);
        positions_.resize(n);
        bvalues_.assign(n, 0.0f);
        gradients_.assign(n, {0, 0, 0});
        for (size_t i = 0; i < n; ++i) {
            if (i > 0 && !readHeader(files_[i], d, error, &recognised)) return stop(Status::Failed, error);
            if (!recognised) return stop(Status::Refused, notAnImage(files_[i]));
            if (const std::string why = misfit(i, d); !why.empty()) return stop(Status::Refused, why);
            if (d.MANUFACTURER == "SIEMENS" && d.MODALITY == "MR") ReadSiemensDiff(d, files_[i]);
            if (i == static_cast<size_t>(std::trunc(static_cast<double>(n) * 0.5))) {
                v.CENTERWIDTH = d.WINDOWCENTER;
                v.WINDOWWIDTH = d.WINDOWWIDTH;
            }
            positions_[i] = {static_cast<float>(d.XYZLOC[1]), static_cast<float>(d.XYZLOC[2]),
                             static_cast<float>(d.XYZLOC[3])};
            std::string refusal;
            if (!readPixels(i, d, error, refusal))
                return refusal.empty() ? stop(Status::Failed, error) : stop(Status::Refused, refusal);
            // The first slice has shown that the header's image size is real.
            if (i == 0) VoxelVolume::prefault(voxels_);
            gradients_[i] = {d.DIFFDIRX, d.DIFFDIRY, d.DIFFDIRZ};
            bvalues_[i] = d.DIFFUSIONBVALUE;
            if (d.DIFFUSIONBVALUE > bmax_) bmax_ = d.DIFFUSIONBVALUE;
        }

        state_.VARCENTERVAL = 0;
        state_.VARWINDOWVAL = 0;
        state_.VVARCENTERVAL[vpos_] = 0;
        state_.VVARWINDOWVAL[vpos_] = 0;
        const float factor = range_.vmax > 500 ? range_.vmax / 1500.0f + 1.0f : 1.0f;
        state_.CENTERFACT[vpos_] = factor;
        state_.WINDOWFACT[vpos_] = factor;

        // Phases: files sharing the first file's place along the slice normal. Counting by
        // height alone took every coronal and sagittal slice for a phase of one position.
        int32_t phases = 0;
        for (const Point3D& p : positions_)
            if (alongNormal(p) == alongNormal(positions_[0])) ++phases;
        v.TDIM = phases;
        v.ZDIM = static_cast<int32_t>(std::nearbyint(static_cast<double>(n) / phases));
        const bool mosaic = mosaic_ == "MOSAIC";
        if (v.TDIM > 1 && v.ZDIM == 1 && !mosaic) {
            show(kHeaderFaultSingleVolume);
            v.ZDIM = v.TDIM;
            v.TDIM = 1;
        }
        if (mosaic) {
            const std::string refusal = untileMosaic();
            if (!refusal.empty()) return stop(Status::Refused, refusal);
        } else {
            arrangePhases();
        }
        v.ORIGDIM[3] = v.ZDIM;
        outcome_.timePhases = v.TDIM;
        outcome_.sliceSliderMax = v.ZDIM - 1;

        if (v.TDIM > 1 && positions_.size() > 1 && alongNormal(positions_[0]) == alongNormal(positions_[1]))
            transposeTime();
        orderByBValue();

        if (d.MODALITY == "CT") addIntercept(voxels_, v.CTINTERCEPT);

        v.DATA.adopt(std::move(voxels_), v.ZDIM * v.TDIM, v.YDIM, v.XDIM);
        v.ORIGLOC = positions_;
        v.DIFFBVALUES = std::move(bvalues_);
        v.DIFFGRADIENTS = std::move(gradients_);
        v.LOADEDSTATE = true;

        // Extents along the acquisition's slice axis; of equal keys the last entry counts.
        const size_t counted = std::min(n, positions_.size());
        auto key = [&](const Point3D& p) { return positionAcrossSlices(v.ORIGORIENT, p); };
        if (v.ORIGORIENT != SliceOrientation::None && counted > 0) {
            float lo = key(positions_[0]), hi = lo;
            for (size_t i = 0; i < counted; ++i) {
                lo = std::min(lo, key(positions_[i]));
                hi = std::max(hi, key(positions_[i]));
            }
            for (size_t i = 0; i < counted; ++i) {
                const Point3D& p = positions_[i];
                if (key(p) == lo) {
                    v.XORI = p.X;
                    v.YORI = p.Y;
                    v.ZORI = p.Z;
                }
                if (key(p) == hi) {
                    v.XEND = p.X;
                    v.YEND = p.Y;
                    v.ZEND = p.Z;
                }
            }
        }
        if (v.CENTERWIDTH == 0) v.CENTERWIDTH = 250;
        if (v.WINDOWWIDTH == 0) v.WINDOWWIDTH = 500;

        ReformatInput reformat;
        reformat.lastModality = d.MODALITY;
        const Point3D& lastSlice = positions_[static_cast<size_t>(std::max(v.ZDIM - 1, 0))];
        if (v.SLICEORIENT == SliceOrientation::Coronal && lastSlice.Y < positions_[0].Y) reformat.CORREVERTSTATE = true;
        if (v.SLICEORIENT == SliceOrientation::Sagittal && lastSlice.X < positions_[0].X) reformat.SAGREVERTSTATE = true;
        if (reformat_) dcmbufferreformat(v, reformat);

        GpuDisplayRange gpu;
        if (hooks_.loadGpuCopy) gpu = hooks_.loadGpuCopy(state_, vpos_);
        state_.VRDISPMIN[vpos_] = state_.BKVRDISPMIN[vpos_] = gpu.DisplayMin;
        state_.VRDISPMAX[vpos_] = state_.BKVRDISPMAX[vpos_] = gpu.DisplayMax;
        state_.LOWDISPTHR[vpos_] = d.MODALITY == "CT" ? -100 : 0;
        state_.PANPOS[vpos_] = {0, 0};

        // No backup yet: the first tool that changes the voxels makes it (backUpVoxels).
        v.MINMOYMAXVAL = positiveStatistics(v.DATA);
        if (v.MODALITY == "CT") v.MINMOYMAXVAL[1] = 0;
    } catch (const std::bad_alloc&) {
        return stop(Status::Refused, kNoMemoryToLoad);
    } catch (const std::length_error&) {
        return stop(Status::Refused, kNoMemoryToLoad);
    } catch (const std::system_error& e) {
        // A worker thread that could not be started: the system is short of resources.
        return stop(Status::Refused, std::string(kNoMemoryToLoad) + " (" + e.what() + ")");
    } catch (const std::exception& e) {
        return stop(Status::Failed, "This series could not be loaded: " + std::string(e.what()));
    }
    outcome_.status = Status::Loaded;
    return std::move(outcome_);
}

}  // namespace

LoadOutcome loadvolume(ViewerState& state, int VPOS, const std::vector<std::string>& SRCLST, bool REFORMATSTATE,
                       const LoadHooks& hooks) {
    if (VPOS < 0 || VPOS >= kViewports) {
        LoadOutcome outcome;
        outcome.message = "No viewport " + std::to_string(VPOS + 1) + ".";
        return outcome;
    }
    return Loader(state, VPOS, SRCLST, REFORMATSTATE, hooks).run();
}

}  // namespace qv
