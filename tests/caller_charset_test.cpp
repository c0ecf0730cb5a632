/*
 * Checks both directions between the door's code page 437 and a caller's UTF-8 terminal. What is
 * sent goes through AppendCp437AsUtf8 as a string; what is typed goes byte by byte through a
 * Utf8Decoder, which keeps an unfinished character between calls. The two are not mirror images:
 * control bytes can be sent as glyphs, but a typed glyph must never turn into a control byte.
 */
#include "door/console/caller_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "door/console/cp437.h"

namespace {

std::string AsUtf8(const std::string& cp437) {
  std::string out;
  AppendCp437AsUtf8(out, cp437);
  return out;
}

// Feeds typed to a fresh decoder in pieces of the given size; returns what code page 437 gets.
std::string Typed(const std::string& typed, size_t piece = 1) {
  // One decoder serves the whole text, so a character cut by a piece's end is still completed. A
  // piece must be at least 1, or the loop would not advance.
  Utf8Decoder decoder;
  std::string out;
  for (size_t at = 0; at < typed.size(); at += piece)
    for (char byte : typed.substr(at, piece)) DecodeCallerUtf8Byte(decoder, static_cast<unsigned char>(byte), out);
  return out;
}

TEST(CallerCharsetTest, NamesOfTheCharacterSets) {
  // Case does not matter and the hyphen in UTF-8 may be left out, but a trailing blank makes the
  // name unknown.
  const struct {
    const char* name;
    bool known;
    CallerCharset charset;
  } cases[] = {{"cp437", true, CallerCharset::Cp437},  {"CP437", true, CallerCharset::Cp437},
               {"utf8", true, CallerCharset::Utf8},    {"UTF-8", true, CallerCharset::Utf8},
               {"latin1", false, CallerCharset::Utf8}, {"", false, CallerCharset::Utf8},
               {"utf8 ", false, CallerCharset::Utf8}};
  for (const auto& c : cases) {
    CallerCharset charset = CallerCharset::Utf8;
    EXPECT_EQ(ParseCallerCharset(c.name, charset), c.known) << c.name;
    EXPECT_EQ(charset, c.charset) << c.name;
  }
}

TEST(CallerCharsetTest, ASentByteIsItsGlyphUnlessATerminalActsOnIt) {
  const struct {
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"\xc9\xcd\xbb", "╔═╗"},
      {"\xdb\xb0\xb1\xb2", "█░▒▓"},
      {"\x10 \x18\x19", "► ↑↓"},
      {"\x01\x1a\x7f", "☺→⌂"},
      {"\xff", "\u00a0"},  // never an IAC on a telnet line
      {"\x82t\x82", "été"},
      // Escape sequences, line ends and the controls a terminal acts on pass as they are.
      {"\x1b[0;1;33mA\x1b[2J\x1b[H\r\n", "\x1b[0;1;33mA\x1b[2J\x1b[H\r\n"},
      {std::string("\0\a\b\t\x0c", 5), std::string("\0\a\b\t\x0c", 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(AsUtf8(c.cp437), c.utf8) << c.cp437;
}

TEST(CallerCharsetTest, OnlyPrintableAsciiAndTheActedOnControlsGoAsTheyAre) {
  // The length is given because the list starts with NUL, where a plain literal would end.
  const std::string actedOn("\0\a\b\t\n\x0c\r\x1b", 8);
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    // 0x7f is left out of the printable range: it is sent as the house glyph, not as DEL.
    const bool asItIs = (byte >= 0x20 && byte < 0x7f) || actedOn.find(one) != std::string::npos;
    EXPECT_EQ(AsUtf8(one), asItIs ? one : Cp437Glyph(static_cast<unsigned char>(byte))) << byte;
  }
}

TEST(CallerCharsetTest, TypedCharactersBecomeCodePage437) {
  // One question mark stands for one character that cannot be converted, not for one byte: the
  // overlong E0 80 AF gives a single one. C0 can start no character, so in C0 AF each byte counts
  // by itself. The up arrow's code page 437 byte is 0x18, which would arrive as Ctrl-X, so it
  // becomes a question mark as well.
  const struct {
    const char* what;
    std::string typed;
    std::string cp437;
  } cases[] = {
      {"ASCII as it is", "Hello\r\x18", "Hello\r\x18"},
      {"accents and frames", "été ╔═╗ £ ÿ", "\x82t\x82 \xc9\xcd\xbb \x9c \x98"},
      {"no glyph in code page 437", "€ 😀 ☃", "? ? ?"},
      {"an arrow is no control byte", "↑↓►", "???"},
      {"a stray continuation or a lead no character has",
       "a\x80"
       "b\xc0\xaf"
       "c\xff",
       "a?b??c?"},
      {"a character broken off counts once, the next byte as itself",
       "\xe2\x95"
       "A\xc3"
       "\r",
       "?A?\r"},
      {"overlong forms and surrogates", "\xe0\x80\xaf\xed\xa0\x80", "??"},
      {"a C1 control", "\xc2\x85", "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Typed(c.typed), c.cp437) << c.what;
    EXPECT_EQ(Typed(c.typed, 2), c.cp437) << c.what << " in pairs";
    EXPECT_EQ(Typed(c.typed, c.typed.size()), c.cp437) << c.what << " at once";
  }
}

TEST(CallerCharsetTest, APartCharacterWaitsForTheRest) {
  Utf8Decoder decoder;
  std::string out;
  // The first two of three bytes put nothing out; a question mark at this point would spoil a
  // character that is merely late.
  DecodeCallerUtf8Byte(decoder, 0xe2, out);
  DecodeCallerUtf8Byte(decoder, 0x96, out);
  EXPECT_TRUE(Utf8DecoderHolds(decoder));
  EXPECT_EQ(out, "");
  DecodeCallerUtf8Byte(decoder, 0x88, out);  // U+2588 FULL BLOCK
  EXPECT_FALSE(Utf8DecoderHolds(decoder));
  EXPECT_EQ(out, "\xdb");
}

}  // namespace
