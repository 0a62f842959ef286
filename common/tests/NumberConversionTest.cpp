/*
 * Checks text-to-number parsing, rounding to integers and number formatting, mostly through tables
 * of input and expected result. Failure is reported as an empty optional, so the tables pair each
 * input with either a value or a refusal. The last test repeats some conversions under a locale
 * with a decimal comma, which its fixture builds and installs before the test and removes
 * afterwards.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "common/NumberConversion.h"

// POSIX leaves the declaration of this variable to the program; it passes the current environment
// on to localedef.
extern char** environ;

namespace qv {
namespace {

// Surrounding white space is accepted, but anything left over after the number is not, so 12abc is
// refused instead of read as 12. Too small a number, such as 1e-400, becomes 0, whereas too large
// a one is refused.
TEST(NumberConversion, ParseDoubleTable) {
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"2.5", true, 2.5},       {" -0.125\0", true, -0.125}, {"+3", true, 3},
        {"1e3", true, 1000},      {"1.E-2", true, 0.01},       {".5", true, 0.5},
        {"7.", true, 7},          {"\t42 \r\n", true, 42},     {"1e-400", true, 0},
        {"2,5", false, 0},        {"", false, 0},              {"  ", false, 0},
        {"1e400", false, 0},      {"-1e309", false, 0},        {"nan", false, 0},
        {"inf", false, 0},        {"0x10", false, 0},          {"1e", false, 0},
        {".", false, 0},          {"1 2", false, 0},           {"+-1", false, 0},
        {"12abc", false, 0},      {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        auto v = parseDouble(c.text);
        // An assertion, not an expectation, because the value is dereferenced next and must exist.
        ASSERT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so the range has to be
    // checked for the narrower type.
    EXPECT_FALSE(parseFloat("1e39").has_value());
    EXPECT_EQ(parseFloat("0.1").value(), 0.1f);
}

// The limits are tested on both sides: 2147483647 is read and 2147483648 is refused instead of
// wrapping round to a negative number.
TEST(NumberConversion, ParseIntegerTable) {
    struct Case { const char* text; bool ok; int32_t value; };
    const Case cases[] = {
        {"12", true, 12},           {" +7 ", true, 7},          {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX}, {"2147483648", false, 0}, {"-2147483649", false, 0},
        {"12abc", false, 0},        {"1.0", false, 0},          {"+-5", false, 0},
        {"--5", false, 0},          {"", false, 0},             {"+", false, 0},
    };
    for (const Case& c : cases) {
        auto v = parseInt32(c.text);
        ASSERT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(*v, c.value) << c.text;
        }
    }
    EXPECT_EQ(parseInt64("9223372036854775807").value(), INT64_MAX);
    EXPECT_FALSE(parseInt64("9223372036854775808").has_value());
}

// The range applies to the result, not the input: 2147483647.4 rounds down to the maximum and is
// accepted, while 2147483647.5 is a tie that goes to the even 2147483648 and is refused.
// Truncation drops the fraction first and accepts both.
TEST(NumberConversion, RoundingIsHalfToEvenAndRangeChecked) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double v; std::optional<int32_t> rounded, truncated; };
    const Case cases[] = {
        {0.5, 0, 0},   {1.5, 2, 1},   {2.5, 2, 2},    {-0.5, 0, 0},  {-1.5, -2, -1},
        {-2.5, -2, -2}, {2.4999, 2, 2}, {-7.9, -8, -7},
        {2147483647.4, INT32_MAX, INT32_MAX}, {2147483647.5, std::nullopt, INT32_MAX},
        {2147483648.0, std::nullopt, std::nullopt}, {-2147483648.5, INT32_MIN, INT32_MIN},
        {-2147483648.9, std::nullopt, INT32_MIN}, {-2147483649.0, std::nullopt, std::nullopt},
        {nan, std::nullopt, std::nullopt}, {inf, std::nullopt, std::nullopt},
        {-inf, std::nullopt, std::nullopt}, {1e300, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundToInt<int32_t>(c.v), c.rounded) << c.v;
        EXPECT_EQ(truncToInt<int32_t>(c.v), c.truncated) << c.v;
    }
    // -0.4 rounds to zero and fits an unsigned byte; -0.6 rounds to -1 and does not.
    EXPECT_EQ(roundToInt<uint8_t>(-0.4), uint8_t{0});
    EXPECT_FALSE(roundToInt<uint8_t>(-0.6).has_value());
    EXPECT_FALSE(roundToInt<uint8_t>(255.5).has_value());
    EXPECT_EQ(roundToInt<int16_t>(-32768.4), int16_t{-32768});
    EXPECT_FALSE(roundToInt<int16_t>(32767.5).has_value());
    // The lower limit is exactly representable as a double. The upper one is not: INT64_MAX
    // converted to double becomes 9223372036854775808, so a plain "not greater than" test would
    // let that value through.
    EXPECT_EQ(truncToInt<int64_t>(-9223372036854775808.0), INT64_MIN);
    EXPECT_FALSE(truncToInt<int64_t>(9223372036854775808.0).has_value());
}

// Builds a German locale (decimal comma) in a temporary folder, so that the test shows
// the conversions ignore the process locale.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs running at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() / ("qv-locale-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // Held in a variable because argv keeps a pointer to its characters until the program has
        // been started.
        std::string out = (dir_ / "de_DE.UTF-8").string();
        const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", out.c_str(), nullptr};
        pid_t pid;
        int status = -1;
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
            waitpid(pid, &status, 0);
        // Tells the C library where to look for locales, so it must be set before setlocale is
        // called.
        setenv("LOCPATH", dir_.c_str(), 1);
        // Also catches a localedef that could not be started or failed, since the locale is then
        // not there to be selected.
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "localedef failed: install 'locales'";
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    // Locale and environment belong to the whole process, so both are reset for later tests. This
    // runs even when an assertion in SetUp has failed.
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

// Parsing must refuse the comma although the locale uses it. Formatting rounds the tie 1234.5 to
// the even 1234, and a small negative number keeps its sign as -0.00.
TEST_F(CommaLocale, TextUsesPointWhateverTheLocale) {
    EXPECT_EQ(parseDouble("2.5"), 2.5);
    EXPECT_FALSE(parseDouble("2,5").has_value());
    EXPECT_EQ(formatGeneral(2.5), "2.5");
    EXPECT_EQ(formatGeneral(-1e-7), "-1e-07");
    EXPECT_EQ(formatGeneral(0.1), "0.1");
    EXPECT_EQ(formatFixed(2.5, 2), "2.50");
    EXPECT_EQ(formatFixed(-0.004, 2), "-0.00");
    EXPECT_EQ(formatFixed(1234.5, 0), "1234");
}

}  // namespace
}  // namespace qv
