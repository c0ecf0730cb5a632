/*
 * Checks the table that turns each byte of code page 437 into a UTF-8 glyph, by samples and then
 * over all 256 bytes.
 */
#include "door/console/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Returns the number of code points in text when it is well-formed UTF-8, else -1.
int CodePoints(const std::string& text) {
  int count = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte's top bits give the length: 0xE2, which starts "☺", matches 0xE0 under the
    // mask 0xF0, so 3 bytes. A continuation byte in this place gives 0 and ends in -1.
    size_t length = lead < 0x80             ? 1
                    : (lead & 0xE0) == 0xC0 ? 2
                    : (lead & 0xF0) == 0xE0 ? 3
                    : (lead & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (length == 0 || i + length > text.size()) return -1;
    for (size_t k = 1; k < length; ++k) {
      // Bytes after the lead must have the form 10xxxxxx.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return -1;
    }
    i += length;
    ++count;
  }
  return count;
}

// Control bytes are expected as pictures: 0x0A gives "◙", not a new line.
TEST(Cp437Test, GlyphsAcrossTheRanges) {
  const struct {
    unsigned char byte;
    const char* glyph;
  } cases[] = {
      {0x00, " "}, {0x20, " "}, {'A', "A"},  {'~', "~"},  {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"},      {0x07, "•"},
      {0x08, "◘"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x10, "►"}, {0x13, "‼"}, {0x14, "¶"}, {0x15, "§"},      {0x18, "↑"},
      {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"}, {0x1C, "∟"}, {0x1F, "▼"}, {0x7F, "⌂"}, {0x80, "Ç"},      {0x81, "ü"},
      {0x9B, "¢"}, {0x9C, "£"}, {0xA8, "¿"}, {0xAE, "«"}, {0xB0, "░"}, {0xB1, "▒"}, {0xB2, "▓"},      {0xB3, "│"},
      {0xC4, "─"}, {0xC9, "╔"}, {0xCD, "═"}, {0xDB, "█"}, {0xDC, "▄"}, {0xDF, "▀"}, {0xE1, "ß"},      {0xE3, "π"},
      {0xEA, "Ω"}, {0xF9, "∙"}, {0xFA, "·"}, {0xFB, "√"}, {0xFD, "²"}, {0xFE, "■"}, {0xFF, "\u00a0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << static_cast<int>(c.byte);
}

TEST(Cp437Test, EveryByteIsOneDistinctCodePoint) {
  std::set<std::string> seen;
  // An int, since an unsigned char would wrap to 0 and never reach 256.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string& glyph = Cp437Glyph(static_cast<unsigned char>(byte));
    EXPECT_EQ(CodePoints(glyph), 1) << byte;
    // Byte 0 is left out because it shares its blank with byte 32.
    if (byte != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << byte << " repeats " << glyph;
    }
  }
  EXPECT_EQ(Cp437Glyph(0), Cp437Glyph(32));  // NUL shows as a blank
}

}  // namespace
