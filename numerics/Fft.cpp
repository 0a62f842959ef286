#include "numerics/Fft.h"

#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {
namespace {

constexpr int32_t kMaxPower = 15;  // trunc(LOG2(32768))

thread_local TCompVector TEMP;
thread_local int32_t TEMPARRAYSIZE = 0;

// Scratch for a transform whose output is its input; it only grows, so a caller that
// transforms in place allocates once per thread.
thread_local std::vector<Complex> gAliasScratch;
// Twiddles of a transform with an angle numerator other than ±2π.
thread_local std::vector<double> gOtherTwiddles;

// The twiddle factors of one stage, by the recurrence that starts at 1 and advances by
// e^(i·DELTA_ANGLE) with two sines per stage. The sequence depends only on the angle numerator
// and the block size, not on the length or the block. Each factor (ar, ai) is stored as
// ar, ar, −ai, ai, the shape the butterflies multiply with.
constexpr std::size_t kShape = 4;

void StageTwiddles(double angleNumerator, int32_t blockSize, double* twiddles) {
    const double deltaAngle = angleNumerator / blockSize;
    const double sh = std::sin(0.5 * deltaAngle);
    const double alpha = sh * (2.0 * sh);
    const double beta = std::sin(deltaAngle);
    double ar = 1.0, ai = 0.0;
    for (int32_t j = 0; j < blockSize / 2; ++j) {
        double* t = twiddles + kShape * static_cast<std::size_t>(j);
        t[0] = ar;
        t[1] = ar;
        t[2] = -ai;
        t[3] = ai;
        const double deltaAr = alpha * ar + beta * ai;
        ai = ai - (alpha * ai - beta * ar);
        ar = ar - deltaAr;
    }
}

// Per thread, the twiddles of the forward and the inverse transform, stage after stage (block
// size s at offset s/2 - 1), and the bit-reversal permutations. They are the very values the
// recurrence gives, kept instead of recomputed, so the transforms are unchanged; they grow to
// the largest length used and never per call once there.
struct FftCache {
    std::vector<double> twiddles[2];
    std::vector<int32_t> reversal[kMaxPower + 1];
};
thread_local FftCache gCache;

const double* CachedTwiddles(int sign, double angleNumerator, int32_t n) {
    std::vector<double>& t = gCache.twiddles[sign];
    // t holds the stages up to block size t.size() / kShape + 1.
    const int32_t filled = static_cast<int32_t>(t.size() / kShape) + 1;
    if (filled < n) {
        t.resize(kShape * static_cast<std::size_t>(n - 1));
        for (int32_t blockSize = 2 * filled; blockSize <= n; blockSize *= 2)
            StageTwiddles(angleNumerator, blockSize, t.data() + kShape * static_cast<std::size_t>(blockSize / 2 - 1));
    }
    return t.data();
}

const int32_t* CachedReversal(int32_t numBits) {
    std::vector<int32_t>& r = gCache.reversal[numBits];
    if (r.empty()) {
        r.resize(std::size_t{1} << numBits);
        for (int32_t i = 0; i < (int32_t{1} << numBits); ++i) r[static_cast<std::size_t>(i)] = REVERSEBITS(i, numBits);
    }
    return r.data();
}

void Butterflies(const double* twiddles, int32_t n, Complex* out) {
    static_assert(sizeof(Complex) == 2 * sizeof(double));
    double* o = &out[0].X;
#if defined(__SSE2__)
    // One complex number per register. t = (ar·hx − ai·hy, ar·hy + ai·hx) is formed as
    // (ar, ar)·(hx, hy) + (−ai, ai)·(hy, hx): the same products and sums, so the same bits.
    // Two stages are done per pass over the data: every butterfly is the one of its own stage,
    // in an order that only interleaves independent ones.
    auto butterfly = [](__m128d& lo, __m128d& hi, const double* tw) {
        const __m128d t = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(tw), hi),
                                     _mm_mul_pd(_mm_loadu_pd(tw + 2), _mm_shuffle_pd(hi, hi, 1)));
        hi = _mm_sub_pd(lo, t);
        lo = _mm_add_pd(lo, t);
    };
    int32_t blockSize = 2;
    if (NUMBEROFBITSNEEDED(n) % 2 == 1) {
        for (int32_t i = 0; i < n; i += 2) {
            __m128d lo = _mm_loadu_pd(o + 2 * i), hi = _mm_loadu_pd(o + 2 * i + 2);
            butterfly(lo, hi, twiddles);
            _mm_storeu_pd(o + 2 * i, lo);
            _mm_storeu_pd(o + 2 * i + 2, hi);
        }
        blockSize = 4;
    }
    for (; blockSize <= n; blockSize *= 4) {
        const int32_t h = blockSize / 2;  // half block of the first of the two stages
        const double* tw1 = twiddles + kShape * static_cast<std::size_t>(h - 1);
        const double* tw2 = twiddles + kShape * static_cast<std::size_t>(blockSize - 1);
        for (int32_t i = 0; i < n; i += 2 * blockSize) {
            double* pa = o + 2 * i;
            double* pb = pa + 2 * h;
            double* pc = pa + 2 * blockSize;
            double* pd = pc + 2 * h;
            for (int32_t j = 0; j < h; ++j) {
                __m128d a = _mm_loadu_pd(pa + 2 * j), b = _mm_loadu_pd(pb + 2 * j);
                __m128d c = _mm_loadu_pd(pc + 2 * j), d = _mm_loadu_pd(pd + 2 * j);
                butterfly(a, b, tw1 + kShape * j);
                butterfly(c, d, tw1 + kShape * j);
                butterfly(a, c, tw2 + kShape * j);
                butterfly(b, d, tw2 + kShape * (j + h));
                _mm_storeu_pd(pa + 2 * j, a);
                _mm_storeu_pd(pb + 2 * j, b);
                _mm_storeu_pd(pc + 2 * j, c);
                _mm_storeu_pd(pd + 2 * j, d);
            }
        }
    }
