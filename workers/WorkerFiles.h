#pragma once
// The files of one worker run: the slab file (argument 1), its companion map beside it, the
// arterial curve and the result in the working folder, and the slab order of their values.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "workers/ProcessorShare.h"

namespace qv {

// X columns, Y rows, Z slices, T frames. Slab files and results hold voxel (x, y, z) of frame
// t at ((z·T + t)·Y + y)·X + x; companion maps hold it at (z·Y + y)·X + x.
struct SlabShape {
    int32_t X = 0, Y = 0, Z = 0, T = 0;
    std::size_t sliceSize() const { return static_cast<std::size_t>(X) * static_cast<std::size_t>(Y); }
    std::size_t voxels() const { return sliceSize() * static_cast<std::size_t>(Z); }
    std::size_t values() const { return voxels() * static_cast<std::size_t>(T); }
    // Where frame 0 of voxel v (its companion-map index) lies; the frames follow sliceSize() apart.
    std::size_t curveStart(std::size_t v) const {
        const std::size_t z = v / sliceSize();
        return z * static_cast<std::size_t>(T) * sliceSize() + (v - z * sliceSize());
    }
};

// The path with everything after the last "." of its file name replaced by `extension`
// (".ttp"), or `extension` appended when the file name holds no ".".
std::string replaceExtension(const std::string& path, const std::string& extension);

// folder + "/" + the file name of slabFile without its extension + ending ("-gf.cmt").
std::string resultFilePath(const std::string& folder, const std::string& slabFile, const std::string& ending);

// The current folder without a trailing "/"; empty when it cannot be found.
std::string currentFolder();

// Read whole raw files of exactly the given number of values; the reason when not.
std::string readSamples(const std::string& path, std::size_t count, std::vector<int16_t>& out);
std::string readFloats(const std::string& path, std::size_t count, std::vector<float>& out);
// Writes the result under a temporary name and renames it once complete.
std::string writeFloats(const std::string& path, std::span<const float> values);

// Copies one voxel's curve out of, and back into, slab-ordered values.
template <typename T, typename U>
void gatherCurve(const SlabShape& shape, std::span<const T> slab, std::size_t voxel, std::span<U> curve) {
    const std::size_t at = shape.curveStart(voxel), step = shape.sliceSize();
    for (std::size_t t = 0; t < curve.size(); ++t) curve[t] = static_cast<U>(slab[at + t * step]);
}
inline void scatterCurve(const SlabShape& shape, std::span<const float> curve, std::size_t voxel, std::span<float> slab) {
    const std::size_t at = shape.curveStart(voxel), step = shape.sliceSize();
    for (std::size_t t = 0; t < curve.size(); ++t) slab[at + t * step] = curve[t];
}

// work(first, end) for the voxels [first, end) of each row of the slab, the rows claimed one by
// one by the threads of the share: the calling thread once it holds a processor, and another
// thread for each processor the share frees while rows are left. Each voxel's curve is its
// own, so the result is the same for any number of threads. The first failure stops the
// claiming and is rethrown once every thread has ended.
void forEachSlabRow(const SlabShape& shape, const ProcessorShare& share,
                    const std::function<void(std::size_t, std::size_t)>& work);

}  // namespace qv
