/*
 * Converts between flat row-by-row arrays and the library's matrices and vectors, whose used
 * elements start at lb, and supplies random data and the largest-difference measure. Both
 * directions use the same layout, so a round trip returns the same array.
 */
#include "support/Matrices.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace qv::test {

std::vector<double> RandomNormal(int32_t count, uint64_t seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> dist;
    std::vector<double> v(static_cast<std::size_t>(count));
    for (double& x : v) x = dist(gen);
    return v;
}

TMatrix ToMatrix(const std::vector<double>& flat, int32_t rows, int32_t cols, int32_t lb) {
    TMatrix m;
    // Takes the highest index, not a count: 3 rows with lb = 1 give 3, and row 0 stays unused.
    DIMMATRIX(m, rows - 1 + lb, cols - 1 + lb);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) m[i + lb][j + lb] = flat[static_cast<std::size_t>(i * cols + j)];
    return m;
}

std::vector<double> FromMatrix(const TMatrix& m, int32_t rows, int32_t cols, int32_t lb) {
    std::vector<double> flat;
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j) flat.push_back(m[i + lb][j + lb]);
    return flat;
}

TVector ToVector(const std::vector<double>& flat, int32_t lb) {
    TVector v;
    DIMVECTOR(v, static_cast<int32_t>(flat.size()) - 1 + lb);
    for (std::size_t i = 0; i < flat.size(); ++i) v[static_cast<int32_t>(i) + lb] = flat[i];
    return v;
}

double MaxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
}

double MaxAbsDiff(const std::vector<double>& a, const std::vector<double>& b) {
    // Different lengths yield infinity, so a comparison with missing numbers fails any finite
    // tolerance.
    double m = a.size() == b.size() ? 0.0 : INFINITY;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

}  // namespace qv::test
