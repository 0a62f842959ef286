/*
 * Writes a voxel buffer as an Analyze image for an FSL tool and words the message for a tool that
 * is missing. writeAnalyzeVolume checks the sizes before it touches the disk, then writes the
 * voxels, and last the header that describes them.
 */
#include "tools/FslVolumeStep.h"

#include <fstream>
#include <limits>

#include "common/AnalyzeHeader.h"
#include "common/DicomData.h"

namespace qv {

std::string fslToolMissingMessage(const std::string& firstLine, const FslSettings& settings) {
    return firstLine + "\r\nPlease contact Marvolt for more informations\r\n(" + settings.contactAddress + ").";
}

std::string writeAnalyzeVolume(const std::filesystem::path& image, std::span<const int16_t> voxels, int32_t X,
                               int32_t Y, int32_t Z, int32_t T, float xmm, float ymm, float zmm) {
    // Starting in 64 bits keeps the product from overflowing: 256 x 256 x 100 x 200 voxels need
    // 2621440000 bytes, which the limit below refuses.
    const int64_t count = int64_t{X} * Y * Z * T;
    // A buffer larger than the volume is accepted; the surplus is not written.
    if (count < 0 || static_cast<uint64_t>(count) > voxels.size()) return "the volume's sizes do not match its voxels";
    if (count * 2 > std::numeric_limits<int32_t>::max()) return "the volume is too large for an Analyze image";
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        // Little-endian like the machine: the buffer goes out as it is.
        out.write(reinterpret_cast<const char*>(voxels.data()), static_cast<std::streamsize>(count * 2));
        // Buffered data may fail only when flushed, so the stream is closed before its state is
        // tested.
        out.close();
        if (!out) return "cannot write " + image.string();
    }
    DICOMdata header;
    // The sizes start at index 1.
    header.XYZDIM[1] = X;
    header.XYZDIM[2] = Y;
    header.XYZDIM[3] = Z;
    header.XYZDIM[4] = T;
    header.XYZMM[1] = xmm;
    header.XYZMM[2] = ymm;
    header.XYZMM[3] = zmm;
    header.MONOCHROME = 2;
    header.SAMPLESPERPIXEL = 1;
    header.LITTLE_ENDIAN_ = 1;
    header.ALLOCBITS_PER_PIXEL = 16;
    header.STOREDBITS_PER_PIXEL = 16;
    header.IMAGESTART = 0;
    header.IMAGESZ = static_cast<int32_t>(count * 2);
    header.INTENSCALE = 1.0f;
    if (!SAVEANALYZEHDR(image.string(), header)) return "cannot write the header of " + image.string();
    return {};
}

}  // namespace qv
