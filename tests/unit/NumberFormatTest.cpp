/*
 * Checks two number helpers with opposite rules for halves. numfmt::fixedQuotient() writes a
 * fraction of integers as fixed-point text and rounds halves away from zero;
 * numfmt::roundHalfEvenToInt32() rounds a long double to the even neighbour and reports by its
 * result whether the value fits.
 */
#include "NumberFormat.h"

#include <gtest/gtest.h>

// The value is num / den; width is the least number of characters, filled with blanks on the left.
struct QuotientCase {
    int64_t num, den;
    int decimals, width;
    const char *text;
};

void PrintTo(const QuotientCase &c, std::ostream *os) { *os << c.num << "/" << c.den << " as " << c.text; }

class FixedQuotient : public ::testing::TestWithParam<QuotientCase> {};

TEST_P(FixedQuotient, RoundsTheExactValueHalfAwayFromZero) {
    const QuotientCase c = GetParam();
    EXPECT_EQ(numfmt::fixedQuotient(c.num, c.den, c.decimals, c.width, QLatin1Char('.')), QString::fromLatin1(c.text));
}

// 99999 / 2000 is exactly 49.9995, which binary floating point cannot hold, so the rounding needs
// integers. The last rows need more than 64 bits: -INT64_MIN is 2^63, one past INT64_MAX, and
// INT64_MAX / 7 with 18 decimals has 37 digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, FixedQuotient,
    ::testing::Values(QuotientCase{99999, 2000, 3, 6, "50.000"}, // 49.9995 is a half: up, never 49.999
                      QuotientCase{99999, 1000, 3, 5, "99.999"}, QuotientCase{0, 1000, 3, 5, "0.000"},
                      QuotientCase{9876, 1000, 3, 5, "9.876"},   // exactly five characters
                      QuotientCase{5, 1000, 3, 6, " 0.005"},     // "%6.3f" pads on the left
                      QuotientCase{5005, 10000, 3, 5, "0.501"},  // 500.5 ms as seconds
                      QuotientCase{-5005, 10000, 3, 5, "-0.501"}, QuotientCase{26000, 2600, 2, 5, "10.00"},
                      QuotientCase{2, 3, 2, 5, " 0.67"}, QuotientCase{1, 8, 2, 4, "0.13"}, // 0.125 up
                      QuotientCase{123456789, 1000, 3, 5, "123456.789"},                      // width is a minimum
                      // Quotients past 64 bits (found by fuzzing).
                      QuotientCase{INT64_MIN, -1, 0, 0, "9223372036854775808"},
                      QuotientCase{INT64_MAX, 7, 18, 0, "1317624576693539401.000000000000000000"},
                      QuotientCase{INT64_MIN, 1, 3, 0, "-9223372036854775808.000"}));

TEST(FixedQuotient, UsesTheLocaleDecimalSeparator) {
    EXPECT_EQ(numfmt::fixedQuotient(12345, 1000, 3, 5, QLatin1Char(',')), QStringLiteral("12,345"));
}

TEST(RoundHalfEven, TakesTheEvenNeighbourAndRefusesWhatDoesNotFit) {
    int32_t v = 0;
    // ASSERT rather than EXPECT, since v means nothing after a refusal.
    ASSERT_TRUE(numfmt::roundHalfEvenToInt32(2.5L, v));
    EXPECT_EQ(v, 2);
    ASSERT_TRUE(numfmt::roundHalfEvenToInt32(3.5L, v));
    EXPECT_EQ(v, 4);
    ASSERT_TRUE(numfmt::roundHalfEvenToInt32(-2.5L, v));
    EXPECT_EQ(v, -2);
    ASSERT_TRUE(numfmt::roundHalfEvenToInt32(1.0L * 10000.0L, v));
    EXPECT_EQ(v, 10000);
    // One more than the largest int32_t; like NaN, it must be refused, not clamped.
    EXPECT_FALSE(numfmt::roundHalfEvenToInt32(2147483648.0L, v));
    EXPECT_FALSE(numfmt::roundHalfEvenToInt32(__builtin_nanl(""), v));
}
