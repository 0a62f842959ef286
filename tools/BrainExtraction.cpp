/*
 * Runs FSL's bet on a copy of a voxel buffer and copies the result back only after the steps
 * before have succeeded. The voxels go from the private copy to an Analyze file in the scratch
 * folder, through the tool, and from its NIfTI result into the same copy. Failures return early
 * with a reason, before the caller's buffer is touched.
 */
#include "tools/BrainExtraction.h"

#include <vector>

#include "tools/NiftiResult.h"
#include "tools/ScratchFolder.h"

namespace qv {

FslStepResult DOBET(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, float xmm, float ymm,
                    float zmm, bool ct, const FslSettings& settings) {
    using Status = FslStepResult::Status;
    if (!std::filesystem::exists(fslBinFolder(settings) + "/bet"))
        return {Status::ToolMissing,
                fslToolMissingMessage("Brain Extraction not available in this free distribution.", settings)};
    auto failed = [](const std::string& why) { return FslStepResult{Status::Failed, "Brain Extraction failed: " + why}; };
    const int64_t count = int64_t{X} * Y * Z * T;
    if (X <= 0 || Y <= 0 || Z <= 0 || T <= 0 || static_cast<uint64_t>(count) > buffer.size())
        return failed("the volume's sizes do not match its voxels");

    // The clipped copy goes to the tool; the user's volume changes only with the result.
    std::vector<int16_t> volume(buffer.begin(), buffer.begin() + count);
    float fraction = 0.5f;
    if (ct) {
        fraction = 0.1f;
        // 100 itself stays, while 101 and -1 become 0, so bright bone ends up as dark as air.
        for (auto& v : volume)
            if (v > 100 || v < 0) v = 0;
    }
    ScratchFolder scratch(settings.appFolder);
    if (!scratch.valid()) return failed(scratch.error());
    const auto image = scratch.path() / "vol.img";
    if (auto error = writeAnalyzeVolume(image, volume, X, Y, Z, T, xmm, ymm, zmm); !error.empty()) return failed(error);

    // Only the single-volume call takes the fraction; a CT series has still been clipped above.
    const FslRun r = T <= 1 ? FSLBET(settings, image.string(), fraction) : FSLBETF(settings, image.string());
    if (auto why = fslRunFailure("bet", r.run); !why.empty()) return failed(why);
    if (auto error = readNiftiGzInt16(fslResultFile(r.output).string(), X, Y, Z, T, volume); !error.empty())
        return failed(error);
    // Elements of the buffer beyond count keep their values.
    std::copy(volume.begin(), volume.end(), buffer.begin());
    return {};
}

}  // namespace qv
