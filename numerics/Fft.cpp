#include "numerics/Fft.h"

#include <cmath>
#include <vector>

namespace qv {
namespace {

constexpr int32_t kMaxPower = 15;  // trunc(LOG2(32768))

thread_local TCompVector TEMP;
thread_local int32_t TEMPARRAYSIZE = 0;

// Scratch for a transform whose output is its input; it only grows, so a caller that
// transforms in place allocates once per thread.
thread_local std::vector<Complex> gAliasScratch;

void Butterflies(double angleNumerator, int32_t n, Complex* out) {
    int32_t blockEnd = 1;
    for (int32_t blockSize = 2; blockSize <= n; blockSize *= 2) {
        const double deltaAngle = angleNumerator / blockSize;
        const double sh = std::sin(0.5 * deltaAngle);
        const double alpha = sh * (2.0 * sh);
        const double beta = std::sin(deltaAngle);
        for (int32_t i = 0; i < n; i += blockSize) {
            double ar = 1.0, ai = 0.0;
            for (int32_t j = i; j < i + blockEnd; ++j) {
                Complex& ok = out[j + blockEnd];
                Complex& oj = out[j];
                const double tr = ar * ok.X - ai * ok.Y;
                const double ti = ar * ok.Y + ai * ok.X;
                ok.X = oj.X - tr;
                ok.Y = oj.Y - ti;
                oj.X = oj.X + tr;
                oj.Y = oj.Y + ti;
                const double deltaAr = alpha * ar + beta * ai;
                ai = ai - (alpha * ai - beta * ar);
                ar = ar - deltaAr;
            }
        }
        blockEnd = blockSize;
    }
}

}  // namespace

int32_t MAXPOWER() { return kMaxPower; }

bool ISPOWEROFTWO(int32_t X) {
    for (int32_t i = 1; i <= kMaxPower; ++i)
        if (X == (int32_t{1} << i)) return true;
    return false;
}

int32_t NUMBEROFBITSNEEDED(int32_t POWEROFTWO) {
    for (int32_t i = 0; i <= kMaxPower; ++i)
        if (POWEROFTWO & (int32_t{1} << i)) return i;
    return 0;
}

int32_t REVERSEBITS(int32_t INDEX, int32_t NUMBITS) {
    uint32_t index = static_cast<uint32_t>(INDEX);
    uint32_t rev = 0;
    for (int32_t i = 0; i < NUMBITS; ++i) {
        rev = 2 * rev + (index & 1U);
        index >>= 1;
    }
    return static_cast<int32_t>(rev);
}

void FOURIERTRANSFORM(double ANGLENUMERATOR, int32_t NUMSAMPLES, const TCompVector& INARRAY,
                      const TCompVector& OUTARRAY) {
    const int32_t n = NUMSAMPLES;
    if (!ISPOWEROFTWO(n)) {
        SETERRCODE(MATNONCONV);
        return;
    }
    assert(INARRAY.Length() >= n && OUTARRAY.Length() >= n);
    SETERRCODE(MATOK);
    const int32_t numBits = NUMBEROFBITSNEEDED(n);
    const Complex* in = INARRAY.data();
    if (INARRAY.SharesStorageWith(OUTARRAY)) {
        // The bit-reversed copy would overwrite input it has yet to read.
        gAliasScratch.assign(in, in + n);
        in = gAliasScratch.data();
    }
    Complex* out = OUTARRAY.data();
    for (int32_t i = 0; i < n; ++i) out[REVERSEBITS(i, numBits)] = in[i];
    Butterflies(ANGLENUMERATOR, n, out);
}

void FFT(int32_t NUMSAMPLES, const TCompVector& INARRAY, const TCompVector& OUTARRAY) {
    FOURIERTRANSFORM(TWOPI, NUMSAMPLES, INARRAY, OUTARRAY);
}

void IFFT(int32_t NUMSAMPLES, const TCompVector& INARRAY, const TCompVector& OUTARRAY) {
    FOURIERTRANSFORM(-TWOPI, NUMSAMPLES, INARRAY, OUTARRAY);
    if (MATHERR() != MATOK) return;
    Complex* out = OUTARRAY.data();
    for (int32_t i = 0; i < NUMSAMPLES; ++i) {
        out[i].X = out[i].X / NUMSAMPLES;
        out[i].Y = out[i].Y / NUMSAMPLES;
    }
}

void FFT_INTEGER(int32_t NUMSAMPLES, const TIntVector& REALIN, const TIntVector& IMAGIN,
                 const TCompVector& OUTARRAY) {
    if (!ISPOWEROFTWO(NUMSAMPLES)) {
        SETERRCODE(MATNONCONV);
        return;
    }
    if (NUMSAMPLES > TEMPARRAYSIZE) {
        FFT_INTEGER_CLEANUP();
        // Exactly NUMSAMPLES elements: an upper bound of NUMSAMPLES would be refused at 32768.
        DIMCOMPVECTOR(TEMP, NUMSAMPLES - 1);
        TEMPARRAYSIZE = NUMSAMPLES;
    }
    for (int32_t i = 0; i < NUMSAMPLES; ++i) TEMP[i] = Complex{double(REALIN[i]), double(IMAGIN[i])};
    FOURIERTRANSFORM(TWOPI, NUMSAMPLES, TEMP, OUTARRAY);
}

void FFT_INTEGER_CLEANUP() {
    if (TEMPARRAYSIZE > 0) {
        TEMPARRAYSIZE = 0;
        TEMP.Resize(0);
    }
}

Complex CALCFREQUENCY(int32_t NUMSAMPLES, int32_t FREQUENCYINDEX, const TCompVector& INARRAY) {
    if (NUMSAMPLES < 1) return C_ZERO;
    const double theta = TWOPI * FREQUENCYINDEX / NUMSAMPLES;
    double sin1 = std::sin(-2.0 * theta), sin2 = std::sin(-theta);
    double cos1 = std::cos(-2.0 * theta), cos2 = std::cos(-theta);
    const double beta = 2.0 * cos2;
    double re = 0.0, im = 0.0;
    for (int32_t k = 0; k < NUMSAMPLES; ++k) {
        const double sin3 = beta * sin2 - sin1;
        sin1 = sin2;
        sin2 = sin3;
        const double cos3 = beta * cos2 - cos1;
        cos1 = cos2;
        cos2 = cos3;
        re = re + INARRAY[k].X * cos3 - INARRAY[k].Y * sin3;
        im = im + INARRAY[k].Y * cos3 + INARRAY[k].X * sin3;
    }
    return Complex{re, im};
}

}  // namespace qv
