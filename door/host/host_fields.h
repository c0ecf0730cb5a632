#pragma once
// How the host's files hold their values: numbers at the start of a text,
// fixed-length byte fields, six-digit dates and little-endian integers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Returns the whole number that text starts with (leading blanks skipped, 0
// when there is none), rounded halves to even; nothing when it does not fit
// in low..high, a run-time overflow.
std::optional<long long> FieldValue(std::string_view text, long long low, long long high);

// Returns a fixed-length byte field without its trailing blanks.
std::string FixedText(std::string_view field);

// Returns a 16-byte-style name field: a NUL in its last byte becomes a blank, then trailing blanks go.
std::string NameField(std::string_view field);

// Returns a six-digit YYMMDD field as MM/DD/YY, unchecked.
std::string SixDigitDate(std::string_view field);

// Returns the little-endian signed 16-bit integer at offset of bytes.
int16_t Integer16At(std::string_view bytes, size_t offset);
