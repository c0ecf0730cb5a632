/*
 * Pins how fixed-width host fields turn into dates, trimmed text and range-checked numbers.
 */
#include "door/host/host_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(HostFieldTest, FieldHelpers) {
  EXPECT_EQ(SixDigitDate("891231"), "12/31/89");
  EXPECT_EQ(SixDigitDate("      "), "  /  /  ");
  EXPECT_EQ(FixedText("AB  C   "), "AB  C");
  EXPECT_EQ(FixedText("    "), "");
  // The low byte comes first: ff 7f is 0x7fff.
  EXPECT_EQ(Integer16At(std::string("\xff\x7f", 2), 0), 32767);
  EXPECT_EQ(Integer16At(std::string("\x00\x80", 2), 0), -32768);
  EXPECT_EQ(FieldValue("  42abc", 0, 100), 42);
  EXPECT_EQ(FieldValue("x", 0, 100), 0);
  // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(FieldValue("2.5", 0, 100), 2);
  EXPECT_EQ(FieldValue("3.5", 0, 100), 4);
  EXPECT_EQ(FieldValue("101", 0, 100), std::nullopt);  // an overflow
  EXPECT_EQ(FieldValue("99999999999999999999999", 0, 100), std::nullopt);
}

}  // namespace
