// Numbers as text without the locale: the writers give what printf gives in
// the C locale, and what they write reads back to the same double, even
// while a comma-decimal locale is in force.
#include "host/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using orvex::FixedText;
using orvex::GeneralText;
using orvex::ParseDecimal;

// Awkward values and random ones of every magnitude.
std::vector<double> Samples() {
  std::vector<double> numbers = {0.0,
                                 -0.0,
                                 1.0,
                                 0.68,
                                 0.1,
                                 1e-5,
                                 1e-4,
                                 9.9999995e-5,
                                 999999.5,
                                 1e6,
                                 1e16,
                                 123456789.0,
                                 -2.5,
                                 0.5,
                                 1.5,
                                 2.5,
                                 1e-300,
                                 1e300,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::min(),
                                 static_cast<double>(0.68f),
                                 static_cast<double>(3.3f)};
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  for (int i = 0; i < 20000; ++i) numbers.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  return numbers;
}

// MinGW's printf writes exponents with three digits: only the C library of
// the Linux targets is the yardstick.
#if !defined(_WIN32)
std::string Printed(const char* format, int precision, double number) {
  char text[512];
  std::snprintf(text, sizeof text, format, precision, number);
  return text;
}

TEST(NumberTextTest, WritesWhatPrintfWritesInTheCLocale) {
  for (double number : Samples()) {
    for (int precision : {6, 9, 17}) {
      ASSERT_EQ(GeneralText(number, precision), Printed("%.*g", precision, number)) << precision;
    }
    if (std::fabs(number) < 1e20) {
      for (int precision : {1, 3, 6})
        ASSERT_EQ(FixedText(number, precision), Printed("%.*f", precision, number));
    }
  }
}
#endif

TEST(NumberTextTest, ReadsAndWritesTheSameUnderACommaDecimalLocale) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
  double parsed = 0.0;
  EXPECT_TRUE(ParseDecimal("0.68", parsed));
  EXPECT_EQ(parsed, 0.68);
  EXPECT_FALSE(ParseDecimal("0,68", parsed)) << "a comma is no decimal point in a description or a value";
  for (double number : Samples()) {
    ASSERT_TRUE(ParseDecimal(GeneralText(number, 17), parsed)) << GeneralText(number, 17);
    ASSERT_EQ(parsed, number);
  }
  EXPECT_EQ(GeneralText(6.5), "6.5");
  EXPECT_EQ(FixedText(0.25, 3), "0.250");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
