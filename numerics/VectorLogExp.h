#pragma once
// Natural logarithm and exponential of several doubles at once, for the models that evaluate a
// whole curve per objective evaluation.
// - vectorLog, vectorExp, at two or four lanes: only additions, subtractions, multiplications,
//   divisions, comparisons and bit operations (no fused multiply-add), so a lane's result is
//   the same bit for bit at either width. The logarithm is fdlibm's reduction and polynomial,
//   within 2 ulp of ln x (measured: 0.8); the exponential fdlibm's reduction with a Taylor
//   polynomial, within 2 ulp (measured: 1.2).
// - vectorLogByTable, vectorExpByTable, at eight lanes where the file is compiled for AVX-512,
//   under a lane mask as the eight-lane model uses them: tables of sixteen entries read by one
//   instruction, no division, multiplications fused with additions and short chains of
//   dependent operations. The logarithm is within 2^-52 of ln x where |ln x| < 1 and within
//   2 ulp elsewhere (measured: 2^-52.4 and 1.4 ulp); the exponential within 1.5 ulp of e^x and
//   2 ulp of e^x·factor (measured: 1.0 and 1.5).
//
// Domains (the caller keeps to them; nothing here raises a floating-point fault flag inside
// them): the logarithms for positive normal finite x; the exponentials for x in [-708.4, 705].
#include <cstdint>
#ifdef __AVX512F__
#include <immintrin.h>
#endif

// Everything here is inline: the warning about passing 32-byte vectors between functions
// compiled without AVX concerns no real call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {

typedef double Double2 __attribute__((vector_size(16)));
typedef int64_t Int2 __attribute__((vector_size(16)));
typedef uint64_t Bits2 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef int64_t Int4 __attribute__((vector_size(32)));
typedef uint64_t Bits4 __attribute__((vector_size(32)));
#ifdef __AVX512F__
typedef double Double8 __attribute__((vector_size(64)));
typedef int64_t Int8 __attribute__((vector_size(64)));
typedef uint64_t Bits8 __attribute__((vector_size(64)));
#endif

namespace vectormath {

template <class D>
struct Lanes;
template <>
struct Lanes<Double2> {
    using Mask = Int2;  // all ones where a comparison holds
    using Bits = Bits2;
    static constexpr int kCount = 2;
};
template <>
struct Lanes<Double4> {
    using Mask = Int4;
    using Bits = Bits4;
    static constexpr int kCount = 4;
};
#ifdef __AVX512F__
template <>
struct Lanes<Double8> {
    using Bits = Bits8;
    static constexpr int kCount = 8;
};
#endif

template <class D>
[[gnu::always_inline]] inline D Splat(double v) {
    D out;
    for (int j = 0; j < Lanes<D>::kCount; ++j) out[j] = v;
    return out;
}

template <class D>
[[gnu::always_inline]] inline typename Lanes<D>::Bits BitsOf(D v) {
    typename Lanes<D>::Bits bits;
    __builtin_memcpy(&bits, &v, sizeof bits);
    return bits;
}

template <class D>
[[gnu::always_inline]] inline D FromBits(typename Lanes<D>::Bits bits) {
    D v;
    __builtin_memcpy(&v, &bits, sizeof v);
    return v;
}

// a where the mask is set, b elsewhere: one blend instruction where the processor has one.
template <class D>
[[gnu::always_inline]] inline D Select(typename Lanes<D>::Mask mask, D a, D b) {
    return mask ? a : b;
}

}  // namespace vectormath

template <class D>
[[gnu::always_inline]] inline D vectorLog(D x) {
    using namespace vectormath;
    using Bits = typename Lanes<D>::Bits;
    constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kLg1 = 6.666666666666735130e-01, kLg2 = 3.999999999940941908e-01,
                     kLg3 = 2.857142874366239149e-01, kLg4 = 2.222219843214978396e-01,
                     kLg5 = 1.818357216161805012e-01, kLg6 = 1.531383769920937332e-01,
                     kLg7 = 1.479819860511658591e-01;
    constexpr uint64_t kMantissa = 0x000fffffffffffffULL;
    constexpr uint64_t kOneExponent = 0x3ff0000000000000ULL;
    constexpr double kSqrt2 = 1.4142135623730951;
    constexpr double kTwo52 = 4503599627370496.0;

    const Bits bits = BitsOf(x);
    // x = 2^k·m with m in [sqrt(2)/2, sqrt(2)): m1 in [1, 2) is halved where it exceeds sqrt(2).
    const D m1 = FromBits<D>((bits & kMantissa) | kOneExponent);
    const auto halved = m1 > kSqrt2;
    const D m = Select<D>(halved, m1 * 0.5, m1);
    // The biased exponent as a double exactly, through the bits of 2^52 plus it; k is 1023 less,
    // and 1 more where m was halved.
    const D biased = FromBits<D>((bits >> 52) | BitsOf(Splat<D>(kTwo52))) - kTwo52;
    const D k = (biased - 1023.0) + Select<D>(halved, Splat<D>(1.0), Splat<D>(0.0));
    const D f = m - 1.0;
    const D s = f / (2.0 + f);
    const D z = s * s;
    const D w = z * z;
    const D t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
    const D t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
    const D r = t2 + t1;
    const D hfsq = 0.5 * f * f;
    return k * kLn2Hi - ((hfsq - (s * (hfsq + r) + k * kLn2Lo)) - f);
}

