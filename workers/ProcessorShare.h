#pragma once
// The threads that may compute one worker's rows. The perfusion program lends the workers of a
// step its processors as lock files in their working folder, one per processor
// (processorLockName); a thread computes only while it holds one, so the workers of a step
// together never run more threads than there are processors, and a worker whose slab is
// longer takes the processors that the others leave when they end. Without the files (a
// worker started by hand) a worker computes on one thread.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace qv {

// One processor held until destruction.
class ProcessorLease {
public:
    ProcessorLease() = default;
    ProcessorLease(ProcessorLease&& other) noexcept;
    ProcessorLease& operator=(ProcessorLease&& other) noexcept;
    ~ProcessorLease();

private:
    friend class ProcessorShare;
    int fd_ = -1;  // the held lock file, or
    std::shared_ptr<std::atomic<int>> countedIn_;  // the count of a fixed share
};

class ProcessorShare {
public:
    // Exactly `threads` threads (at least one), with no lock files.
    ProcessorShare(int threads);  // NOLINT(google-explicit-constructor): a count is a share
    // The processors lent in `folder`; one thread when none are.
    static ProcessorShare lentIn(const std::string& folder);

    // For the first thread: waits until a processor is free.
    ProcessorLease waitForOne() const;
    // For another thread: a free processor, if there is one now.
    std::optional<ProcessorLease> tryTakeOne() const;

private:
    ProcessorShare() = default;
    std::string folder_;  // empty: a fixed share
    int processors_ = 1;
    std::shared_ptr<std::atomic<int>> taken_;  // threads of a fixed share at work
};

}  // namespace qv
