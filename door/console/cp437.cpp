/*
 * Builds a table of 256 UTF-8 strings on the first lookup and answers every lookup from it. Bytes
 * 0-127 are filled without iconv, so only 128-255 depend on the system's converter.
 */
#include "door/console/cp437.h"

#include <iconv.h>

#include <array>

namespace {

// The glyphs that code page 437 gives the control range; the system's
// converter treats these bytes as controls.
constexpr const char* kControlGlyphs[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                            "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                            "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};

using GlyphTable = std::array<std::string, 256>;

GlyphTable BuildGlyphTable() {
  GlyphTable table;
  for (size_t byte = 0; byte < 32; ++byte) table[byte] = kControlGlyphs[byte];
  for (size_t byte = 32; byte < 127; ++byte) table[byte] = std::string(1, static_cast<char>(byte));
  table[127] = "⌂";
  iconv_t converter = iconv_open("UTF-8", "CP437");
  // iconv_open's failure is the pointer (iconv_t)-1.
  const bool converts = converter != reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)
  for (size_t byte = 128; byte < 256; ++byte) {
    table[byte] = "?";
    if (!converts) continue;
    char in = static_cast<char>(byte);
    char out[8];
    char* inPointer = &in;
    char* outPointer = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<size_t>(-1)) {
      // iconv moves outPointer past what it wrote: byte 128 is Ç, C3 87 in UTF-8, so the length is
      // 2.
      table[byte].assign(out, static_cast<size_t>(outPointer - out));
    }
    // Returns the converter to its initial state, so one byte's outcome can't affect the next.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  if (converts) iconv_close(converter);
  return table;
}

}  // namespace

// The reference points into the static table, so it outlives the call.
const std::string& Cp437Glyph(unsigned char byte) {
  static const GlyphTable table = BuildGlyphTable();
  return table[byte];
}
