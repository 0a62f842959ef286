// The perfusion program's hand-off to its worker processes: the slab partition, maps that do
// not depend on the number of processors, and workers that fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "perfusion/MapExport.h"
#include "perfusion/PipelineDriver.h"
#include "perfusion/SeriesOrdering.h"
#include "perfusion/SlabHandOff.h"
#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(SlabPartition, SlabsOfBothStages) {
    struct Case {
        WorkerStage stage;
        int32_t Z, nbcpu;
        int32_t regular, perSlab;  // regular slabs and their slices
        int32_t remainder;         // slices of the remainder slab, 0: none
    };
    const Case cases[] = {
        {WorkerStage::Fit, 20, 8, 8, 2, 4},
        {WorkerStage::Deconvolution, 20, 8, 8, 2, 4},
        {WorkerStage::Fit, 13, 8, 8, 1, 5},
        {WorkerStage::Deconvolution, 13, 8, 6, 2, 1},
        {WorkerStage::Fit, 5, 8, 8, 0, 5},   // eight empty slabs
        {WorkerStage::Deconvolution, 5, 8, 2, 2, 1},
        {WorkerStage::Fit, 16, 8, 8, 2, 0},  // no remainder
        {WorkerStage::Deconvolution, 3, 2, 1, 3, 0},
        {WorkerStage::Deconvolution, 1, 8, 1, 1, 0},  // a single slice: one slab of it
        {WorkerStage::Fit, 1, 2, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Z " + std::to_string(c.Z) + ", " + std::to_string(c.nbcpu) + " processors, " +
                     (c.stage == WorkerStage::Fit ? "fit" : "deconvolution"));
        std::vector<Slab> expected;
        for (int32_t i = 0; i < c.regular; ++i) expected.push_back({i * c.perSlab, c.perSlab, "ImgFile" + std::to_string(i)});
        if (c.remainder > 0) expected.push_back({c.Z - c.remainder, c.remainder, "ImgFileEof"});
        EXPECT_EQ(slabPartition(c.Z, slabCount(c.stage, c.Z, c.nbcpu)), expected);
    }
}

// The built workers, linked into an application folder's bin/ as the perfusion program finds them.
void linkWorkers(const fs::path& appFolder) {
    fs::create_directories(appFolder / "bin");
    for (const char* worker : {"MTTirelo", "Dravik"}) {
        fs::create_symlink(fs::path(QV_APP_BIN_DIR) / worker, appFolder / "bin" / worker);
    }
}

// A small series: two arteries and three kinds of tissue.
test::PhantomConfig smallPhantom(int32_t Z) {
    test::PhantomConfig c;
    c.X = 72;
    c.Y = 52;
    c.Z = Z;
    c.T = 30;
    c.arrival = 5.5;
    c.sliceMarkHu = 3;
    c.blocks = {
        {4, 4, 12, 12, false, 0.10, 2.0, 0.0},
        {20, 4, 12, 12, false, 0.20, 8.0 / 3.0, 0.0},
        {36, 4, 12, 12, false, 0.10, 2.0, 2.0},
        {52, 4, 12, 12, false, 0.0, 1.0, 0.0, 60.0},
        {8, 28, 20, 20, true},
        {44, 28, 20, 20, true},
    };
    return c;
}

std::vector<std::byte> mapBytes(const HemoraState& s) {
    std::vector<std::byte> bytes;
    for (const std::vector<float>* map : {&s.TTPBUFF, &s.BATBUFF, &s.TMAXBUFF, &s.CBVBUFF, &s.CBFBUFF, &s.MTTBUFF}) {
        const auto b = std::as_bytes(std::span<const float>(*map));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    return bytes;
}

// The first n slices of the prepared volume, as if the series had only those (a series of one
// slice cannot be told from one of many slices and one frame when it is loaded).
HemoraState firstSlices(const HemoraState& prepared, int32_t n) {
    HemoraState s = prepared;
    VolumeSlot& v = s.VISUALVOL[4];
    const std::size_t slice = static_cast<std::size_t>(v.sliceVoxels());
    std::vector<int16_t> kept;
    for (int32_t t = 0; t < v.TDIM; ++t) {
        const auto from = prepared.DCMIMPORTBUFFER.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(t) * v.ZDIM * slice);
        kept.insert(kept.end(), from, from + static_cast<std::ptrdiff_t>(n * slice));
    }
    v.ZDIM = n;
    v.DATA = kept;
    s.DCMIMPORTBUFFER = std::move(kept);
    return s;
}

TEST(SlabHandOff, MapsAreTheSameWhateverTheNumberOfProcessors) {
    test::TempFolder dir;
    const test::Phantom phantom = test::writePhantom(smallPhantom(20), dir.path());
    linkWorkers(phantom.appFolder);
    std::ostringstream out;
    const HemoraState prepared = test::preparedPhantom(phantom, out);
    ASSERT_EQ(prepared.VISUALVOL[4].ZDIM, 20);

    for (const int32_t Z : {1, 5, 13, 20}) {
        SCOPED_TRACE("Z = " + std::to_string(Z));
        std::vector<std::byte> single;
        for (const int32_t cpus : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(cpus) + " processors");
            HemoraState state = firstSlices(prepared, Z);
            state.NBCPU = cpus;
            // A thread of its own starts with the numerical library's settings of a new process.
            std::thread([&] { computePerfusionMaps(state); }).join();
            // The hand-off leaves nothing of its own in the run's scratch folder.
            if (!state.scratchFolder.empty() && fs::exists(state.scratchFolder)) {
                EXPECT_TRUE(fs::is_empty(state.scratchFolder));
            }
            EMPTYTEMPDIR(state);
            if (cpus == 1) {
                single = mapBytes(state);
                // Not vacuous: the tissue has blood volume and transit time.
                EXPECT_GT(*std::max_element(state.CBVBUFF.begin(), state.CBVBUFF.end()), 0.5f);
                EXPECT_GT(*std::max_element(state.MTTBUFF.begin(), state.MTTBUFF.end()), 0.5f);
            } else {
                EXPECT_TRUE(mapBytes(state) == single);
            }
        }
    }
}

