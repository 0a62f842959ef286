/*
 * Two passes over the values: the first forms the mean, the second the squared distances from it,
 * so 2, 4, 6 give mean 4 and deviation 2.
 */
#include "perfusion/SampleStatistics.h"

#include <cmath>

namespace qv {

Statistics statistics(std::span<const float> v) {
    Statistics s;
    if (v.empty()) return s;
    long double sum = 0;
    for (float x : v) sum += x;
    const long double mean = sum / v.size();
    long double squares = 0;
    for (float x : v) squares += (x - mean) * (x - mean);
    s.mean = static_cast<float>(mean);
    s.deviation = v.size() > 1 ? static_cast<float>(std::sqrt(squares / (v.size() - 1))) : 0.0f;
    return s;
}

}  // namespace qv
