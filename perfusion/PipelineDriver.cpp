/*
 * Runs a whole perfusion computation, from the folder settings to the exported maps, with
 * HemoraState carrying all data between steps. The folders are settled and the store folder
 * checked first, then the series is sorted and loaded into slot 0, reduced into slot 4 and turned
 * into six maps there. Each map is finally enlarged to slot 0's grid and exported. A failing step
 * throws, which ends the run and still removes the scratch folder.
 */
#include "perfusion/PipelineDriver.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "perfusion/ArterialInput.h"
#include "perfusion/BrainExtractionStep.h"
#include "perfusion/ConcentrationCurves.h"
#include "perfusion/Deconvolution.h"
#include "perfusion/MapExport.h"
#include "perfusion/PerfusionMaps.h"
#include "perfusion/Preprocessing.h"
#include "perfusion/SeriesLoader.h"
#include "perfusion/SeriesOrdering.h"
#include "perfusion/TimingMaps.h"
#include "tools/ProcessorCount.h"

namespace qv {

namespace {

// An empty folder becomes "/", the root.
std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string homeFolder() {
    // A HOME that is set but empty counts as unset, and the password database is asked instead.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return withSlash(home);
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return withSlash(pw->pw_dir);
    return "/";
}

// Removes the run's scratch folder however the run ends.
struct ScratchCleanup {
    HemoraState& state;
    ~ScratchCleanup() { EMPTYTEMPDIR(state); }
};

// Writes the bare floats in the machine's byte order with no header, so a reader must know the
// map's dimensions from elsewhere.
void dumpRaw(const HemoraState& state, const std::string& name, const std::vector<float>& values) {
    if (state.rawDumpFolder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(state.rawDumpFolder, ec);
    const std::filesystem::path file = state.rawDumpFolder / (name + ".f32");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    // The error code from creating the folder is ignored above, because a missing folder shows up
    // here as a stream that failed to open.
    if (!out) throw HemoraError("Unable to write " + file.string());
}

}  // namespace

std::string currentDateTimeText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

void findFolders(HemoraState& state, const std::string& workingFolder, const std::string& executableFolder) {
    const std::string d = withSlash(workingFolder);
    state.APPFOLDERPATH = d == "//" || d == "/" ? withSlash(executableFolder) : d;
    state.HOMEDIR = homeFolder();
    const std::string ini = state.APPFOLDERPATH + "dbdefaults.ini";
    std::ifstream in(ini, std::ios::binary);
    if (!in) throw HemoraError("Unable to open file \"" + ini + "\"");
    std::string line0;
    if (!std::getline(in, line0)) throw HemoraError("The file \"" + ini + "\" holds no line");
    // getline strips only the line feed, so a file with CR LF line ends would otherwise leave a
    // carriage return at the end of the path.
    std::erase(line0, '\r');
    if (!line0.empty() && line0[0] == '@') {
        state.INCOMINGPATH = line0.substr(1);
        // The store folder is placed beside the incoming folder: "@/data/Incoming/" loses its last
        // "/", is cut back to "/data/" and gives "/data/dcmshare/dcmdata/". A name without any "/"
        // gives the relative path "dcmshare/dcmdata/".
        std::string p = state.INCOMINGPATH;
        if (!p.empty() && p.back() == '/') p.pop_back();
        const auto slash = p.find_last_of('/');
        p = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
        state.STOREPATH = p + "dcmshare/dcmdata/";
    } else {
        state.INCOMINGPATH = state.HOMEDIR + "Documents/Incoming";
        state.STOREPATH = state.HOMEDIR + "Documents/dcmshare/dcmdata/";
        state.writeLine("Default Database Directory selected: \r\n" + state.INCOMINGPATH);
    }
    state.DBPATH = state.STOREPATH;
}

void checkStoreFolder(const HemoraState& state) {
    std::error_code ec;
    const bool folder = std::filesystem::is_directory(state.STOREPATH, ec);
    // Creating a file in a folder needs search permission as well as write permission, hence both
    // flags.
    if (!folder || ::access(state.STOREPATH.c_str(), W_OK | X_OK) != 0) {
        throw HemoraError("The store folder \"" + state.STOREPATH +
                          "\" does not exist or cannot be written: no maps could be stored, so nothing is computed.");
    }
}

void preparePerfusionSeries(HemoraState& state) {
    CLEARVISUALVOL(state, 0);
    LOADVOLUME(state, 0, state.SERFILELST, true);
    HALFVOLUME(state, 0);
    // Slot 0 keeps only its geometry and identity from here on: its voxels are not read again.
    std::vector<int16_t>().swap(state.VISUALVOL[0].DATA);

    for (int pass = 0; pass < 3; ++pass) SMOOTHVOLUME(state, 4, 3, 1.25f);
    DOPREPROCESS(state, 4);

    // Taken only after smoothing and preprocessing, because the map steps test this copy against
    // the two bounds below to decide which voxels to compute.
    state.DCMIMPORTBUFFER = state.VISUALVOL[4].DATA;
    state.VLOWDISPTHR = 0;
    state.VHIGHDISPTHR = 2048;
}

void computePerfusionMaps(HemoraState& state) {
    COMPUTETTP(state, 4);
    COMPUTEBAT(state, 4);
    FINDAIF(state, 4);
    COMPUTETMAX(state, 4);
    COMPUTECMT(state, 4);
    // Has to come before FFTDECONV: CBV needs the fitted curves and CBF the deconvolved ones, and
    // both steps read them from CMTBUFF.
    COMPUTECBV(state, 4);
    FFTDECONV(state, 4);
    COMPUTECBF(state, 4);
    COMPUTEMTT(state, 4);
}

void HMRINITIALIZE(HemoraState& state, const std::string& indexFile, const HemoraRunOptions& options) {
    // Declared ahead of all the work, so its destructor also runs when a later step throws.
    ScratchCleanup cleanup{state};
    state.writeLine("Process started at: " + currentDateTimeText());
    state.write("Initializing...");
    state.NBCPU = options.processorCount ? *options.processorCount
                                         : static_cast<int32_t>(TNumCPULib::GETLOGICALCPUCOUNT());
    // A count below 1 from either source is raised to 1.
    if (state.NBCPU < 1) state.NBCPU = 1;
    state.rawDumpFolder = options.rawDumpFolder;
    findFolders(state, std::filesystem::current_path().string(), options.executableFolder);
    // Before the long computation, not after it.
    checkStoreFolder(state);

    state.SERFILELST = readFileList(indexFile);
    if (state.SERFILELST.empty()) throw HemoraError("The file \"" + indexFile + "\" lists no image file");
    // Sorting has to precede loading, since LOADVOLUME is handed this list.
    SORTDCMLISTBYPOS(state, state.SERFILELST);
    state.writeLine("Done");

    preparePerfusionSeries(state);
    computePerfusionMaps(state);

    // Pointers avoid copying the maps, and this one table sets the order of both the raw dumps and
    // the exports.
    const std::pair<const std::vector<float>*, const char*> maps[] = {
        {&state.TTPBUFF, "TTP"}, {&state.BATBUFF, "BAT"}, {&state.TMAXBUFF, "TMX"},
        {&state.CBVBUFF, "CBV"}, {&state.CBFBUFF, "CBF"}, {&state.MTTBUFF, "MTT"}};
    // The raw files hold the maps on slot 4's half-size grid, before any enlargement.
    for (const auto& [map, name] : maps) dumpRaw(state, name, *map);
    dumpRaw(state, "AIF", state.AIFBUFF);

    // Slot 0's voxels are already released, but its dimensions remain and give the size of the
    // exported maps.
    const VolumeSlot& full = state.VISUALVOL[0];
    for (const auto& [map, name] : maps) {
        // A new zeroed buffer for each map, because DOUBLEVOL32 expects B to be all 0 on entry.
        std::vector<float> B(static_cast<std::size_t>(full.volumeVoxels()), 0.0f);
        DOUBLEVOL32(state, 4, 0, *map, B);
        EXPORTMAPTODICOM(state, B, 0, name);
    }
    std::vector<int16_t>().swap(state.DCMIMPORTBUFFER);
    state.writeLine("Process ended at: " + currentDateTimeText());
}

}  // namespace qv
