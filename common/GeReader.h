#pragma once
// GE Genesis and Signa images: one big-endian slice per file behind an "IMGF" image-file
// header, at the start of the file, behind a fixed-size prefix, or behind a DAT-tape header.
#include <string>

#include "common/DicomData.h"

namespace qv {

void READ_GE_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                  const std::string& fileName);

}  // namespace qv
