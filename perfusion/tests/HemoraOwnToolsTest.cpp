// The whole program with our own bet and mcflirt in the application folder's bin/: the
// preprocessing runs instead of being skipped, and the maps inside the head stay as they are
// without it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <memory>

#include "support/PerfusionPhantom.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::PhantomBlock;

// The standard blocks on one connected piece of non-enhancing tissue, surrounded by air, as
// brain extraction expects a head to be.
test::PhantomConfig headPhantom() {
    test::PhantomConfig c = test::PhantomConfig::standard();
    c.blocks.insert(c.blocks.begin(), PhantomBlock{8, 8, c.X - 16, c.Y - 16, false, 0.0, 1.0, 0.0});
    return c;
}

struct HemoraRun {
    test::TempFolder dir;
    test::Phantom phantom;
    test::ProgramRun program;
    explicit HemoraRun(bool withTools) {
        phantom = test::writePhantom(headPhantom(), dir.path());
        if (withTools)
            for (const char* tool : {"bet", "mcflirt"})
                fs::create_symlink(fs::path(QV_APP_BIN_DIR) / tool, phantom.appFolder / "bin" / tool);
        program = test::runHemoraProgram(phantom.appFolder, {phantom.indexFile.string()},
                                         {"HEMORA_CPU_COUNT=1", "HEMORA_RAW_MAPS=" + (dir.path() / "raw").string()});
    }
    std::vector<float> map(const std::string& name) const {
        const fs::path file = dir.path() / "raw" / (name + ".f32");
        std::vector<float> v(fs::file_size(file) / sizeof(float));
        std::ifstream(file, std::ios::binary)
            .read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
        return v;
    }
};

TEST(HemoraOwnTools, PreprocessingRunsAndKeepsTheMaps) {
    // Side by side: each run takes minutes in the sanitizer build on a busy machine.
    std::future<std::unique_ptr<HemoraRun>> plainRun =
        std::async(std::launch::async, [] { return std::make_unique<HemoraRun>(false); });
    const HemoraRun tools(true);
    const std::unique_ptr<HemoraRun> plainResult = plainRun.get();
    const HemoraRun& plain = *plainResult;
    ASSERT_EQ(plain.program.status, 0) << plain.program.output;
    ASSERT_EQ(tools.program.status, 0) << tools.program.output;
    const std::string& out = tools.program.output;
    EXPECT_EQ(out.find("not available"), std::string::npos) << out;
    EXPECT_NE(out.find("Performing Motion Correction...Done"), std::string::npos) << out;
    EXPECT_NE(out.find("Performing Brain Extraction...Done"), std::string::npos) << out;

    const test::PhantomConfig& c = tools.phantom.config;
    const int32_t X = c.X / 2, Y = c.Y / 2;
    for (const char* name : {"TTP", "BAT", "TMX", "CBV", "CBF", "MTT"}) {
        const std::vector<float> expected = plain.map(name), got = tools.map(name);
        ASSERT_EQ(got.size(), expected.size()) << name;
        int checked = 0;
        for (const PhantomBlock& b : c.blocks) {
            if (b.k == 0.0 || b.noiseHu != 0.0) continue;
            for (int32_t z = 0; z < c.Z; ++z)
                for (int32_t y = b.y0 / 2 + 3; y < (b.y0 + b.height) / 2 - 3; ++y)
                    for (int32_t x = b.x0 / 2 + 3; x < (b.x0 + b.width) / 2 - 3; ++x) {
                        const std::size_t at = (static_cast<std::size_t>(z) * Y + y) * X + x;
                        ASSERT_NEAR(got[at], expected[at], 0.02 * std::abs(expected[at]) + 1e-3)
                            << name << " at " << x << "," << y << "," << z;
                        ++checked;
                    }
        }
        EXPECT_GT(checked, 3 * 26 * 26) << name;
    }
}

}  // namespace
}  // namespace qv
