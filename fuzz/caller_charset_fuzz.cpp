// The caller's character set on any bytes. Typed bytes never give more code
// page 437 bytes than were read, at any point (so the port's ring always has
// room for them). Any text sent goes as well-formed UTF-8 without
// a 254 or 255 (nothing a telnet line would take for a command), and read back
// gives the text again, each byte that went as a control byte's glyph as "?".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/console/caller_charset.h"

namespace {

// Returns true when text is well-formed UTF-8 (shortest forms, no surrogates).
bool WellFormed(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80                    ? 1
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || at + length > text.size()) return false;
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const auto part = static_cast<unsigned char>(text[at + k]);
      if ((part & 0xC0) != 0x80) return false;
      value = (value << 6) | (part & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < least[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

std::string Decoded(const std::string& typed) {
  Utf8Decoder decoder;
  std::string out;
  for (char byte : typed) DecodeCallerUtf8Byte(decoder, static_cast<unsigned char>(byte), out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Typed: after every byte no more out than in, however the reads cut the input.
  Utf8Decoder decoder;
  std::string typed;
  for (size_t at = 0; at < size; ++at) {
    DecodeCallerUtf8Byte(decoder, data[at], typed);
    if (typed.size() > at + 1) abort();
  }
  // Whatever is left held is one character at most, never more than three bytes.
  if (Utf8DecoderHolds(decoder) && (typed.size() == size || decoder.needed > 3)) abort();

  // Sent, then typed back.
  std::string sent;
  AppendCp437AsUtf8(sent, input);
  if (!WellFormed(sent)) abort();
  for (char part : sent)
    if (static_cast<unsigned char>(part) >= 0xFE) abort();
  std::string expected;
  for (char byte : input) {
    std::string alone;
    AppendCp437AsUtf8(alone, std::string(1, byte));
    const bool asGlyphOfAControl = static_cast<unsigned char>(byte) < 0x80 && alone.size() > 1;
    expected += asGlyphOfAControl ? '?' : byte;
  }
  if (Decoded(sent) != expected) abort();
  return 0;
}
