#pragma once
// loadvolume: the image files of one series, in slice order, become the volume of one viewer
// slot: Siemens header repairs, decompression of files too short for their pixels,
// big-endian and colour pixels, rescale, phases told apart by equal positions, mosaic
// un-tiling, time and b-value order, CT intercept, extents, window defaults, reformatting to
// transversal slices, the GPU copy, the backup copy and the value statistics.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/DicomData.h"
#include "tools/ProcessLauncher.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

inline constexpr const char* kNoMemoryToLoad = "Not enough memory to load this series.";
inline constexpr const char* kNotEnoughImageData = "This file does not have enough data for the image size.";
inline constexpr const char* kHeaderFaultSingleVolume = "Dicom Header Fault! Loading as single volume.";

struct GpuDisplayRange {
    float DisplayMin = 0, DisplayMax = 0;
};

struct LoadHooks {
    // Shows a message to the user (a message box in the desktop program); when empty the
    // message goes to standard output.
    std::function<void(const std::string&)> showMessage;
    // The GPU copy of the slot (TNIfTI.LOADMEM with an empty name for this viewport); returns
    // the volume's display window. Left empty until the GPU views exist: the range stays 0.
    std::function<GpuDisplayRange(ViewerState&, int viewport)> loadGpuCopy;
    // Application folder, whose bin/gdcmconv decompresses files and whose Temp/ it uses.
    std::filesystem::path appFolder;
    // Keeps the event queue alive while gdcmconv runs.
    WaitPump pump;
};

struct LoadOutcome {
    enum class Status {
        Loaded,
        Refused,  // the series cannot become a volume; the slot is left empty
        Failed,   // a file could not be read or decompressed; the slot is left empty
    };
    Status status = Status::Refused;
    std::string message;  // why, for Refused and Failed (already shown when it is a user message)
    // For the viewport's controls, with the slice count before reformatting: the time
    // trackbar gets 1..timePhases at 1; the slice slider, when the viewport's orientation
    // button is not "O", 0..sliceSliderMax at sliceSliderMax * 0.5.
    int32_t timePhases = 0;
    int32_t sliceSliderMax = 0;
    // The header of the last file read (what the main window keeps as its last header).
    DICOMdata lastHeader;

    bool loaded() const { return status == Status::Loaded; }
};

// Loads SRCLST into state.VISUALVOL[VPOS] and sets the viewport's display state. Each call
// reads its own headers, so nothing another reader does in the meantime can change it.
// The caller shows the busy cursor and applies the outcome to the viewport's controls.
LoadOutcome loadvolume(ViewerState& state, int VPOS, const std::vector<std::string>& SRCLST, bool REFORMATSTATE,
                       const LoadHooks& hooks = {});

}  // namespace qv
