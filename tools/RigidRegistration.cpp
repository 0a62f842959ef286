#include "tools/RigidRegistration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

constexpr int kBins = 32;
constexpr int kEvaluationsPerLevel = 800;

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

// Separable Gaussian blur; an axis whose sigma is below a quarter voxel is left alone. Near an
// edge the weights that remain are scaled up to sum to one.
std::vector<float> blurred(const RigidVolume& v, double sigmaMm) {
    std::vector<float> out(v.voxels.begin(), v.voxels.end());
    const int32_t n[3] = {v.X, v.Y, v.Z};
    const double mm[3] = {v.xmm, v.ymm, v.zmm};
    const size_t stride[3] = {1, static_cast<size_t>(v.X), static_cast<size_t>(v.X) * static_cast<size_t>(v.Y)};
    std::vector<float> block;
    for (int a = 0; a < 3; ++a) {
        const double sigma = sigmaMm / mm[a];
        if (sigma < 0.25 || n[a] < 2) continue;
        const int32_t r = static_cast<int32_t>(std::ceil(3 * sigma));
        std::vector<double> kernel(2 * r + 1);
        for (int32_t k = -r; k <= r; ++k) kernel[k + r] = std::exp(-0.5 * k * k / (sigma * sigma));
        // weights[i·(2r+1) + k + r]: position i's share of its neighbour i + k.
        std::vector<float> weights(static_cast<size_t>(n[a]) * (2 * r + 1), 0.0f);
        for (int32_t i = 0; i < n[a]; ++i) {
            const int32_t lo = std::max(-r, -i), hi = std::min(r, n[a] - 1 - i);
            double sum = 0;
            for (int32_t k = lo; k <= hi; ++k) sum += kernel[k + r];
            for (int32_t k = lo; k <= hi; ++k) weights[i * (2 * r + 1) + k + r] = static_cast<float>(kernel[k + r] / sum);
        }
        // Lines along the axis lie stride apart; `stride` lines side by side form a block, so the
        // innermost loop runs over neighbouring voxels.
        const size_t inner = stride[a], blockSize = inner * n[a];
        block.resize(blockSize);
        for (size_t start = 0; start < out.size(); start += blockSize) {
            std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(start), blockSize, block.begin());
            if (inner == 1) {
                // Along a row: the positions whose kernel lies whole inside share one set of
                // weights and run side by side, each summed in the same order as at the edges.
                float* to = out.data() + start;
                const int32_t lo = std::min(r, n[a]), hi = std::max(lo, n[a] - r);
                for (int32_t i = 0; i < n[a]; ++i) {
                    if (i == lo) i = hi;
                    if (i >= n[a]) break;
                    float sum = 0;
                    for (int32_t k = std::max(-r, -i); k <= std::min(r, n[a] - 1 - i); ++k)
                        sum += weights[i * (2 * r + 1) + k + r] * block[i + k];
                    to[i] = sum;
                }
                if (hi > lo) {
                    std::fill(to + lo, to + hi, 0.0f);
                    for (int32_t k = -r; k <= r; ++k) {
                        const float w = weights[lo * (2 * r + 1) + k + r];
                        for (int32_t i = lo; i < hi; ++i) to[i] += w * block[i + k];
                    }
                }
                continue;
            }
            for (int32_t i = 0; i < n[a]; ++i) {
                float* to = out.data() + start + i * inner;
                std::fill_n(to, inner, 0.0f);
                for (int32_t k = std::max(-r, -i); k <= std::min(r, n[a] - 1 - i); ++k) {
                    const float w = weights[i * (2 * r + 1) + k + r];
                    const float* from = block.data() + (i + k) * inner;
                    for (size_t j = 0; j < inner; ++j) to[j] += w * from[j];
                }
            }
        }
    }
    return out;
}

std::pair<float, float> range(std::span<const float> v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return {*lo, *hi};
}

