/*
 * Parses a skull-stripping command line, builds one binary brain mask and writes the input image
 * with the voxels outside that mask set to 0. The arguments are checked completely before the
 * input is read: a wrong command line ends with status 2, a failed read or write with 1. The mask
 * is computed from the first volume or from the mean over time, and the voxel buffer is then cut
 * in place and written.
 */
#include "tools/BetCommand.h"

#include <charconv>
#include <filesystem>

#include "tools/BrainMask.h"
#include "tools/NiftiFile.h"

namespace qv {

namespace {

constexpr const char* kUsage = "Usage: bet <input> <output> [-m] [-S] [-B] [-R] [-f <fraction 0..1> | -F]";

// from_chars tells where it stopped, so trailing text is refused: "0.5x" leaves r.ptr short of
// end. NaN is refused too, because both range comparisons are false for it.
bool parseFraction(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    return r.ec == std::errc() && r.ptr == end && value >= 0.0f && value <= 1.0f;
}

}  // namespace

int runBet(const std::vector<std::string>& args, std::ostream& err) {
    std::vector<std::string> names;
    bool writeMask = false, series = false, fractionGiven = false;
    float fraction = 0.5f;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-m") {
            writeMask = true;
        } else if (a == "-S" || a == "-B" || a == "-R") {
        } else if (a == "-F") {
            series = true;
        } else if (a == "-f") {
            if (i + 1 >= args.size() || !parseFraction(args[i + 1], fraction)) {
                err << "bet: -f needs a fraction from 0 to 1\n" << kUsage << "\n";
                return 2;
            }
            fractionGiven = true;
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            err << "bet: unknown option " << a << "\n" << kUsage << "\n";
            return 2;
        } else {
            names.push_back(a);
        }
    }
    if (names.size() != 2) {
        err << kUsage << "\n";
        return 2;
    }
    // Tested after the loop so that the order of -F and -f does not matter.
    if (series && fractionGiven) {
        err << "bet: -F takes no fraction\n" << kUsage << "\n";
        return 2;
    }

    ImageVolume in;
    if (auto e = readImageVolume(names[0], in); !e.empty()) {
        err << "bet: " << e << "\n";
        return 1;
    }
    const size_t volume = static_cast<size_t>(in.volumeSize());
    std::span<const float> all(in.voxels);
    std::vector<uint8_t> mask;
    if (series) {
        std::vector<float> mean(volume, 0.0f);
        // Dividing before adding keeps the running sum on the scale of a single voxel value.
        for (int32_t t = 0; t < in.T; ++t)
            for (size_t i = 0; i < volume; ++i) mean[i] += all[t * volume + i] / static_cast<float>(in.T);
        mask = brainMask(mean, in.X, in.Y, in.Z, fraction);
    } else {
        // Without -F only the first volume is extracted, as the suite's bet does.
        mask = brainMask(all.first(volume), in.X, in.Y, in.Z, fraction);
        in.T = 1;
        in.voxels.resize(volume);
    }
    // The modulo applies the one mask to each time point: with 1000 voxels per volume, voxel 2005
    // is decided by mask[5].
    for (size_t i = 0; i < in.voxels.size(); ++i)
        if (!mask[i % volume]) in.voxels[i] = 0.0f;

    const std::string brainName = niftiGzName(names[1]);
    if (auto e = writeNiftiGz(brainName, in, NiftiType::Float32); !e.empty()) {
        err << "bet: " << e << "\n";
        return 1;
    }
    if (writeMask) {
        ImageVolume m{in.X, in.Y, in.Z, 1, in.xmm, in.ymm, in.zmm, std::vector<float>(mask.begin(), mask.end())};
        if (auto e = writeNiftiGz(niftiGzName(names[1], "_mask"), m, NiftiType::Int16); !e.empty()) {
            // The brain file goes when its mask cannot be written, so an error leaves no half
            // result; the error_code form keeps a failed removal from throwing.
            std::error_code ec;
            std::filesystem::remove(brainName, ec);
            err << "bet: " << e << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace qv
