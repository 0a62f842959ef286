#pragma once
// The table logarithm and exponential, which exist at eight lanes, one lane's value at x: they
// are compiled for AVX-512 on their own, and only processors that have it may call them.

namespace qv::test {

double LogByTableEightLanes(double x);
double ExpByTableEightLanes(double x, double factor);

}  // namespace qv::test
