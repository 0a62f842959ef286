#pragma once
// Handing the maps to the desktop program: each map is brought back onto the loaded series'
// grid and written as a series of one-slice DICOM files into the staging folder.
#include <cstdint>
#include <span>
#include <string>

#include "perfusion/HemoraState.h"

namespace qv {

// Map UIDs are formed under this root; it leaves room for the longest suffix within 64
// characters.
inline constexpr std::string_view MAPUIDROOT = "2.25.18792309388082.";
// Identifiers the loaded series lacks are formed under this root.
inline constexpr std::string_view FALLBACKUIDROOT = "2.25.18792309388082.9.";

// Series number of a map name (TTP 751, BAT 752, CBV 754, CBF 755, MTT 756, TMX 758); 0 for
// any other name.
int32_t mapSeriesNumber(const std::string& name);

// Fills B (the large slot's Z·Y·X, all 0 on entry) from A (the small slot's in-plane size) by
// bilinear in-plane interpolation; every slice is filled, the last one included.
void DOUBLEVOL32(const HemoraState& state, int small, int large, std::span<const float> A, std::span<float> B);

// Writes B as one DICOM series with slot's geometry and identity into STOREPATH. Throws
// HemoraError when a file cannot be written.
void EXPORTMAPTODICOM(HemoraState& state, std::span<const float> B, int slot, const std::string& name);

// Gives the slot's empty (or unusable) study instance and frame of reference UIDs new values.
void GENERATERANDOMUID(HemoraState& state, int slot);

// True for a UID of at most 64 characters made of digit components without leading zeros.
bool isValidUid(std::string_view uid);

// A text made safe as part of a file name in one folder: one trailing blank or "." removed,
// blanks, "^", "-", ".", "/", "\" and control characters replaced by "_".
std::string fileNamePart(std::string text);

// The stored pixel of a map value: round(10 × value), halves to even, held to 16 bits.
int16_t mapPixel(float value);

// Deletes every file in this run's scratch folder and removes the folder; failures are ignored.
void EMPTYTEMPDIR(HemoraState& state);

// Writes the slot's 4D volume as vol.img and vol.hdr (Analyze 7.5) into the scratch folder.
// Throws HemoraError when a file cannot be written.
void EXPORTVOLUMETOANALYZE(HemoraState& state, int slot);

// This run's scratch folder under APPFOLDERPATH/Temp/, created on first use.
std::filesystem::path scratchFolder(HemoraState& state);

}  // namespace qv
