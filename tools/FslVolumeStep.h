#pragma once
// What brain extraction and motion correction share: their result, the tool-missing message,
// and the Analyze image of the volume that they hand to the tool.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "tools/FslLauncher.h"

namespace qv {

struct FslStepResult {
    enum class Status {
        Done,        // the buffer holds the tool's result
        ToolMissing, // the tool is not in the bin folder: nothing was done
        NotDynamic,  // motion correction of a single phase: nothing was done
        Failed,      // the tool or its result failed: the buffer is as it was
    };
    Status status = Status::Done;
    std::string message;  // for the user; empty when done
    bool done() const { return status == Status::Done; }
};

// "<first line>", "Please contact Marvolt for more informations" and "(<address>)." joined by CR LF.
std::string fslToolMissingMessage(const std::string& firstLine, const FslSettings& settings);

// Writes the voxels as raw little-endian 16-bit values to image (x fastest, no header) and the
// Analyze 7.5 header of X, Y, Z, T 16-bit voxels of the given size in mm beside it.
// Returns an empty text on success, else what went wrong.
std::string writeAnalyzeVolume(const std::filesystem::path& image, std::span<const int16_t> voxels, int32_t X,
                               int32_t Y, int32_t Z, int32_t T, float xmm, float ymm, float zmm);

}  // namespace qv
