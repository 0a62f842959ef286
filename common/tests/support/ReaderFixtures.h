#pragma once
// Helpers of the header-reader tests: running outside programs without a shell, scratch
// folders, and a header read as NAME=value fields.
#include <map>
#include <string>
#include <vector>

#include "common/DicomReader.h"

namespace qv::readertest {

struct ProgramRun {
    int status = -1;  // exit code, or -1 when it could not run or was killed
    std::string output;
};
// Runs argv[0] (looked up on PATH when it has no "/") with stdout captured, stderr dropped.
ProgramRun runProgram(const std::vector<std::string>& argv);

// A fresh folder under the temporary folder, removed with the object.
class ScratchFolder {
public:
    // Under `parent` when that folder exists, else under the temporary folder.
    explicit ScratchFolder(const std::string& tag, const std::string& parent = "");
    ~ScratchFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

using Fields = std::map<std::string, std::string>;
// NAME=value lines into a map; MESSAGE= lines are joined with "|".
Fields parseFields(const std::string& text);
// The header of a file as the dump tool prints it, read in this process.
Fields readFields(const std::string& path, DicomReaderVariant variant = DicomReaderVariant::Manager);

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace qv::readertest
