/*
 * Turns raw text and bytes of host files into values; only the number conversion can refuse its
 * input.
 */
#include "door/host/host_fields.h"

#include "door/system/numbers.h"

std::optional<long long> FieldValue(std::string_view text, long long low, long long high) {
  double value = NumericValue(text);
  // Compared before rounding as well, so that a value past long long cannot wrap.
  if (!(value > static_cast<double>(low) - 1.0 && value < static_cast<double>(high) + 1.0)) return std::nullopt;
  long long whole = RoundHalfEven(value);
  // With high 32767, 32767.5 passes the first test but rounds to 32768, so the result is tested
  // again.
  if (whole < low || whole > high) return std::nullopt;
  return whole;
}

std::string FixedText(std::string_view field) {
  size_t end = field.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(field.substr(0, end + 1));
}

std::string NameField(std::string_view field) {
  std::string text(field);
  // A NUL left last would shield the blanks before it from the trim.
  if (!text.empty() && text.back() == '\0') text.back() = ' ';
  return FixedText(text);
}

std::string SixDigitDate(std::string_view field) {
  std::string date(field);
  // Exactly six characters keep each substr in range: "930415" gives "04/15/93".
  date.resize(6, ' ');
  return date.substr(2, 2) + "/" + date.substr(4, 2) + "/" + date.substr(0, 2);
}

int16_t Integer16At(std::string_view bytes, size_t offset) {
  // Unsigned bytes avoid sign extension: FF FF gives -1. The caller ensures offset + 1 lies within
  // bytes.
  unsigned low = static_cast<unsigned char>(bytes[offset]);
  unsigned high = static_cast<unsigned char>(bytes[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}
