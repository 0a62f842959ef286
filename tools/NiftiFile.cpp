/*
 * Reads Analyze pairs and NIfTI-1 files into float voxels and writes gzip NIfTI-1 files. On
 * reading, open parses the header, checks it against the bytes present and notes where the voxels
 * lie; readVolume then converts one volume per call, from the decompressed bytes or straight from
 * the file. On writing, the voxels are cut into pieces that threads compress independently, and
 * NiftiGzPieces::write joins them in order under one gzip header and trailer. Every compress call
 * must have ended before write starts.
 */
#include "tools/NiftiFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>

#include "tools/GzipReader.h"
#include "tools/ProcessorCount.h"
#include "tools/SliceRuns.h"
#include "tools/VoxelBuffer.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string& s, const std::string& tail) {
    // The length test comes first, since the subtraction would wrap for a name shorter than the
    // tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The name without a volume-file extension, and which one it had ("" when none).
std::pair<std::string, std::string> splitVolumeName(const std::string& name) {
    // One extension is removed at most: "vol.nii.gz" gives "vol" and ".nii.gz", while "a.img.nii"
    // gives "a.img" and ".nii".
    for (const char* ext : {".nii.gz", ".nii", ".img", ".hdr"})
        if (endsWith(name, ext)) return {name.substr(0, name.size() - std::strlen(ext)), ext};
    return {name, ""};
}

template <typename V>
V load(const uint8_t* p, bool swap) {
    // Copying through bytes allows p to be unaligned, and the bytes are reversed before they
    // become a V, so a float in the wrong byte order is never handled as a number.
    std::array<uint8_t, sizeof(V)> b;
    std::memcpy(b.data(), p, sizeof(V));
    if (swap) std::reverse(b.begin(), b.end());
    V v;
    std::memcpy(&v, b.data(), sizeof(V));
    return v;
}

// The calls name V explicitly, because it fixes how many bytes are written; at + sizeof(V) must
// lie within h.
template <typename V>
void store(std::vector<uint8_t>& h, size_t at, V v) {
    std::memcpy(h.data() + at, &v, sizeof v);  // little-endian machine, little-endian file
}

// Header fields shared by Analyze 7.5 and NIfTI-1 (same offsets), checked against the data.
struct Header {
    // True when the file's byte order is the opposite of the machine's.
    bool swap = false;
    // dim[0] is the number of dimensions in use and dim[1] onwards their sizes.
    int16_t dim[8]{};
    int16_t datatype = 0;
    float pixdim[8]{};
    float voxOffset = 0;
    // A slope of 0 means no scaling, so an Analyze header, for which these stay untouched, is read
    // unscaled.
    float slope = 0, inter = 0;
};

// Needs at least 348 bytes at h; both callers check that first.
std::string parseHeader(const uint8_t* h, bool nifti, Header& out) {
    const int32_t size = load<int32_t>(h, false);
    // The size field doubles as the byte-order mark: 348 read the wrong way round is 1543569408,
    // so a mismatch is tried once more swapped before the header is refused.
    out.swap = size != 348;
    if (out.swap && load<int32_t>(h, true) != 348) return "not an Analyze or NIfTI-1 header";
    for (int i = 0; i < 8; ++i) out.dim[i] = load<int16_t>(h + 40 + 2 * i, out.swap);
    out.datatype = load<int16_t>(h + 70, out.swap);
    for (int i = 0; i < 8; ++i) out.pixdim[i] = load<float>(h + 76 + 4 * i, out.swap);
    out.voxOffset = load<float>(h + 108, out.swap);
    if (nifti) {
        out.slope = load<float>(h + 112, out.swap);
        out.inter = load<float>(h + 116, out.swap);
    }
    // The upper limit also keeps the loop below inside dim[8].
    if (out.dim[0] < 1 || out.dim[0] > 7) return "unexpected number of dimensions";
    for (int i = 1; i <= out.dim[0]; ++i)
        if (out.dim[i] < 1) return "a dimension is not positive";
    // Written as a negated comparison so that NaN is refused too; the whole-number and range tests
    // make the later cast to an integer exact.
    if (!(out.voxOffset >= 0.0f) || out.voxOffset > 1.0e9f || out.voxOffset != std::floor(out.voxOffset))
        return "unexpected voxel offset";
    return {};
}

