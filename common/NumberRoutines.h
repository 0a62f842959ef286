#pragma once
// Clamping, ordering and small text forms of numbers.
#include <cstdint>
#include <string>

#include "common/OneBased.h"

namespace qv {

// A box given by two corners.
struct TCutout {
    OneBased<int32_t, 3> LO;
    OneBased<int32_t, 3> HI;
};

// Raised to lmin, then lowered to lmax (so lmax wins when lmin > lmax).
int32_t BOUND(int32_t v, int32_t lmin, int32_t lmax);
uint8_t BYTEBOUND(int32_t v);
float UNITBOUND(float v);  // clamped to 0..1; NaN passes unchanged
// The largest (smallest) of three; ties go to the later argument.
float FLOATMAXVAL(float a, float b, float c);
float FLOATMINVAL(float a, float b, float c);
void SORTINT(int32_t& a, int32_t& b);  // afterwards a <= b
void SORTINTEGER(int32_t& a, int32_t& b);
void SORTSINGLE(float& a, float& b);  // NaN: left as it is
void SORTCUTOUT(TCutout& c);          // LO <= HI on every axis
float LOG(float x, float base);       // 0 for x = 0
// Fixed-point text with `decimals` decimals from at most 7 significant digits; exponent form
// when the integer part needs more than 7 digits.
std::string REALTOSTR(double v, int32_t decimals);
// Decimal text padded with leading zeros to `length` characters, the sign in front ("-07").
std::string PADSTR(int32_t v, int32_t length);
bool SPECIALSINGLE(float v);  // infinity or NaN
bool SPECIALDOUBLE(double v);
char BOOL2CHAR(bool b);
bool CHAR2BOOL(char c);  // true only for '1'

}  // namespace qv
