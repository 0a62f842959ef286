#pragma once
// Natural logarithm and exponential of two or four doubles at once, for the models that
// evaluate a whole curve per objective evaluation. Only additions, subtractions,
// multiplications, divisions, comparisons and bit operations are used (no fused multiply-add),
// so every lane's result is the same bit for bit whatever the vector width and instruction set;
// the logarithm is fdlibm's reduction and polynomial, the exponential fdlibm's reduction with
// a Taylor polynomial; each is within 2 ulp of the exact value (measured: 0.8 and 1.2).
//
// Domains (the caller keeps to them; nothing here raises a floating-point fault flag inside
// them): vectorLog for positive normal finite x; vectorExp for x in [-708.4, 705].
#include <cstdint>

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
    // k + 1023 is the biased exponent, plus 1 where m was halved; as a double exactly, through
    // the bits of 2^52 + k + 1023.
    const Bits biased = (bits >> 52) - reinterpret_cast<Bits>(halved);
    const D k = (FromBits<D>(biased | BitsOf(Splat<D>(kTwo52))) - kTwo52) - 1023.0;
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

}  // namespace qv

#pragma GCC diagnostic pop
