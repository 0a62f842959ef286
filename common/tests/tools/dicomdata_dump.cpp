// dicomdata_dump [--perfusion] FILE: reads one file's header as the system does and
// prints every DICOMdata field, the two validity flags and the reader's messages.
#include <cstring>
#include <iostream>
#include <string>

#include "DicomDataDump.h"
#include "common/DicomReader.h"

int main(int argc, char** argv) {
    qv::DicomReadOptions options;
    options.showMessages = false;  // printed as MESSAGE= lines instead
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--perfusion") == 0) {
            options.variant = qv::DicomReaderVariant::Perfusion;
        } else if (file.empty()) {
            file = argv[i];
        } else {
            file.clear();
            break;
        }
    }
    if (file.empty()) {
        std::cerr << "usage: dicomdata_dump [--perfusion] FILE\n";
        return 2;
    }
    qv::DICOMdata data;
    bool headerOk = false, imageOk = false;
    qv::DicomReadResult result = qv::readDicomHeader(file, data, headerOk, imageOk, options);
    qv::printReadOutcome(std::cout, data, headerOk, imageOk, result.messages, result.failure);
    if (result.ioError) {
        std::cerr << result.ioErrorText << '\n';
        return 1;
    }
    return 0;
}
