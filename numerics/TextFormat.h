#pragma once
// The library's small text routines and its number format (field width, decimals, fixed or
// scientific notation, whether non-significant zeros stay), which FLOATSTR, INTSTR and
// COMPSTR apply and the optimisers' logs and the sample file use. Positions are 1-based.
#include <cstdint>
#include <string>

#include "numerics/MathTypes.h"

namespace qv {

std::string LTRIM(const std::string& S);
std::string RTRIM(const std::string& S);
std::string TRIM(const std::string& S);
std::string STRCHAR(uint8_t N, char C);
std::string RFILL(const std::string& S, int32_t L);
std::string LFILL(const std::string& S, int32_t L);
std::string CFILL(const std::string& S, int32_t L);
std::string REPLACE(const std::string& S, char C1, char C2);
std::string EXTRACT(const std::string& S, int32_t& INDEX, char DELIM);
void PARSE(const std::string& S, char DELIM, TStrVector& FIELD, int32_t& N);
void SETFORMAT(int32_t NUMLENGTH, int32_t MAXDEC, bool FLOATPOINT, bool NSZERO);
std::string FLOATSTR(double X);
std::string INTSTR(int32_t N);
std::string COMPSTR(const Complex& Z);
std::string REMZERO(const std::string& S);

// The platform's field formats of a double, as the logs use them.
std::string FixedField(double X, int32_t width, int32_t decimals);
std::string ScientificField(double X, int32_t width);
std::string IntegerField(int64_t N, int32_t width);

}  // namespace qv
