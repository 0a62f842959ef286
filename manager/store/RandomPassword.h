#pragma once
// Random passwords of letters.
#include <QString>

namespace qv {

// PLEN letters, each drawn uniformly from "a".."z" and "A".."Z" with the system's
// cryptographically secure generator; empty for PLEN of 0 or less.
QString RANDOMPASSWORD(int PLEN);

}  // namespace qv
