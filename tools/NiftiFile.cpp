#include "tools/NiftiFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "tools/GzipReader.h"
#include "tools/VoxelBuffer.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The name without a volume-file extension, and which one it had ("" when none).
std::pair<std::string, std::string> splitVolumeName(const std::string& name) {
    for (const char* ext : {".nii.gz", ".nii", ".img", ".hdr"})
        if (endsWith(name, ext)) return {name.substr(0, name.size() - std::strlen(ext)), ext};
    return {name, ""};
}

bool readFile(const fs::path& p, std::vector<uint8_t>& bytes) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

template <typename V>
V load(const uint8_t* p, bool swap) {
    std::array<uint8_t, sizeof(V)> b;
    std::memcpy(b.data(), p, sizeof(V));
    if (swap) std::reverse(b.begin(), b.end());
    V v;
    std::memcpy(&v, b.data(), sizeof(V));
    return v;
}

template <typename V>
void store(std::vector<uint8_t>& h, size_t at, V v) {
    std::memcpy(h.data() + at, &v, sizeof v);  // little-endian machine, little-endian file
}

// Header fields shared by Analyze 7.5 and NIfTI-1 (same offsets), checked against the data.
struct Header {
    bool swap = false;
    int16_t dim[8]{};
    int16_t datatype = 0;
    float pixdim[8]{};
    float voxOffset = 0;
    float slope = 0, inter = 0;
};

std::string parseHeader(const uint8_t* h, bool nifti, Header& out) {
    const int32_t size = load<int32_t>(h, false);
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
    if (out.dim[0] < 1 || out.dim[0] > 7) return "unexpected number of dimensions";
    for (int i = 1; i <= out.dim[0]; ++i)
        if (out.dim[i] < 1) return "a dimension is not positive";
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

std::string decode(const Header& h, const uint8_t* data, size_t available, ImageVolume& out) {
    const int per = bytesPer(h.datatype);
    if (per == 0) return "unsupported data type " + std::to_string(h.datatype);
    ImageVolume v;
    v.X = h.dim[1];
    v.Y = h.dim[0] >= 2 ? h.dim[2] : 1;
    v.Z = h.dim[0] >= 3 ? h.dim[3] : 1;
    int64_t volumes = 1;
    for (int i = 4; i <= h.dim[0]; ++i) volumes *= h.dim[i];
    if (volumes > std::numeric_limits<int32_t>::max()) return "too many volumes";
    v.T = static_cast<int32_t>(volumes);
    auto size = [](float mm) { return std::isfinite(mm) && mm > 0 ? mm : 1.0f; };
    v.xmm = size(h.pixdim[1]);
    v.ymm = size(h.pixdim[2]);
    v.zmm = size(h.pixdim[3]);
    const uint64_t count = static_cast<uint64_t>(v.volumeSize()) * static_cast<uint64_t>(v.T);
    if (count > (uint64_t{1} << 31) || count * static_cast<uint64_t>(per) > available)
        return "the voxel data is incomplete";
    v.voxels.resize(count);
    const bool scale = h.slope != 0 && std::isfinite(h.slope) && std::isfinite(h.inter);
    v.integral = (h.datatype == 2 || h.datatype == 4 || h.datatype == 8) && (!scale || (h.slope == 1 && h.inter == 0));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = data + i * static_cast<uint64_t>(per);
        double x = 0;
        switch (h.datatype) {
            case 2: x = *p; break;
            case 4: x = load<int16_t>(p, h.swap); break;
            case 8: x = load<int32_t>(p, h.swap); break;
            case 16: x = load<float>(p, h.swap); break;
            case 64: x = load<double>(p, h.swap); break;
        }
        if (!std::isfinite(x)) x = 0;
        if (scale) x = x * h.slope + h.inter;
        v.voxels[i] = static_cast<float>(x);
    }
    out = std::move(v);
    return {};
}

std::string readNifti(const fs::path& file, bool gz, ImageVolume& out) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (gz ? !DECOMPRESSGZIP(file.string(), bytes, &error) : !readFile(file, bytes))
        return gz ? error : "cannot read " + file.string();
    if (bytes.size() < 348) return file.string() + ": not a NIfTI-1 file";
    Header h;
    if (auto e = parseHeader(bytes.data(), true, h); !e.empty()) return file.string() + ": " + e;
    if (h.voxOffset < 348 || h.voxOffset > bytes.size()) return file.string() + ": unexpected voxel offset";
    const size_t offset = static_cast<size_t>(h.voxOffset);
    if (auto e = decode(h, bytes.data() + offset, bytes.size() - offset, out); !e.empty()) return file.string() + ": " + e;
    return {};
}

