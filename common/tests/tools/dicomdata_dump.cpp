// dicomdata_dump [--perfusion] [--format NAME] FILE: reads one file's header as the system
// does and prints every DICOMdata field, the two validity flags and the reader's messages.
// --format runs one foreign-format reader directly (its messages are printed as plain lines)
// and adds the file name it returns as LFILENAME=.
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <string>

#include "DicomDataDump.h"
#include "common/AfniReader.h"
#include "common/BioRadReader.h"
#include "common/DicomReader.h"
#include "common/EcatReader.h"
#include "common/ElscintReader.h"
#include "common/GeReader.h"
#include "common/Interfile.h"
#include "common/MincReader.h"
#include "common/ParRecReader.h"
#include "common/PickerReader.h"
#include "common/TiffReader.h"
#include "common/VffReader.h"
#include "common/VisionReader.h"
#include "common/VistaReader.h"
#include "common/VoxBoReader.h"

namespace {

using ForeignReader = std::function<void(qv::DICOMdata&, bool&, bool&, std::string&, std::string&)>;

// Maps each --format name to a lambda that gives its reader one common signature, filling in the
// extra arguments some readers take. A new format needs an entry here and its name in the usage
// text.
const std::map<std::string, ForeignReader>& foreignReaders() {
    // The table is built on the first call and lives until the program ends, so main can keep a
    // pointer to one of its entries.
    static const std::map<std::string, ForeignReader> readers = {
        {"ecat", [](auto& d, bool& h, bool& i, auto& s, auto& f) {
             // The reader requires these tables as an argument; they are dropped when the lambda
             // returns and nothing from them is printed.
             qv::FrameOffsetTables tables;
             qv::READ_ECAT_DATA(d, true, false, h, i, s, f, tables);
         }},
        {"interfile", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_INTERFILE_DATA(d, h, i, s, f); }},
        {"vista", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_VISTA_DATA(d, h, i, s, f); }},
        {"afni", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_AFNI_DATA(d, h, i, s, f); }},
        {"voxbo", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_VOXBO_DATA(d, h, i, s, f); }},
        {"vff", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_VFF_DATA(d, h, i, s, f); }},
        {"par", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_PAR_DATA(d, h, i, s, f); }},
        {"ge", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_GE_DATA(d, h, i, s, f); }},
        {"elscint", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_ELSCINT_DATA(d, h, i, s, f); }},
        {"picker", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_PICKER_DATA(true, d, h, i, s, f); }},
        {"minc", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_MINC_DATA(d, h, i, s, f); }},
        {"tiff", [](auto& d, bool& h, bool& i, auto& s, auto& f) {
             // As for ecat, the tables exist just for the call.
             qv::FrameOffsetTables tables;
             qv::READ_TIFF_DATA(d, false, h, i, s, f, tables);
         }},
        {"biorad", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_BIORAD_DATA(d, h, i, s, f); }},
        {"vision", [](auto& d, bool& h, bool& i, auto& s, auto& f) { qv::READ_SIEMENS_DATA(d, h, i, s, f); }},
    };
    return readers;
}

}  // namespace

// Parses the arguments, then takes one of two paths: a foreign reader called directly, or the
// general header reader. The exit code is 0 after a read, even when the flags are 0, 1 for an I/O
// error and 2 for wrong usage.
int main(int argc, char** argv) {
    qv::DicomReadOptions options;
    options.showMessages = false;  // printed as MESSAGE= lines instead
    std::string file;
    // Null selects the general reader; otherwise it points into the static table.
    const ForeignReader* foreign = nullptr;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--perfusion") == 0) {
            // The variant is part of the options, which only the general reader receives, so it
            // has no effect together with --format.
            options.variant = qv::DicomReaderVariant::Perfusion;
        } else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            // The increment consumes the format name, so the loop does not take it for the file.
            auto it = foreignReaders().find(argv[++i]);
            // An unknown name is only noted here; the usage text follows after the loop.
            if (it == foreignReaders().end()) usage = true;
            else foreign = &it->second;
        } else if (file.empty()) {
            file = argv[i];
        } else {
            // A second file name clears the first, which turns the call into a usage error below.
            file.clear();
            break;
        }
    }
    if (file.empty() || usage) {
        std::cerr << "usage: dicomdata_dump [--perfusion] [--format ecat|interfile|vista|afni|voxbo|vff|par|ge|elscint|vision|picker|minc|tiff|biorad] FILE\n";
        return 2;
    }
    qv::DICOMdata data;
    bool headerOk = false, imageOk = false;
    if (foreign) {
        // The reader's signature requires a description, but it is not printed.
        std::string description;
        (*foreign)(data, headerOk, imageOk, description, file);
        // The message list is empty because these readers write their messages to the console
        // themselves, ahead of the fields.
        qv::printReadOutcome(std::cout, data, headerOk, imageOk, {});
        // The reader receives this string by reference, so the line shows the name as the reader
        // left it, which can differ from the argument.
        std::cout << "LFILENAME=" << file << '\n';
        return 0;
    }
    const qv::DicomReadResult result = qv::readDicomHeader(file, data, options);
    // The general reader returns a single status; this splits it into the two flags that the
    // foreign readers set directly.
    qv::flagsOfStatus(result.status, headerOk, imageOk);
    const bool ioError = result.status == qv::ReadStatus::IoError;
    // After an I/O error the record and flags are still printed, but the reason goes to standard
    // error instead of a FAILURE line.
    qv::printReadOutcome(std::cout, data, headerOk, imageOk, result.messages, ioError ? "" : result.message);
    if (ioError) {
        std::cerr << result.message << '\n';
        return 1;
    }
    return 0;
}
