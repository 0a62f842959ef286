#pragma once
// The system's colour tables: a fraction to the RGB colour of a named table, and a visible
// wavelength to RGB. The single source of colour for the 2D slices and the 3D volume tables;
// Qt-free so both sides share it.
#include <cstdint>
#include <string>

namespace qv {

// The names of a viewport's colour-table box; "GrayScale" is drawn by the callers.
inline constexpr const char* kColourTableNames[] = {"GrayScale", "Rainbow", "Red", "Green",
                                                    "Blue",      "Hot Metal", "Blue Ice"};

// Writes the channels the named table defines for the fraction; channels it leaves undefined
// keep the caller's values. Unknown names (compared exactly), "GrayScale" and "" write nothing.
void RAINBOWCOLOR(double fraction, uint8_t& R, uint8_t& G, uint8_t& B, const std::string& LUTName);

// Wavelength in nanometres to RGB with display gamma 0.8; writes all three channels.
void WAVELENGTHTORGB(double wavelength, uint8_t& R, uint8_t& G, uint8_t& B);

}  // namespace qv
