#pragma once
// Colours as byte quadruples and rectangles in unit coordinates, with their "|"-separated
// text forms.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct glRGBaQUAD {
    uint8_t RGBRED;
    uint8_t RGBGREEN;
    uint8_t RGBBLUE;
    uint8_t RGBRESERVED;
    friend bool operator==(const glRGBaQUAD&, const glRGBaQUAD&) = default;
};

struct TRGBquad {
    uint8_t RGBBLUE;
    uint8_t RGBGREEN;
    uint8_t RGBRED;
    uint8_t RGBRESERVED;
};

// Left, top, right, bottom in 0..1; the top is the larger value.
struct TUnitRect {
    float L;
    float T;
    float R;
    float B;
};

glRGBaQUAD RGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
std::string RGBATOSTR(const glRGBaQUAD& c);  // "255|0|0|255"
// Reads the first four runs of digits as red, green, blue and reserved (each clamped to
// 0..255; any other characters separate runs). The colour changes only when the text holds
// at least seven characters and four runs, none too long for a 32-bit number.
bool STRTORGBA(std::string_view text, glRGBaQUAD& colour);
TUnitRect CREATEUNITRECT(float l, float t, float r, float b);
// Sides clamped to 0..1 and ordered (L <= R, B <= T); an empty span is widened to 0.1.
void SENSIBLEUNITRECT(TUnitRect& rect);
std::string UNITTOBYTESTR(float v);  // 0..1 as 0..255, rounded half to even; NaN gives "0"
std::string UNITRECTTOSTR(const TUnitRect& rect);
bool STRTOUNITRECT(std::string_view text, TUnitRect& rect);  // unchanged on failure

}  // namespace qv
