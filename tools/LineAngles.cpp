/*
 * Computes angles in degrees from float coordinates, by arctangent in the plane and by the law of
 * cosines in space, with the trigonometry in long double.
 */
#include "tools/LineAngles.h"

#include <cmath>
#include <numbers>

namespace qv {

float ANGLEOFLINE2D(float X1, float X2, float Y1, float Y2) {
    const float dy = Y2 - Y1;
    const float dx = X2 - X1;
    float angle = static_cast<float>(std::atan2(static_cast<long double>(dy), static_cast<long double>(dx)) * 180.0L /
                                     std::numbers::pi_v<long double>);
    // atan2 covers -180 to 180, so dx = 0 with dy = -1 gives -90, which becomes 270.
    if (angle < 0.0f) angle += 360.0f;
    return angle;
}

float ANGLEOFLINE3D(float X1, float X2, float X3, float Y1, float Y2, float Y3, float Z1, float Z2, float Z3) {
    auto distance = [](float ax, float ay, float az, float bx, float by, float bz) {
        return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by) + (az - bz) * (az - bz));
    };
    const float p12 = distance(X1, Y1, Z1, X2, Y2, Z2);
    const float p13 = distance(X1, Y1, Z1, X3, Y3, Z3);
    const float p23 = distance(X2, Y2, Z2, X3, Y3, Z3);
    const float denominator = 2.0f * p12 * p13;
    // Tested before the division, since a zero-length side would make the quotient 0 / 0, a NaN.
    if (denominator == 0.0f) return 0.0f;
    // Sides 3 and 4 with 5 opposite give (9 + 16 - 25) / 24 = 0, hence 90 degrees.
    float quotient = (p12 * p12 + p13 * p13 - p23 * p23) / denominator;
    // Rounding can push a straight angle's cosine just past -1 or 1.
    quotient = std::fmax(-1.0f, std::fmin(1.0f, quotient));
    float angle = static_cast<float>(std::acos(static_cast<long double>(quotient)) * 180.0L /
                                     std::numbers::pi_v<long double>);
    if (angle < 0.0f) angle += 360.0f;
    if (angle >= 360.0f) angle -= 360.0f;
    return angle;
}

}  // namespace qv
