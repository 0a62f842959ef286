/*
 * Builds the argument vectors of FSL tools, runs them and reduces each outcome to an FslRun. A
 * builder derives its file names from the input, starts one tool through FSLCMD or several through
 * runInBatches, and lets checkRun turn a bad end or an absent result file into the failure text.
 * An empty failure is what ok() tests, so the later steps of a builder are skipped after a
 * failure. Builders hand results on by file name alone: FSLSCALEINTENS, for instance, looks for
 * what FSLFLIRTISO wrote.
 */
#include "tools/FslLauncher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "common/FileNames.h"
#include "common/ForeignFormat.h"

namespace qv {

std::string GETFSLDIR(const FslSettings& settings) { return settings.appFolder; }

std::string fslBinFolder(const FslSettings& settings) { return GETFSLDIR(settings) + "/bin"; }

std::vector<std::string> fslEnvironment(const FslSettings& settings, std::string_view outputType) {
    const std::string base = GETFSLDIR(settings);
    // getenv gives null for an unset variable, which must not reach the std::string constructor;
    // an empty text takes its place.
    const char* path = std::getenv("PATH");
    // The output type decides which files a tool writes, so it has to agree with the names that
    // checkRun later looks for.
    return {
        "FSLDIR=" + base,
        "LD_LIBRARY_PATH=" + fslBinFolder(settings),
        "PATH=" + std::string(path ? path : "") + ":" + base + ":" + fslBinFolder(settings),
        "FSLCLUSTER_MAILOPTS=\"n\"",
        "FSLOUTPUTTYPE=" + std::string(outputType),
    };
}

namespace {

// One run of bin/<tool> with the words and the environment FSL needs; its output is dropped.
ProcessOptions toolOptions(const FslSettings& settings, const std::string& tool, std::vector<std::string> words,
                           std::string_view outputType = "NIFTI_GZ") {
    ProcessOptions options;
    options.program = fslBinFolder(settings) + "/" + tool;
    options.arguments = std::move(words);
    options.environment = fslEnvironment(settings, outputType);
    return options;
}

// The run's failure, or a result file that is missing after it.
void checkRun(FslRun& r, const std::string& tool, const std::vector<std::string>& resultFiles) {
    // An earlier failure is kept, so the caller sees the first reason and not a consequence of it.
    if (!r.failure.empty()) return;
    // How the run ended is judged before the files, because a file can be present although the
    // tool failed, for example from an earlier run.
    r.failure = fslRunFailure(tool, r.run);
    if (!r.failure.empty()) return;
    // With an error code the lookup does not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    for (const std::string& file : resultFiles)
        if (!std::filesystem::is_regular_file(file, ec)) {
            r.failure = tool + " ended without writing " + file;
            return;
        }
}

// The runs side by side, `batch` at a time; a batch is waited for before the next starts.
// Stops at the first batch with a failure, which becomes the builder's.
void runInBatches(FslRun& r, const std::string& tool, const FslSettings& settings,
                  const std::vector<ProcessOptions>& runs, const std::vector<std::string>& resultFiles,
                  size_t batch) {
    // A batch of 0 would never advance the loop. FSLFLIRTALL passes 0 when it has a single input.
    batch = std::max<size_t>(batch, 1);
    // Ten runs with a batch of 4 go as 0 to 3, 4 to 7, and 8 to 9. If r already holds a failure on
    // entry, nothing is started.
    for (size_t first = 0; first < runs.size() && r.ok(); first += batch) {
        const size_t end = std::min(runs.size(), first + batch);
        const std::vector<RunResult> results = runProcesses(
            std::vector<ProcessOptions>(runs.begin() + first, runs.begin() + end), settings.timeLimit, settings.pump);
        for (size_t i = first; i < end && r.ok(); ++i) {
            // results counts from the start of the batch, runs from the start of the list. r.run
            // ends as the failing run, or as the last one when they all succeed.
            r.run = results[i - first];
            checkRun(r, tool, {resultFiles[i]});
        }
    }
}

// One run of its own, written as an Analyze pair, whose ".img" is the builder's output.
FslRun runForAnalyzePair(const FslSettings& settings, std::vector<std::string> words, const std::string& output) {
    FslRun r;
    // /d/vol.nii.gz becomes /d/vol.img. The ".hdr" half of the pair is not checked.
    r.output = fslImageFile(output, ".img");
    // FSLCMD has no parameter for the output type and would ask for NIFTI_GZ, so the process is
    // started directly. The message sink therefore gets no lines from this run.
    r.run = runProcess(toolOptions(settings, "flirt", std::move(words), "NIFTI_PAIR"), settings.timeLimit,
                       settings.pump);
    checkRun(r, "flirt", {r.output});
    return r;
}

// The words of a full registration of `input` to `reference`.
std::vector<std::string> registrationWords(const std::string& input, const std::string& reference,
                                           const std::string& output, const std::string& matrix) {
    // The four file options must stay in front: FSLFLIRT cuts the list after these eight words for
    // its second attempt.
    return {"-in",       input, "-ref",      reference, "-out",      output, "-omat",   matrix,
            "-bins",     "256", "-cost",     "mutualinfo", "-searchrx", "-90", "90",    "-searchry",
            "-90",       "90",  "-searchrz", "-90",        "90",        "-dof", "12",   "-interp",
            "trilinear"};
}

}  // namespace

RunResult FSLCMD(const FslSettings& settings, const std::string& tool, const std::vector<std::string>& words) {
    ProcessOptions options = toolOptions(settings, tool, words);
    options.output = ChildOutput::Relay;
    options.mergeStderr = true;
    // Capturing settings by reference works because the run is waited for before this function
    // returns.
    options.onLine = [&settings](const std::string& line) {
        if (settings.riteln) settings.riteln(line);
    };
    if (settings.riteln) {
        // The joined text is for display only. The tool receives the separate words, so a blank
        // inside a path does no harm.
        std::string commandLine = options.program;
        for (const auto& w : words) commandLine += " " + w;
        settings.riteln(commandLine);
    }
    return runProcess(options, settings.timeLimit, settings.pump);
}

std::string fslRunFailure(const std::string& tool, const RunResult& run) {
    if (run.ok()) return {};
    // The order matters: a process that never started has no meaningful status, and one stopped at
    // the time limit should be reported as such and not by the way it ended.
    if (!run.started) return tool + " could not be started: " + run.error;
    if (run.timedOut) return tool + " did not end in time and was stopped";
    if (run.status.exited) return tool + " ended with exit code " + std::to_string(run.status.exitCode);
    return tool + " was ended by signal " + std::to_string(run.status.signal);
}

std::string fslImageFile(const std::string& name, std::string_view extension) {
    std::string_view stem = name;
    // One ending at most is removed: a.nii.img with ".nii.gz" gives a.nii.nii.gz. A name that
    // consists of nothing but an ending keeps it, since the stem must not become empty.
    for (std::string_view known : {".nii.gz", ".nii", ".hdr", ".img"})
        if (stem.size() > known.size() && stem.substr(stem.size() - known.size()) == known) {
            stem.remove_suffix(known.size());
            break;
        }
    return std::string(stem) + std::string(extension);
}

std::filesystem::path fslResultFile(const std::string& outputName) { return fslImageFile(outputName, ".nii.gz"); }

std::string fslNumber(float value) {
    // Fixed notation of a float fits in 64 characters: the largest has 39 digits before the point,
    // and the tiniest stay below 60 characters. to_chars also ignores the locale, so the decimal
    // sign is a point everywhere.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

namespace {

// The two bet builders differ only in their closing words; naming, the mask option and the check
// are shared here.
FslRun runBet(const FslSettings& settings, const std::string& input, const std::vector<std::string>& last) {
    FslRun r;
    r.output = CHANGEFILEPREFIX(input, "b");
    std::vector<std::string> words{input, r.output};
    if (settings.brainMask) words.push_back("-m");
    words.insert(words.end(), {"-S", "-B", "-R"});
    words.insert(words.end(), last.begin(), last.end());
    r.run = FSLCMD(settings, "bet", words);
    // Only the brain image is checked, not the mask that -m asks for.
    checkRun(r, "bet", {fslResultFile(r.output)});
    return r;
}

}  // namespace

FslRun FSLBET(const FslSettings& settings, const std::string& input, float fraction) {
    return runBet(settings, input, {"-f", fslNumber(fraction)});
}

FslRun FSLBETF(const FslSettings& settings, const std::string& input) { return runBet(settings, input, {"-F"}); }

FslRun FSLMCFLIRT(const FslSettings& settings, const std::string& input) {
    FslRun r;
    r.output = CHANGEFILEPREFIX(input, "r");
    r.run = FSLCMD(settings, "mcflirt", {"-in", input, "-o", r.output, "-cost", "mutualinfo"});
    checkRun(r, "mcflirt", {fslResultFile(r.output)});
    return r;
}

FslRun FSLMEAN(const FslSettings& settings, const std::string& input) {
    FslRun r;
    // The registration builders use the prefix w too, so the mean and a registration of the same
    // input have the same output name.
    r.output = CHANGEFILEPREFIX(input, "w");
    r.run = FSLCMD(settings, "fslmaths", {input, "-Tmean", r.output});
    checkRun(r, "fslmaths", {fslResultFile(r.output)});
    return r;
}

FslRun FSLFLIRT(const FslSettings& settings, const std::vector<std::string>& inputs, const std::string& reference) {
    FslRun r;
    // front() on an empty vector is undefined, so this case ends here with a failure text.
    if (inputs.empty()) {
        r.failure = "flirt: no volume to register";
        return r;
    }
    const std::string& first = inputs.front();
    const std::string matrix = replaceExtension(first, ".mat");
    r.output = CHANGEFILEPREFIX(first, "w");
    std::vector<std::string> words = registrationWords(first, reference, r.output, matrix);
    // The status of this first attempt is not checked yet. An absent result has size -1 below, so
    // a run that wrote nothing is repeated as well.
    r.run = FSLCMD(settings, "flirt", words);
    // A result this small means the search failed; the plain registration is tried instead.
    if (GETFILESIZEINBYTES(fslResultFile(r.output)) < 30000) {
        words.resize(8);  // -in, -ref, -out and -omat with their values
        r.run = FSLCMD(settings, "flirt", words);
    }
    // The matrix is checked along with the image because the loop below applies it to the other
    // inputs.
    checkRun(r, "flirt", {fslResultFile(r.output), matrix});
    // The first input is already done. Applying one matrix to the others keeps the volumes aligned
    // with each other, and r.output still names the first result.
    for (size_t i = 1; i < inputs.size() && r.ok(); ++i) {
        const std::string output = CHANGEFILEPREFIX(inputs[i], "w");
        r.run = FSLCMD(settings, "flirt",
                       {"-in", inputs[i], "-ref", reference, "-applyxfm", "-init", matrix, "-out", output});
        checkRun(r, "flirt", {fslResultFile(output)});
    }
    return r;
}

FslRun FSLFLIRTONE(const FslSettings& settings, const std::string& input, const std::string& reference) {
    FslRun r;
    r.output = CHANGEFILEPREFIX(input, "w");
    // For /d/vol.img this is /d/invvol.mat, which must exist beforehand; FSLCONVERTXFM writes that
    // name when given /d/vol.mat.
    const std::string matrix = replaceExtension(CHANGEFILEPREFIX(input, "inv"), ".mat");
    r.run = FSLCMD(settings, "flirt",
                   {"-in", input, "-ref", reference, "-out", r.output, "-init", matrix, "-applyxfm"});
    checkRun(r, "flirt", {fslResultFile(r.output)});
    return r;
}

FslRun FSLCONVERTXFM(const FslSettings& settings, const std::string& input) {
    FslRun r;
    r.output = CHANGEFILEPREFIX(input, "inv");
    r.run = FSLCMD(settings, "convert_xfm", {"-omat", r.output, "-inverse", input});
    // The output is a matrix file, so its name is checked as it stands, without an image ending.
    checkRun(r, "convert_xfm", {r.output});
    return r;
}

FslRun FSLFLIRTALL(const FslSettings& settings, const std::vector<std::string>& inputs,
                   const std::string& reference) {
    FslRun r;
    if (inputs.empty()) {
        r.failure = "flirt: no volume to register";
        return r;
    }
    // runs and results are parallel: the same index means the same input.
    std::vector<ProcessOptions> runs;
    std::vector<std::string> results;
    for (const std::string& input : inputs) {
        const std::string output = CHANGEFILEPREFIX(input, "w");
        runs.push_back(toolOptions(settings, "flirt",
                                   registrationWords(input, reference, output, CHANGEFILEEXTX(input, ".mat"))));
        results.push_back(fslResultFile(output));
    }
    r.output = CHANGEFILEPREFIX(inputs.front(), "w");
    // Only the words are taken from the prepared run, as FSLCMD builds its own options. This run
    // reports to the message sink; the ones started side by side do not.
    r.run = FSLCMD(settings, "flirt", runs.front().arguments);
    checkRun(r, "flirt", {results.front()});
    // Each further registration is waited for to its own end and its own result.
    runs.erase(runs.begin());
    // Both lists lose their first entry, otherwise each run would be checked against its
    // neighbour's file.
    results.erase(results.begin());
    // If the first registration failed, this call starts nothing.
    runInBatches(r, "flirt", settings, runs, results, runs.size());
    return r;
}

FslRun FSLFLIRTISO(const FslSettings& settings, const std::vector<std::string>& inputs) {
    FslRun r;
    std::vector<ProcessOptions> runs;
    std::vector<std::string> results;
    for (const std::string& input : inputs) {
        r.output = CHANGEFILEPREFIX(input, "i");
        // Each volume is its own reference, so it is resampled to cubic voxels and not registered
        // to another one.
        runs.push_back(toolOptions(settings, "flirt",
                                   {"-in", input, "-ref", input, "-out", r.output, "-nosearch", "-applyisoxfm",
                                    settings.HRESDTISTATE ? "1.2" : "2"}));
        results.push_back(fslResultFile(r.output));
    }
    runInBatches(r, "flirt", settings, runs, results, 4);
    return r;
}

FslRun FSLFLIRTISOONE(const FslSettings& settings, const std::string& input) {
    const std::string output = CHANGEFILEPREFIX(input, "i");
    FslRun r = runForAnalyzePair(
        settings, {"-in", input, "-ref", input, "-out", output, "-nosearch", "-applyisoxfm", "1"}, output);
    // The helper left the ".img" name here; callers get the plain prefixed name instead.
    // FSLSCALEINTENS does not pick up this pair, since it looks for a ".nii.gz" file.
    r.output = output;
    return r;
}

FslRun FSLFLIRTANALYZE(const FslSettings& settings, const std::string& input, const std::string& reference,
                       const std::string& output, const std::string& matrix) {
    return runForAnalyzePair(
        settings, {"-in", input, "-ref", reference, "-out", output, "-init", matrix, "-applyxfm"}, output);
}

FslRun FSLFLIRTISOVALUE(const FslSettings& settings, const std::string& input, const std::string& reference,
                        const std::string& output, float voxelSize) {
    return runForAnalyzePair(settings,
                             {"-in", input, "-ref", reference, "-out", output, "-nosearch", "-applyisoxfm",
                              fslNumber(voxelSize)},
                             output);
}

FslRun FSLSCALEINTENS(const FslSettings& settings, const std::vector<std::string>& inputs, int32_t factor) {
    FslRun r;
    std::vector<ProcessOptions> runs;
    std::vector<std::string> results;
    std::error_code ec;
    for (const std::string& input : inputs) {
        // The isotropic copy of FSLFLIRTISO is scaled when there is one.
        const std::string resampled = CHANGEFILEPREFIX(input, "i");
        const bool useResampled = std::filesystem::exists(fslResultFile(resampled), ec);
        // With /d/ivol.nii.gz present, /d/vol.nii gives sivol, otherwise svol. The choice is made
        // for each input, so one call can mix both.
        r.output = CHANGEFILEPREFIX(input, useResampled ? "si" : "s");
        runs.push_back(toolOptions(settings, "fslmaths",
                                   {useResampled ? resampled : input, "-mul", std::to_string(factor), r.output}));
        results.push_back(fslResultFile(r.output));
    }
    // The count is raised to at least 1 before the cast, because a negative number would turn into
    // a huge batch.
    runInBatches(r, "fslmaths", settings, runs, results, static_cast<size_t>(std::max(settings.NBCPU, 1)));
    return r;
}

FslRun FSLFAST(const FslSettings& settings, const std::string& input, int32_t classes) {
    FslRun r;
    r.run = FSLCMD(settings, "fast", {"-g", "-n", std::to_string(classes), input});
    // /d/vol.nii gives /d/vol_seg.nii.gz. r.output stays empty, so a caller has to derive this
    // name itself.
    checkRun(r, "fast", {fslImageFile(input, "_seg.nii.gz")});
    return r;
}

FslRun FSLCLUSTER(const FslSettings& settings, const std::string& input, float threshold) {
    FslRun r;
    const std::string clusters = CHANGEFILEPREFIX(input, "cl_");
    r.run = FSLCMD(settings, "cluster", {"-i", input, "-t", fslNumber(threshold), "-o", clusters});
    checkRun(r, "cluster", {fslResultFile(clusters)});
    return r;
}

int32_t GETFILESIZEINBYTES(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return -1;
    // Opening for writing as well makes a read-only file count as 0 bytes.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) return 0;
    // The limit is applied before narrowing: a file of 3000000000 bytes reports 2147483647 and not
    // a negative number.
    return static_cast<int32_t>(std::min<off_t>(st.st_size, std::numeric_limits<int32_t>::max()));
}

}  // namespace qv
