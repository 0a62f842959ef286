/*
 * Runs one motion correction as a straight chain: refuse early, write the phases as an Analyze
 * image in a scratch folder, let FSLMCFLIRT work on it, and read its gzip NIfTI output back. Each
 * step hands back an error text, and the first one that is not empty ends the run as Failed.
 */
#include "tools/MotionCorrection.h"

#include <vector>

#include "tools/NiftiResult.h"
#include "tools/ScratchFolder.h"

namespace qv {

FslStepResult DOMOCO(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, float xmm, float ymm,
                     float zmm, const FslSettings& settings) {
    using Status = FslStepResult::Status;
    // The tool is looked for before the phases are counted, so a single phase on a machine without
    // it reports ToolMissing, not NotDynamic.
    if (!std::filesystem::exists(fslBinFolder(settings) + "/mcflirt"))
        return {Status::ToolMissing,
                fslToolMissingMessage("Motion Correction not available in this free distribution.", settings)};
    if (T < 2) return {Status::NotDynamic, "Motion Correction only available for Dynamic Series!"};
    auto failed = [](const std::string& why) { return FslStepResult{Status::Failed, "Motion Correction failed: " + why}; };
    const int64_t count = int64_t{X} * Y * Z * T;
    if (X <= 0 || Y <= 0 || Z <= 0 || static_cast<uint64_t>(count) > buffer.size())
        return failed("the volume's sizes do not match its voxels");

    ScratchFolder scratch(settings.appFolder);
    if (!scratch.valid()) return failed(scratch.error());
    const auto image = scratch.path() / "vol.img";
    if (auto error = writeAnalyzeVolume(image, buffer.first(static_cast<size_t>(count)), X, Y, Z, T, xmm, ymm, zmm);
        !error.empty())
        return failed(error);
    const FslRun r = FSLMCFLIRT(settings, image.string());
    if (auto why = fslRunFailure("mcflirt", r.run); !why.empty()) return failed(why);
    // The result goes into a second array and is copied over after the reader has accepted it, so
    // buffer never holds a half-read series.
    std::vector<int16_t> corrected(static_cast<size_t>(count));
    if (auto error = readNiftiGzInt16(fslResultFile(r.output).string(), X, Y, Z, T, corrected); !error.empty())
        return failed(error);
    std::copy(corrected.begin(), corrected.end(), buffer.begin());
    return {};
}

}  // namespace qv
