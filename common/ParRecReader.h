#pragma once
// Philips PAR/REC: a PAR text header (general lines and one line per stored slice) whose
// voxels lie in the REC file beside it.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DicomData.h"

namespace qv {

// Accepts only data that read as plain volumes; on success `fileName` names the REC file.
void READ_PAR_DATA(DICOMdata& d, bool& hdrOk, bool& imageFormatOk, std::string& description,
                   std::string& fileName);

// Shell sort of positions[1..last] (element i at index i - 1) so that keys[position] ascend;
// stops at once, with `repeatedValues` set, when two compared keys are equal. Positions outside
// the key table leave everything unsorted.
void SHELLSORTITEMS(int32_t first, int32_t last, std::vector<int32_t>& positions, const std::vector<int32_t>& keys,
                    bool& repeatedValues);

}  // namespace qv
