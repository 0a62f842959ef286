/*
 * Copies the slot's dimensions and voxel sizes into a fresh record, marks it as 16-bit
 * little-endian with unit scale and no image offset, makes the target folder when it is absent,
 * and returns what SAVEANALYZEHDR reports.
 */
#include "viewer/core/loading/VolumeAnalyzeHeader.h"

#include <filesystem>
#include <system_error>

#include "common/AnalyzeHeader.h"
#include "common/DicomData.h"

namespace qv {

bool SaveVolToHDR(const std::string& FILESRC, const VolumeData& slot, int32_t TDIM) {
    DICOMdata record;
    record.XYZDIM[1] = slot.XDIM;
    record.XYZDIM[2] = slot.YDIM;
    record.XYZDIM[3] = slot.ZDIM;
    record.XYZDIM[4] = TDIM;
    record.XYZMM[1] = slot.XMM;
    record.XYZMM[2] = slot.YMM;
    record.XYZMM[3] = slot.ZMM;
    record.ALLOCBITS_PER_PIXEL = 16;
    record.STOREDBITS_PER_PIXEL = 16;
    record.LITTLE_ENDIAN_ = 1;
    record.INTENSCALE = 1.0f;
    record.IMAGESTART = 0;
    const std::filesystem::path folder = std::filesystem::path(FILESRC).parent_path();
    if (!folder.empty()) {
        // The error_code overloads keep a failed check or creation from throwing, so the header
        // write still runs.
        std::error_code ec;
        if (!std::filesystem::exists(folder, ec)) std::filesystem::create_directory(folder, ec);
    }
    return SAVEANALYZEHDR(FILESRC, record);
}

}  // namespace qv
