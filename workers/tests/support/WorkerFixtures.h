#pragma once
// Slabs made at test time and the worker programs run as the perfusion program runs them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "workers/WorkerFiles.h"

namespace qv::test {

// A slab of gamma-variate bolus curves on a baseline, with noise, and voxels outside the
// selection bounds (0, 2048): air, a first sample of exactly 0 and of exactly 2048.
struct SlabFixture {
    SlabShape shape;
    std::vector<int16_t> samples;  // slab order
    std::vector<float> ttp;        // frame of each voxel's largest sample
    std::vector<float> bat;        // a whole frame before the peak
};
SlabFixture makeSlab(const SlabShape& shape, uint32_t seed);

// A fitted-looking arterial curve of T frames.
std::vector<float> arterialCurve(int32_t T);

void writeRawBytes(const std::filesystem::path& path, const void* data, std::size_t size);
template <typename T>
void writeRaw(const std::filesystem::path& path, const std::vector<T>& values) {
    writeRawBytes(path, values.data(), values.size() * sizeof(T));
}
std::vector<float> readFloatFile(const std::filesystem::path& path);

struct WorkerRun {
    int status = -1;  // exit status, or -signal
    std::string output;
};
// Runs bin/<program> of the build's application folder with the arguments in `folder`.
WorkerRun runWorker(const std::string& program, const std::vector<std::string>& args,
                    const std::filesystem::path& folder);

// The nine arguments of a slab at `slabFile`.
std::vector<std::string> workerArguments(const std::string& slabFile, const SlabShape& shape, int32_t perfOffset,
                                         const std::string& ninth);

}  // namespace qv::test
