#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "common/IndexSort.h"

namespace qv {
namespace {

TSortArray fromKeys(const std::vector<float>& keys) {
    TSortArray a;
    for (float k : keys) a.push_back({-7, k});
    return a;
}

std::vector<int32_t> indices(const TSortArray& a) {
    std::vector<int32_t> out;
    for (const TSort& s : a) out.push_back(s.INDEX);
    return out;
}

// The shell sort's order of equal keys is what the slice order of a series depends on; the
// expected orders were traced by hand through its gap sequence. Several differ from a
// stable order.
TEST(IndexSort, ShellSortOrdersEqualKeysAsItsGapsDo) {
    struct Case { std::vector<float> keys; std::vector<int32_t> expected; };
    const Case cases[] = {
        {{5, 3}, {1, 0}},
        {{3, 3}, {0, 1}},
        {{2, 2, 1}, {2, 0, 1}},
        {{1, 3, 2, 3}, {0, 2, 1, 3}},
        {{1, 1, 0, 5, 5}, {2, 1, 0, 3, 4}},          // stable would be 2, 0, 1, 3, 4
        {{2, 1, 2, 1, 0}, {4, 1, 3, 0, 2}},
        {{4, 4, 4, 1, 1, 1}, {4, 3, 5, 0, 2, 1}},    // stable would be 3, 4, 5, 0, 1, 2
        {{7}, {0}},
    };
    for (const Case& c : cases) {
        TSortArray a = fromKeys(c.keys);
        SORTARRAY(a, 2);
        EXPECT_EQ(indices(a), c.expected) << ::testing::PrintToString(c.keys);
    }
}

TEST(IndexSort, EmptyArrayIsLeftAlone) {
    TSortArray a;
    for (int method : {1, 2, 3}) {
        SORTARRAY(a, method);
        EXPECT_TRUE(a.empty());
    }
}

// Every method gives the permutation that reads the keys in ascending order, and never
// moves a key.
TEST(IndexSort, EveryMethodAscendsAndKeepsTheKeys) {
    std::mt19937 rng(12345);
    for (int method : {1, 2, 3, 0, -4}) {
        for (int n : {1, 2, 3, 4, 5, 8, 9, 16, 17, 100, 1000}) {
            std::uniform_int_distribution<int> few(0, n / 3 + 1);  // plenty of ties
            std::vector<float> keys(static_cast<std::size_t>(n));
            for (float& k : keys) k = static_cast<float>(few(rng)) * 0.5f - 3.0f;
            TSortArray a = fromKeys(keys);
            SORTARRAY(a, method);
            std::vector<int32_t> idx = indices(a);
            std::vector<int32_t> sorted = idx;
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i) << "method " << method << " n " << n;
                ASSERT_EQ(a[static_cast<std::size_t>(i)].VALUE, keys[static_cast<std::size_t>(i)]);
            }
            for (int i = 1; i < n; ++i)
                ASSERT_LE(keys[static_cast<std::size_t>(idx[i - 1])], keys[static_cast<std::size_t>(idx[i])])
                    << "method " << method << " n " << n;
        }
    }
}

TEST(IndexSort, NanKeysStillGiveAPermutation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int method : {1, 2, 3}) {
        TSortArray a = fromKeys({3, nan, 1, nan, 2, 0, nan, 5, 4});
        SORTARRAY(a, method);
        std::vector<int32_t> idx = indices(a);
        std::sort(idx.begin(), idx.end());
        for (int i = 0; i < 9; ++i) EXPECT_EQ(idx[static_cast<std::size_t>(i)], i) << method;
    }
}

// The index orders of the slice ordering (ascending) and of the time-to-peak and arterial
// searches (descending): ties fall where the shell sort leaves them.
TEST(IndexSort, AscendingAndDescendingIndexOrders) {
    struct Case {
        bool descending;
        std::vector<float> values;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {false, {1, 3, 2, 3}, {0, 2, 1, 3}},
        {false, {5, 3}, {1, 0}},
        {false, {}, {}},
        {true, {3, 1, 2}, {0, 2, 1}},
        {true, {0, 3, 9, 4}, {2, 3, 1, 0}},
        {true, {5, 2}, {0, 1}},
        {true, {2, 5}, {1, 0}},
        {true, {0, 0, 0}, {2, 1, 0}},
        {true, {1, 7, 7, 2, 7}, {4, 1, 2, 3, 0}},
        {true, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.descending ? DecSortIndex(c.values) : IncSortIndex(c.values), c.order)
            << (c.descending ? "descending " : "ascending ") << ::testing::PrintToString(c.values);
    }
}

}  // namespace
}  // namespace qv
