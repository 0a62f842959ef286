#include "tools/McflirtCommand.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "tools/NiftiFile.h"
#include "tools/ProcessorCount.h"
#include "tools/RigidRegistration.h"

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

    ImageVolume in;
    if (auto e = readImageVolume(input, in); !e.empty()) {
        err << "mcflirt: " << e << "\n";
        return 1;
    }
    const size_t size = static_cast<size_t>(in.volumeSize());
    auto volume = [&](int32_t t) {
        return RigidVolume{in.X, in.Y, in.Z, in.xmm, in.ymm, in.zmm, std::span<const float>(in.voxels).subspan(t * size, size)};
    };
    const int32_t middle = in.T / 2;
    if (in.T > 1) {
        const RigidRegistration registration(volume(middle), cost);
        // Volumes are independent: one thread each, up to the processors online. Each volume's
        // result replaces it once it is resampled; the reference was sampled above.
        std::atomic<int32_t> next{0};
        auto work = [&] {
            std::vector<float> resampled(size);
            for (int32_t t; (t = next++) < in.T;) {
                if (t == middle) continue;
                const RigidTransform found = registration.align(volume(t));
                resampleRigid(volume(t), found, resampled);
                std::copy(resampled.begin(), resampled.end(), in.voxels.begin() + static_cast<std::ptrdiff_t>(t * size));
            }
        };
        const int32_t threads = std::clamp<int32_t>(static_cast<int32_t>(TNumCPULib::GETLOGICALCPUCOUNT()), 1, in.T - 1);
        std::vector<std::jthread> pool;
        for (int32_t i = 1; i < threads; ++i) pool.emplace_back(work);
        work();
    }
    if (auto e = writeNiftiGz(niftiGzName(output), in, in.integral ? NiftiType::Int16 : NiftiType::Float32); !e.empty()) {
        err << "mcflirt: " << e << "\n";
        return 1;
    }
    return 0;
}

}  // namespace qv