int bytesPer(int16_t datatype) {
    switch (datatype) {
        case 2: return 1;
        case 4: return 2;
        case 8: return 4;
        case 16: return 4;
        case 64: return 8;
        default: return 0;
    }
}

// Whether the header's scaling applies: a finite slope other than 0 and a finite intercept.
bool scaled(const Header& h) { return h.slope != 0 && std::isfinite(h.slope) && std::isfinite(h.inter); }

// The series' shape from its header, checked against the bytes of voxel data available.
std::string describe(const Header& h, uint64_t available, ImageVolume& v) {
    // A result of 0 marks a type that convert has no loop for, so it is refused here and convert
    // needs no default case.
    const int per = bytesPer(h.datatype);
    if (per == 0) return "unsupported data type " + std::to_string(h.datatype);
    v.X = h.dim[1];
    v.Y = h.dim[0] >= 2 ? h.dim[2] : 1;
    v.Z = h.dim[0] >= 3 ? h.dim[3] : 1;
    // Dimensions above the third are folded into T: sizes 64, 64, 20, 10, 3 give T = 30. At most
    // four 16-bit factors cannot overflow 64 bits.
    int64_t volumes = 1;
    for (int i = 4; i <= h.dim[0]; ++i) volumes *= h.dim[i];
    if (volumes > std::numeric_limits<int32_t>::max()) return "too many volumes";
    v.T = static_cast<int32_t>(volumes);
    // A voxel size that is zero, negative or not finite becomes 1 mm.
    auto size = [](float mm) { return std::isfinite(mm) && mm > 0 ? mm : 1.0f; };
    v.xmm = size(h.pixdim[1]);
    v.ymm = size(h.pixdim[2]);
    v.zmm = size(h.pixdim[3]);
    const uint64_t count = static_cast<uint64_t>(v.volumeSize()) * static_cast<uint64_t>(v.T);
    if (count > (uint64_t{1} << 31) || count * static_cast<uint64_t>(per) > available)
        return "the voxel data is incomplete";
    // Float files never count as integral, even if their values are whole; a scaling of slope 1
    // and intercept 0 changes nothing and is allowed.
    v.integral = (h.datatype == 2 || h.datatype == 4 || h.datatype == 8) && (!scaled(h) || (h.slope == 1 && h.inter == 0));
    return {};
}

// n stored values into floats, one loop per stored type.
void convert(const Header& h, const uint8_t* data, size_t n, float* out) {
    const bool scale = scaled(h);
    // The argument's value is unused; its type selects the stored type, so the switch on datatype
    // runs once per call and not once per voxel.
    const auto values = [&]<typename V>(V) {
        for (size_t i = 0; i < n; ++i) {
            double x = load<V>(data + i * sizeof(V), h.swap);
            // NaN and infinity become a stored 0 before scaling, so with slope 2 and intercept 10
            // such a voxel reads as 10.
            if (!std::isfinite(x)) x = 0;
            // The scaling is done in double and rounded to float once, at the end. Unscaled 32-bit
            // integers beyond 2^24 can still lose low digits in that cast.
            if (scale) x = x * h.slope + h.inter;
            out[i] = static_cast<float>(x);
        }
    };
    switch (h.datatype) {
        case 2: values(uint8_t{}); break;
        case 4: values(int16_t{}); break;
        case 8: values(int32_t{}); break;
        case 16: values(float{}); break;
        case 64: values(double{}); break;
    }
}

// Sizes a NIfTI-1 header can hold: 1 to 32767 along each axis.
bool niftiSizesFit(const ImageVolume& v) {
    return v.X >= 1 && v.Y >= 1 && v.Z >= 1 && v.T >= 1 && v.X <= 32767 && v.Y <= 32767 && v.Z <= 32767 && v.T <= 32767;
}

// The first bytes of a file, for its header.
bool readStart(const fs::path& p, size_t n, std::vector<uint8_t>& bytes) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    bytes.resize(n);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    // A file shorter than n is no failure here; bytes shrinks to what was read, and the callers
    // must test its size.
    bytes.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

}  // namespace

// Voxels are read from file at offset, or from bytes when the file was compressed.
struct ImageSeriesReader::Source {
    Header header;
    fs::path file;
    // Counted from the start of file, or of bytes when that is filled.
    uint64_t offset = 0;
    // Empty for an uncompressed file, which is how readVolume tells the two cases apart.
    std::vector<uint8_t> bytes;
};

