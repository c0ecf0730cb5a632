#pragma once
// Numbers read from text the way the hosts and callers write them.
#include <string_view>

// Returns the decimal number at the start of text, leading blanks skipped;
// reading stops at the first character that cannot continue it; 0 when none.
double NumericValue(std::string_view text);

// Returns value rounded to the nearest whole number, halves to the even
// neighbour; saturates at the range of long long.
long long RoundHalfEven(double value);

// Returns the whole-number value of text (NumericValue, rounded half-even).
long long WholeValue(std::string_view text);
