#pragma once
// Seeded test matrices and conversions between the library's handles and flat arrays.
#include <cstdint>
#include <vector>

#include "numerics/MathTypes.h"

namespace qv::test {

// Rows x cols numbers from a seeded normal distribution, row by row.
std::vector<double> RandomNormal(int32_t count, uint64_t seed);

// A matrix with rows and columns lb..; element (i, j) is flat[(i - lb) * cols + (j - lb)].
TMatrix ToMatrix(const std::vector<double>& flat, int32_t rows, int32_t cols, int32_t lb);
std::vector<double> FromMatrix(const TMatrix& m, int32_t rows, int32_t cols, int32_t lb);
TVector ToVector(const std::vector<double>& flat, int32_t lb);

double MaxAbs(const std::vector<double>& v);
double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace qv::test