std::string readAnalyze(const fs::path& hdr, const fs::path& img, ImageVolume& out) {
    std::vector<uint8_t> head, data;
    if (!readFile(hdr, head) || head.size() < 348) return hdr.string() + ": not an Analyze header";
    if (!readFile(img, data)) return "cannot read " + img.string();
    Header h;
    if (auto e = parseHeader(head.data(), false, h); !e.empty()) return hdr.string() + ": " + e;
    const size_t offset = static_cast<size_t>(h.voxOffset);
    if (offset > data.size()) return img.string() + ": the voxel data is incomplete";
    if (auto e = decode(h, data.data() + offset, data.size() - offset, out); !e.empty()) return img.string() + ": " + e;
    return {};
}

}  // namespace

std::string readImageVolume(const std::string& name, ImageVolume& out) {
    const auto [base, ext] = splitVolumeName(name);
    auto analyzePair = [&] { return readAnalyze(base + ".hdr", base + ".img", out); };
    if (ext == ".img" || ext == ".hdr") return analyzePair();
    if (ext == ".nii.gz") return readNifti(name, true, out);
    if (ext == ".nii") return readNifti(name, false, out);
    // No extension: whichever file exists, as the suite's tools look for them.
    if (fs::exists(base + ".nii.gz")) return readNifti(base + ".nii.gz", true, out);
    if (fs::exists(base + ".nii")) return readNifti(base + ".nii", false, out);
    if (fs::exists(base + ".hdr")) return analyzePair();
    return "cannot find an image named " + name;
}

std::string niftiGzName(const std::string& outputName, const std::string& suffix) {
    return splitVolumeName(outputName).first + suffix + ".nii.gz";
}

std::string writeNiftiGz(const std::string& fileName, const ImageVolume& v, NiftiType type) {
    const uint64_t count = static_cast<uint64_t>(v.volumeSize()) * static_cast<uint64_t>(std::max(v.T, 0));
    if (v.X < 1 || v.Y < 1 || v.Z < 1 || v.T < 1 || v.X > 32767 || v.Y > 32767 || v.Z > 32767 || v.T > 32767 ||
        v.voxels.size() < count)
        return "the volume's sizes do not fit a NIfTI-1 file";
    std::vector<uint8_t> h(352, 0);
    store<int32_t>(h, 0, 348);
    h[38] = 'r';
    const int16_t dims[8] = {static_cast<int16_t>(v.T > 1 ? 4 : 3), static_cast<int16_t>(v.X),
                             static_cast<int16_t>(v.Y), static_cast<int16_t>(v.Z), static_cast<int16_t>(v.T), 1, 1, 1};
    for (int i = 0; i < 8; ++i) store<int16_t>(h, 40 + 2 * i, dims[i]);
    const int per = type == NiftiType::Int16 ? 2 : 4;
    store<int16_t>(h, 70, static_cast<int16_t>(type));
    store<int16_t>(h, 72, static_cast<int16_t>(per * 8));
    const float pix[8] = {1, v.xmm, v.ymm, v.zmm, 1, 1, 1, 1};
    for (int i = 0; i < 8; ++i) store<float>(h, 76 + 4 * i, pix[i]);
    store<float>(h, 108, 352.0f);
    store<float>(h, 112, 1.0f);  // scl_slope
    h[123] = 2 | 8;               // mm and seconds
    std::memcpy(h.data() + 344, "n+1\0", 4);

    std::vector<uint8_t> data(count * static_cast<uint64_t>(per));
    for (uint64_t i = 0; i < count; ++i) {
        if (type == NiftiType::Int16)
            store<int16_t>(data, i * 2, saturate<int16_t>(roundHalfEven(static_cast<double>(v.voxels[i]))));
        else
            store<float>(data, i * 4, v.voxels[i]);
    }

    const std::string temporary = fileName + ".part";
    // The file lives only until its reader has it: the fastest level, a few times faster than
    // the default for a little more disk.
    gzFile gz = gzopen(temporary.c_str(), "wb1");
    if (!gz) return "cannot write " + fileName;
    bool ok = gzwrite(gz, h.data(), static_cast<unsigned>(h.size())) == static_cast<int>(h.size());
    for (uint64_t at = 0; ok && at < data.size(); at += (1u << 24)) {
        const unsigned n = static_cast<unsigned>(std::min<uint64_t>(1u << 24, data.size() - at));
        ok = gzwrite(gz, data.data() + at, n) == static_cast<int>(n);
    }
    ok = gzclose(gz) == Z_OK && ok;
    std::error_code ec;
    if (ok) fs::rename(temporary, fileName, ec);
    if (!ok || ec) {
        fs::remove(temporary, ec);
        return "cannot write " + fileName;
    }
    return {};
}

}  // namespace qv
