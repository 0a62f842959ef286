/*
 * Runs each worker from its argument list to its exit status. The arguments are parsed first, then
 * the working folder is found, the input files are read, the slab is computed and the result is
 * written last, so a failure on the way leaves no result. Inner steps report failure by throwing,
 * and the outermost function of each run turns the exception into one line of output and a status.
 * Two of the programs share a shell that handles options; the third has its own.
 */
#include "workers/WorkerPrograms.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <ostream>

#include "workers/QuennelFit.h"
#include "workers/SlabDeconvolution.h"
#include "workers/TireloFit.h"
#include "workers/WorkerArguments.h"
#include "workers/WorkerError.h"
#include "workers/WorkerFiles.h"

namespace qv {

namespace {

WorkerArguments argumentsOf(const std::vector<std::string>& args) {
    WorkerArguments a;
    // The size test keeps begin() + 1 valid when args is empty; the parser then reports the slab
    // file as missing.
    const std::vector<std::string> positional(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
    if (const std::string error = parseWorkerArguments(positional, a); !error.empty()) throw WorkerError(error);
    return a;
}

SlabShape shapeOf(const WorkerArguments& a) { return {a.ASIZEX, a.ASIZEY, a.ASIZEZ, a.ASIZET}; }

// Turns the error text of the file functions into an exception, so a run stops at the first step
// that fails.
void check(const std::string& error) {
    if (!error.empty()) throw WorkerError(error);
}

std::string workingFolder() {
    const std::string folder = currentFolder();
    if (folder.empty()) throw WorkerError("The working folder cannot be found");
    return folder;
}

// The slab file and the companion map beside it.
void readSlab(const WorkerArguments& a, const std::string& companionExtension, std::vector<int16_t>* samples,
              std::vector<float>* curves, std::vector<float>& companion) {
    const SlabShape shape = shapeOf(a);
    // The caller picks the sample type by passing one pointer and leaving the other null: the fits
    // read 16-bit integers, the deconvolution reads floats.
    if (samples != nullptr) check(readSamples(a.FILESRC, shape.values(), *samples));
    if (curves != nullptr) check(readFloats(a.FILESRC, shape.values(), *curves));
    // The map holds one value per voxel, not per frame: 4 x 3 x 6 voxels with 12 frames need 864
    // samples but 72 map values.
    check(readFloats(replaceExtension(a.FILESRC, companionExtension), shape.voxels(), companion));
}

// The application shell of MTTirelo and Dravik: option check, usage line, then the work.
int runWithOptions(const std::vector<std::string>& args, std::ostream& out, const std::function<void()>& work) {
    const OptionCheck options = checkWorkerOptions(
        std::vector<std::string>(args.size() > 1 ? args.begin() + 1 : args.end(), args.end()));
    // Tested before help, so "-h -x" prints the error and returns 1 instead of the usage line.
    if (!options.error.empty()) {
        out << options.error << std::endl;
        return kWorkerFailed;
    }
    if (options.help) {
        out << workerUsage(args.empty() ? std::string() : args[0]) << std::endl;
        return 0;
    }
    try {
        work();
    } catch (const std::exception& e) {
        // Library exceptions such as a failed allocation end here too, with the same status as a
        // WorkerError.
        out << e.what() << std::endl;
        return kWorkerFailed;
    }
    return 0;
}

}  // namespace

int runTirelo(const std::vector<std::string>& args, std::ostream& out) {
    return runWithOptions(args, out, [&] {
        const WorkerArguments a = argumentsOf(args);
        const std::string folder = workingFolder();
        std::vector<int16_t> samples;
        std::vector<float> ttp;
        readSlab(a, ".ttp", &samples, nullptr, ttp);
        // The slabs are not equally long (the last takes the slices left over): the workers
        // share the processors that the program lends them in the working folder.
        const std::vector<float> result =
            fitSlab(shapeOf(a), samples, ttp, tireloSettings(a), ProcessorShare::lentIn(folder));
        check(writeFloats(resultFilePath(folder, a.FILESRC, "-gf.cmt"), result));
    });
}

int runDravik(const std::vector<std::string>& args, std::ostream& out) {
    return runWithOptions(args, out, [&] {
        const WorkerArguments a = argumentsOf(args);
        // Checked before a file is read or memory is set aside for the curves.
        if (a.ASIZET > kMaxDeconvolutionFrames) {
            throw WorkerError("The deconvolution takes at most " + std::to_string(kMaxDeconvolutionFrames) + " frames");
        }
        const std::string folder = workingFolder();
        std::vector<float> curves, bat, aif;
        // The arterial curve has one float per frame and lies in the working folder, whereas the
        // companion map lies beside the slab file.
        check(readFloats(folder + "/aif.img", static_cast<std::size_t>(a.ASIZET), aif));
        readSlab(a, ".bat", nullptr, &curves, bat);
        deconvolveSlab(shapeOf(a), curves, bat, aif, ProcessorShare::lentIn(folder));
        // The deconvolution works in place: curves held the input and now holds the result.
        check(writeFloats(resultFilePath(folder, a.FILESRC, "-deconv.cmt"), curves));
    });
}

int runQuennel(const std::vector<std::string>& args, std::ostream& out) {
    // There is no option pass here, so "-h" would be taken as argument 1, the slab file.
    try {
        const WorkerArguments a = argumentsOf(args);
        const QuennelSettings settings = quennelSettings(a);
        const std::string folder = workingFolder();
        std::vector<int16_t> samples;
        std::vector<float> ttp;
        readSlab(a, ".ttp", &samples, nullptr, ttp);
        // Takes no processor share, since each voxel's fit starts from the parameters of the one
        // before.
        const std::vector<float> result = quennelSlab(shapeOf(a), samples, ttp, settings);
        check(writeFloats(resultFilePath(folder, a.FILESRC, "-gf.cmt"), result));
    } catch (const std::exception& e) {
        out << "Runtime error " << kQuennelFailed << ": " << e.what() << std::endl;
        return kQuennelFailed;
    }
    return 0;
}

}  // namespace qv