// Stand-in workers: shell scripts in bin/ that note their process id, then misbehave.
class FailingWorkers : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = dir_.path() / "app";
        fs::create_directories(app_ / "bin");
        pids_ = dir_.path() / "pids";
    }
    void standIn(const std::string& name, const std::string& body) {
        const fs::path script = app_ / "bin" / name;
        std::ofstream(script) << "#!/bin/sh\necho $$ >> '" << pids_.string() << "'\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // Every stand-in that was started has ended and been reaped.
    void expectNoneRunning() {
        std::ifstream in(pids_);
        int pid = 0, count = 0;
        while (in >> pid) {
            ++count;
            errno = 0;
            EXPECT_EQ(::kill(pid, 0), -1) << "stand-in " << pid << " still exists";
            EXPECT_EQ(errno, ESRCH);
        }
        EXPECT_GT(count, 0);
    }
    // A volume of 4 x 3 x 6 voxels and 12 frames, every voxel in range.
    HemoraState smallState(int32_t cpus) {
        HemoraState s;
        s.out = &out_;
        s.APPFOLDERPATH = app_.string() + "/";
        s.NBCPU = cpus;
        VolumeSlot& v = s.VISUALVOL[4];
        v.XDIM = 4, v.YDIM = 3, v.ZDIM = 6, v.TDIM = 12;
        s.DCMIMPORTBUFFER.assign(static_cast<std::size_t>(v.seriesVoxels()), 100);
        s.VLOWDISPTHR = 0;
        s.VHIGHDISPTHR = 2048;
        s.PERFOFFSET = 2;
        s.TTPBUFF.assign(static_cast<std::size_t>(v.volumeVoxels()), 5.0f);
        s.BATBUFF = s.TTPBUFF;
        s.AIFBUFF.assign(12, 1.0f);
        s.CMTBUFF.assign(static_cast<std::size_t>(v.seriesVoxels()), 0.0f);
        return s;
    }

    test::TempFolder dir_;
    fs::path app_, pids_;
    std::ostringstream out_;
};

TEST_F(FailingWorkers, AnyFailedSlabFailsTheStepAndStopsTheOtherWorkers) {
    struct Case {
        const char* what;
        std::string script;
        std::chrono::milliseconds limit;
    };
    const Case cases[] = {
        {"a crash", "kill -SEGV $$", std::chrono::minutes(2)},
        {"a failure status", "exit 3", std::chrono::minutes(2)},
        {"a short result", "printf abc > \"$(basename \"$1\" .img)-gf.cmt\"", std::chrono::minutes(2)},
        {"a long result", "head -c 100000 /dev/zero > \"$(basename \"$1\" .img)-gf.cmt\"", std::chrono::minutes(2)},
        {"success without a result", "exit 0", std::chrono::minutes(2)},
        // The others hang: the step must not wait for them.
        {"one crash among hanging workers", "case \"$1\" in *ImgFile1.img) kill -SEGV $$;; esac\nexec sleep 600",
         std::chrono::minutes(2)},
        {"all hang: the time limit", "exec sleep 600", std::chrono::milliseconds(1500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(pids_);
        standIn("MTTirelo", c.script);
        HemoraState state = smallState(3);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(handOffToWorkers(state, 4, WorkerStage::Fit, c.limit), HemoraError);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        expectNoneRunning();
        ASSERT_FALSE(state.scratchFolder.empty());
        EXPECT_TRUE(fs::is_empty(state.scratchFolder));
        EMPTYTEMPDIR(state);
    }
    fs::remove(app_ / "bin" / "MTTirelo");
    HemoraState state = smallState(2);
    EXPECT_THROW(handOffToWorkers(state, 4, WorkerStage::Fit), HemoraError);
    EXPECT_TRUE(fs::is_empty(state.scratchFolder));
    EMPTYTEMPDIR(state);
}

TEST_F(FailingWorkers, TheProgramEndsWithAnErrorAndWritesNoMaps) {
    const test::Phantom phantom = test::writePhantom(smallPhantom(3), dir_.path() / "series");
    app_ = phantom.appFolder;
    for (const std::string& script : {std::string("kill -SEGV $$"), std::string("exit 0")}) {
        SCOPED_TRACE(script);
        fs::remove(pids_);
        standIn("MTTirelo", script);
        const test::ProgramRun run = test::runHemoraProgram(phantom.appFolder, {phantom.indexFile.string()},
                                                            {"HEMORA_CPU_COUNT=2"});
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("MTTirelo"), std::string::npos) << run.output;
        expectNoneRunning();
        EXPECT_FALSE(fs::exists(phantom.appFolder / "Temp"));
        std::size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(phantom.storeFolder)) files += e.is_regular_file();
        EXPECT_EQ(files, 0u);
    }
}

}  // namespace
}  // namespace qv
