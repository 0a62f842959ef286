#include "tools/RigidRegistration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr int kBins = 32;
constexpr int kEvaluationsPerLevel = 800;
// More samples than this at the finest level add time but no accuracy.
constexpr int64_t kMostSamples = 250000;

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 rotation(const RigidTransform& t) {
    const double cx = std::cos(t.rx), sx = std::sin(t.rx);
    const double cy = std::cos(t.ry), sy = std::sin(t.ry);
    const double cz = std::cos(t.rz), sz = std::sin(t.rz);
    // Rz · Ry · Rx
    return {{{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
             {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
             {-sy, cy * sx, cy * cx}}};
}

// One axis of a trilinear lookup: positions up to half a voxel beyond the edge take the edge
// value, so that a single slice still has an inside.
bool axis(double f, int32_t n, int32_t& i0, int32_t& i1, double& w) {
    if (!(f >= -0.5 && f <= n - 0.5)) return false;
    f = std::clamp(f, 0.0, static_cast<double>(n - 1));
    i0 = static_cast<int32_t>(f);
    if (i0 >= n - 1) {
        i0 = i1 = n - 1;
        w = 0;
    } else {
        i1 = i0 + 1;
        w = f - i0;
    }
    return true;
}

// The value at a position in mm from the centre; false outside the volume.
bool sampleAt(const RigidVolume& v, const Point3& q, float& value) {
    int32_t x0, x1, y0, y1, z0, z1;
    double wx, wy, wz;
    if (!axis(q[0] / v.xmm + (v.X - 1) * 0.5, v.X, x0, x1, wx) ||
        !axis(q[1] / v.ymm + (v.Y - 1) * 0.5, v.Y, y0, y1, wy) ||
        !axis(q[2] / v.zmm + (v.Z - 1) * 0.5, v.Z, z0, z1, wz))
        return false;
    const int64_t sx = 1, sy = v.X, sz = int64_t{v.X} * v.Y;
    auto at = [&](int32_t x, int32_t y, int32_t z) { return static_cast<double>(v.voxels[x * sx + y * sy + z * sz]); };
    const double c00 = at(x0, y0, z0) + wx * (at(x1, y0, z0) - at(x0, y0, z0));
    const double c10 = at(x0, y1, z0) + wx * (at(x1, y1, z0) - at(x0, y1, z0));
    const double c01 = at(x0, y0, z1) + wx * (at(x1, y0, z1) - at(x0, y0, z1));
    const double c11 = at(x0, y1, z1) + wx * (at(x1, y1, z1) - at(x0, y1, z1));
    const double c0 = c00 + wy * (c10 - c00), c1 = c01 + wy * (c11 - c01);
    value = static_cast<float>(c0 + wz * (c1 - c0));
    return true;
}

// Separable Gaussian blur; an axis whose sigma is below a quarter voxel is left alone.
std::vector<float> blurred(const RigidVolume& v, double sigmaMm) {
    std::vector<float> out(v.voxels.begin(), v.voxels.end());
    const int32_t n[3] = {v.X, v.Y, v.Z};
    const double mm[3] = {v.xmm, v.ymm, v.zmm};
    const int64_t stride[3] = {1, v.X, int64_t{v.X} * v.Y};
    std::vector<float> line;
    for (int a = 0; a < 3; ++a) {
        const double sigma = sigmaMm / mm[a];
        if (sigma < 0.25 || n[a] < 2) continue;
        const int32_t r = static_cast<int32_t>(std::ceil(3 * sigma));
        std::vector<double> kernel(2 * r + 1);
        for (int32_t k = -r; k <= r; ++k) kernel[k + r] = std::exp(-0.5 * k * k / (sigma * sigma));
        line.resize(n[a]);
        const int64_t total = static_cast<int64_t>(out.size());
        for (int64_t start = 0; start < total; ++start) {
            // Each line starts where this axis' index is 0.
            if ((start / stride[a]) % n[a] != 0) continue;
            for (int32_t i = 0; i < n[a]; ++i) line[i] = out[start + i * stride[a]];
            for (int32_t i = 0; i < n[a]; ++i) {
                double sum = 0, weight = 0;
                for (int32_t k = std::max(-r, -i); k <= std::min(r, n[a] - 1 - i); ++k) {
                    sum += kernel[k + r] * line[i + k];
                    weight += kernel[k + r];
                }
                out[start + i * stride[a]] = static_cast<float>(sum / weight);
            }
        }
    }
    return out;
}

std::pair<float, float> range(const std::vector<float>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return {*lo, *hi};
}

Point3 centred(const RigidVolume& v, int32_t x, int32_t y, int32_t z) {
    return {(x - (v.X - 1) * 0.5) * v.xmm, (y - (v.Y - 1) * 0.5) * v.ymm, (z - (v.Z - 1) * 0.5) * v.zmm};
}

}  // namespace

Point3 applyRigid(const RigidTransform& t, const Point3& p) {
    const Matrix3 r = rotation(t);
    return {r[0][0] * p[0] + r[0][1] * p[1] + r[0][2] * p[2] + t.tx,
            r[1][0] * p[0] + r[1][1] * p[1] + r[1][2] * p[2] + t.ty,
            r[2][0] * p[0] + r[2][1] * p[1] + r[2][2] * p[2] + t.tz};
}

RigidRegistration::RigidRegistration(const RigidVolume& reference, RegistrationCost cost)
    : grid_(reference), cost_(cost) {
    grid_.voxels = {};
    const double v = std::min(reference.xmm, reference.ymm);
    radius_ = std::max(0.5 * std::hypot(reference.X * reference.xmm, reference.Y * reference.ymm), v);
    struct Plan {
        double sigma;
        int32_t stride;
        double firstStep, lastStep;
    };
    const Plan plans[] = {{2 * v, 4, 2 * v, 0.25 * v}, {v, 2, 0.5 * v, 0.05 * v}, {0, 1, 0.1 * v, 0.01 * v}};
    for (const Plan& plan : plans) {
        Level level{plan.sigma, plan.firstStep, plan.lastStep, {}, {}, {}};
        const std::vector<float> ref = blurred(reference, plan.sigma);
        int32_t s = plan.stride;
        auto zStride = [&] { return std::max<int32_t>(1, static_cast<int32_t>(std::lround(s * v / reference.zmm))); };
        while (int64_t{(reference.X + s - 1) / s} * ((reference.Y + s - 1) / s) *
                   ((reference.Z + zStride() - 1) / zStride()) > kMostSamples)
            ++s;
        const auto [low, high] = range(ref);
        const double scale = high > low ? (kBins - 1) / (static_cast<double>(high) - low) : 0;
        for (int32_t z = 0; z < reference.Z; z += zStride())
            for (int32_t y = 0; y < reference.Y; y += s)
                for (int32_t x = 0; x < reference.X; x += s) {
                    const float r = ref[x + int64_t{y} * reference.X + int64_t{z} * reference.X * reference.Y];
                    level.positions.push_back(centred(reference, x, y, z));
                    level.referenceValues.push_back(r);
                    level.referenceBins.push_back(static_cast<uint8_t>(std::lround((r - low) * scale)));
                }
        levels_.push_back(std::move(level));
    }
}

double RigidRegistration::cost(const Level& level, const RigidVolume& moving, const RigidTransform& t, float low,
                               float high) const {
    const Matrix3 r = rotation(t);
    const size_t n = level.positions.size();
    size_t inside = 0;
    double squares = 0;
    std::array<double, kBins * kBins> joint{};
    const double scale = high > low ? (kBins - 1) / (static_cast<double>(high) - low) : 0;
    for (size_t i = 0; i < n; ++i) {
        const Point3& p = level.positions[i];
        const Point3 q = {r[0][0] * p[0] + r[0][1] * p[1] + r[0][2] * p[2] + t.tx,
                          r[1][0] * p[0] + r[1][1] * p[1] + r[1][2] * p[2] + t.ty,
                          r[2][0] * p[0] + r[2][1] * p[1] + r[2][2] * p[2] + t.tz};
        // What lies outside the moving volume counts as background, so that sliding the
        // volume out of view is never a free move.
        float m;
        if (sampleAt(moving, q, m)) ++inside;
        else m = low;
        if (cost_ == RegistrationCost::LeastSquares) {
            const double d = static_cast<double>(m) - level.referenceValues[i];
            squares += d * d;
        } else {
            // Partial-volume binning keeps the cost continuous in the parameters.
            const double b = std::clamp((m - low) * scale, 0.0, kBins - 1.0);
            const int b0 = std::min(static_cast<int>(b), kBins - 2);
            const double w = b - b0;
            double* row = &joint[level.referenceBins[i] * kBins];
            row[b0] += 1 - w;
            row[b0 + 1] += w;
        }
    }
    if (inside == 0) return std::numeric_limits<double>::max();
    if (cost_ == RegistrationCost::LeastSquares) return squares / static_cast<double>(n);

    // Normalised mutual information, (H(A) + H(B)) / H(A,B), negated to be minimised.
    std::array<double, kBins> a{}, b{};
    for (int i = 0; i < kBins; ++i)
        for (int j = 0; j < kBins; ++j) {
            a[i] += joint[i * kBins + j];
            b[j] += joint[i * kBins + j];
        }
    const double total = static_cast<double>(n);
    auto entropy = [total](const double* p, int count) {
        double h = 0;
        for (int i = 0; i < count; ++i)
            if (p[i] > 0) h -= p[i] / total * std::log(p[i] / total);
        return h;
    };
    const double hab = entropy(joint.data(), kBins * kBins);
    if (hab <= 0) return 0;
    return -(entropy(a.data(), kBins) + entropy(b.data(), kBins)) / hab;
}

RigidTransform RigidRegistration::align(const RigidVolume& moving) const {
    // tx, ty, tz in mm and the three rotations times radius_, so that one step moves the
    // volume's edge about as far as one translation step.
    std::array<double, 6> x{};
    auto transform = [this](const std::array<double, 6>& p) {
        return RigidTransform{p[3] / radius_, p[4] / radius_, p[5] / radius_, p[0], p[1], p[2]};
    };
    // One or two slices show nothing of a tilt or of a shift across them: they move in their
    // plane only.
    const std::vector<int> active = moving.Z > 2 ? std::vector<int>{0, 1, 2, 3, 4, 5} : std::vector<int>{0, 1, 5};

    for (const Level& level : levels_) {
        const std::vector<float> data = blurred(moving, level.sigmaMm);
        RigidVolume m = moving;
        m.voxels = data;
        const auto [low, high] = range(data);
        double best = cost(level, m, transform(x), low, high);
        int evaluations = 1;
        for (double step = level.firstStep; step >= level.lastStep && evaluations < kEvaluationsPerLevel;) {
            bool moved = false;
            for (int d : active) {
                for (double sign : {1.0, -1.0}) {
                    std::array<double, 6> y = x;
                    y[d] += sign * step;
                    const double c = cost(level, m, transform(y), low, high);
                    ++evaluations;
                    if (c < best) {
                        best = c;
                        x = y;
                        moved = true;
                        break;
                    }
                }
            }
            if (!moved) step *= 0.5;
        }
    }
    return transform(x);
}

void resampleRigid(const RigidVolume& moving, const RigidTransform& t, std::span<float> out) {
    size_t i = 0;
    for (int32_t z = 0; z < moving.Z; ++z)
        for (int32_t y = 0; y < moving.Y; ++y)
            for (int32_t x = 0; x < moving.X; ++x, ++i) {
                float value;
                out[i] = sampleAt(moving, applyRigid(t, centred(moving, x, y, z)), value) ? value : 0.0f;
            }
}

}  // namespace qv
