#pragma once
// Runs FSL's command-line tools from <application folder>/bin with the environment FSL needs.
// Every command is an argument vector: a path with blanks stays one argument.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ContactAddress.h"
#include "tools/ProcessLauncher.h"

namespace qv {

struct FslSettings {
    // The application folder, ending with "/": FSLDIR, and the bin folder below it.
    std::string appFolder;
    // The perfusion program asks bet for the brain mask too ("-m"); the desktop program not.
    bool brainMask = false;
    // A tool still running after this long is stopped and its step fails; tools started side by
    // side share the limit.
    std::chrono::milliseconds timeLimit = std::chrono::minutes(30);
    // Called while a tool runs, so that a window can stay responsive.
    WaitPump pump;
    // Message sink (RITELN): each command line before its start and each output line of the
    // tool. Without one, the text is discarded.
    std::function<void(const std::string&)> riteln;
    // The maker's contact address in the tool-missing messages (the programs read their setting).
    std::string contactAddress = kDefaultContactAddress;
    // The viewer's processor count and high-resolution switch: how many scaling runs go side
    // by side, and whether the isotropic resampling takes 1.2 mm voxels (else 2 mm).
    int32_t NBCPU = 1;
    bool HRESDTISTATE = true;
};

// The base folder of the tools: the application folder.
std::string GETFSLDIR(const FslSettings& settings);
// The bin folder: the base folder followed by "/bin" (the doubled separator is harmless).
std::string fslBinFolder(const FslSettings& settings);

// Exactly what a tool's process gets as its environment: FSLDIR, LD_LIBRARY_PATH, PATH (ours
// followed by the base and the bin folder), FSLCLUSTER_MAILOPTS="n" with its quotes, and
// FSLOUTPUTTYPE: NIFTI_GZ (".nii.gz" files), or NIFTI_PAIR (".hdr" and ".img") where asked.
std::vector<std::string> fslEnvironment(const FslSettings& settings, std::string_view outputType = "NIFTI_GZ");

// Runs bin/<tool> with the words and waits for its end, standard error merged into standard
// output and every line handed to the message sink.
RunResult FSLCMD(const FslSettings& settings, const std::string& tool, const std::vector<std::string>& words);

// A builder's output name (what the tool was told to write), how its last tool run ended, and
// why the builder failed: a tool that could not start, hung, ended badly or left a result file
// missing. Empty when every run ended well with its result in place.
struct FslRun {
    std::string output;
    RunResult run;
    std::string failure;
    bool ok() const { return failure.empty(); }
};

// Why a finished run is not a success, naming the tool; empty when it is one.
std::string fslRunFailure(const std::string& tool, const RunResult& run);

// The file a tool writes for an image name: a ".nii.gz", ".nii", ".hdr" or ".img" ending
// replaced by `extension` (appended when there is none): /d/wvol.img with ".nii.gz" gives
// /d/wvol.nii.gz.
std::string fslImageFile(const std::string& name, std::string_view extension);
// The gzip NIfTI file a tool writes for the output name it was given.
std::filesystem::path fslResultFile(const std::string& outputName);

// bet on one volume: output b<input>, words input, output, [-m,] -S, -B, -R, -f, fraction.
FslRun FSLBET(const FslSettings& settings, const std::string& input, float fraction);
// bet on every volume of a 4D file: the same with -F in place of -f and the fraction.
FslRun FSLBETF(const FslSettings& settings, const std::string& input);
// mcflirt: output r<input>, words -in, input, -o, output, -cost, mutualinfo.
FslRun FSLMCFLIRT(const FslSettings& settings, const std::string& input);

// The registration and resampling builders. w<x>, i<x> and the like are x with that prefix
// before its file name. Each waits for its tools (side by side where it starts several, all
// within the time limit) and checks their exit status and result files.

// fslmaths input -Tmean w<input>: the mean over time.
FslRun FSLMEAN(const FslSettings& settings, const std::string& input);
// flirt registers the first input F to the reference (output w<F>, matrix F with ".mat"),
// again with only -in, -ref, -out and -omat when its result is under 30000 bytes, then
// applies that matrix to every further input P (output w<P>). Output w<F>.
FslRun FSLFLIRT(const FslSettings& settings, const std::vector<std::string>& inputs, const std::string& reference);
// flirt -in input -ref reference -out w<input> -init <inv<input> with ".mat"> -applyxfm.
FslRun FSLFLIRTONE(const FslSettings& settings, const std::string& input, const std::string& reference);
// convert_xfm -omat inv<input> -inverse input: the inverse of a matrix file.
FslRun FSLCONVERTXFM(const FslSettings& settings, const std::string& input);
// The first registration of FSLFLIRT for every input, each with its own output w<P> and matrix
// (P's extension replaced by ".mat"): the first alone, the others side by side. Output w<first>.
FslRun FSLFLIRTALL(const FslSettings& settings, const std::vector<std::string>& inputs,
                   const std::string& reference);
// flirt -in P -ref P -out i<P> -nosearch -applyisoxfm 1.2 (2 without HRESDTISTATE), four
// inputs side by side at a time. Output i<last input>; nothing for no input.
FslRun FSLFLIRTISO(const FslSettings& settings, const std::vector<std::string>& inputs);
// The same for one input with 1 mm voxels, written as an Analyze pair. Output i<input>.
FslRun FSLFLIRTISOONE(const FslSettings& settings, const std::string& input);
// flirt -in input -ref reference -out output -init matrix -applyxfm, written as an Analyze
// pair. Output: the ".img" of output.
FslRun FSLFLIRTANALYZE(const FslSettings& settings, const std::string& input, const std::string& reference,
                       const std::string& output, const std::string& matrix);
// flirt -in input -ref reference -out output -nosearch -applyisoxfm voxelSize, written as an
// Analyze pair. Output: the ".img" of output.
FslRun FSLFLIRTISOVALUE(const FslSettings& settings, const std::string& input, const std::string& reference,
                        const std::string& output, float voxelSize);
// fslmaths i<P> -mul factor si<P> when FSLFLIRTISO's result for P is there, else fslmaths P
// -mul factor s<P>; NBCPU inputs side by side at a time. Output: the last one's; nothing for
// no input.
FslRun FSLSCALEINTENS(const FslSettings& settings, const std::vector<std::string>& inputs, int32_t factor);
// fast -g -n classes input: tissue segmentation (result <input>_seg). Output empty.
FslRun FSLFAST(const FslSettings& settings, const std::string& input, int32_t classes);
// cluster -i input -t threshold -o cl_<input>. Output empty.
FslRun FSLCLUSTER(const FslSettings& settings, const std::string& input, float threshold);

// The file's size in bytes (at most the largest 32-bit number); -1 when it does not exist, 0
// when it cannot be opened for reading and writing.
int32_t GETFILESIZEINBYTES(const std::string& path);

// A float in plain decimal notation with ".", as short as reads back the same value (0.5, 0.1).
std::string fslNumber(float value);

}  // namespace qv
