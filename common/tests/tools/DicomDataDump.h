#pragma once
// Prints a DICOMdata record as NAME=value lines (arrays as NAME[i]=value, 1-based), the
// two validity flags as LHDROK= and LIMAGEFORMATOK= lines, and each message as a MESSAGE=
// line, and the reason a file gave no header as a FAILURE= line: the form the dicomdata_dump
// tool writes and the reader tests compare.
#include <ostream>
#include <string>
#include <vector>

#include "common/DicomData.h"

namespace qv {

void printDicomData(std::ostream& out, const DICOMdata& d);
void printReadOutcome(std::ostream& out, const DICOMdata& d, bool headerOk, bool imageOk,
                      const std::vector<std::string>& messages, const std::string& failure = "");

}  // namespace qv
