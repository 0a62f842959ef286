// Headers read per second from a folder of CT files (512 x 512, 16 bits, a scanner-like
// header), warm cache, and the same files through dcmdump in one process. The files live in
// /dev/shm when it exists; QV_BENCH_FILES sets their number (2000 by default).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/DicomReader.h"

// POSIX leaves this declaration to the program. It is passed on so that child processes run with
// this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Python script that writes one CT file to the path in its first argument. Besides short elements
// the header holds a sequence and a private element of 6000 bytes, and the pixel data adds 512 x
// 512 x 2 = 524288 zero bytes.
constexpr const char* kTemplate = R"PY(
import sys
import numpy as np
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.2.1143.5.1.1'
meta.TransferSyntaxUID = ExplicitVRLittleEndian
meta.ImplementationClassUID = '1.2.826.0.1.3680043.2.1143.9'
ds = FileDataset(None, {}, file_meta=meta, preamble=b'\0' * 128)
ds.SpecificCharacterSet = 'ISO_IR 100'
ds.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
ds.SOPClassUID = meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
for k in ['StudyDate', 'SeriesDate', 'AcquisitionDate', 'ContentDate']: setattr(ds, k, '20240131')
for k in ['StudyTime', 'SeriesTime', 'AcquisitionTime', 'ContentTime']: setattr(ds, k, '101112.123456')
ds.AccessionNumber = 'A123456'
ds.Modality = 'CT'
ds.Manufacturer = 'SIEMENS'
ds.InstitutionName = 'General Hospital'
ds.ReferringPhysicianName = 'Who^Doctor'
ds.StationName = 'CT01'
ds.StudyDescription = 'Head perfusion'
ds.SeriesDescription = 'Perfusion 5mm'
ds.ManufacturerModelName = 'SOMATOM'
ref = Dataset(); ref.ReferencedSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'; ref.ReferencedSOPInstanceUID = '1.2.3.4.5.6'
ds.ReferencedImageSequence = Sequence([ref])
ds.PatientName = 'Doe^Jane'
ds.PatientID = 'PID-42'
ds.PatientBirthDate = '19600229'
ds.PatientSex = 'F'
ds.PatientAge = '064Y'
ds.BodyPartExamined = 'HEAD'
ds.SliceThickness = '5'
ds.KVP = '80'
ds.DataCollectionDiameter = '500'
ds.SoftwareVersions = 'VA48A'
ds.ProtocolName = 'Perfusion'
ds.ReconstructionDiameter = '220'
ds.GantryDetectorTilt = '0'
ds.TableHeight = '150'
ds.RotationDirection = 'CW'
ds.ExposureTime = '1000'
ds.XRayTubeCurrent = 200
ds.Exposure = 200
ds.FilterType = 'FLAT'
ds.GeneratorPower = 16
ds.FocalSpots = '1.2'
ds.ConvolutionKernel = 'H20f'
ds.PatientPosition = 'HFS'
ds.StudyInstanceUID = '1.2.826.0.1.3680043.2.1143.5.2'
ds.SeriesInstanceUID = '1.2.826.0.1.3680043.2.1143.5.3'
ds.StudyID = '1'
ds.SeriesNumber = 4
ds.AcquisitionNumber = 1
ds.InstanceNumber = 17
ds.ImagePositionPatient = ['-110', '-130', '33']
ds.ImageOrientationPatient = ['1', '0', '0', '0', '1', '0']
ds.FrameOfReferenceUID = '1.2.826.0.1.3680043.2.1143.5.4'
ds.PositionReferenceIndicator = ''
ds.SliceLocation = '33'
ds.add_new(0x00290010, 'LO', 'SIEMENS CSA HEADER')
ds.add_new(0x00291010, 'OB', bytes(6000))
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 512
ds.Columns = 512
ds.PixelSpacing = ['0.4296875', '0.4296875']
ds.BitsAllocated = 16
ds.BitsStored = 12
ds.HighBit = 11
ds.PixelRepresentation = 0
ds.WindowCenter = ['40', '300']
ds.WindowWidth = ['80', '1500']
ds.RescaleIntercept = '-1024'
ds.RescaleSlope = '1'
ds.PixelData = np.zeros(512 * 512, dtype='<u2').tobytes()
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.save_as(sys.argv[1], write_like_original=False)
)PY";

