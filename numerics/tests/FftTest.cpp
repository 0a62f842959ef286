/*
 * Tests the Fourier transforms for sign, scaling, accepted lengths and accuracy. Small cases fix
 * the conventions by hand, numpy confirms them for lengths 2 to 32768, and a simple loop kept here
 * gives the bit-exact reference for the general routine. Further tests cover output written over
 * the input, integer input and single frequencies. The last one runs forward transforms, a
 * division and an inverse transform as a caller would, which works without a correction factor
 * because the inverse alone divides by the length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/Fft.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

TCompVector Seq(const std::vector<Complex>& values) {
    TCompVector v;
    DIMCOMPVECTOR(v, static_cast<int32_t>(values.size()) - 1);
    for (std::size_t i = 0; i < values.size(); ++i) v[static_cast<int32_t>(i)] = values[i];
    return v;
}

// Compares as many entries as b holds, so a may be a longer buffer, such as the four-element out
// after a transform of length 2.
double MaxDiff(const TCompVector& a, const std::vector<Complex>& b) {
    double m = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const Complex& x = a[static_cast<int32_t>(i)];
        m = std::max(m, std::hypot(x.X - b[i].X, x.Y - b[i].Y));
    }
    return m;
}

TEST(Fft, SmallTransformsAndConventions) {
    TCompVector out;
    DIMCOMPVECTOR(out, 3);
    FFT(2, Seq({{1, 0}, {2, 0}}), out);
    EXPECT_EQ(MATHERR(), MATOK);
    EXPECT_LT(MaxDiff(out, {{3, 0}, {-1, 0}}), 1e-15);
    TCompVector back;
    DIMCOMPVECTOR(back, 1);
    IFFT(2, out, back);
    EXPECT_LT(MaxDiff(back, {{1, 0}, {2, 0}}), 1e-15);

    const TCompVector impulse = Seq({{0, 0}, {1, 0}, {0, 0}, {0, 0}});
    FFT(4, impulse, out);
    // A unit impulse at index 1 shows the sign: FFT gives e^(+2πik/4), that is 1, i, -1, -i. IFFT
    // turns the other way and divides by 4.
    EXPECT_LT(MaxDiff(out, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}), 1e-15);
    IFFT(4, impulse, out);
    EXPECT_LT(MaxDiff(out, {{0.25, 0}, {0, -0.25}, {-0.25, 0}, {0, 0.25}}), 1e-15);

    TCompVector constant;
    DIMCOMPVECTOR(constant, 7);
    constant.Fill(Complex{1.5, 0});
    TCompVector spectrum;
    DIMCOMPVECTOR(spectrum, 7);
    FFT(8, constant, spectrum);
    // Eight values of 1.5 add up to 12 in bin 0 and cancel elsewhere, since FFT does not scale.
    EXPECT_LT(MaxDiff(spectrum, {{12, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}), 1e-14);

    // Lengths 1, 0, negatives, numbers that are no power of two and anything above 2^15 are
    // refused. The input has four elements, so the length must be rejected before data is read,
    // and out must keep its 7s.
    for (int32_t n : {1, 3, 6, 65536, 0, -4}) {
        out.Fill(Complex{7, 7});
        SETERRCODE(0);
        IFFT(n, impulse, out);
        EXPECT_EQ(MATHERR(), MATNONCONV) << n;
        EXPECT_EQ(out[0], (Complex{7, 7})) << n;
    }
}

TEST(Fft, BitHelpers) {
    // On three bits 001 becomes 100 and 110 becomes 011.
    EXPECT_EQ(REVERSEBITS(1, 3), 4);
    EXPECT_EQ(REVERSEBITS(6, 3), 3);
    EXPECT_EQ(NUMBEROFBITSNEEDED(1024), 10);
    // The function answers whether a length can be transformed: 1 and 65536 are powers of two but
    // lie outside the accepted 2 to 32768.
    EXPECT_FALSE(ISPOWEROFTWO(1));
    EXPECT_TRUE(ISPOWEROFTWO(32768));
    EXPECT_FALSE(ISPOWEROFTWO(65536));
    EXPECT_EQ(MAXPOWER(), 15);
}

// FFT is N times numpy's inverse transform and IFFT numpy's forward transform over N, for
// every accepted length.
TEST(Fft, AgreesWithNumpyForEveryLength) {
    std::vector<double> input;
    for (int32_t p = 1; p <= 15; ++p) {
        // 2 << p doubles make 2^p complex numbers, stored as real and imaginary part in turn.
        const auto v = test::RandomNormal(2 << p, 300 + p);
        input.insert(input.end(), v.begin(), v.end());
    }
    const auto ref = test::ParseNumbers(test::RunPython(R"(
import sys, numpy as np
v = np.array(sys.stdin.read().split(), dtype=float)
pos = 0
for p in range(1, 16):
    n = 2 ** p
    z = v[pos:pos + 2 * n:2] + 1j * v[pos + 1:pos + 2 * n:2]; pos += 2 * n
    for c in np.concatenate([np.fft.ifft(z) * n, np.fft.fft(z) / n]): print(repr(c.real), repr(c.imag))
)",
                                                        test::FormatNumbers(input)));
    // Both cursors run on across the lengths. The script prints the counterpart of FFT and then
    // that of IFFT for each length, which is the order of {&f, &g} below.
    std::size_t in = 0, out = 0;
    for (int32_t p = 1; p <= 15; ++p) {
        const int32_t n = 1 << p;
        TCompVector x, f, g;
        DIMCOMPVECTOR(x, n - 1);
        DIMCOMPVECTOR(f, n - 1);
        DIMCOMPVECTOR(g, n - 1);
        for (int32_t i = 0; i < n; ++i, in += 2) x[i] = Complex{input[in], input[in + 1]};
        FFT(n, x, f);
        ASSERT_EQ(MATHERR(), MATOK);
        IFFT(n, x, g);
        ASSERT_EQ(MATHERR(), MATOK);
        for (const TCompVector* got : {&f, &g}) {
            std::vector<Complex> expected(static_cast<std::size_t>(n));
            double norm = 0;
            for (Complex& c : expected) {
                c = Complex{ref[out], ref[out + 1]};
                out += 2;
                norm = std::max(norm, std::hypot(c.X, c.Y));
            }
            EXPECT_LT(MaxDiff(*got, expected), 1e-14 * norm) << "N " << n << (got == &f ? " FFT" : " IFFT");
        }
    }
    // Shows that the reply was used up, so script and loop agree on the number of values.
    EXPECT_EQ(out, ref.size());
}

// The transform keeps its twiddle factors between calls and does two stages per pass; the
// results are bit for bit those of the plain radix-2 loop with the running twiddle recurrence.
std::vector<Complex> PlainRadix2(double angle, const std::vector<Complex>& in) {
    const int32_t n = static_cast<int32_t>(in.size());
    int32_t bits = 0;
    while ((1 << bits) < n) ++bits;
    std::vector<Complex> out(in.size());
    // Putting the input in bit-reversed order first lets the stages below combine neighbouring
    // blocks in place. The length must be a power of two.
    for (int32_t i = 0; i < n; ++i) out[static_cast<std::size_t>(REVERSEBITS(i, bits))] = in[static_cast<std::size_t>(i)];
    for (int32_t blockEnd = 1, blockSize = 2; blockSize <= n; blockEnd = blockSize, blockSize *= 2) {
        const double delta = angle / blockSize, sh = std::sin(0.5 * delta);
        // alpha is 1 - cos(delta), written as 2 sin²(delta / 2) because the direct difference
        // would lose its digits when delta is small.
        const double alpha = sh * (2.0 * sh), beta = std::sin(delta);
        for (int32_t i = 0; i < n; i += blockSize) {
            double ar = 1, ai = 0;
            for (int32_t j = i; j < i + blockEnd; ++j) {
                Complex& k = out[static_cast<std::size_t>(j + blockEnd)];
                Complex& l = out[static_cast<std::size_t>(j)];
                const double tr = ar * k.X - ai * k.Y, ti = ar * k.Y + ai * k.X;
                // The upper element is stored first because it needs the old value of l, which the
                // next line overwrites.
                k = Complex{l.X - tr, l.Y - ti};
                l = Complex{l.X + tr, l.Y + ti};
                // Multiplies the factor by e^(i delta): ar becomes ar cos - ai sin, ai becomes ai
                // cos + ar sin. d is computed before ai changes, as it needs the old one.
                // Regrouping these terms would change the rounding and break the comparison bit
                // for bit.
                const double d = alpha * ar + beta * ai;
                ai = ai - (alpha * ai - beta * ar);
                ar = ar - d;
            }
        }
    }
    return out;
}

TEST(Fft, SameBitsAsThePlainLoop) {
    // The second 8 comes after 4096, so factors kept from a longer transform must not disturb a
    // shorter one.
    for (int32_t n : {2, 8, 64, 512, 4096, 8}) {
        const auto r = test::RandomNormal(2 * n, static_cast<uint64_t>(n));
        std::vector<Complex> in(static_cast<std::size_t>(n));
        TCompVector x, y;
        DIMCOMPVECTOR(x, n - 1);
        DIMCOMPVECTOR(y, n - 1);
        for (int32_t i = 0; i < n; ++i) x[i] = in[static_cast<std::size_t>(i)] = Complex{r[2 * i], r[2 * i + 1]};
        // The angle changes while n stays the same, so kept factors have to be matched on the
        // angle too. 1.0 is not a full turn and checks that the angle is used as given.
        for (double angle : {TWOPI, -TWOPI, 1.0}) {
            FOURIERTRANSFORM(angle, n, x, y);
            const auto expected = PlainRadix2(angle, in);
            for (int32_t k = 0; k < n; ++k) ASSERT_EQ(y[k], expected[static_cast<std::size_t>(k)]) << n << " " << angle;
        }
    }
}

// Output aliasing the input, the integer form at the largest length, and single bins.
TEST(Fft, InPlaceIntegerAndSingleBin) {
    const int32_t n = 64;
    const auto r = test::RandomNormal(2 * n, 9);
    TCompVector x, y;
    DIMCOMPVECTOR(x, n - 1);
    DIMCOMPVECTOR(y, n - 1);
    for (int32_t i = 0; i < n; ++i) x[i] = Complex{r[2 * i], r[2 * i + 1]};
    FFT(n, x, y);
    for (int32_t k = 0; k < n; ++k) {
        const Complex c = CALCFREQUENCY(n, k, x);
        EXPECT_NEAR(c.X, y[k].X, 1e-12);
        EXPECT_NEAR(c.Y, y[k].Y, 1e-12);
    }
    // Input and output are the same vector here, and the result must equal the separate transform
    // exactly.
    FFT(n, x, x);
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(x[k], y[k]);
    IFFT(n, x, x);
    for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(x[i].X, r[2 * i], 1e-14);
    EXPECT_EQ(CALCFREQUENCY(0, 1, x), C_ZERO);
    EXPECT_EQ(CALCFREQUENCY(-3, 1, x), C_ZERO);

    // The lengths go down and then up to the maximum, so whatever the integer form keeps between
    // calls has to follow both changes.
    for (int32_t len : {8, 4, 32768}) {
        TIntVector re, im;
        DIMINTVECTOR(re, len - 1);
        DIMINTVECTOR(im, len - 1);
        TCompVector in, out, expected;
        DIMCOMPVECTOR(in, len - 1);
        DIMCOMPVECTOR(out, len - 1);
        DIMCOMPVECTOR(expected, len - 1);
        for (int32_t i = 0; i < len; ++i) {
            re[i] = (i * 7919) % 1000 - 500;
            im[i] = (i * 37) % 100;
            in[i] = Complex{double(re[i]), double(im[i])};
        }
        FFT_INTEGER(len, re, im, out);
        ASSERT_EQ(MATHERR(), MATOK) << len;
        FFT(len, in, expected);
        for (int32_t k = 0; k < len; ++k) ASSERT_EQ(out[k], expected[k]) << len;
    }
    FFT_INTEGER_CLEANUP();
    TIntVector re, im;
    DIMINTVECTOR(re, 3);
    DIMINTVECTOR(im, 3);
    FFT_INTEGER(3, re, im, y);
    EXPECT_EQ(MATHERR(), MATNONCONV);
}

// Circular deconvolution: dividing the spectrum of a convolution by that of the signal
// recovers the kernel, as the perfusion deconvolution relies on.
TEST(Fft, CircularDeconvolutionRecoversKernel) {
    const int32_t n = 128;
    TCompVector signal, kernel, conv, fs, fc, quotient, recovered;
    // The code below relies on dimensioning to leave zeros: conv is built with += and the
    // imaginary parts of signal and kernel are never set.
    for (TCompVector* v : {&signal, &kernel, &conv, &fs, &fc, &quotient, &recovered}) DIMCOMPVECTOR(*v, n - 1);
    for (int32_t i = 0; i < n; ++i) {
        // The extra 1 at index 0 adds 1 to each bin of the spectrum. The smooth curve alone has
        // very small high-frequency bins, and dividing by those would magnify rounding errors.
        signal[i].X = std::pow(i / 8.0, 3) * std::exp(-i / 8.0) + (i == 0 ? 1.0 : 0.0);
        kernel[i].X = i < 40 ? std::exp(-i / 6.0) : 0.0;
    }
    // Adding n before the remainder keeps the index from going negative: i = 0, j = 1 gives 127.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) conv[i].X += signal[j].X * kernel[(i - j + n) % n].X;
    FFT(n, signal, fs);
    FFT(n, conv, fc);
    for (int32_t k = 0; k < n; ++k) {
        const double d = fs[k].X * fs[k].X + fs[k].Y * fs[k].Y;
        // Complex division written out as fc times the conjugate of fs over |fs|².
        quotient[k] = Complex{(fc[k].X * fs[k].X + fc[k].Y * fs[k].Y) / d, (fc[k].Y * fs[k].X - fc[k].X * fs[k].Y) / d};
    }
    IFFT(n, quotient, recovered);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_NEAR(recovered[i].X, kernel[i].X, 1e-10) << i;
        EXPECT_NEAR(recovered[i].Y, 0.0, 1e-10) << i;
    }
}

}  // namespace
}  // namespace qv