template <class D>
[[gnu::always_inline]] inline D vectorExp(D x) {
    using namespace vectormath;
    using Bits = typename Lanes<D>::Bits;
    constexpr double kInvLn2 = 1.44269504088896338700e+00;
    constexpr double kLn2Hi = 6.93147180369123816490e-01, kLn2Lo = 1.90821492927058770002e-10;
    // n = x/ln 2 rounded to the nearest whole number (ties to even): adding 1.5·2^52 leaves n
    // in the low bits of the sum.
    constexpr double kRound = 6755399441055744.0;
    const D shifted = x * kInvLn2 + kRound;
    const D n = shifted - kRound;
    const D hi = x - n * kLn2Hi;  // exact: kLn2Hi has trailing zero bits
    const D lo = n * kLn2Lo;
    const D r = hi - lo;
    // e^r for |r| <= ln(2)/2 by its Taylor polynomial of degree 13 (truncation below 2^-57),
    // without the division of fdlibm's rational form and in Estrin's grouping, whose short
    // chains of dependent operations let the processor overlap neighbouring points.
    constexpr double c[14] = {1.0,
                              1.0,
                              0.5,
                              1.6666666666666666e-01,
                              4.1666666666666664e-02,
                              8.3333333333333332e-03,
                              1.3888888888888889e-03,
                              1.9841269841269841e-04,
                              2.4801587301587302e-05,
                              2.7557319223985893e-06,
                              2.7557319223985888e-07,
                              2.5052108385441720e-08,
                              2.0876756987868100e-09,
                              1.6059043836821613e-10};
    const D r2 = r * r;
    const D r4 = r2 * r2;
    const D r8 = r4 * r4;
    const D p23 = c[2] + r * c[3], p45 = c[4] + r * c[5], p67 = c[6] + r * c[7], p89 = c[8] + r * c[9];
    const D p1011 = c[10] + r * c[11], p1213 = c[12] + r * c[13];
    const D q = (p23 + r2 * p45) + r4 * (p67 + r2 * p89) + r8 * (p1011 + r2 * p1213);
    // 1 + r first apart, so that the rounding of the small terms stays small against 1.
    const D y = 1.0 + (r + r2 * q);
    // 2^n from its bits; n >= -1022 in the domain, so the power itself is a normal number.
    const Bits whole = BitsOf(shifted) - BitsOf(Splat<D>(kRound));
    return y * FromBits<D>((whole + 1023) << 52);
}

#ifdef __AVX512F__
namespace vectormath {

// a·b + c, rounded once.
[[gnu::always_inline]] inline Double8 MulAdd(Double8 a, Double8 b, Double8 c) {
    return reinterpret_cast<Double8>(_mm512_fmadd_pd(reinterpret_cast<__m512d>(a), reinterpret_cast<__m512d>(b),
                                                     reinterpret_cast<__m512d>(c)));
}
[[gnu::always_inline]] inline Double8 MulAdd(Double8 a, double b, Double8 c) {
    return MulAdd(a, Splat<Double8>(b), c);
}
[[gnu::always_inline]] inline Double8 MulAdd(Double8 a, Double8 b, double c) {
    return MulAdd(a, b, Splat<Double8>(c));
}
[[gnu::always_inline]] inline Double8 MulAdd(Double8 a, double b, double c) {
    return MulAdd(a, Splat<Double8>(b), Splat<Double8>(c));
}

// table[index mod 16] in every lane. Sixteen entries fit two registers: one permutation
// instead of eight loads, which reads only the index's last four bits.
[[gnu::always_inline]] inline Double8 Lookup16(const double (&table)[16], Bits8 index) {
    __m512d low, high;
    __builtin_memcpy(&low, table, sizeof low);
    __builtin_memcpy(&high, table + 8, sizeof high);
    return reinterpret_cast<Double8>(_mm512_permutex2var_pd(low, reinterpret_cast<__m512i>(index), high));
}

// ln x = k·ln 2 + ln c + ln(1 + r) for x = 2^k·m, m in [1, 2), with c the centre of the
// sixteenth of [1, 2) that holds m and r = m·(1/c) − 1, |r| < 1/32. The table holds 1/c and
// ln c, rounded.
struct LogTable {
    alignas(64) double inverse[16];
    alignas(64) double logCentre[16];
};

constexpr LogTable MakeLogTable() {
    LogTable t{{},
               {0.030771658666753687, 0.08961215868968714, 0.1451820098444979, 0.19782574332991987,
                0.24783616390458127, 0.2954642128938359, 0.3409265869705932, 0.38441169891033206,
                0.4260843953109001, 0.46608972992459924, 0.5045560107523953, 0.5415972824327444,
                0.5773153650348236, 0.6118015411059929, 0.6451379613735847, 0.6773988235918061}};
    for (int i = 0; i < 16; ++i) t.inverse[i] = 1.0 / (1.0 + (2 * i + 1) / 32.0);
    return t;
}
inline constexpr LogTable kLogTable = MakeLogTable();

}  // namespace vectormath

