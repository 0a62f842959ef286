/*
 * Motion-corrects a slot's series and blanks what lies outside the brain, with the help of
 * external FSL tools. DOPREPROCESS takes the voxels out of the slot, passes them through DOMOCO,
 * gives DOBET a copy, and uses the first frame of what comes back as a mask. DOBET writes its
 * input to a scratch volume, runs the tool and reads the result file, and touches the caller's
 * buffer only once that has succeeded. The failures it detects are reported as text and end in a
 * normal return, so the run goes on.
 */
#include "perfusion/BrainExtractionStep.h"

#include <filesystem>
#include <vector>

#include "tools/BrainExtraction.h"
#include "tools/ContactAddress.h"
#include "tools/MotionCorrection.h"
#include "tools/NiftiResult.h"
#include "tools/ScratchFolder.h"

namespace qv {

namespace {

FslSettings fslSettings(const HemoraState& state) {
    FslSettings settings;
    settings.appFolder = state.APPFOLDERPATH;
    settings.contactAddress = contactAddress(state.APPFOLDERPATH);
    settings.brainMask = true;
    // A tool that hangs or writes nothing must not hold the run for long.
    settings.timeLimit = std::chrono::minutes(20);
    return settings;
}

}  // namespace

void DOBET(HemoraState& state, std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, float XMM,
           float YMM, float ZMM, bool ct) {
    state.write("Performing Brain Extraction...");
    const FslSettings settings = fslSettings(state);
    if (!std::filesystem::exists(fslBinFolder(settings) + "/bet")) {
        state.writeLine(fslToolMissingMessage("Brain Extraction not available in this free distribution.", settings));
        return;
    }
    const std::size_t volume = static_cast<std::size_t>(X) * Y * Z;
    const std::size_t series = volume * static_cast<std::size_t>(T);
    // The sign tests come first because a negative size, converted above, wraps to a huge value
    // and makes the comparison with the buffer meaningless.
    if (X <= 0 || Y <= 0 || Z <= 0 || T <= 0 || buffer.size() < series) {
        state.writeLine("Brain Extraction failed: the volume's sizes do not match its voxels");
        return;
    }
    // Tool input and result live in this copy, so each early return below leaves the caller's
    // voxels unchanged.
    std::vector<int16_t> work(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(series));
    float fraction = 0.5f;
    if (ct) {
        fraction = 0.1f;
        for (int16_t& v : work) {
            // Values outside the range become 0 instead of the nearest bound: 101 and -5 both turn
            // into 0, while 100 stays.
            if (v > 100 || v < 0) v = 0;
        }
    }
    auto failed = [&](const std::string& why) { state.writeLine("Brain Extraction failed: " + why); };
    ScratchFolder scratch(state.APPFOLDERPATH);
    if (!scratch.valid()) return failed(scratch.error());
    const std::filesystem::path image = scratch.path() / "vol.img";
    const int32_t toolFrames = ct ? 1 : T;
    const std::span<const int16_t> toTool(work.data(), ct ? volume : series);
    if (auto error = writeAnalyzeVolume(image, toTool, X, Y, Z, toolFrames, XMM, YMM, ZMM); !error.empty()) {
        return failed(error);
    }
    const FslRun run = ct ? FSLBET(settings, image.string(), fraction) : FSLBETF(settings, image.string());
    if (auto why = fslRunFailure("bet", run.run); !why.empty()) return failed(why);
    if (ct) {
        const std::string mask = (scratch.path() / "bvol_mask.nii.gz").string();
        std::vector<int16_t> maskVoxels(volume);
        if (auto error = readNiftiGzInt16(mask, X, Y, Z, 1, maskVoxels); !error.empty()) return failed(error);
        // The mask covers one volume, so only the first frame is overwritten; later frames keep
        // their range-limited values.
        std::copy(maskVoxels.begin(), maskVoxels.end(), work.begin());
    } else {
        const std::string result = fslResultFile(run.output).string();
        if (auto error = readNiftiGzInt16(result, X, Y, Z, T, work); !error.empty()) return failed(error);
    }
    std::copy(work.begin(), work.end(), buffer.begin());
    state.writeLine("Done");
}

void DOPREPROCESS(HemoraState& state, int v) {
    VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(v)];
    const int32_t X = s.XDIM, Y = s.YDIM, Z = s.ZDIM, T = s.TDIM;
    // The slot has no voxels from here until the corrected series is moved back at the end; its
    // sizes stay as they are.
    std::vector<int16_t> corrected = std::move(s.DATA);
    s.DATA.clear();

    state.write("Performing Motion Correction...");
    const FslStepResult moco = DOMOCO(corrected, X, Y, Z, T, s.XMM, s.YMM, s.ZMM, fslSettings(state));
    state.writeLine(moco.done() ? std::string("Done") : moco.message);
    // Only the first frame's part of the extraction result is used, and for CT the extraction
    // looks at the first frame alone: it gets that frame, not a copy of the whole series.
    const bool ct = s.MODALITY == "CT";
    const std::size_t volume = static_cast<std::size_t>(X) * Y * Z;
    std::vector<int16_t> work(corrected.begin(),
                              ct && volume <= corrected.size() ? corrected.begin() + static_cast<std::ptrdiff_t>(volume)
                                                               : corrected.end());
    DOBET(state, work, X, Y, Z, ct ? 1 : T, s.XMM, s.YMM, s.ZMM, ct);

    // The first frame's part of the extraction result masks every frame, in place.
    for (std::size_t frame = 0; frame + volume <= corrected.size() && volume > 0; frame += volume) {
        int16_t* voxels = corrected.data() + frame;
        // When extraction was skipped or failed, work still holds the first frame itself, so a
        // voxel that is 0 there is cleared in the later frames too. A trailing part shorter than
        // one volume is not masked, and the test on volume keeps a zero step from looping
        // endlessly.
        for (std::size_t at = 0; at < volume; ++at) voxels[at] = work[at] != 0 ? voxels[at] : int16_t{0};
    }
    s.DATA = std::move(corrected);
}

}  // namespace qv
