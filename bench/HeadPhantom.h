#pragma once
// The benchmarks' 512 x 512 x 300 head-like phantom: noisy soft tissue in an ellipsoid, a
// bright shell, air around it; the same voxels in every run.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace qv::bench {

constexpr int32_t kPhantomX = 512, kPhantomY = 512, kPhantomZ = 300;

inline std::vector<int16_t> headPhantom() {
    std::vector<int16_t> v(static_cast<size_t>(kPhantomX) * kPhantomY * kPhantomZ);
    std::mt19937 gen(12345);
    std::normal_distribution<float> noise(0.0f, 8.0f);
    size_t i = 0;
    for (int z = 0; z < kPhantomZ; ++z)
        for (int y = 0; y < kPhantomY; ++y)
            for (int x = 0; x < kPhantomX; ++x, ++i) {
                const float dx = (x - 256) / 220.0f, dy = (y - 256) / 240.0f, dz = (z - 150) / 140.0f;
                const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
                float value = -1000.0f;
                if (r < 0.93f) value = 40.0f + noise(gen);
                else if (r < 1.0f) value = 1200.0f + noise(gen) * 4.0f;
                v[i] = static_cast<int16_t>(value);
            }
    return v;
}

}  // namespace qv::bench
