#pragma once
// Numbers from the Siemens CSA image header, the private element (0029,1010) whose file
// position and length the DICOM reader records in CSAIMAGEHEADERINFOPOS and
// CSAIMAGEHEADERINFOSZ. The block's counts and offsets are not decoded: each entry is
// found by its name and value representation as text, and the number characters that
// follow are collected.
#include <cstdint>
#include <string>

namespace qv {

// Diffusion: "B_value" into bValue and, when that is above 0, "DiffusionGradientDirection"
// into g1..g3. True when a b-value number was found. A block that does not fit in the file
// (or cannot be read) gives false and leaves the outputs as the caller set them.
bool GETCSAIMAGEHEADERINFODTI(const std::string& fileName, int32_t start, int32_t length, int32_t& bValue,
                              double& g1, double& g2, double& g3);

// Mosaic: "NumberOfImagesInMosaic" into mosaicSlices and, when found, "AcquisitionMatrixText"
// into mosaicX and mosaicY and "SliceNormalVector" into v1..v3. True when the tile count
// was found.
bool GETCSAIMAGEHEADERINFO(const std::string& fileName, int32_t start, int32_t length, int32_t& mosaicSlices,
                           int32_t& mosaicX, int32_t& mosaicY, double& v1, double& v2, double& v3);

// Both of the above: the diffusion set when isDti, the mosaic set otherwise. Once the block
// is read, the outputs start at li1 = -1, li2 = li3 = 0, lf1..lf3 = 0.
bool GETCSAIMAGEHEADERINFORAW(bool isDti, const std::string& fileName, int32_t start, int32_t length, int32_t& li1,
                              int32_t& li2, int32_t& li3, double& lf1, double& lf2, double& lf3);

}  // namespace qv
