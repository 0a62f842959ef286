#pragma once
// Volume files of our own bet and mcflirt: the Analyze 7.5 pair (.hdr/.img) or NIfTI-1 file
// (.nii, .nii.gz) they are given, and the gzip NIfTI-1 single file they write.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qv {

// X·Y·Z·T voxels, x fastest, then y, then slice, then volume; sizes in mm.
struct ImageVolume {
    int32_t X = 0, Y = 0, Z = 0, T = 0;
    float xmm = 1, ymm = 1, zmm = 1;
    std::vector<float> voxels;
    // Whole-number voxels of at most 32 bits in the file, unscaled: results keep to integers.
    bool integral = false;
    int64_t volumeSize() const { return int64_t{X} * Y * Z; }
};

// Reads name, which may be given with or without its extension: "vol", "vol.img", "vol.hdr",
// "vol.nii" or "vol.nii.gz". Either byte order; 8-bit unsigned, 16/32-bit signed and 32/64-bit
// float voxels, NIfTI scaling applied. Returns an empty text on success, else why not.
std::string readImageVolume(const std::string& name, ImageVolume& out);

// The same files read one volume at a time, so that a series need not be held whole: after
// open, shape() has every field of the series but its voxels, and readVolume may be called
// from several threads at once. A compressed file is decompressed once, at open.
class ImageSeriesReader {
public:
    ImageSeriesReader();
    ~ImageSeriesReader();
    std::string open(const std::string& name);
    const ImageVolume& shape() const { return shape_; }
    // Volume t into out (shape().volumeSize() values). Empty text on success.
    std::string readVolume(int32_t t, std::span<float> out) const;

private:
    struct Source;
    std::unique_ptr<Source> source_;
    ImageVolume shape_;
};

enum class NiftiType : int16_t { Int16 = 4, Float32 = 16 };

// A gzip-compressed NIfTI-1 single file made of pieces compressed side by side, each a run of
// deflate blocks ending on a byte boundary, so that the pieces in order form one gzip member.
// Piece k holds the values the caller gives it, in order; piece 0 also carries the header.
// compress may be called from several threads at once for different pieces.
class NiftiGzPieces {
public:
    NiftiGzPieces(const ImageVolume& shape, NiftiType type, size_t pieces);
    // Int16 values rounded half to even and saturated.
    void compress(size_t k, std::span<const float> values);
    // Writes the pieces under a temporary name and renames it, so a failure leaves no file; a
    // shape whose sizes a NIfTI-1 header cannot hold writes nothing.
    std::string write(const std::string& fileName) const;

private:
    struct Piece {
        std::vector<uint8_t> packed;
        unsigned long crc = 0, length = 0;
        bool ok = false;
    };
    std::vector<uint8_t> header_;
    bool sizesFit_;
    NiftiType type_;
    std::vector<Piece> pieces_;
};

// The file a tool writes for the output name it was given: its extension (".img", ".hdr",
// ".nii" or ".nii.gz") replaced by suffix + ".nii.gz".
std::string niftiGzName(const std::string& outputName, const std::string& suffix = "");

// Writes the volume as a gzip-compressed NIfTI-1 single file (348-byte header, voxels from
// byte 352, little-endian), Int16 values rounded half to even and saturated. Written under a
// temporary name and renamed, so a failure leaves no file. Empty text on success.
std::string writeNiftiGz(const std::string& fileName, const ImageVolume& volume, NiftiType type);

}  // namespace qv
