#pragma once
// Uncompressed TIFF files, Zeiss LSM included: the images of equal size in the directory chain
// are stacked as the slices of one volume.
#include <string>

#include "common/DicomData.h"
#include "common/FrameOffsetTables.h"

namespace qv {

// With `readOffsets`, a stack whose slices do not follow each other is accepted and its slice
// offsets listed in `tables`; without, it is refused.
void READ_TIFF_DATA(DICOMdata& d, bool readOffsets, bool& hdrOk, bool& imageFormatOk, std::string& description,
                    const std::string& fileName, FrameOffsetTables& tables);

}  // namespace qv
