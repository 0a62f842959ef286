/*
 * Splits a volume into slabs of slices, hands each to a separate worker process through raw files
 * in a scratch folder, and gathers the results in state.CMTBUFF. handOffToWorkers writes the
 * shared files, then writes each slab and starts its worker, and finally polls all workers until
 * their results are read back, one fails or the time runs out. The raw files carry no header, so
 * their sizes must agree with the dimensions passed as arguments. Each path is registered for
 * removal before the file is written, so a failed step cleans up too.
 */
#include "perfusion/SlabHandOff.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <system_error>
#include <thread>

#include "common/AtomicFileWrite.h"
#include "perfusion/MapExport.h"
#include "perfusion/TimingMaps.h"
#include "tools/ProcessLauncher.h"

namespace qv {

// The files are little-endian by definition; they are written as the values lie in memory.
static_assert(std::endian::native == std::endian::little);

// Cuts Z slices into Q equal slabs plus a remainder, so there may be Q + 1 of them. Z = 10 and Q =
// 4 give four slabs of 2 and ImgFileEof with 2 slices from slice 8; with Z below Q the numbered
// slabs are empty and the remainder holds everything.
std::vector<Slab> slabPartition(int32_t Z, int32_t Q) {
    std::vector<Slab> slabs;
    if (Z < 0 || Q < 1) return slabs;
    const int32_t S = Z / Q;
    for (int32_t i = 0; i < Q; ++i) slabs.push_back({i * S, S, "ImgFile" + std::to_string(i)});
    if (int64_t{Q} * S < Z) slabs.push_back({Q * S, Z - Q * S, "ImgFileEof"});
    return slabs;
}

std::string processorLockName(int32_t k) { return "processor" + std::to_string(k) + ".lock"; }

int32_t slabCount(WorkerStage stage, int32_t Z, int32_t nbcpu) {
    int32_t q = std::max(nbcpu, 1);
    // The fit uses the processor count as it is. Otherwise the count falls until each slab has two
    // slices or one slab is left: 7 slices on 4 processors give 3, as 7 / 4 is 1 and 7 / 3 is 2.
    if (stage == WorkerStage::Fit) return q;
    while (q > 1 && Z / q < 2) --q;
    return q;
}

std::optional<int64_t> rawValueCount(int64_t X, int64_t Y, int64_t Z, int64_t T) {
    if (X < 0 || Y < 0 || Z < 0 || T < 0) return std::nullopt;
    // A quarter of the 64-bit range leaves room to multiply the count by the 4 bytes of a float.
    constexpr int64_t kMaxValues = INT64_MAX / 4;
    int64_t n = 1;
    for (int64_t f : {X, Y, Z, T}) {
        // Dividing the limit finds an overflow before the multiplication could cause it; a factor
        // of 0 skips the division and makes the count 0.
        if (f != 0 && n > kMaxValues / f) return std::nullopt;
        n *= f;
    }
    return n;
}

// Returns an empty text on success, otherwise the reason. The size must match exactly, because a
// headerless file gives no other sign of a wrong shape.
std::string readRawFile(const std::filesystem::path& path, std::span<std::byte> into) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "Unable to open file \"" + path.string() + "\": " + std::generic_category().message(errno);
    struct stat st {};
    std::string error;
    if (::fstat(fd, &st) != 0) {
        error = "Unable to read file \"" + path.string() + "\": " + std::generic_category().message(errno);
    } else if (static_cast<uint64_t>(st.st_size) != into.size()) {
        error = "The file \"" + path.string() + "\" holds " + std::to_string(st.st_size) + " bytes instead of " +
                std::to_string(into.size());
    }
    std::size_t done = 0;
    while (error.empty() && done < into.size()) {
        // A read may deliver less than asked or be interrupted by a signal, so the loop goes on
        // from the bytes already there; 0 before the buffer is full means that the file shrank
        // after its size was taken.
        const ssize_t n = ::read(fd, into.data() + done, into.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = "Unable to read file \"" + path.string() + "\": " + std::generic_category().message(errno);
        else if (n == 0) error = "The file \"" + path.string() + "\" ended early";
        else done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return error;
}

std::string writeRawFile(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    const std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const std::string error = writeFileAtomically(path.string(), {raw});
    if (error.empty()) return {};
    return "Unable to write file \"" + path.string() + "\": " + error;
}

namespace {

template <typename T>
std::span<const std::byte> bytesOf(const std::vector<T>& v) {
    return std::as_bytes(std::span<const T>(v));
}

// The step's files, removed however the step ends.
class StepFiles {
public:
    // Errors are ignored here, since the destructor may run while an exception unwinds and a
    // worker may not have written its result.
    ~StepFiles() {
        std::error_code ec;
        for (const auto& f : files_) std::filesystem::remove(f, ec);
    }
    // The returned reference lasts only until the next add, which may move the vector's storage; a
    // path needed longer must be copied.
    const std::filesystem::path& add(std::filesystem::path f) { return files_.emplace_back(std::move(f)); }

private:
    std::vector<std::filesystem::path> files_;
};

// The list is sized before the first start, so stopAll also meets entries whose child was never
// started.
struct RunningSlab {
    Slab slab;
    std::filesystem::path result;
    ChildProcess child;
    bool collected = false;
};

// Stops every worker still running; each is reaped before this returns.
void stopAll(std::vector<RunningSlab>& running) {
    // Signalling all workers before waiting for the first lets them shut down side by side instead
    // of in turn.
    for (RunningSlab& r : running) {
        if (r.child.running()) ::kill(r.child.pid(), SIGTERM);
    }
    for (RunningSlab& r : running) r.child.stop(std::chrono::seconds(2));
}

std::string endText(const ExitStatus& status) {
    if (status.signal != 0) return "was ended by signal " + std::to_string(status.signal);
    return "ended with status " + std::to_string(status.exitCode);
}

}  // namespace

// Blocks until all slabs are back or throws HemoraError; after a throw, CMTBUFF may already hold
// some slabs' results. In the stage that is not the fit, CMTBUFF is input as well as output, which
// works because all slab inputs are written before the first result is copied back.
void handOffToWorkers(HemoraState& state, int vpos, WorkerStage stage, std::chrono::milliseconds limit) {
    const VolumeSlot& s = state.VISUALVOL[static_cast<std::size_t>(vpos)];
    const int32_t X = s.XDIM, Y = s.YDIM, Z = s.ZDIM, T = s.TDIM;
    const bool fit = stage == WorkerStage::Fit;
    const std::string workerName = fit ? "MTTirelo" : "Dravik";
    const std::filesystem::path program = std::filesystem::path(state.APPFOLDERPATH) / "bin" / workerName;
    const std::filesystem::path folder = scratchFolder(state);
    const std::size_t sliceSize = static_cast<std::size_t>(X) * Y;
    const std::size_t volumeSize = sliceSize * Z;
    // Resizing keeps the curves that the other stage reads below and zeroes only added elements.
    state.CMTBUFF.resize(volumeSize * T, 0.0f);

    StepFiles files;
    if (!fit) {
        // The fit does not need the arterial curve.
        const std::string error = writeRawFile(files.add(folder / "aif.img"), bytesOf(state.AIFBUFF));
        if (!error.empty()) throw HemoraError(error);
    }

    // The workers together compute on at most NBCPU threads.
    for (int32_t k = 0; k < std::max(state.NBCPU, 1); ++k) {
        const std::string error = writeRawFile(files.add(folder / processorLockName(k)), {});
        if (!error.empty()) throw HemoraError(error);
    }

    const std::vector<Slab> slabs = slabPartition(Z, slabCount(stage, Z, state.NBCPU));
    std::vector<RunningSlab> running(slabs.size());
    // The workers must be stopped before the throw, because unwinding removes the files they work
    // on.
    const auto failStep = [&](const std::string& message) {
        stopAll(running);
        throw HemoraError(message);
    };
    for (std::size_t k = 0; k < slabs.size(); ++k) {
        const Slab& slab = slabs[k];
        const std::size_t n = static_cast<std::size_t>(slab.count);
        std::vector<int16_t> samples;
        std::vector<float> curves;
        std::vector<float> companion(n * sliceSize, 0.0f);
        if (fit) samples.assign(n * T * sliceSize, 0);
        else curves.assign(n * T * sliceSize, 0.0f);
        const std::vector<float>& timing = fit ? state.TTPBUFF : state.BATBUFF;
        for (std::size_t zs = 0; zs < n; ++zs) {
            const int32_t z = slab.first + static_cast<int32_t>(zs);
            for (int32_t y = 0; y < Y; ++y) {
                for (int32_t x = 0; x < X; ++x) {
                    const std::size_t at = mapIndex(s, z, y, x);
                    // A voxel that fails the test in the first frame stays 0 at all time points
                    // and in the companion file.
                    if (!state.inRange(state.DCMIMPORTBUFFER[at])) continue;
                    const std::size_t inSlice = static_cast<std::size_t>(y) * X + x;
                    companion[zs * sliceSize + inSlice] = timing[at];
                    for (int32_t t = 0; t < T; ++t) {
                        // Slab files store all time points of a slice together, while the volume
                        // buffers store all slices of a time point together. With T = 40, slice 1
                        // at time 3 is plane 1·40 + 3 = 43 of the slab.
                        const std::size_t out = (zs * T + t) * sliceSize + inSlice;
                        const std::size_t in = at + static_cast<std::size_t>(t) * volumeSize;
                        if (fit) samples[out] = state.DCMIMPORTBUFFER[in];
                        else curves[out] = state.CMTBUFF[in];
                    }
                }
            }
        }
        const std::filesystem::path slabFile = files.add(folder / (slab.name + ".img"));
        std::string error = writeRawFile(slabFile, fit ? bytesOf(samples) : bytesOf(curves));
        if (error.empty()) error = writeRawFile(files.add(folder / (slab.name + (fit ? ".ttp" : ".bat"))), bytesOf(companion));
        if (!error.empty()) failStep(error);

        RunningSlab& r = running[k];
        r.slab = slab;
        r.result = files.add(folder / (slab.name + (fit ? "-gf.cmt" : "-deconv.cmt")));
        ProcessOptions options;
        options.program = program.string();
        // The arguments are positional. The slab's own slice count is passed instead of Z,
        // matching the size of the file.
        options.arguments = {slabFile.string(),           std::to_string(X),
                             std::to_string(Y),           std::to_string(slab.count),
                             std::to_string(T),           std::to_string(state.PERFOFFSET),
                             std::to_string(state.VLOWDISPTHR), std::to_string(state.VHIGHDISPTHR),
                             fit ? "CT" : "T1"};
        options.workingFolder = folder.string();
        options.output = ChildOutput::Discard;
        if (!r.child.start(options)) failStep("Unable to start " + workerName + ": " + r.child.error());
        if (fit) state.write(".");
    }

    // Every worker is watched at once, so that the first failure ends the step without
    // waiting for the slabs before it.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (std::size_t left = running.size(); left > 0;) {
        for (RunningSlab& r : running) {
            // A true poll means that the worker is still running.
            if (r.collected || r.child.poll()) continue;
            r.collected = true;
            --left;
            if (!r.child.status().ok()) {
                failStep("The worker " + workerName + " of " + r.slab.name + " " + endText(r.child.status()));
            }
            const std::size_t n = static_cast<std::size_t>(r.slab.count);
            std::vector<float> result(n * T * sliceSize);
            const std::string error = readRawFile(r.result, std::as_writable_bytes(std::span<float>(result)));
            if (!error.empty()) failStep("The worker " + workerName + " of " + r.slab.name + " left no complete result: " + error);
            for (std::size_t zs = 0; zs < n; ++zs) {
                for (int32_t t = 0; t < T; ++t) {
                    // This undoes the slab layout plane by plane: with Z = 10, slice 1 of a slab
                    // starting at 4 goes at time 2 to plane 2·10 + 4 + 1 = 25.
                    const float* from = result.data() + (zs * T + t) * sliceSize;
                    float* to = state.CMTBUFF.data() + static_cast<std::size_t>(t) * volumeSize +
                                (static_cast<std::size_t>(r.slab.first) + zs) * sliceSize;
                    std::copy(from, from + sliceSize, to);
                }
            }
            if (fit) state.write(".");
        }
        // Leaving before the deadline test keeps a step that has just finished from being reported
        // as late.
        if (left == 0) break;
        if (std::chrono::steady_clock::now() > deadline) {
            failStep("The " + workerName + " workers did not finish within " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " seconds");
        }
        // The pause leaves the processor to the workers between rounds of polling.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace qv
