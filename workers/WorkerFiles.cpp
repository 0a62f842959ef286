/*
 * Builds the paths of a run's files, moves their values to and from memory, and spreads work over
 * the rows of a slab. The read and write functions return the reason for a failure as text.
 * forEachSlabRow hands out rows through one shared counter, which the calling thread and its
 * helpers advance until the rows run out or one fails.
 */
#include "workers/WorkerFiles.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "perfusion/SlabHandOff.h"

namespace qv {

namespace {

std::size_t fileNameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string replaceExtension(const std::string& path, const std::string& extension) {
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: "/a.b/slab" with ".ttp" becomes "/a.b/slab.ttp".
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
        // ERANGE means the buffer is too small, so it doubles, 4096 to 8192 and on; other errors
        // give up.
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

void forEachSlabRow(const SlabShape& shape, const ProcessorShare& share,
                    const std::function<void(std::size_t, std::size_t)>& work) {
    const std::size_t X = static_cast<std::size_t>(shape.X);
    if (X == 0 || shape.voxels() == 0) return;
    // Rows are counted across all slices: X = 8, Y = 40, Z = 3 gives 960 / 8 = 120.
    const std::size_t rows = shape.voxels() / X;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto runRow = [&](std::size_t row) {
        // An exception that left a helper's thread function would terminate the process, so it is
        // kept here for the calling thread.
        try {
            work(row * X, row * X + X);
        } catch (...) {
            const std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
            failed = true;
        }
    };
    const auto claimRows = [&] {
        for (std::size_t row; !failed.load(std::memory_order_relaxed) && (row = next++) < rows;) runRow(row);
    };
    const ProcessorLease first = share.waitForOne();
    {
        // Leaving this scope joins the helpers. That must happen before failure is read and before
        // the locals they reference go away.
        std::vector<std::jthread> helpers;
        // Between its rows the calling thread looks for a processor that has become free.
        for (std::size_t row; !failed.load(std::memory_order_relaxed) && (row = next++) < rows;) {
            // Another helper is worth starting only if a row remains for it: with two helpers, at
            // least four rows must be left, this one included.
            if (rows - row > helpers.size() + 1) {
                if (std::optional<ProcessorLease> lease = share.tryTakeOne()) {
                    // The lease moves into the thread's function, so the processor stays held
                    // while that helper claims rows.
                    helpers.emplace_back([&claimRows, held = std::move(*lease)] { claimRows(); });
                }
            }
            runRow(row);
        }
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qv
