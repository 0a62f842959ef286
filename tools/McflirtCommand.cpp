#include "tools/McflirtCommand.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include "tools/NiftiFile.h"
#include "tools/ProcessorCount.h"
#include "tools/RigidRegistration.h"
#include "tools/SliceRuns.h"

namespace qv {

namespace {

constexpr const char* kUsage = "Usage: mcflirt -in <input> -o <output> [-cost mutualinfo|leastsquares]";

}  // namespace

int runMcflirt(const std::vector<std::string>& args, std::ostream& err) {
    std::string input, output;
    RegistrationCost cost = RegistrationCost::MutualInformation;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool valued = a == "-in" || a == "-o" || a == "-cost";
        if (!valued) {
            err << "mcflirt: unknown option " << a << "\n" << kUsage << "\n";
            return 2;
        }
        if (i + 1 >= args.size()) {
            err << "mcflirt: " << a << " needs a value\n" << kUsage << "\n";
            return 2;
        }
        const std::string& value = args[++i];
        if (a == "-in") {
            input = value;
        } else if (a == "-o") {
            output = value;
        } else if (value == "mutualinfo") {
            cost = RegistrationCost::MutualInformation;
        } else if (value == "leastsquares") {
            cost = RegistrationCost::LeastSquares;
        } else {
            err << "mcflirt: unknown cost " << value << "\n" << kUsage << "\n";
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        err << kUsage << "\n";
        return 2;
    }

    ImageSeriesReader series;
    if (auto e = series.open(input); !e.empty()) {
        err << "mcflirt: " << e << "\n";
        return 1;
    }
    const ImageVolume& in = series.shape();
    const size_t size = static_cast<size_t>(in.volumeSize());
    auto volume = [&](std::span<const float> voxels) {
        return RigidVolume{in.X, in.Y, in.Z, in.xmm, in.ymm, in.zmm, voxels};
    };
    // The reference first; then each volume is read, registered, resampled and compressed by
    // one thread, up to the processors online: the series is never held whole, and all that
    // follows the last volume is writing out the compressed pieces. The first volume that fails
    // (unreadable, no memory, no worker thread to start) ends the run with its message.
    const int32_t middle = in.T / 2;
    std::vector<float> reference(size);
    if (auto e = series.readVolume(middle, reference); !e.empty()) {
        err << "mcflirt: " << e << "\n";
        return 1;
    }
    // A single volume is its own reference: nothing to register it to.
    std::optional<const RigidRegistration> registration;
    if (in.T > 1) registration.emplace(volume(reference), cost);
    NiftiGzPieces out(in, in.integral ? NiftiType::Int16 : NiftiType::Float32, static_cast<size_t>(in.T));
    out.compress(static_cast<size_t>(middle), reference);
    std::string error;
    try {
        const int32_t processors = static_cast<int32_t>(TNumCPULib::GETLOGICALCPUCOUNT());
        const int32_t threads = std::clamp<int32_t>(processors, 1, std::max(in.T - 1, 1));
        forEachClaimedItem(in.T, threads, [&](int64_t item) {
            const auto t = static_cast<int32_t>(item);
            if (t == middle) return;
            std::vector<float> moving(size), resampled(size);
            if (auto e = series.readVolume(t, moving); !e.empty()) throw std::runtime_error(e);
            const RigidTransform found = registration->align(volume(moving));
            resampleRigid(volume(moving), found, resampled);
            out.compress(static_cast<size_t>(t), resampled);
        });
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error.empty()) error = out.write(niftiGzName(output));
    if (!error.empty()) {
        err << "mcflirt: " << error << "\n";
        return 1;
    }
    return 0;
}

}  // namespace qv
