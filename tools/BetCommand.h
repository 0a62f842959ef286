#pragma once
// The command line of our bet: bet INPUT OUTPUT [-m] [-S] [-B] [-R] [-f F | -F].
// Writes OUTPUT's base name + ".nii.gz" (the brain, 32-bit floats) and, with -m,
// + "_mask.nii.gz" (the mask, 16-bit, 1 inside). -F treats INPUT as a 4D series: one mask,
// made from the series' mean with the fraction 0.5, cuts every volume. -S, -B and -R ask
// the suite's bet for refinements this method does not need; they are accepted.
#include <ostream>
#include <string>
#include <vector>

namespace qv {

// args excludes the program name. Returns the exit status: 0 on success, else non-zero
// after a message on err, with no file written.
int runBet(const std::vector<std::string>& args, std::ostream& err);

}  // namespace qv