// Defined here and not in the header, because unique_ptr needs the complete Source to destroy it.
ImageSeriesReader::ImageSeriesReader() = default;
ImageSeriesReader::~ImageSeriesReader() = default;

std::string ImageSeriesReader::open(const std::string& name) {
    // Everything is built in locals and moved into the members at the end, so a failed open leaves
    // an earlier series readable.
    auto source = std::make_unique<Source>();
    Header& h = source->header;
    ImageVolume shape;
    std::error_code ec;
    auto analyzePair = [&](const fs::path& hdr, const fs::path& img) -> std::string {
        std::vector<uint8_t> head;
        if (!readStart(hdr, 348, head) || head.size() < 348) return hdr.string() + ": not an Analyze header";
        const uintmax_t size = fs::file_size(img, ec);
        if (ec) return "cannot read " + img.string();
        if (auto e = parseHeader(head.data(), false, h); !e.empty()) return hdr.string() + ": " + e;
        source->file = img;
        source->offset = static_cast<uint64_t>(h.voxOffset);
        // Tested before the subtraction below, which would wrap for an offset past the end.
        if (source->offset > size) return img.string() + ": the voxel data is incomplete";
        if (auto e = describe(h, size - source->offset, shape); !e.empty()) return img.string() + ": " + e;
        return {};
    };
    auto nifti = [&](const fs::path& file, bool gz) -> std::string {
        std::vector<uint8_t>& bytes = source->bytes;
        std::string error;
        uint64_t size = 0;
        if (gz) {
            // The whole file is decompressed, so the header and the voxels share one array and
            // voxOffset indexes it directly.
            if (!DECOMPRESSGZIP(file.string(), bytes, &error)) return error;
            size = bytes.size();
        } else {
            if (!readStart(file, 348, bytes)) return "cannot read " + file.string();
            size = fs::file_size(file, ec);
            if (ec) return "cannot read " + file.string();
            source->file = file;
        }
        if (bytes.size() < 348) return file.string() + ": not a NIfTI-1 file";
        if (auto e = parseHeader(bytes.data(), true, h); !e.empty()) return file.string() + ": " + e;
        // An offset below 348 would take header bytes for voxels.
        if (h.voxOffset < 348 || h.voxOffset > size) return file.string() + ": unexpected voxel offset";
        // Without this, readVolume would find bytes filled and take the 348 header bytes for voxel
        // data.
        if (!gz) bytes.clear();
        source->offset = static_cast<uint64_t>(h.voxOffset);
        if (auto e = describe(h, size - source->offset, shape); !e.empty()) return file.string() + ": " + e;
        return {};
    };
    const auto [base, ext] = splitVolumeName(name);
    std::string error;
    // Either name of the pair opens both files, since the header and the voxels are needed
    // together.
    if (ext == ".img" || ext == ".hdr") error = analyzePair(base + ".hdr", base + ".img");
    else if (ext == ".nii.gz") error = nifti(name, true);
    else if (ext == ".nii") error = nifti(name, false);
    // No extension: whichever file exists, as the suite's tools look for them.
    else if (fs::exists(base + ".nii.gz")) error = nifti(base + ".nii.gz", true);
    else if (fs::exists(base + ".nii")) error = nifti(base + ".nii", false);
    else if (fs::exists(base + ".hdr")) error = analyzePair(base + ".hdr", base + ".img");
    else error = "cannot find an image named " + name;
    if (!error.empty()) return error;
    source_ = std::move(source);
    shape_ = std::move(shape);
    return {};
}

std::string ImageSeriesReader::readVolume(int32_t t, std::span<float> out) const {
    const size_t n = static_cast<size_t>(shape_.volumeSize());
    if (!source_ || t < 0 || t >= shape_.T || out.size() < n) return "no such volume";
    const Header& h = source_->header;
    const size_t per = static_cast<size_t>(bytesPer(h.datatype));
    // For 1000 voxels of 2 bytes after an offset of 352, volume 2 starts at byte 352 + 2 * 1000 *
    // 2 = 4352.
    const uint64_t start = source_->offset + static_cast<uint64_t>(t) * n * per;
    if (!source_->bytes.empty()) {
        convert(h, source_->bytes.data() + start, n, out.data());
        return {};
    }
    // A piece at a time, so that a volume is never held twice.
    std::ifstream in(source_->file, std::ios::binary);
    // Each call opens its own stream, so threads reading different volumes share no file position.
    if (!in.seekg(static_cast<std::streamoff>(start))) return "cannot read " + source_->file.string();
    // 262144 values, at most 2 MiB for the 8-byte type.
    constexpr size_t kPieceValues = size_t{1} << 18;
    std::vector<uint8_t> piece(std::min(n, kPieceValues) * per);
    for (size_t first = 0; first < n; first += kPieceValues) {
        const size_t count = std::min(n - first, kPieceValues);
        in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(count * per));
        // Happens when the file has shrunk since open; the earlier pieces are then already in out.
        if (in.gcount() != static_cast<std::streamsize>(count * per)) return "cannot read " + source_->file.string();
        convert(h, piece.data(), count, out.data() + first);
    }
    return {};
}

