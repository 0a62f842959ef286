// The rows of a worker's slab run on no more threads than the processors the perfusion
// program lends in the working folder, less those other workers hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "perfusion/SlabHandOff.h"
#include "workers/WorkerFiles.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "processor-share-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct Concurrency {
    std::atomic<int> active{0}, most{0};
    std::vector<std::atomic<int>> visits;
    explicit Concurrency(std::size_t rows) : visits(rows) {}
};

// Every row once; the most threads at work at the same moment.
void runRows(const SlabShape& shape, const ProcessorShare& share, Concurrency& c) {
    forEachSlabRow(shape, share, [&](std::size_t first, std::size_t) {
        const int now = ++c.active;
        for (int seen = c.most; now > seen && !c.most.compare_exchange_weak(seen, now);) {
        }
        // Long enough for other threads to join while this one works.
        for (int k = 0; k < 50; ++k) std::this_thread::yield();
        ++c.visits[first / static_cast<std::size_t>(shape.X)];
        --c.active;
    });
}

TEST(ProcessorShare, RowsRunOnNoMoreThreadsThanTheProcessorsLeftToThem) {
    const SlabShape shape{8, 40, 3, 1};
    const std::size_t rows = static_cast<std::size_t>(shape.Y * shape.Z);
    struct Case {
        int lent;          // lock files in the folder
        int heldByOthers;  // of them held by other workers
        int most;          // threads allowed
    };
    for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 1}, Case{3, 0, 3}, Case{4, 3, 1}, Case{8, 2, 6}}) {
        SCOPED_TRACE(std::to_string(c.lent) + " lent, " + std::to_string(c.heldByOthers) + " held by others");
        ScratchFolder folder;
        for (int k = 0; k < c.lent; ++k) std::ofstream(folder.path() / processorLockName(k));
        std::vector<int> held;
        for (int k = 0; k < c.heldByOthers; ++k) {
            const int fd = ::open((folder.path() / processorLockName(k)).c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            held.push_back(fd);
        }
        Concurrency seen(rows);
        runRows(shape, ProcessorShare::lentIn(folder.path().string()), seen);
        for (const int fd : held) ::close(fd);
        EXPECT_LE(seen.most, c.most);
        EXPECT_GE(seen.most, 1);
        EXPECT_TRUE(std::all_of(seen.visits.begin(), seen.visits.end(), [](const std::atomic<int>& v) { return v == 1; }));
        // Every processor is free again once the rows are done.
        for (int k = 0; k < c.lent; ++k) {
            const int fd = ::open((folder.path() / processorLockName(k)).c_str(), O_RDWR | O_CLOEXEC);
            EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "processor " << k;
            ::close(fd);
        }
    }
}

TEST(ProcessorShare, AFixedShareRunsOnAtMostItsThreadsAndRethrowsTheFirstFailure) {
    const SlabShape shape{8, 40, 3, 1};
    Concurrency seen(static_cast<std::size_t>(shape.Y * shape.Z));
    runRows(shape, ProcessorShare(3), seen);
    EXPECT_LE(seen.most, 3);
    EXPECT_TRUE(std::all_of(seen.visits.begin(), seen.visits.end(), [](const std::atomic<int>& v) { return v == 1; }));
    EXPECT_THROW(forEachSlabRow(shape, ProcessorShare(3),
                                [](std::size_t first, std::size_t) {
                                    if (first == 80) throw std::runtime_error("row 10");
                                }),
                 std::runtime_error);
}

}  // namespace
}  // namespace qv
