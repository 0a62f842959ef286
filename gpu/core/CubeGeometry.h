#pragma once
// The orientation cube's geometry: a translucent dark cube and the letters I, A, S, P, R, L in
// its face planes, as one triangle strip, and the matrix that places it in the bottom-left
// corner of a view. No GL: the GL layer uploads and draws what these give.
#include <vector>

#include "gpu/core/PixelTypes.h"
#include "gpu/core/VectorMath.h"

namespace qv::gpu {

// One strip vertex, 16 bytes: the position, then its colour.
struct TVtxClr {
    TVec3 VTX;
    TRGBA CLR;
};
static_assert(sizeof(TVtxClr) == 16);

inline constexpr int kCubeFaceVertices = 36;

// The matrix whose columns are (A, B, C, D), (E, F, G, H), (I, J, K, L) and (0, 0, 0, 1).
TMat4 SETMAT(float A, float B, float C, float D, float E, float F, float G, float H, float I, float J, float K,
             float L);

// The strip for a cube of half-size SZ: 36 face vertices, then 132 letter vertices.
void MAKECUBE(float SZ, std::vector<TVtxClr>& VTXCLRS);

// The cube's half-size in pixels for a view; no cube is drawn below 5. The fraction is a
// double so that 250 pixels at 0.02 make exactly 5.
float cubeHalfSize(int width, int height, double sizeFraction);
// Window pixels (origin bottom-left) of a cube turned by the azimuth and elevation (degrees),
// centred 1.8 half-sizes from the left and bottom edges.
TMat4 cubeProjection(int width, int height, float halfSize, float azimuth, float elevation);

}  // namespace qv::gpu