std::string readImageVolume(const std::string& name, ImageVolume& out) {
    ImageSeriesReader reader;
    if (auto e = reader.open(name); !e.empty()) return e;
    // The copied shape has no voxels yet; out is replaced once each volume has been read, so an
    // error leaves it as it was.
    ImageVolume v = reader.shape();
    const size_t size = static_cast<size_t>(v.volumeSize());
    v.voxels.resize(size * static_cast<size_t>(v.T));
    for (int32_t t = 0; t < v.T; ++t)
        if (auto e = reader.readVolume(t, std::span<float>(v.voxels).subspan(t * size, size)); !e.empty()) return e;
    out = std::move(v);
    return {};
}

std::string niftiGzName(const std::string& outputName, const std::string& suffix) {
    // "out.img" with suffix "_brain" gives "out_brain.nii.gz"; a name without a known extension is
    // kept whole.
    return splitVolumeName(outputName).first + suffix + ".nii.gz";
}

NiftiGzPieces::NiftiGzPieces(const ImageVolume& v, NiftiType type, size_t pieces)
    : header_(352, 0),
      sizesFit_(niftiSizesFit(v)),
      type_(type),
      pieces_(pieces) {
    std::vector<uint8_t>& h = header_;
    store<int32_t>(h, 0, 348);
    h[38] = 'r';
    // Sizes above 32767 would wrap in these casts; sizesFit_ remembers that, and write then
    // refuses the file.
    const int16_t dims[8] = {static_cast<int16_t>(v.T > 1 ? 4 : 3), static_cast<int16_t>(v.X),
                             static_cast<int16_t>(v.Y), static_cast<int16_t>(v.Z), static_cast<int16_t>(v.T), 1, 1, 1};
    for (int i = 0; i < 8; ++i) store<int16_t>(h, 40 + 2 * i, dims[i]);
    const int per = type == NiftiType::Int16 ? 2 : 4;
    // The enum's values are the header's own datatype codes, so they are stored as they are.
    store<int16_t>(h, 70, static_cast<int16_t>(type));
    store<int16_t>(h, 72, static_cast<int16_t>(per * 8));
    const float pix[8] = {1, v.xmm, v.ymm, v.zmm, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) store<float>(h, 76 + 4 * i, pix[i]);
    // Must equal header_.size(), as the voxels follow the header directly in piece 0.
    store<float>(h, 108, 352.0f);
    store<float>(h, 112, 1.0f);  // scl_slope
    h[123] = 2 | 8;               // mm and seconds
    std::memcpy(h.data() + 344, "n+1\0", 4);
}