#else
    for (int32_t blockSize = 2; blockSize <= n; blockSize *= 2) {
        const int32_t blockEnd = blockSize / 2;
        const double* tw = twiddles + kShape * static_cast<std::size_t>(blockEnd - 1);
        for (int32_t i = 0; i < n; i += blockSize) {
            double* lo = o + 2 * i;
            double* hi = o + 2 * (i + blockEnd);
            for (int32_t j = 0; j < blockEnd; ++j) {
                const double ar = tw[kShape * j], ai = tw[kShape * j + 3];
                const double tr = ar * hi[2 * j] - ai * hi[2 * j + 1];
                const double ti = ar * hi[2 * j + 1] + ai * hi[2 * j];
                hi[2 * j] = lo[2 * j] - tr;
                hi[2 * j + 1] = lo[2 * j + 1] - ti;
                lo[2 * j] = lo[2 * j] + tr;
                lo[2 * j + 1] = lo[2 * j + 1] + ti;
            }
        }
    }
#endif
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
    const int32_t* reversal = CachedReversal(numBits);
    for (int32_t i = 0; i < n; ++i) out[reversal[i]] = in[i];
    if (ANGLENUMERATOR == TWOPI || ANGLENUMERATOR == -TWOPI) {
        Butterflies(CachedTwiddles(ANGLENUMERATOR > 0 ? 0 : 1, ANGLENUMERATOR, n), n, out);
    } else {
        std::vector<double>& t = gOtherTwiddles;
        t.resize(kShape * static_cast<std::size_t>(n - 1));
        for (int32_t blockSize = 2; blockSize <= n; blockSize *= 2)
            StageTwiddles(ANGLENUMERATOR, blockSize, t.data() + kShape * static_cast<std::size_t>(blockSize / 2 - 1));
        Butterflies(t.data(), n, out);
    }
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
