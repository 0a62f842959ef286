#pragma once
// Discrete Fourier transform of complex sequences whose length is a power of two from 2 to
// 32768, by the iterative radix-2 decimation-in-time algorithm. FFT uses the exponent
// e^(+2πi·n·k/N) without scaling; IFFT the opposite sign and the factor 1/N. The perfusion
// deconvolution depends on exactly these conventions.
#include <cstdint>

#include "numerics/MathTypes.h"

namespace qv {

int32_t MAXPOWER();
bool ISPOWEROFTWO(int32_t X);
int32_t NUMBEROFBITSNEEDED(int32_t POWEROFTWO);
int32_t REVERSEBITS(int32_t INDEX, int32_t NUMBITS);
void FOURIERTRANSFORM(double ANGLENUMERATOR, int32_t NUMSAMPLES, const TCompVector& INARRAY,
                      const TCompVector& OUTARRAY);
void FFT(int32_t NUMSAMPLES, const TCompVector& INARRAY, const TCompVector& OUTARRAY);
void IFFT(int32_t NUMSAMPLES, const TCompVector& INARRAY, const TCompVector& OUTARRAY);
void FFT_INTEGER(int32_t NUMSAMPLES, const TIntVector& REALIN, const TIntVector& IMAGIN,
                 const TCompVector& OUTARRAY);
void FFT_INTEGER_CLEANUP();
Complex CALCFREQUENCY(int32_t NUMSAMPLES, int32_t FREQUENCYINDEX, const TCompVector& INARRAY);

}  // namespace qv
