#include "workers/WorkerFiles.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

#include "perfusion/SlabHandOff.h"
#include "tools/SliceRuns.h"

namespace qv {

namespace {

std::size_t fileNameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string replaceExtension(const std::string& path, const std::string& extension) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < fileNameStart(path)) return path + extension;
    return path.substr(0, dot) + extension;
}

std::string resultFilePath(const std::string& folder, const std::string& slabFile, const std::string& ending) {
    std::string name = slabFile.substr(fileNameStart(slabFile));
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return folder + "/" + name + ending;
}

std::string currentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    std::string folder = buffer.data();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string readSamples(const std::string& path, std::size_t count, std::vector<int16_t>& out) {
    out.assign(count, 0);
    return readRawFile(path, std::as_writable_bytes(std::span<int16_t>(out)));
}

std::string readFloats(const std::string& path, std::size_t count, std::vector<float>& out) {
    out.assign(count, 0.0f);
    return readRawFile(path, std::as_writable_bytes(std::span<float>(out)));
}

std::string writeFloats(const std::string& path, std::span<const float> values) {
    return writeRawFile(path, std::as_bytes(values));
}

void forEachSlabRow(const SlabShape& shape, int threads, const std::function<void(std::size_t, std::size_t)>& work) {
    const std::size_t X = static_cast<std::size_t>(shape.X);
    if (X == 0) return;
    forEachClaimedItem(static_cast<int64_t>(shape.voxels() / X), threads, [&](int64_t row) {
        const std::size_t first = static_cast<std::size_t>(row) * X;
        work(first, first + X);
    });
}

}  // namespace qv