// ln x in the lanes of `lanes`, for x there in the domain, with m and k by one instruction
// each; the other lanes take m = 1 and k = 0 whatever x holds, and so give a finite value
// without a fault flag.
[[gnu::always_inline]] inline Double8 vectorLogByTable(Double8 x, __mmask8 lanes) {
    using namespace vectormath;
    constexpr double kLn2 = 6.93147180559945286227e-01;
    const __m512d v = reinterpret_cast<__m512d>(x);
    const Double8 m = reinterpret_cast<Double8>(
        _mm512_mask_getmant_pd(_mm512_set1_pd(1.0), lanes, v, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src));
    const Double8 k = reinterpret_cast<Double8>(_mm512_maskz_getexp_pd(lanes, v));
    // The index's last four bits are the mantissa's first four.
    const Bits8 index = BitsOf(x) >> 48;
    // r in one rounding.
    const Double8 r = MulAdd(m, Lookup16(kLogTable.inverse, index), -1.0);
    const Double8 t = MulAdd(k, kLn2, Lookup16(kLogTable.logCentre, index));
    // ln(1 + r) − r = r²·P(r), the Taylor series to r^10 (the next term is below 2^-58), in
    // Estrin's grouping: short chains of dependent operations.
    const Double8 r2 = r * r;
    const Double8 r4 = r2 * r2;
    const Double8 p01 = MulAdd(r, 1.0 / 3.0, -0.5), p23 = MulAdd(r, 0.2, -0.25),
                  p45 = MulAdd(r, 1.0 / 7.0, -1.0 / 6.0), p67 = MulAdd(r, 1.0 / 9.0, -0.125);
    const Double8 p = MulAdd(r4, MulAdd(r4, -0.1, MulAdd(r2, p67, p45)), MulAdd(r2, p23, p01));
    return t + MulAdd(r2, p, r);
}

// e^x·factor in the lanes of `lanes` and 0 in the others, whose x must still lie in the domain:
// 2^(n/16)·e^r·factor with n = x·16/ln 2 rounded, |r| <= ln(2)/32. The power of two goes by
// table and exponent, e^r − 1 by its Taylor polynomial of degree 7 (truncation below 2^-59),
// and the product with factor·2^(n/16) is one multiply-add, since factor·2^(n/16) is known
// before the polynomial is. (The bounds hold for results that are normal numbers.)
[[gnu::always_inline]] inline Double8 vectorExpByTable(Double8 x, double factor, __mmask8 lanes) {
    using namespace vectormath;
    constexpr double kSixteenthsPerLn2 = 16.0 * 1.44269504088896338700e+00;
    // ln(2)/16 in two parts, the first with trailing zero bits so that n times it is exact.
    constexpr double kStepHi = 6.93147180369123816490e-01 / 16, kStepLo = 1.90821492927058770002e-10 / 16;
    constexpr double kRound = 6755399441055744.0;  // 1.5·2^52: n lands in the low bits of the sum
    alignas(64) static constexpr double kPowers[16] = {
        1.0, 1.0442737824274138, 1.0905077326652577, 1.1387886347566916, 1.189207115002721, 1.241857812073484,
        1.2968395546510096, 1.3542555469368927, 1.4142135623730951, 1.4768261459394993, 1.5422108254079407,
        1.6104903319492543, 1.681792830507429, 1.7562521603732995, 1.8340080864093424, 1.9152065613971474};
    const Double8 shifted = MulAdd(x, kSixteenthsPerLn2, kRound);
    const Double8 n = shifted - kRound;
    const Double8 r = MulAdd(-n, kStepLo, MulAdd(-n, kStepHi, x));
    // 2^(n mod 16/16) from the table, which reads the last four bits of n, times 2^(n div 16)
    // added to its exponent (an arithmetic shift divides rounding down, as n mod 16 needs).
    const Bits8 whole = BitsOf(shifted) - BitsOf(Splat<Double8>(kRound));
    const Bits8 exponent = (Bits8)((Int8)whole >> 4) << 52;
    const __m512d scale =
        reinterpret_cast<__m512d>(FromBits<Double8>(BitsOf(Lookup16(kPowers, whole)) + exponent) * factor);
    const Double8 r2 = r * r;
    const Double8 r4 = r2 * r2;
    const Double8 q = MulAdd(r4, MulAdd(r, 1.0 / 5040, 1.0 / 720),
                             MulAdd(r2, MulAdd(r, 1.0 / 120, 1.0 / 24), MulAdd(r, 1.0 / 6, 0.5)));
    const Double8 excess = MulAdd(r2, q, r);  // e^r − 1
    return reinterpret_cast<Double8>(_mm512_maskz_fmadd_pd(lanes, scale, reinterpret_cast<__m512d>(excess), scale));
}
#endif

}  // namespace qv

#pragma GCC diagnostic pop
