/*
 * Checks that text is read as a number by its leading digits alone and that whole values are
 * rounded, not cut.
 */
#include "door/system/numbers.h"

#include <gtest/gtest.h>

TEST(NumbersTest, NumericValueReadsTheLeadingNumber) {
  // Leading blanks are skipped but a tab is not, so "\t5" gives 0.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},    {"abc", 0},   {"   42", 42}, {"42abc", 42}, {"12 34", 12},    {"-7", -7},
      {"+3", 3},  {"-", 0},     {"4.5", 4.5},  {".5", 0.5},   {"2400\r", 2400}, {"19200 BPS", 19200},
      {"\t5", 0}, {"COM2:", 0}, {"1,2", 1},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumbersTest, WholeValuesRoundHalvesToEven) {
  const struct {
    const char* text;
    long long value;
  } cases[] = {
      {"0.5", 0}, {"1.5", 2}, {"2.5", 2}, {"2.51", 3}, {"-0.5", 0}, {"-1.5", -2}, {"5.49", 5}, {"05", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeValue(c.text), c.value) << c.text;
}

TEST(NumbersTest, HugeNumbersSaturateInsteadOfOverflowing) {
  // 400 nines exceed the largest double, about 1.8e308, so the result must stay large and
  // positive, not wrap round.
  EXPECT_GT(WholeValue(std::string(400, '9')), 4000000000LL);
  EXPECT_LT(WholeValue("-" + std::string(30, '9')), -4000000000LL);
}
