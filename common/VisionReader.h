#pragma once
// Siemens Magnetom Vision MR images: a 6144-byte big-endian header, then 16-bit big-endian
// pixels, possibly several images tiled as a mosaic.
#include <string>

#include "common/DicomData.h"

namespace qv {

void READ_SIEMENS_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                       const std::string& fileName);

}  // namespace qv
