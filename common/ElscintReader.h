#pragma once
// Elscint CT and MR images: a little-endian header that starts with CE FA, then 16-bit pixels,
// possibly compressed.
#include <string>

#include "common/DicomData.h"

namespace qv {

void READ_ELSCINT_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                       const std::string& fileName);

}  // namespace qv
