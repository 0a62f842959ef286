#pragma once
// Mean and sample standard deviation of a run of values, as the arterial search and the
// leakage correction take them.
#include <span>

namespace qv {

struct Statistics {
    float mean = 0;
    float deviation = 0;
};

// Divisor n − 1 (a deviation of 0 for one value, both 0 for none); formed in extended
// precision and kept in single.
Statistics statistics(std::span<const float> v);

}  // namespace qv
