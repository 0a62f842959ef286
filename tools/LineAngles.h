#pragma once
// Angles of lines, in degrees.
namespace qv {

// Direction of the line from (X1, Y1) to (X2, Y2), in [0, 360).
float ANGLEOFLINE2D(float X1, float X2, float Y1, float Y2);
// Angle at point 1 between the lines to points 2 and 3, point i being (Xi, Yi, Zi); the
// arguments come grouped by coordinate. 0 when point 1 coincides with point 2 or 3.
float ANGLEOFLINE3D(float X1, float X2, float X3, float Y1, float Y2, float Y3, float Z1, float Z2, float Z3);

}  // namespace qv
