/*
 * Reads numbers leniently from the start of a text and rounds them: WholeValue passes
 * NumericValue's result to RoundHalfEven, so " -2.5x" becomes -2.5 and then -2.
 */
#include "door/system/numbers.h"

#include <cmath>
#include <cstdlib>
#include <string>

double NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  // Copied because strtod needs a terminated string; it also keeps exponents out, so "1e5" reads
  // as 1.
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    number += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      number += text[i++];
      digits = true;
    }
  }
  if (!digits) return 0;
  return std::strtod(number.c_str(), nullptr);
}

long long RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // Clamped just inside the range of long long, since converting a larger double is undefined.
  if (value >= 9.2e18) return 9200000000000000000LL;
  if (value <= -9.2e18) return -9200000000000000000LL;
  // nearbyint follows the default rounding mode: to nearest, ties to even.
  return static_cast<long long>(std::nearbyint(value));
}

long long WholeValue(std::string_view text) { return RoundHalfEven(NumericValue(text)); }
