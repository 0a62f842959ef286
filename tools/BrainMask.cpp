#include "tools/BrainMask.h"

#include <algorithm>

#include "tools/MorphologyFilter.h"

namespace qv {

namespace {

// Keeps the largest 6-connected part of the mask; ties keep the first found.
void keepLargestPart(std::vector<uint8_t>& mask, int32_t X, int32_t Y, int32_t Z) {
    const int64_t n = int64_t{X} * Y * Z;
    std::vector<int32_t> label(static_cast<size_t>(n), 0);
    std::vector<int64_t> stack;
    int32_t best = 0, current = 0;
    int64_t bestSize = 0;
    const int64_t plane = int64_t{X} * Y;
    for (int64_t seed = 0; seed < n; ++seed) {
        if (!mask[seed] || label[seed]) continue;
        ++current;
        int64_t size = 0;
        label[seed] = current;
        stack.push_back(seed);
        while (!stack.empty()) {
            const int64_t i = stack.back();
            stack.pop_back();
            ++size;
            const int64_t x = i % X, y = (i / X) % Y, z = i / plane;
            auto visit = [&](bool inside, int64_t j) {
                if (inside && mask[j] && !label[j]) {
                    label[j] = current;
                    stack.push_back(j);
                }
            };
            visit(x > 0, i - 1);
            visit(x + 1 < X, i + 1);
            visit(y > 0, i - X);
            visit(y + 1 < Y, i + X);
            visit(z > 0, i - plane);
            visit(z + 1 < Z, i + plane);
        }
        if (size > bestSize) {
            bestSize = size;
            best = current;
        }
    }
    for (int64_t i = 0; i < n; ++i) mask[i] = label[i] == best && best != 0 ? 1 : 0;
}

// Fills, slice by slice, the background that cannot be reached from the slice's border.
// A cavity closed in 3D is closed in every slice through it, so this fills those too.
void fillHoles(std::vector<uint8_t>& mask, int32_t X, int32_t Y, int32_t Z) {
    const int64_t plane = int64_t{X} * Y;
    std::vector<uint8_t> outside(static_cast<size_t>(plane));
    std::vector<int64_t> stack;
    for (int32_t z = 0; z < Z; ++z) {
        uint8_t* m = mask.data() + z * plane;
        std::fill(outside.begin(), outside.end(), 0);
        auto push = [&](int64_t i) {
            if (!m[i] && !outside[i]) {
                outside[i] = 1;
                stack.push_back(i);
            }
        };
        for (int32_t x = 0; x < X; ++x) {
            push(x);
            push((Y - 1) * int64_t{X} + x);
        }
        for (int32_t y = 0; y < Y; ++y) {
            push(y * int64_t{X});
            push(y * int64_t{X} + X - 1);
        }
        while (!stack.empty()) {
            const int64_t i = stack.back();
            stack.pop_back();
            const int64_t x = i % X, y = i / X;
            if (x > 0) push(i - 1);
            if (x + 1 < X) push(i + 1);
            if (y > 0) push(i - X);
            if (y + 1 < Y) push(i + X);
        }
        for (int64_t i = 0; i < plane; ++i)
            if (!outside[i]) m[i] = 1;
    }
}

}  // namespace

std::pair<float, float> robustRange(std::span<const float> values) {
    if (values.empty()) return {0.0f, 0.0f};
    std::vector<float> v(values.begin(), values.end());
    auto at = [&](double q) {
        const auto k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
        return v[k];
    };
    const float lo = at(0.02);
    const float hi = at(0.98);
    return {lo, hi};
}

std::vector<uint8_t> brainMask(std::span<const float> volume, int32_t X, int32_t Y, int32_t Z, float fraction) {
    const int64_t n = int64_t{X} * Y * Z;
    std::vector<uint8_t> mask(static_cast<size_t>(n), 0);
    if (n <= 0 || volume.size() < static_cast<size_t>(n)) return mask;
    const auto [lo, hi] = robustRange(volume.first(static_cast<size_t>(n)));
    if (!(hi > lo)) return mask;  // a flat volume holds nothing to tell apart
    const float threshold = lo + fraction * (hi - lo);
    for (int64_t i = 0; i < n; ++i) mask[i] = volume[i] > threshold ? 1 : 0;
    // Opening in each slice cuts the thin bridges (vessels, nerves, partial-volume rims) that
    // join the brain to the tissue outside the skull; slices also keep thin volumes intact.
    MORPHOPENBUFF8(mask, X, Y, Z, 1, 1, 1, Neighbourhood::Square, 1);
    keepLargestPart(mask, X, Y, Z);
    fillHoles(mask, X, Y, Z);
    return mask;
}

}  // namespace qv
