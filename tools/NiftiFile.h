#pragma once
// Volume files of our own bet and mcflirt: the Analyze 7.5 pair (.hdr/.img) or NIfTI-1 file
// (.nii, .nii.gz) they are given, and the gzip NIfTI-1 single file they write.
#include <cstdint>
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

enum class NiftiType : int16_t { Int16 = 4, Float32 = 16 };

// The file a tool writes for the output name it was given: its extension (".img", ".hdr",
// ".nii" or ".nii.gz") replaced by suffix + ".nii.gz".
std::string niftiGzName(const std::string& outputName, const std::string& suffix = "");

// Writes the volume as a gzip-compressed NIfTI-1 single file (348-byte header, voxels from
// byte 352, little-endian), Int16 values rounded half to even and saturated. Written under a
// temporary name and renamed, so a failure leaves no file. Empty text on success.
std::string writeNiftiGz(const std::string& fileName, const ImageVolume& volume, NiftiType type);

}  // namespace qv