// Changes pieces_[k] and nothing else shared, which is what lets threads work on different pieces;
// k must be below the piece count.
void NiftiGzPieces::compress(size_t k, std::span<const float> values) {
    const size_t per = type_ == NiftiType::Int16 ? 2 : 4;
    std::vector<uint8_t> raw(k == 0 ? header_.size() : 0);
    std::copy(header_.begin(), header_.begin() + static_cast<std::ptrdiff_t>(raw.size()), raw.begin());
    const size_t at = raw.size();
    raw.resize(at + values.size() * per);
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t* to = raw.data() + at + i * per;  // little-endian machine, little-endian file
        if (type_ == NiftiType::Int16) {
            // 2.5 becomes 2, 3.5 becomes 4 and 40000 becomes 32767.
            const int16_t value = saturate<int16_t>(roundHalfEven(static_cast<double>(values[i])));
            std::memcpy(to, &value, 2);
        } else {
            std::memcpy(to, &values[i], 4);
        }
    }
    Piece& piece = pieces_[k];
    // Checksum and length are those of the uncompressed bytes, as the gzip trailer needs them.
    piece.crc = crc32(0, raw.data(), static_cast<uInt>(raw.size()));
    piece.length = static_cast<uLong>(raw.size());
    // The file lives only until its reader has it: the fastest level.
    z_stream z{};
    // Negative window bits give raw deflate without a wrapper, because write adds the gzip header
    // and trailer around the joined pieces. If this fails, ok stays false and write reports it.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    // The extra 16 bytes leave room for the flush marker and keep avail_out above 0 on success.
    piece.packed.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = piece.packed.data();
    z.avail_out = static_cast<uInt>(piece.packed.size());
    // A sync flush ends on a whole byte without marking the stream's end. The last piece alone may
    // finish the stream, or a reader would stop before the pieces after it.
    const int flush = k + 1 == pieces_.size() ? Z_FINISH : Z_SYNC_FLUSH;
    const int done = deflate(&z, flush);
    // Output space left over shows that deflate had nothing more to write.
    piece.ok = (flush == Z_FINISH ? done == Z_STREAM_END : done == Z_OK) && z.avail_in == 0 && z.avail_out > 0;
    piece.packed.resize(z.total_out);
    deflateEnd(&z);
}

std::string NiftiGzPieces::write(const std::string& fileName) const {
    if (!sizesFit_) return "the volume's sizes do not fit a NIfTI-1 file";
    const std::string temporary = fileName + ".part";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // gzip member header: deflate, no name, no time, Unix.
    const uint8_t head[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    uLong crc = crc32(0, nullptr, 0), length = 0;
    bool ok = !pieces_.empty();
    for (const Piece& piece : pieces_) {
        ok = ok && piece.ok;
        out.write(reinterpret_cast<const char*>(piece.packed.data()), static_cast<std::streamsize>(piece.packed.size()));
        // Gives the checksum of the joined data from the two parts' checksums and the second's
        // length, without reading the data again; it depends on the order of the pieces.
        crc = crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.length));
        length += piece.length;
    }
    uint8_t tail[8];
    for (int i = 0; i < 4; ++i) {
        tail[i] = static_cast<uint8_t>(crc >> (8 * i));
        tail[4 + i] = static_cast<uint8_t>(length >> (8 * i));  // the length modulo 2^32
    }
    out.write(reinterpret_cast<const char*>(tail), sizeof tail);
    // Closed before the check, so that an error in writing the last buffered bytes still prevents
    // the rename.
    out.close();
    std::error_code ec;
    if (ok && !out.fail()) fs::rename(temporary, fileName, ec);
    if (!ok || out.fail() || ec) {
        fs::remove(temporary, ec);
        return "cannot write " + fileName;
    }
    return {};
}

std::string writeNiftiGz(const std::string& fileName, const ImageVolume& v, NiftiType type) {
    // Sizes that do not fit give a count of 0, which the next test refuses; it also guarantees at
    // least one piece below.
    const uint64_t count = niftiSizesFit(v) ? static_cast<uint64_t>(v.volumeSize()) * static_cast<uint64_t>(v.T) : 0;
    if (count == 0 || v.voxels.size() < count) return "the volume's sizes do not fit a NIfTI-1 file";
    constexpr uint64_t kPieceVoxels = uint64_t{1} << 20;
    // Rounds up: 2,500,000 voxels give 3 pieces, the last with 402,848 voxels.
    const size_t pieces = static_cast<size_t>((count + kPieceVoxels - 1) / kPieceVoxels);
    NiftiGzPieces file(v, type, pieces);
    // A piece that cannot be compressed (no memory for it, no worker thread to start) fails the
    // writing with a message, before any file is begun.
    try {
        // No more threads than pieces, and at least one even if the processor count comes back as
        // 0.
        const auto threads = static_cast<int>(std::clamp<size_t>(TNumCPULib::GETLOGICALCPUCOUNT(), 1, pieces));
        forEachClaimedItem(static_cast<int64_t>(pieces), threads, [&](int64_t item) {
            const auto k = static_cast<size_t>(item);
            const uint64_t first = k * kPieceVoxels;
            file.compress(k, std::span<const float>(v.voxels).subspan(first, std::min(count - first, kPieceVoxels)));
        });
    } catch (const std::bad_alloc&) {
        return "not enough memory to write " + fileName;
    } catch (const std::exception& e) {
        return "cannot write " + fileName + ": " + e.what();
    }
    return file.write(fileName);
}

}  // namespace qv