Point3 centred(const RigidVolume& v, int32_t x, int32_t y, int32_t z) {
    return {(x - (v.X - 1) * 0.5) * v.xmm, (y - (v.Y - 1) * 0.5) * v.ymm, (z - (v.Z - 1) * 0.5) * v.zmm};
}

// The moving volume's voxel coordinates of the reference positions along one row: the first
// in double precision, the rest as whole multiples of one step, so that a row costs a few
// additions per position instead of a matrix product.
struct RowWalk {
    float start[3], step[3];
};

RowWalk rowWalk(const RigidVolume& grid, const RigidVolume& moving, const Matrix3& r, const RigidTransform& t, int32_t y,
                int32_t z, int32_t stride) {
    const Point3 p = centred(grid, 0, y, z);
    const double mm[3] = {moving.xmm, moving.ymm, moving.zmm};
    const double half[3] = {(moving.X - 1) * 0.5, (moving.Y - 1) * 0.5, (moving.Z - 1) * 0.5};
    const double shift[3] = {t.tx, t.ty, t.tz};
    RowWalk w{};
    for (int a = 0; a < 3; ++a) {
        const double q = r[a][0] * p[0] + r[a][1] * p[1] + r[a][2] * p[2] + shift[a];
        w.start[a] = static_cast<float>(q / mm[a] + half[a]);
        w.step[a] = static_cast<float>(r[a][0] * stride * grid.xmm / mm[a]);
    }
    return w;
}

// Trilinear value at voxel coordinates (fx, fy, fz) of v; positions up to half a voxel beyond
// the edge take the edge value, so that a single slice still has an inside. False outside.
inline bool trilinear(const RigidVolume& v, float fx, float fy, float fz, float& value) {
    if (!(fx >= -0.5f && fx <= v.X - 0.5f && fy >= -0.5f && fy <= v.Y - 0.5f && fz >= -0.5f && fz <= v.Z - 0.5f))
        return false;
    const auto corner = [](float f, int32_t n, int32_t& i0, int32_t& i1, float& w) {
        f = std::clamp(f, 0.0f, static_cast<float>(n - 1));
        i0 = std::min(static_cast<int32_t>(f), n - 1);
        i1 = std::min(i0 + 1, n - 1);
        w = f - static_cast<float>(i0);
    };
    int32_t x0, x1, y0, y1, z0, z1;
    float wx, wy, wz;
    corner(fx, v.X, x0, x1, wx);
    corner(fy, v.Y, y0, y1, wy);
    corner(fz, v.Z, z0, z1, wz);
    const float* p = v.voxels.data();
    const int64_t sy = v.X, sz = int64_t{v.X} * v.Y;
    const int64_t r00 = y0 * sy + z0 * sz, r10 = y1 * sy + z0 * sz, r01 = y0 * sy + z1 * sz, r11 = y1 * sy + z1 * sz;
    const float c00 = p[r00 + x0] + wx * (p[r00 + x1] - p[r00 + x0]);
    const float c10 = p[r10 + x0] + wx * (p[r10 + x1] - p[r10 + x0]);
    const float c01 = p[r01 + x0] + wx * (p[r01 + x1] - p[r01 + x0]);
    const float c11 = p[r11 + x0] + wx * (p[r11 + x1] - p[r11 + x0]);
    const float c0 = c00 + wy * (c10 - c00), c1 = c01 + wy * (c11 - c01);
    value = c0 + wz * (c1 - c0);
    return true;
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
        int64_t mostSamples;
    };
    // Each level samples the reference as densely as its blur needs, and no more: the coarse
    // levels only bring the search near the fine level's optimum, and more samples than these
    // add time but no accuracy (a moving head's 256 x 256 x 20 volumes: within 0.02 mm on
    // average of what five times as many give).
    const Plan plans[] = {{2 * v, 4, 2 * v, 0.25 * v, 10000}, {v, 2, 0.5 * v, 0.05 * v, 25000}, {0, 1, 0.1 * v, 0.01 * v, 50000}};
    for (const Plan& plan : plans) {
        Level level{plan.sigma, plan.firstStep, plan.lastStep, 0, 0, {}, {}};
        const std::vector<float> ref = blurred(reference, plan.sigma);
        int32_t s = plan.stride;
        auto zStride = [&] { return std::max<int32_t>(1, static_cast<int32_t>(std::lround(s * v / reference.zmm))); };
        while (int64_t{(reference.X + s - 1) / s} * ((reference.Y + s - 1) / s) *
                   ((reference.Z + zStride() - 1) / zStride()) > plan.mostSamples)
            ++s;
        level.stride = s;
        level.zStride = zStride();
        const auto [low, high] = range(ref);
        const double scale = high > low ? (kBins - 1) / (static_cast<double>(high) - low) : 0;
        for (int32_t z = 0; z < reference.Z; z += level.zStride)
            for (int32_t y = 0; y < reference.Y; y += s)
                for (int32_t x = 0; x < reference.X; x += s) {
                    const float r = ref[x + int64_t{y} * reference.X + int64_t{z} * reference.X * reference.Y];
                    level.referenceValues.push_back(r);
                    level.referenceBins.push_back(static_cast<uint8_t>(std::lround((r - low) * scale)));
                }
        levels_.push_back(std::move(level));
    }
}

