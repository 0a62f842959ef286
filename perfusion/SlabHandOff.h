#pragma once
// The fit or the deconvolution of every voxel, handed to one worker process per slab of
// consecutive slices: the slabs go as raw files into the run's private scratch folder, the
// workers (MTTirelo, Dravik) start from the application folder's bin/, and their result files
// come back into CMTBUFF. The raw file routines here are the ones the workers use too, so both
// sides agree on every byte.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "perfusion/HemoraState.h"

namespace qv {

enum class WorkerStage { Fit, Deconvolution };

// `count` consecutive slices from `first`; `name` is the stem of its files: "ImgFile" and the
// slab index, or "ImgFileEof" for the slices left over.
struct Slab {
    int32_t first = 0;
    int32_t count = 0;
    std::string name;
    friend bool operator==(const Slab&, const Slab&) = default;
};

// Q regular slabs of trunc(Z / Q) slices each, then, when slices are left over, one more slab
// holding them. With fewer slices than slabs the regular slabs are empty and the last holds
// every slice.
std::vector<Slab> slabPartition(int32_t Z, int32_t Q);

// How many regular slabs a stage uses on nbcpu processors: the fit one per processor; the
// deconvolution the largest count not above nbcpu whose slabs hold at least two slices, and
// one slab of the whole volume when no count does (a single slice).
int32_t slabCount(WorkerStage stage, int32_t Z, int32_t nbcpu);

// The lock file of processor k in the working folder of a step's workers: the hand-off makes
// one per processor before it starts them and removes them after; a worker thread computes
// only while it holds one (see the workers' ProcessorShare).
std::string processorLockName(int32_t k);

// A safety net only: workers that have not all ended by then are stopped and the run fails.
inline constexpr std::chrono::milliseconds kWorkerTimeLimit = std::chrono::hours(2);

// Fills CMTBUFF for every voxel of slot vpos through the workers, on NBCPU processors: the fit
// from DCMIMPORTBUFFER and TTPBUFF, the deconvolution from CMTBUFF, BATBUFF and AIFBUFF. The
// first worker that fails to start, ends with a failure or a signal, or leaves a missing or
// wrongly sized result fails the whole step at once: the other workers are stopped and reaped,
// the step's files are removed and HemoraError is thrown. The same happens when `limit` passes.
void handOffToWorkers(HemoraState& state, int vpos, WorkerStage stage,
                      std::chrono::milliseconds limit = kWorkerTimeLimit);

// Number of values of X·Y·Z·T (any factor may be 1), when every size is at least 0 and the
// byte count of 4-byte values fits a signed 64-bit file size.
std::optional<int64_t> rawValueCount(int64_t X, int64_t Y, int64_t Z, int64_t T);

// Raw files: no header, values in the machine's (little-endian) order. The read takes a file
// of exactly `into.size()` bytes, no shorter and no longer; the write goes under a temporary
// name that is renamed once every byte is written, and any failure (a full disk) is reported.
// Both return an empty text on success, else the reason.
std::string readRawFile(const std::filesystem::path& path, std::span<std::byte> into);
std::string writeRawFile(const std::filesystem::path& path, std::span<const std::byte> bytes);

}  // namespace qv
