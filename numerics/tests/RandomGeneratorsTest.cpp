#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "numerics/RandomGenerators.h"
#include "support/Matrices.h"
#include "support/Python.h"

namespace qv {
namespace {

std::vector<double> Draw(int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint32_t>(IRANGEN()));
    return out;
}

// The Mersenne Twister against Python's own (seeded by the same key array, which Python reads
// from the 32-bit words of an integer) and numpy's RandomState(5489), past the first
// regeneration of the state.
TEST(RandomGenerators, MersenneTwisterMatchesPythonAndNumpy) {
    const auto ref = test::ParseNumbers(test::RunPython(R"(
import random, numpy as np
r = random.Random(0x123 + (0x234 << 32) + (0x345 << 64) + (0x456 << 96))
print(*[r.getrandbits(32) for _ in range(1500)])
rs = np.random.RandomState(5489)
print(*rs.randint(0, 2**32, size=1500, dtype=np.uint32).tolist())
)",
                                                        ""));
    ASSERT_EQ(ref.size(), 3000u);
    SETRNG(RNG_MT);
    const auto keyed = Draw(1500);
    EXPECT_EQ(keyed, std::vector<double>(ref.begin(), ref.begin() + 1500));
    EXPECT_EQ(std::vector<double>(keyed.begin(), keyed.begin() + 5),
              (std::vector<double>{1067595299, 955945823, 477289528, 4107218783, 4228976476}));
    INITMT(5489);
    const auto seeded = Draw(1500);
    EXPECT_EQ(seeded, std::vector<double>(ref.begin() + 1500, ref.end()));
    EXPECT_EQ(std::vector<double>(seeded.begin(), seeded.begin() + 3),
              (std::vector<double>{3499211612, 581869302, 3890346734}));
    // INITGEN seeds the selected generator the same way.
    INITGEN(5489);
    EXPECT_EQ(Draw(3), std::vector<double>(seeded.begin(), seeded.begin() + 3));
}

// Multiply-with-carry and UVAG against short references written from their definitions.
TEST(RandomGenerators, MultiplyWithCarryAndUvagMatchReferences) {
    const auto ref = test::ParseNumbers(test::RunPython(R"(
def mwc(seed, n):
    seed &= 0xFFFFFFFF
    x1, x2, c1, c2 = seed >> 16, seed & 0xFFFF, 0, 0
    out = []
    for _ in range(n):
        y1 = (18000 * x1 + c1) & 0xFFFFFFFF; x1, c1 = y1 & 0xFFFF, y1 >> 16
        y2 = (30903 * x2 + c2) & 0xFFFFFFFF; x2, c2 = y2 & 0xFFFF, y2 >> 16
        out.append(((x1 << 16) + x2) & 0xFFFFFFFF)
    return out

def uvag(key, n):
    s = list(range(256)) + [0, 1, 2, 3]
    tot, k = 0, 0
    for i in range(260):
        tot = (tot + ord(key[k])) & 0xFF
        s[i], s[tot] = s[tot], s[i]
        k = (k + 1) % len(key)
    sindex, rnd, out = s[0], 0, []
    for _ in range(n):
        sindex = (sindex + 1) & 0xFF
        sp = s[sindex]
        w = (int.from_bytes(bytes(s[sp:sp + 4]), 'little') + rnd) & 0xFFFFFFFF
        s[sp:sp + 4] = list(w.to_bytes(4, 'little'))
        rnd = (rnd + w) & 0xFFFFFFFF
        out.append(rnd)
    return out

print(*mwc(118105245, 1000), *mwc(-123456789, 1000), *mwc(4242, 10))
print(*uvag("abcd", 1000), *uvag("-123456789", 1000), *uvag("Lorem ipsum dolor sit amet", 1000))
)",
                                                        ""));
    ASSERT_EQ(ref.size(), 5010u);
    auto part = [&](std::size_t from, std::size_t n) {
        return std::vector<double>(ref.begin() + static_cast<long>(from), ref.begin() + static_cast<long>(from + n));
    };
    SETRNG(RNG_MWC);
    const auto mwcDefault = Draw(1000);
    EXPECT_EQ(mwcDefault, part(0, 1000));
    EXPECT_EQ(std::vector<double>(mwcDefault.begin(), mwcDefault.begin() + 3),
              (std::vector<double>{4011902011, 2079260528, 269317527}));
    INITGEN(-123456789);
    EXPECT_EQ(Draw(1000), part(1000, 1000));
    // A seed below 65536 leaves the high half of every output 0.
    INITMWC(4242);
    const auto low = Draw(10);
    EXPECT_EQ(low, part(2000, 10));
    for (double v : low) EXPECT_LT(v, 65536);

    SETRNG(RNG_UVAG);
    const auto uvagDefault = Draw(1000);
    EXPECT_EQ(uvagDefault, part(2010, 1000));
    EXPECT_EQ(std::vector<double>(uvagDefault.begin(), uvagDefault.begin() + 4),
              (std::vector<double>{4006231924, 620066422, 656890996, 4263115907}));
    INITGEN(-123456789);  // the seed's decimal text, sign included
    EXPECT_EQ(Draw(1000), part(3010, 1000));
    INITUVAGBYSTRING("Lorem ipsum dolor sit amet");
    EXPECT_EQ(Draw(1000), part(4010, 1000));
    // An empty phrase falls back to the default phrase instead of reading past the text.
    INITUVAGBYSTRING("");
    EXPECT_EQ(Draw(1000), uvagDefault);
    SETRNG(RNG_MWC);
}

