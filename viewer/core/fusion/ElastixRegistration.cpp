#include "viewer/core/fusion/ElastixRegistration.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <span>
#include <vector>

#include "common/AtomicFileWrite.h"
#include "common/ConsoleDialogs.h"
#include "common/LargeBlocks.h"
#include "viewer/core/loading/VolumeAnalyzeHeader.h"
#include "tools/FileCopy.h"
#include "tools/FslLauncher.h"
#include "tools/NiftiResult.h"
#include "tools/ScratchFolder.h"
#include "viewer/core/state/FusionReslice.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// The first volume of a slot, or an empty span when its voxels do not match its sizes.
std::span<const int16_t> firstVolume(const VolumeData& v) {
    if (v.XDIM <= 0 || v.YDIM <= 0 || v.ZDIM <= 0 || v.DATA.columns() != v.XDIM || v.DATA.rows() != v.YDIM ||
        v.DATA.slices() < v.ZDIM)
        return {};
    return {v.DATA.data(), static_cast<size_t>(v.ZDIM) * v.DATA.sliceSize()};
}

// The raw little-endian image (the machine's order) and its Analyze header for one volume.
std::string writeImage(const std::string& image, const VolumeData& slot) {
    const std::span<const int16_t> voxels = firstVolume(slot);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(voxels.data()), voxels.size_bytes());
    if (std::string error = writeFileAtomically(image, {bytes}); !error.empty()) return error;
    MessageCapture messages(false);
    if (!SaveVolToHDR(image, slot, 1))
        return messages.lines.empty() ? "cannot write the header of " + image : messages.lines.back();
    return {};
}

}  // namespace

std::string ElastixReg(const VolumeData& target, const VolumeData& source, VolumeData& overlay,
                       const ElastixSettings& settings) {
    auto failed = [](const std::string& why) { return "Affine registration failed: " + why; };
    if (firstVolume(target).empty() || firstVolume(source).empty())
        return failed("a series' voxels do not match its sizes");
    const fs::path bin = fs::path(settings.appFolder) / "bin";
    for (const char* tool : {"elastix", "transformix"})
        if (std::error_code ec; !fs::is_regular_file(bin / tool, ec))
            return failed(std::string(tool) + " is missing from " + bin.string());
    ScratchFolder scratch(settings.appFolder);
    if (!scratch.valid()) return failed(scratch.error());
    const std::string tmp = scratch.path().string() + "/";

    for (const auto& [name, slot] : {std::pair{"ref.img", &target}, std::pair{"vol.img", &source}})
        if (std::string error = writeImage(tmp + name, *slot); !error.empty()) return failed(error);
    std::string error;
    if (!copyFilePreserving(bin / "affine16.txt", tmp + "affine16.txt", &error))
        return failed("the registration parameters cannot be copied: " + error);

    // The programs run from bin/ in place, in the scratch folder, which is also the only
    // place their loader looks for libraries beyond the system's own. Their output folder is
    // named relative to it: elastix and transformix escape the blanks of an output path before
    // they test that it exists, and so refuse an application folder with a blank in its path.
    auto run = [&](const std::string& tool, std::vector<std::string> arguments, const std::string& result) {
        ProcessOptions options;
        options.program = (bin / tool).string();
        options.arguments = std::move(arguments);
        options.workingFolder = tmp;
        options.environment = std::vector<std::string>{"LD_LIBRARY_PATH=" + tmp};
        options.output = ChildOutput::Inherit;
        const RunResult r = runProcess(options, settings.timeLimit, settings.pump);
        if (std::string why = fslRunFailure(tool, r); !why.empty()) return why;
        std::error_code ec;
        if (!fs::is_regular_file(tmp + result, ec)) return tool + " ended without writing " + result;
        return std::string();
    };
    if (error = run("elastix",
                    {"-f", tmp + "ref.img", "-m", tmp + "vol.hdr", "-out", "./", "-p", tmp + "affine16.txt"},
                    "TransformParameters.0.txt");
        !error.empty())
        return failed(error);
    if (error = run("transformix", {"-in", tmp + "vol.hdr", "-out", "./", "-tp", tmp + "TransformParameters.0.txt"},
                    "result.nii.gz");
        !error.empty())
        return failed(error);

    const size_t count = firstVolume(target).size();
    std::vector<int16_t> voxels;
    try {
        voxels = zeroedLargeVoxels(count);
    } catch (const std::bad_alloc&) {
        return failed("not enough memory for the registered series");
    }
    if (error = readNiftiGzInt16(tmp + "result.nii.gz", target.XDIM, target.YDIM, target.ZDIM, 1, voxels);
        !error.empty())
        return failed(error);
    // Resampling rings around edges; what falls below the background is background.
    for (int16_t& v : voxels) v = std::max(v, int16_t{0});

    fillFusedVolume(overlay, target, std::move(voxels));
    return {};
}

}  // namespace qv
