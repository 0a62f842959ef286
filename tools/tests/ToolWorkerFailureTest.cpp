// The tools' work shared among worker threads: a worker that cannot do its part (here because no
// thread can start, as when the system is short of memory or of threads) fails the tool with its
// message and a non-zero status, writing nothing, rather than ending the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

#include "support/FreshFolder.h"
#include "support/ThreadRefusal.h"
#include "tools/BetCommand.h"
#include "tools/FslVolumeStep.h"
#include "tools/McflirtCommand.h"
#include "tools/ProcessorCount.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

TEST(ToolWorkerFailure, AWorkerThatCannotRunFailsTheToolWithAMessageAndNoFile) {
    if (TNumCPULib::GETLOGICALCPUCOUNT() < 2) GTEST_SKIP() << "a single processor: the tools start no worker thread";
    struct Case {
        const char* tool;
        int32_t X, Y, Z, T;
        std::function<int(const std::string& in, const std::string& out, std::ostream& err)> run;
    };
    const std::vector<Case> cases = {
        // Several volumes, each registered by a worker.
        {"mcflirt", 16, 16, 8, 5,
         [](const std::string& in, const std::string& out, std::ostream& err) {
             return runMcflirt({"-in", in, "-o", out, "-cost", "mutualinfo"}, err);
         }},
        // More voxels than one compressed piece holds: the result is compressed by workers.
        {"bet", 128, 128, 72, 1,
         [](const std::string& in, const std::string& out, std::ostream& err) { return runBet({in, out, "-m"}, err); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        test::FreshFolder folder;
        const std::string in = (folder / "vol.img").string();
        std::vector<int16_t> voxels(static_cast<size_t>(c.X) * c.Y * c.Z * c.T);
        for (size_t i = 0; i < voxels.size(); ++i) voxels[i] = static_cast<int16_t>(100 + i % 97 * 7);
        ASSERT_EQ(writeAnalyzeVolume(in, voxels, c.X, c.Y, c.Z, c.T, 2, 2, 3), "");
        std::ostringstream err;
        int status = 0;
        {
            const test::RefusedThreads noThreads;
            EXPECT_NO_THROW(status = c.run(in, (folder / "out").string(), err));
        }
        EXPECT_NE(status, 0);
        EXPECT_EQ(err.str().rfind(std::string(c.tool) + ": ", 0), 0u) << err.str();
        EXPECT_FALSE(fs::exists(folder / "out.nii.gz"));
        EXPECT_FALSE(fs::exists(folder / "out_mask.nii.gz"));
    }
}

}  // namespace
}  // namespace qv