// State is per thread: a new thread starts unseeded, where every output is 0 (so RANGEN3 is
// 0.5 + 2^-33 every time), and the never-seeded Mersenne Twister yields zeros too.
TEST(RandomGenerators, UnseededStateYieldsZeros) {
    std::vector<double> mwc, mt, u3;
    std::thread([&] {
        for (int i = 0; i < 3; ++i) mwc.push_back(IRANGEN());
        for (int i = 0; i < 2; ++i) u3.push_back(RANGEN3());
        for (int i = 0; i < 700; ++i) mt.push_back(IRANMT());
    }).join();
    EXPECT_EQ(mwc, std::vector<double>(3, 0.0));
    EXPECT_EQ(u3, std::vector<double>(2, 0.5 + std::ldexp(1.0, -33)));
    EXPECT_EQ(mt, std::vector<double>(700, 0.0));
}

// The real draws are exact functions of the integer outputs, with their interval ends.
TEST(RandomGenerators, RealDrawsAndTheirIntervals) {
    // 2048·65536 makes the first multiply-with-carry output 0x80000000, the smallest signed
    // value: the bottom of every interval.
    INITMWC(134217728);
    EXPECT_EQ(RANGEN1(), 0.0);
    INITMWC(134217728);
    EXPECT_EQ(RANGEN2(), 0.0);
    INITMWC(134217728);
    EXPECT_EQ(RANGEN3(), std::ldexp(1.0, -33));

    SETRNG(RNG_MT);
    const auto raw = Draw(400);
    SETRNG(RNG_MT);
    for (std::size_t i = 0; i + 7 < raw.size(); i += 6) {
        // IRANGEN + 2^31 from the output read as unsigned.
        auto offset = [&](std::size_t k) {
            return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(raw[k]))) + 2147483648.0;
        };
        EXPECT_EQ(RANGEN1(), offset(i) / 4294967295.0);
        EXPECT_EQ(RANGEN2(), std::ldexp(offset(i + 1), -32));
        EXPECT_EQ(RANGEN3(), std::ldexp(offset(i + 2) + 0.5, -32));
        EXPECT_EQ(IRANGEN31(), static_cast<int32_t>(static_cast<uint32_t>(raw[i + 3]) >> 1));
        const double a = static_cast<uint32_t>(raw[i + 4]) >> 5, b = static_cast<uint32_t>(raw[i + 5]) >> 6;
        EXPECT_EQ(RANGEN53(), std::ldexp(a * 67108864.0 + b, -53));
    }
    SETRNG(RNG_MWC);
}

TEST(RandomGenerators, NormalDrawsComeInPairs) {
    std::thread([] {
        SETRNG(RNG_MT);
        const double u1 = RANGEN3(), u2 = RANGEN3(), u3 = RANGEN3();
        SETRNG(RNG_MT);
        const double g1 = RANGAUSSSTD(), g2 = RANGAUSSSTD();
        const double rho = std::sqrt(-2 * std::log(u1));
        EXPECT_DOUBLE_EQ(g1, rho * std::cos(TWOPI * u2));
        EXPECT_DOUBLE_EQ(g2, rho * std::sin(TWOPI * u2));
        EXPECT_EQ(RANGEN3(), u3);  // the second normal draw used no uniform draw

        // RANMULT: M + L·U with the normal draws in index order, only the lower triangle read.
        SETRNG(RNG_MT);
        std::vector<double> u;
        for (int i = 0; i < 4; ++i) u.push_back(RANGAUSSSTD());  // pairs: state is back to new
        const TMatrix l = test::ToMatrix({2, 99, 99, 1, 3, 99, -1, 0.5, 4}, 3, 3, 1);
        const TVector m = test::ToVector({10, 20, 30}, 1);
        TVector x;
        DIMVECTOR(x, 3);
        SETRNG(RNG_MT);
        RANMULT(m, l, 1, 3, x);
        EXPECT_DOUBLE_EQ(x[1], 10 + 2 * u[0]);
        EXPECT_DOUBLE_EQ(x[2], 20 + (1 * u[0] + 3 * u[1]));
        EXPECT_DOUBLE_EQ(x[3], 30 + (-1 * u[0] + 0.5 * u[1] + 4 * u[2]));
        RANGAUSSSTD();  // use up the saved draw
        SETRNG(RNG_MT);
        const TVector s = test::ToVector({1, 0.5, 2}, 1);
        RANMULTINDEP(m, s, 1, 3, x);
        EXPECT_DOUBLE_EQ(x[1], 10 + u[0]);
        EXPECT_DOUBLE_EQ(x[2], 20 + 0.5 * u[1]);
        EXPECT_DOUBLE_EQ(x[3], 30 + 2 * u[2]);
    }).join();
}

TEST(RandomGenerators, ClockSeedCanBeFixed) {
    FixClockSeed(1234);
    EXPECT_EQ(ClockSeed(), 1234);
    EXPECT_EQ(ClockSeed(), 1234);
    UnfixClockSeed();
    for (int i = 0; i < 20; ++i) {
        const int32_t s = ClockSeed();
        EXPECT_GE(s, 0);
        EXPECT_LE(s, 99999999);
    }
}

}  // namespace
}  // namespace qv
