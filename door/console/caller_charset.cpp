#include "door/console/caller_charset.h"

#include <algorithm>
#include <array>
#include <utility>

#include "door/console/cp437.h"
#include "door/console/screen.h"

namespace {

constexpr unsigned char kFormFeed = 12;
constexpr char kUnmappable = '?';

// One byte's form for a UTF-8 terminal.
struct CallerForm {
  char bytes[4] = {};
  unsigned char length = 0;
};

using CallerForms = std::array<CallerForm, 256>;

// Returns true for a byte a UTF-8 terminal gets as it is: printable ASCII, the
// controls the local console acts on, and form feed, the plain clear-screen code.
bool SentAsItIs(unsigned char byte) {
  if (byte >= 0x20 && byte < 0x7F) return true;
  return byte == kFormFeed || (byte < 0x80 && !ConsoleShowsAsGlyph(byte));
}

CallerForms BuildCallerForms() {
  CallerForms forms;
  for (size_t byte = 0; byte < forms.size(); ++byte) {
    const auto value = static_cast<unsigned char>(byte);
    const std::string glyph = SentAsItIs(value) ? std::string(1, static_cast<char>(value)) : Cp437Glyph(value);
    CallerForm& form = forms[byte];
    form.length = static_cast<unsigned char>(std::min(glyph.size(), sizeof form.bytes));
    std::copy_n(glyph.begin(), form.length, form.bytes);
  }
  return forms;
}

// Returns the code point of the one UTF-8 character in text (0 when it holds none).
char32_t CodePointOf(const std::string& text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return lead;
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t value = lead & (0x7F >> length);
  for (size_t at = 1; at < length && at < text.size(); ++at)
    value = (value << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
  return value;
}

// The code points of the glyphs of bytes 128-255, sorted, each with its byte.
using GlyphBytes = std::array<std::pair<char32_t, unsigned char>, 128>;

GlyphBytes BuildGlyphBytes() {
  GlyphBytes table;
  for (size_t byte = 128; byte < 256; ++byte) {
    const auto value = static_cast<unsigned char>(byte);
    table[byte - 128] = {CodePointOf(Cp437Glyph(value)), value};
  }
  std::sort(table.begin(), table.end());
  return table;
}

// Returns the byte 128-255 whose glyph is codePoint; "?" when none is. Only
// those: a typed arrow must not become the control byte whose glyph it is.
char Cp437ByteOf(char32_t codePoint) {
  static const GlyphBytes table = BuildGlyphBytes();
  const auto found =
      std::lower_bound(table.begin(), table.end(), std::make_pair(codePoint, static_cast<unsigned char>(0)));
  if (found == table.end() || found->first != codePoint) return kUnmappable;
  return static_cast<char>(found->second);
}

// Starts a character at lead, or passes an ASCII byte, or refuses a byte that starts nothing.
void StartCharacter(Utf8Decoder& decoder, unsigned char lead, std::string& out) {
  if (lead < 0x80) {
    out += static_cast<char>(lead);
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    decoder = {static_cast<char32_t>(lead & 0x1F), 0x80, 1};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    decoder = {static_cast<char32_t>(lead & 0x0F), 0x800, 2};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    decoder = {static_cast<char32_t>(lead & 0x07), 0x10000, 3};
  } else {
    out += kUnmappable;  // a continuation with no lead, or a lead no character has
  }
}

}  // namespace

bool ParseCallerCharset(std::string_view text, CallerCharset& charset) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "cp437") {
    charset = CallerCharset::Cp437;
  } else if (lower == "utf8" || lower == "utf-8") {
    charset = CallerCharset::Utf8;
  } else {
    return false;
  }
  return true;
}

void AppendCp437AsUtf8(std::string& out, std::string_view text) {
  static const CallerForms forms = BuildCallerForms();
  out.reserve(out.size() + text.size());
  for (char byte : text) {
    const CallerForm& form = forms[static_cast<unsigned char>(byte)];
    out.append(form.bytes, form.length);
  }
}

void DecodeCallerUtf8Byte(Utf8Decoder& decoder, unsigned char byte, std::string& out) {
  if (decoder.needed == 0) {
    StartCharacter(decoder, byte, out);
    return;
  }
  if ((byte & 0xC0) != 0x80) {
    // The character broke off: it counts as one unknown, and byte starts afresh.
    decoder = Utf8Decoder{};
    out += kUnmappable;
    StartCharacter(decoder, byte, out);
    return;
  }
  decoder.codePoint = (decoder.codePoint << 6) | (byte & 0x3F);
  if (--decoder.needed > 0) return;
  const char32_t codePoint = decoder.codePoint;
  const bool wellFormed =
      codePoint >= decoder.least && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
  decoder = Utf8Decoder{};
  out += wellFormed ? Cp437ByteOf(codePoint) : kUnmappable;
}
