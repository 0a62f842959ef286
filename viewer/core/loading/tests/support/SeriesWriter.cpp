/*
 * Puts small DICOM series on disk for tests. A test takes a folder from freshFolder, then either
 * fills a record with sliceRecord and passes it with pixels to writeSlice for each file, or hands
 * the folder to pythonSeries, which has a child process write the files and lists them. Problems
 * are reported as non-fatal gtest expectations, so a helper still returns its path or list after
 * one.
 */
#include "support/SeriesWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "common/DicomWriter.h"
#include "tools/ProcessLauncher.h"

namespace qv::testing {

DICOMdata sliceRecord(const std::string& modality, int32_t X, int32_t Y) {
    DICOMdata d;
    d.MODALITY = modality;
    d.XYZDIM[1] = X;
    d.XYZDIM[2] = Y;
    d.XYZMM[1] = 1;
    d.XYZMM[2] = 1;
    d.XYZMM[3] = 1;
    // Together with element 5 this gives the row direction (1, 0, 0) and the column direction (0,
    // 1, 0).
    d.XYZXYZ[1] = 1;
    d.XYZXYZ[5] = 1;
    d.PATIENTNAME = "LOADER^TEST";
    d.STUDYTAG = "1.2.3";
    d.SERIETAG = "1.2.3.4";
    d.SERIENAME = "fixture";
    d.LITTLE_ENDIAN_ = 1;
    d.IMAGESZ = X * Y * 2;
    return d;
}

std::string writeSlice(const std::filesystem::path& file, DICOMdata record, const std::vector<int16_t>& pixels) {
    // Follows the pixels given, not the record's X * Y, so the record agrees with the bytes
    // written below.
    record.IMAGESZ = static_cast<int32_t>(pixels.size() * 2);
    std::vector<uint8_t> bytes(pixels.size() * 2);
    for (size_t k = 0; k < pixels.size(); ++k) {
        bytes[2 * k] = static_cast<uint8_t>(pixels[k] & 0xFF);
        // Low byte first, as LITTLE_ENDIAN_ in sliceRecord says: -2 is 0xFFFE and becomes FE, FF.
        bytes[2 * k + 1] = static_cast<uint8_t>((static_cast<uint16_t>(pixels[k]) >> 8) & 0xFF);
    }
    // Written directly: the writer's own durable write is slow for hundreds of tiny files.
    const DicomHeaderBytes header = buildDicomHeader(record, true);
    EXPECT_TRUE(header.refusal.empty()) << header.refusal;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.bytes.data()), static_cast<std::streamsize>(header.bytes.size()));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << file;
    return file.string();
}

std::vector<std::string> pythonSeries(const std::string& kind, const std::filesystem::path& folder,
                                      const std::string& extra) {
    ProcessOptions options;
    options.program = "/usr/bin/python3";
    options.arguments = {QV_SOURCE_DIR "/viewer/core/loading/tests/support/series_fixtures.py", kind, folder.string()};
    if (!extra.empty()) options.arguments.push_back(extra);
    options.output = ChildOutput::Inherit;
    const RunResult run = runProcess(options, std::chrono::seconds(60));
    EXPECT_TRUE(run.ok()) << kind << ": " << run.error;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".dcm") files.push_back(entry.path().string());
    // directory_iterator promises no order. Paths sort as text, so 10.dcm comes before 2.dcm
    // unless the names are padded.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

// One folder per test program holds every series it writes, and goes when the program ends.
struct ProgramFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv-loader-" + std::to_string(::getpid()));
    ~ProgramFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::filesystem::path freshFolder(const std::string& name) {
    // Built on the first call and destroyed at normal program exit; the process id in its path
    // keeps test programs running side by side apart.
    static const ProgramFolder program;
    const auto folder = program.path / name;
    // Asking for the same name again empties the folder, so paths returned for it earlier no
    // longer exist.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace qv::testing
