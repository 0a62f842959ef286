#pragma once
// Test helpers for the header readers: a scratch folder, files written from tables, standard
// output captured, and damaged copies of a fixture.
#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "common/DicomData.h"

// Cases name only the fields they check.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes `bytes` to `name` in the folder (replacing it) and returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // A file of `size` zero bytes.
    std::string writeZeros(const std::string& name, int64_t size) const;

private:
    std::string path_;
};

// What fn wrote to standard output while it ran.
std::string captureStdout(const std::function<void()>& fn);

// What one header reader left.
struct ReadOutcome {
    DICOMdata d;
    bool hdrOk = false;
    bool imageFormatOk = false;
    std::string description;
    std::string fileName;
    std::string output;  // console lines
};

// What a case expects; unset fields are not checked. `output` is the exact console text.
struct Expected {
    bool hdrOk = true;
    bool imageFormatOk = true;
    std::optional<std::array<int32_t, 4>> dim;
    std::optional<std::array<double, 3>> mm;
    std::optional<std::array<int32_t, 3>> origin;
    std::optional<int32_t> imageStart;
    std::optional<int32_t> bits;
    std::optional<int32_t> littleEndian;
    std::optional<bool> isFloat;
    std::optional<std::string> output;
    std::optional<std::string> fileNameEnd;
    std::optional<std::string> description;
};
void expectOutcome(const ReadOutcome& r, const Expected& e, const std::string& label);

using ReaderCall = std::function<void(DICOMdata&, bool&, bool&, std::string&, std::string&)>;
ReadOutcome readWith(const ReaderCall& reader, const std::string& fileName);

// Runs `reader` over truncated copies and copies with damaged bytes of `bytes`, each written to
// `name` in `dir`, and checks that an accepted copy never describes voxels past the end of the
// file it names (the sanitizer build checks that no copy is read out of bounds).
void sweepDamagedCopies(const ScratchDir& dir, const std::string& name, const std::string& bytes,
                        const ReaderCall& reader);

}  // namespace qv::test
