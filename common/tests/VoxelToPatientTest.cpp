/*
 * Checks GETPCOORD on three slice orientations, then the vector and matrix routines it comes with.
 * The second test uses its values in turn: the vector small, with its changed SIZE, serves two
 * checks of mismatched sizes.
 */
#include <gtest/gtest.h>

#include "common/VoxelToPatient.h"

namespace qv::voxelpatient {
namespace {

TEST(VoxelToPatient, PatientPositionOfAVoxel) {
    struct Case {
        float iop[6], ppos[3];
        int32_t voxel[3];
        float mm[3], expected[3];
    };
    // Each index is scaled by its spacing and moves along the row direction, the column direction
    // or their cross product. In the sagittal case that product is (-1, 0, 0), so voxel (1, 2, 3)
    // gives (-3, 1, -2). In the coronal case the 5e-7 must come out as 0.
    const Case cases[] = {
        {{1, 0, 0, 0, 1, 0}, {-100, -120, 50}, {2, 3, 4}, {0.5f, 0.5f, 2}, {-99, -118.5f, 58}},   // transversal
        {{0, 1, 0, 0, 0, -1}, {0, 0, 0}, {1, 2, 3}, {1, 1, 1}, {-3, 1, -2}},                        // sagittal
        {{1, 0, 0, 0, 0, -1}, {5e-7f, 10, 20}, {0, 4, 1}, {1, 0.25f, 3}, {0, 13, 19}},               // coronal, fuzz
    };
    for (const Case& c : cases) {
        OneBased<float, 6> iop;
        OneBased<float, 3> ppos, out;
        OneBased<int32_t, 3> voxel;
        for (int i = 1; i <= 6; ++i) iop[i] = c.iop[i - 1];
        for (int i = 1; i <= 3; ++i) ppos[i] = c.ppos[i - 1], voxel[i] = c.voxel[i - 1];
        GETPCOORD(iop, ppos, out, voxel, c.mm[0], c.mm[1], c.mm[2]);
        for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i - 1]) << i;
    }
}

TEST(VoxelToPatient, RowVectorTransformAndVectorOperations) {
    // The translation sits in the last row because the vector multiplies from the left.
    const TAMMatrix shift = AMMATRIX3D(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1);
    EXPECT_EQ(AMVTRANSFORM(VECTOR3D(1, 2, 3), shift), VECTOR3D(11, 22, 33));
    const TAMMatrix swapXY = AMMATRIX3D(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(AMVTRANSFORM(VECTOR3D(1, 2, 1e-7f), swapXY), VECTOR3D(2, 1, 0));
    TMVector small = VECTOR3D(1, 2, 3);
    small.SIZE = 3;
    EXPECT_EQ(AMVTRANSFORM(small, shift), small);  // sizes differ: unchanged
    EXPECT_EQ(DOTPRODUCT(VECTOR3D(1, 2, 3), VECTOR3D(4, 5, 6)), 32);
    // Differing sizes give 0, although the components alone would sum to 14.
    EXPECT_EQ(DOTPRODUCT(VECTOR3D(1, 2, 3), small), 0);
    EXPECT_EQ(CROSSPRODUCT(VECTOR3D(1, 0, 0), VECTOR3D(0, 1, 0)), VECTOR3D(0, 0, 1));
    TMVector v = VECTOR3D(3, 4, 0);
    NORMALIZEVECTOR(v);
    EXPECT_FLOAT_EQ(v.X, 0.6f);
    EXPECT_FLOAT_EQ(v.Y, 0.8f);
    TMVector zero = VECTOR3D(0, 0, 0);
    // A vector of length zero has no direction to scale, so it must come back unchanged.
    NORMALIZEVECTOR(zero);
    EXPECT_EQ(zero, VECTOR3D(0, 0, 0));
    // The cut-off lies between 9e-7 and 2e-6 in magnitude.
    EXPECT_EQ(DEFUZZ(-9e-7f), 0.0f);
    EXPECT_EQ(DEFUZZ(2e-6f), 2e-6f);
}

}  // namespace
}  // namespace qv::voxelpatient
