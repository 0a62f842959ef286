/*
 * Builds one triangle strip holding a grey cube and six yellow letters, and the matrix that turns
 * it and sets it in a view's corner. Each letter is a list of quads in a unit cell, which a matrix
 * carries onto a face plane before the quad goes into the strip. The letter tables are filled at
 * program start, so the strip must not be built from another file's static initialiser.
 */
#include "gpu/core/CubeGeometry.h"

#include <algorithm>
#include <numbers>

namespace qv::gpu {

namespace {

struct CellPoint {
    float x, y;
};
// The corners go in strip order, not around the outline: a-b and c-d are opposite edges, and the
// triangles are abc and bcd. Swapping c and d would fold the quad into a bow tie.
struct Quad {
    CellPoint a, b, c, d;
};

// The letters' quads in a unit cell, x to the right and y upwards.
const std::vector<Quad> kI = {{{0.45f, 0.1f}, {0.45f, 0.9f}, {0.55f, 0.1f}, {0.55f, 0.9f}}};
const std::vector<Quad> kA = {{{0.275f, 0.1f}, {0.475f, 0.9f}, {0.375f, 0.1f}, {0.575f, 0.9f}},
                              {{0.625f, 0.1f}, {0.475f, 0.9f}, {0.725f, 0.1f}, {0.575f, 0.9f}},
                              {{0.4375f, 0.35f}, {0.4625f, 0.45f}, {0.6625f, 0.35f}, {0.6375f, 0.45f}}};
const std::vector<Quad> kS = {{{0.275f, 0.2f}, {0.275f, 0.3f}, {0.375f, 0.1f}, {0.375f, 0.3f}},
                              {{0.375f, 0.1f}, {0.375f, 0.2f}, {0.625f, 0.1f}, {0.725f, 0.2f}},
                              {{0.625f, 0.1f}, {0.625f, 0.55f}, {0.725f, 0.2f}, {0.725f, 0.45f}},
                              {{0.375f, 0.45f}, {0.275f, 0.55f}, {0.625f, 0.45f}, {0.625f, 0.55f}},
                              {{0.275f, 0.55f}, {0.275f, 0.8f}, {0.375f, 0.55f}, {0.375f, 0.9f}},
                              {{0.375f, 0.8f}, {0.375f, 0.9f}, {0.725f, 0.8f}, {0.625f, 0.9f}},
                              {{0.625f, 0.7f}, {0.625f, 0.8f}, {0.725f, 0.7f}, {0.725f, 0.8f}}};
const std::vector<Quad> kP = {{{0.275f, 0.1f}, {0.275f, 0.9f}, {0.375f, 0.1f}, {0.375f, 0.9f}},
                              {{0.375f, 0.8f}, {0.375f, 0.9f}, {0.725f, 0.8f}, {0.625f, 0.9f}},
                              {{0.625f, 0.55f}, {0.625f, 0.8f}, {0.725f, 0.55f}, {0.725f, 0.8f}},
                              {{0.375f, 0.45f}, {0.375f, 0.55f}, {0.625f, 0.45f}, {0.725f, 0.55f}}};
const std::vector<Quad> kL = {{{0.275f, 0.1f}, {0.275f, 0.9f}, {0.375f, 0.1f}, {0.375f, 0.9f}},
                              {{0.375f, 0.1f}, {0.375f, 0.2f}, {0.725f, 0.1f}, {0.725f, 0.2f}}};

std::vector<Quad> letterR() {
    std::vector<Quad> r = kP;
    // The leg starts at y = 0.45, the lower edge of P's bottom bar, so the two shapes touch.
    r.push_back({{0.625f, 0.1f}, {0.525f, 0.45f}, {0.725f, 0.1f}, {0.625f, 0.45f}});
    return r;
}

// Each quad as a, a, b, c, d, d: the repeated corners join the quads by degenerate triangles.
void emitQuad(std::vector<TVtxClr>& out, const TVec3& a, const TVec3& b, const TVec3& c, const TVec3& d, TRGBA colour) {
    for (const TVec3* p : {&a, &a, &b, &c, &d, &d}) out.push_back({*p, colour});
}

void emitLetter(std::vector<TVtxClr>& out, const std::vector<Quad>& quads, const TMat4& cellToFace, TRGBA colour) {
    // The 1 in the fourth place is what adds each column's last element, the offset.
    auto place = [&](CellPoint p) { return (TVec4(p.x, p.y, 0, 1) * cellToFace).XYZ(); };
    for (const Quad& q : quads) emitQuad(out, place(q.a), place(q.b), place(q.c), place(q.d), colour);
}

}  // namespace

// For a row vector on the left, x' = A·x + B·y + C·z + D, and likewise for y' and z'. The last
// column keeps w at 1, so no division is needed afterwards.
TMat4 SETMAT(float A, float B, float C, float D, float E, float F, float G, float H, float I, float J, float K,
             float L) {
    TMat4 m;
    m.SETCOLUMN(0, {A, B, C, D});
    m.SETCOLUMN(1, {E, F, G, H});
    m.SETCOLUMN(2, {I, J, K, L});
    m.SETCOLUMN(3, {0, 0, 0, 1});
    return m;
}

void MAKECUBE(float SZ, std::vector<TVtxClr>& VTXCLRS) {
    const float s = SZ;
    VTXCLRS.clear();
    const TRGBA grey = SETRGBA(32, 32, 32, 128);
    // The faces must come first, as kCubeFaceVertices counts on 6 quads × 6 vertices = 36 at the
    // front.
    emitQuad(VTXCLRS, {-s, -s, -s}, {-s, s, -s}, {s, -s, -s}, {s, s, -s}, grey);
    emitQuad(VTXCLRS, {-s, -s, s}, {s, -s, s}, {-s, s, s}, {s, s, s}, grey);
    emitQuad(VTXCLRS, {-s, s, -s}, {-s, s, s}, {s, s, -s}, {s, s, s}, grey);
    emitQuad(VTXCLRS, {-s, -s, -s}, {s, -s, -s}, {-s, -s, s}, {s, -s, s}, grey);
    emitQuad(VTXCLRS, {-s, -s, -s}, {-s, -s, s}, {-s, s, -s}, {-s, s, s}, grey);
    emitQuad(VTXCLRS, {s, -s, -s}, {s, s, -s}, {s, -s, s}, {s, s, s}, grey);
    const TRGBA yellow = SETRGBA(255, 255, 0, 196);
    // The cell's 0..1 spans a whole face, -s..s. In the A's matrix with s = 10, the point (0.275,
    // 0.1) lands at (-4.5, 10, -8). On all six faces the letter's right × up points into the cube,
    // so changing one sign would mirror that letter against the others.
    const float w = 2 * s;
    // A cell point (x, y) as the row vector (x, y, 0, 1) times a matrix with columns for x', y', z'.
    emitLetter(VTXCLRS, kP, SETMAT(-w, 0, 0, s, 0, 0, 0, -s, 0, w, 0, -s), yellow);
    emitLetter(VTXCLRS, kA, SETMAT(w, 0, 0, -s, 0, 0, 0, s, 0, w, 0, -s), yellow);
    emitLetter(VTXCLRS, kS, SETMAT(w, 0, 0, -s, 0, -w, 0, s, 0, 0, 0, s), yellow);
    emitLetter(VTXCLRS, kI, SETMAT(w, 0, 0, -s, 0, w, 0, -s, 0, 0, 0, -s), yellow);
    emitLetter(VTXCLRS, kL, SETMAT(0, 0, 0, s, -w, 0, 0, s, 0, w, 0, -s), yellow);
    emitLetter(VTXCLRS, letterR(), SETMAT(0, 0, 0, -s, w, 0, 0, -s, 0, w, 0, -s), yellow);
}

float cubeHalfSize(int width, int height, double sizeFraction) {
    return static_cast<float>(std::min(width, height) * sizeFraction);
}

// The rightmost factor acts first: azimuth, tilt, shift to the corner, then depth. A corner lies
// at most √3 ≈ 1.73 half-sizes from the centre, so 1.8 keeps every rotation inside the left and
// bottom edges, and 8 + 1.73 stays within the depth range of 10. The half-size must be above 0, or
// that range collapses.
TMat4 cubeProjection(int width, int height, float halfSize, float azimuth, float elevation) {
    constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
    const float sz = halfSize;
    return TMat4::ORTHOGL(0, static_cast<float>(width), 0, static_cast<float>(height), -10 * sz, 10 * sz) *
           TMat4::TRANSLATE(0, 0, 8 * sz) * TMat4::TRANSLATE(1.8f * sz, 1.8f * sz, 0) *
           TMat4::ROTATEX(-(90 - elevation) * kDegrees) * TMat4::ROTATEZ(-azimuth * kDegrees);
}

}  // namespace qv::gpu