// Runs a program to its end and returns its exit code, or -1 when it could not be started or was
// ended by a signal. The list must hold at least the program's name, which is searched for in PATH
// when it has no slash.
int runQuiet(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error go to /dev/null, so the time of a dcmdump run does not depend on a
    // terminal showing its text.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers refer to the caller's strings, which stay alive during the spawn. The cast is
    // needed because the call takes char* entries, and the null entry after them ends the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself. On failure there is no child to wait for.
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The folder of CT files, made once per run and removed at exit.
class CtFolder {
public:
    // A failure at any step returns early and leaves files_ empty, which the benchmarks report as
    // missing fixture files.
    CtFolder() {
        const char* count = std::getenv("QV_BENCH_FILES");
        // atoi gives 0 for text that is no number, so "abc" and "0" both end up as one file.
        const int n = count ? std::max(1, std::atoi(count)) : 2000;
        std::error_code ec;
        const fs::path root = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        // mkdtemp replaces the six X in place, so it needs a writable string. folder_ is set only
        // after it succeeds, and the destructor removes nothing while folder_ is empty.
        std::string pattern = (root / "qv_dicomreader_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        folder_ = pattern;
        const std::string script = folder_ + "/make.py", first = folder_ + "/ct.template";
        // The unnamed stream closes at the end of this statement, so the script is completely
        // written before Python opens it.
        std::ofstream(script) << kTemplate;
        if (runQuiet({"/usr/bin/python3", script, first}) != 0) return;
        // Counting from 100000 keeps the names equally long: 2000 files run from IM100000.dcm to
        // IM101999.dcm. The template itself is not listed.
        for (int i = 0; i < n; ++i) {
            std::string name = folder_ + "/IM" + std::to_string(100000 + i) + ".dcm";
            fs::copy_file(first, name, ec);
            // A copy that fails, for instance on a full disk, is left out, so the rates are
            // computed from the files that exist.
            if (!ec) files_.push_back(name);
        }
    }
    ~CtFolder() {
        // The overload with an error code reports failure without throwing, as a destructor must
        // not let an exception out.
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
    }
    const std::vector<std::string>& files() const { return files_; }

private:
    std::string folder_;
    std::vector<std::string> files_;
};

const CtFolder& folder() {
    // Built on the first call. Both benchmarks call folder() ahead of their timed loop, so making
    // the files is not measured.
    static CtFolder f;  // one fixture folder for the whole benchmark run
    return f;
}

void BM_ReadDicomHeader(benchmark::State& state) {
    const auto& files = folder().files();
    if (files.empty()) {
        state.SkipWithError("no fixture files");
        return;
    }
    qv::DicomReadOptions options;
    options.showMessages = false;
    for (auto _ : state) {
        for (const std::string& f : files) {
            qv::DICOMdata d;
            if (!qv::readDicomHeader(f, d, options).usable()) state.SkipWithError("header not read");
            benchmark::DoNotOptimize(d.IMAGESTART);
        }
    }
    // Files read over all iterations. With 2000 files and 10 iterations n is 20000, and the rate
    // flag divides it by the elapsed time: 2 s gives 10000 files per second.
    const double n = double(files.size()) * double(state.iterations());
    state.counters["files_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    // The rate of n / 1e6 is in millions of files per second, and its inverse is microseconds per
    // file. For 20000 files in 2 s that is 0.02 / 2 = 0.01, inverted 100.
    state.counters["us_per_file"] = benchmark::Counter(n / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadDicomHeader)->Unit(benchmark::kMillisecond)->UseRealTime();

// One process receives every file, so its start-up cost is spread over the whole set instead of
// being paid for each file.
void BM_Dcmdump(benchmark::State& state) {
    const auto& files = folder().files();
    if (files.empty()) {
        state.SkipWithError("no fixture files");
        return;
    }
    std::vector<std::string> argv = {"dcmdump"};
    argv.insert(argv.end(), files.begin(), files.end());
    for (auto _ : state) {
        if (runQuiet(argv) != 0) state.SkipWithError("dcmdump failed");
    }
    const double n = double(files.size()) * double(state.iterations());
    state.counters["files_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    state.counters["us_per_file"] = benchmark::Counter(n / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall-clock time is needed here, since the work happens in a child process and this process's CPU
// time would leave it out.
BENCHMARK(BM_Dcmdump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
