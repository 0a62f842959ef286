#pragma once
// The command line of our mcflirt: mcflirt -in INPUT -o OUTPUT [-cost mutualinfo|leastsquares].
// Aligns every volume of the 4D INPUT to its middle volume with a rigid transform and writes
// OUTPUT's base name + ".nii.gz": 16-bit when the input holds whole numbers, else 32-bit floats.
#include <ostream>
#include <string>
#include <vector>

namespace qv {

// args excludes the program name. Returns the exit status: 0 on success, else non-zero
// after a message on err, with no file written.
int runMcflirt(const std::vector<std::string>& args, std::ostream& err);

}  // namespace qv
