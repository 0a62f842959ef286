#pragma once
// Phase cloning: fills new phases of a dynamic series, grown by the caller, with copies of its
// first (baseline) or last (endline) phase. The phase count and the buffer length stay as they are.
#include <cstdint>
#include <span>

namespace qv {

// Phases TSTART .. CYCLENB - 1 become copies of phase TSTART + CYCLENB.
void BCLONEBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t TSTART, int32_t CYCLENB);
void BCLONEBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t TSTART, int32_t CYCLENB);
void BCLONEBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t TSTART, int32_t CYCLENB);
// Phases T - CYCLENB - TSTART .. T - 1 become copies of phase T - CYCLENB - TSTART - 1.
void ECLONEBUFF8(std::span<uint8_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t TSTART, int32_t CYCLENB);
void ECLONEBUFF16(std::span<int16_t> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t TSTART, int32_t CYCLENB);
void ECLONEBUFF32(std::span<float> buffer, int32_t X, int32_t Y, int32_t Z, int32_t T, int32_t TSTART, int32_t CYCLENB);

}  // namespace qv