double RigidRegistration::cost(const Level& level, const RigidVolume& moving, const RigidTransform& t, float low,
                               float high) const {
    const Matrix3 r = rotation(t);
    const size_t n = level.referenceValues.size();
    size_t inside = 0;
    double squares = 0;
    std::array<double, kBins * kBins> joint{};
    const float scale = high > low ? static_cast<float>((kBins - 1) / (static_cast<double>(high) - low)) : 0.0f;
    size_t i = 0;
    for (int32_t z = 0; z < grid_.Z; z += level.zStride)
        for (int32_t y = 0; y < grid_.Y; y += level.stride) {
            const RowWalk w = rowWalk(grid_, moving, r, t, y, z, level.stride);
            for (int32_t k = 0; k * level.stride < grid_.X; ++k, ++i) {
                const float f = static_cast<float>(k);
                // What lies outside the moving volume counts as background, so that sliding
                // the volume out of view is never a free move.
                float m;
                if (trilinear(moving, w.start[0] + f * w.step[0], w.start[1] + f * w.step[1], w.start[2] + f * w.step[2], m))
                    ++inside;
                else
                    m = low;
                if (cost_ == RegistrationCost::LeastSquares) {
                    const double d = static_cast<double>(m) - level.referenceValues[i];
                    squares += d * d;
                } else {
                    // Partial-volume binning keeps the cost continuous in the parameters.
                    const float b = std::clamp((m - low) * scale, 0.0f, kBins - 1.0f);
                    const int b0 = std::min(static_cast<int>(b), kBins - 2);
                    const double wb = b - static_cast<float>(b0);
                    double* row = &joint[level.referenceBins[i] * kBins];
                    row[b0] += 1 - wb;
                    row[b0 + 1] += wb;
                }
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
        // The finest level uses the volume itself.
        const std::vector<float> data = level.sigmaMm > 0 ? blurred(moving, level.sigmaMm) : std::vector<float>();
        RigidVolume m = moving;
        if (level.sigmaMm > 0) m.voxels = data;
        const auto [low, high] = range(m.voxels);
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
    const Matrix3 r = rotation(t);
    size_t i = 0;
    for (int32_t z = 0; z < moving.Z; ++z)
        for (int32_t y = 0; y < moving.Y; ++y) {
            const RowWalk w = rowWalk(moving, moving, r, t, y, z, 1);
            for (int32_t x = 0; x < moving.X; ++x, ++i) {
                const float f = static_cast<float>(x);
                float value;
                out[i] = trilinear(moving, w.start[0] + f * w.step[0], w.start[1] + f * w.step[1], w.start[2] + f * w.step[2], value)
                             ? value
                             : 0.0f;
            }
        }
}

}  // namespace qv
