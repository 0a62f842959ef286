#pragma once
// Rigid (six-parameter) registration of the volumes of a series to one reference volume of the
// same grid, for our mcflirt: coarse to fine on blurred copies, compass search on the cost.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qv {

// One volume: X·Y·Z voxels, x fastest; voxel sizes in mm.
struct RigidVolume {
    int32_t X = 0, Y = 0, Z = 0;
    double xmm = 1, ymm = 1, zmm = 1;
    std::span<const float> voxels;
};

enum class RegistrationCost { MutualInformation, LeastSquares };

// Rotations in radians about x, then y, then z, around the volume's centre, followed by a
// translation in mm. Maps a position of the reference to the position of the moving volume
// whose value belongs there.
struct RigidTransform {
    double rx = 0, ry = 0, rz = 0;
    double tx = 0, ty = 0, tz = 0;
};

// Position in mm relative to the volume's centre.
using Point3 = std::array<double, 3>;
Point3 applyRigid(const RigidTransform& t, const Point3& p);

class RigidRegistration {
public:
    // Samples blurred copies of the reference once, for every volume to come; the reference's
    // voxels are not kept.
    RigidRegistration(const RigidVolume& reference, RegistrationCost cost);

    // The transform that brings moving onto the reference. Safe to call from several threads.
    RigidTransform align(const RigidVolume& moving) const;

private:
    // The reference is sampled on a grid: every stride-th voxel in x and y, every zStride-th
    // slice, x fastest.
    struct Level {
        double sigmaMm;         // blur of both volumes
        double firstStep, lastStep;  // compass steps in mm
        int32_t stride, zStride;
        std::vector<float> referenceValues;
        std::vector<uint8_t> referenceBins;
    };
    RigidVolume grid_;
    RegistrationCost cost_;
    double radius_;  // mm: turns rotations into comparable steps
    std::vector<Level> levels_;
    double cost(const Level& level, const RigidVolume& moving, const RigidTransform& t, float low, float high) const;
};

// Moving's value at every reference voxel through the transform: trilinear, 0 outside.
void resampleRigid(const RigidVolume& moving, const RigidTransform& t, std::span<float> out);

}  // namespace qv
