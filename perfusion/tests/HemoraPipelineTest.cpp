// The whole program on the synthetic perfusion series: exit status, the six map series as
// DICOM files in the staging folder, and the timing maps in the block interiors.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "common/DicomUids.h"
#include "common/DicomWriter.h"
#include "common/IndexSort.h"
#include "common/tests/support/DicomValidation.h"
#include "perfusion/MapExport.h"
#include "support/PerfusionPhantom.h"
#include "tools/ProcessLauncher.h"

namespace qv {
namespace {

using test::Phantom;
using test::PhantomBlock;

struct PipelineRun {
    test::TempFolder dir;
    Phantom phantom;
    test::ProgramRun program;
    std::filesystem::path rawFolder;
};

// One run shared by the tests of this file: the program is the slow part.
class HemoraPipeline : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = new PipelineRun;
        run_->phantom = test::writePhantom(test::PhantomConfig::standard(), run_->dir.path());
        run_->rawFolder = run_->dir.path() / "raw";
        run_->program = test::runHemoraProgram(run_->phantom.appFolder, {run_->phantom.indexFile.string()},
                                               {"HEMORA_CPU_COUNT=1", "HEMORA_RAW_MAPS=" + run_->rawFolder.string()});
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    static PipelineRun& sharedRun() { return *run_; }
    static PipelineRun* run_;
};
PipelineRun* HemoraPipeline::run_ = nullptr;

std::vector<float> readRaw(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> v(std::filesystem::file_size(file) / sizeof(float));
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
    return v;
}

// The element values dcmdump prints for one file: tag -> value text.
std::map<std::string, std::string> dump(const std::string& file,
                                        const std::vector<std::string>& tags = {"0020,000e", "0020,0011", "0020,0013",
                                                                                "0020,0032", "0020,0037", "0008,0018",
                                                                                "0008,103e", "0020,000d", "0020,0052",
                                                                                "0028,0010", "0028,0011"}) {
    ProcessOptions o;
    o.program = "dcmdump";
    o.arguments = {"-Un"};
    for (const std::string& tag : tags) o.arguments.insert(o.arguments.end(), {"+P", tag});
    o.arguments.push_back(file);
    o.output = ChildOutput::Relay;
    std::map<std::string, std::string> values;
    const std::regex line(R"(^\((\w{4},\w{4})\) \w\w \[?([^\]#]*)\]?)");
    o.onLine = [&](const std::string& l) {
        std::smatch m;
        if (std::regex_search(l, m, line)) {
            std::string v = m[2];
            while (!v.empty() && v.back() == ' ') v.pop_back();
            values[m[1]] = v;
        }
    };
    const RunResult r = runProcess(o, std::chrono::seconds(30));
    EXPECT_TRUE(r.ok()) << file;
    return values;
}

TEST_F(HemoraPipeline, RunsToTheEndAndWritesSixMapSeries) {
    PipelineRun& run = sharedRun();
    ASSERT_EQ(run.program.status, 0) << run.program.output;
    const std::string& out = run.program.output;
    for (const char* step : {"Process started at: ", "Loading Volume...Done", "Scaling Size...Done", "Computing TTP...Done",
                             "Exporting MTT map...", "Process ended at: "}) {
        EXPECT_NE(out.find(step), std::string::npos) << step << "\n" << out;
    }
    // Without bet and mcflirt in bin/: their messages, and the run goes on.
    EXPECT_NE(out.find("Motion Correction not available in this free distribution."), std::string::npos);
    EXPECT_NE(out.find("Brain Extraction not available in this free distribution."), std::string::npos);
    // Nothing is left in the scratch folder.
    EXPECT_FALSE(std::filesystem::exists(run.phantom.appFolder / "Temp"));

    const test::PhantomConfig& c = run.phantom.config;
    const std::map<std::string, int> numbers = {{"TTP", 751}, {"BAT", 752}, {"TMX", 758},
                                                {"CBV", 754}, {"CBF", 755}, {"MTT", 756}};
    std::set<std::string> uids;
    std::set<std::string> studies, frames;
    for (const auto& [name, number] : numbers) {
        for (int32_t n = 1; n <= c.Z; ++n) {
            const auto file = run.phantom.storeFolder / ("PHANTOM_PERFUSION-20240102-" + name + "-" + std::to_string(n) + ".dcm");
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            auto v = dump(file.string());
            EXPECT_EQ(v["0020,0011"], std::to_string(number));
            EXPECT_EQ(v["0020,0013"], std::to_string(n));
            EXPECT_EQ(v["0008,103e"], name);
            EXPECT_EQ(v["0028,0010"], std::to_string(c.Y));
            EXPECT_EQ(v["0028,0011"], std::to_string(c.X));
            const double z = c.firstPosition + (n - 1) * c.sliceMm;
            EXPECT_EQ(v["0020,0032"], "-60.000000\\-40.000000\\" + dicomFixedText(z, 6));
            EXPECT_EQ(v["0020,0037"], "1.000000\\0.000000\\0.000000\\0.000000\\1.000000\\0.000000");
            for (const char* tag : {"0008,0018", "0020,000e", "0020,000d", "0020,0052"}) {
                EXPECT_TRUE(isValidUid(v[tag])) << tag << " " << v[tag];
            }
            EXPECT_TRUE(uids.insert(v["0008,0018"]).second) << "SOP instance UID repeated";
            uids.insert(v["0020,000e"] + "/series");
            studies.insert(v["0020,000d"]);
            frames.insert(v["0020,0052"]);
        }
        // Exactly one file per slice of that map.
        int files = 0;
        for (const auto& e : std::filesystem::directory_iterator(run.phantom.storeFolder)) {
            files += e.path().filename().string().find("-" + name + "-") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(files, c.Z) << name;
    }
    // One study and frame of reference, the source series', and six series.
    EXPECT_EQ(studies, std::set<std::string>{std::string(GENERATEDUIDROOT) + ".77.1"});
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(uids.size(), 6u * c.Z + 6u);
}

// Every map is a valid CT image in the source's study: the validator finds no error; the study
// keeps its date and time, the export dates the maps' series; the values are no Hounsfield
// units.
TEST_F(HemoraPipeline, EveryMapIsAValidCtImageInTheSourceStudy) {
    PipelineRun& run = sharedRun();
    ASSERT_EQ(run.program.status, 0) << run.program.output;
    auto source = dump(run.phantom.files.front(), {"0008,0020", "0008,0030"});
    ASSERT_FALSE(source["0008,0030"].empty());
    const std::regex date(R"(\d{8})"), time(R"(\d{6})");
    for (const std::string name : {"TTP", "BAT", "TMX", "CBV", "CBF", "MTT"}) {
        SCOPED_TRACE(name);
        const std::string file = (run.phantom.storeFolder / ("PHANTOM_PERFUSION-20240102-" + name + "-1.dcm")).string();
        const std::vector<std::string> errors = test::iodErrors(file);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        auto v = dump(file, {"0008,0008", "0008,0016", "0008,0020", "0008,0021", "0008,0022", "0008,0023", "0008,0030",
                             "0008,0031", "0008,0032", "0008,0033", "0028,1054"});
        EXPECT_EQ(v["0008,0016"], "1.2.840.10008.5.1.4.1.1.2");
        EXPECT_EQ(v["0008,0008"], "DERIVED\\SECONDARY\\AXIAL");
        EXPECT_EQ(v["0008,0020"], source["0008,0020"]);
        EXPECT_EQ(v["0008,0030"], source["0008,0030"]);
        EXPECT_TRUE(std::regex_match(v["0008,0021"], date)) << v["0008,0021"];
        EXPECT_NE(v["0008,0021"], source["0008,0020"]);
        for (const char* tag : {"0008,0022", "0008,0023"}) EXPECT_EQ(v[tag], v["0008,0021"]) << tag;
        for (const char* tag : {"0008,0031", "0008,0032", "0008,0033"})
            EXPECT_TRUE(std::regex_match(v[tag], time)) << tag << " " << v[tag];
        EXPECT_EQ(v["0028,1054"], "US");
    }
}

// TTP and BAT of the voxels whose 7 x 7 neighbourhood on the half-size grid lies inside one
// block: smoothing and halving leave those curves uniform.
TEST_F(HemoraPipeline, TimingMapsExactInBlockInteriors) {
    PipelineRun& run = sharedRun();
    ASSERT_EQ(run.program.status, 0) << run.program.output;
    const test::PhantomConfig& c = run.phantom.config;
    const std::vector<float> ttp = readRaw(run.rawFolder / "TTP.f32");
    const std::vector<float> bat = readRaw(run.rawFolder / "BAT.f32");
    const int32_t X = c.X / 2, Y = c.Y / 2;
    ASSERT_EQ(ttp.size(), static_cast<std::size_t>(X) * Y * c.Z);
    int checked = 0;
    for (const PhantomBlock& b : c.blocks) {
        if (b.noiseHu != 0.0) continue;
        // The expected curve: the phantom's values through the smoothing of a uniform region.
        std::vector<float> e(static_cast<std::size_t>(c.T));
        const int16_t s0 = test::smoothedUniform(run.phantom.at(0, 0, b.y0, b.x0));
        for (int32_t t = 0; t < c.T; ++t) {
            e[static_cast<std::size_t>(t)] = float(test::smoothedUniform(run.phantom.at(t, 0, b.y0, b.x0)) - s0);
        }
        const int32_t peak = DecSortIndex(e)[0];
        int32_t arrival = 0;
        while (arrival < peak && e[static_cast<std::size_t>(arrival)] < 0.33L * e[static_cast<std::size_t>(peak)]) ++arrival;
        for (int32_t z = 0; z < c.Z; ++z) {
            for (int32_t y = b.y0 / 2 + 3; y < (b.y0 + b.height) / 2 - 3; ++y) {
                for (int32_t x = b.x0 / 2 + 3; x < (b.x0 + b.width) / 2 - 3; ++x) {
                    const std::size_t at = (static_cast<std::size_t>(z) * Y + y) * X + x;
                    ASSERT_EQ(ttp[at], float(peak)) << "block at " << b.x0 << "," << b.y0 << " voxel " << x << "," << y;
                    ASSERT_EQ(bat[at], float(arrival)) << "block at " << b.x0 << "," << b.y0;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 3 * 26 * 26);
    // Air is out of range: 0 in every map.
    EXPECT_EQ(ttp[0], 0.0f);
    EXPECT_EQ(bat[static_cast<std::size_t>(X) * 5 + X / 2], 0.0f);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A series without enhancement has no arterial input: a clear message, no maps, a failure status.
TEST(HemoraPipelineFailures, SeriesWithoutEnhancementWritesNoMaps) {
    test::TempFolder dir;
    test::PhantomConfig c = test::PhantomConfig::standard();
    c.Z = 1;
    c.T = 12;
    c.blocks = {{16, 16, 64, 64, false, 0.0, 1.0, 0.0}};
    const Phantom p = test::writePhantom(c, dir.path());
    // The desktop program's own scratch file in the shared Temp/ folder.
    std::filesystem::create_directories(p.appFolder / "Temp");
    std::ofstream(p.appFolder / "Temp" / "vol.img") << "manager";
    const auto run = test::runHemoraProgram(p.appFolder, {p.indexFile.string()}, {"HEMORA_CPU_COUNT=1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("No arterial input function found"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Process ended at: "), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(p.storeFolder));
    // Only the program's own files are gone.
    std::vector<std::filesystem::path> left;
    for (const auto& e : std::filesystem::directory_iterator(p.appFolder / "Temp")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{"vol.img"});
}

}  // namespace
}  // namespace qv
