#pragma once
// The caller's character set. Everything the door holds is code page 437; a
// caller whose terminal speaks UTF-8 gets each glyph as its Unicode character
// and has what it types turned back into code page 437 before anything sees it.
#include <string>
#include <string_view>

// What the caller's terminal speaks.
enum class CallerCharset { Cp437, Utf8 };

// Returns the character set named by text ("cp437", "utf8" or "utf-8", in any
// case); false, leaving charset alone, for any other text.
bool ParseCallerCharset(std::string_view text, CallerCharset& charset);

// Appends text to out as a UTF-8 terminal must get it: printable ASCII and the
// controls a terminal acts on (NUL, BEL, BS, TAB, LF, FF, CR, ESC) as they
// are, so escape sequences and line ends pass unchanged; every other byte as
// the UTF-8 of the glyph the local console shows for it. Never fails.
void AppendCp437AsUtf8(std::string& out, std::string_view text);

// Where the UTF-8 reader stands inside one character.
struct Utf8Decoder {
  char32_t codePoint = 0;    // the bits gathered so far
  char32_t least = 0;        // the smallest code point the lead allows (longer forms are refused)
  unsigned char needed = 0;  // continuation bytes still to come
};

// Feeds one byte typed by a UTF-8 caller; appends to out what code page 437
// gets: ASCII as it is, a character with a glyph in 128-255 as that byte, any
// other character, a broken sequence or a stray byte as "?". A character split
// across calls is completed by the later ones. Never appends more bytes in all
// than it was fed. Never fails.
void DecodeCallerUtf8Byte(Utf8Decoder& decoder, unsigned char byte, std::string& out);

// Returns true while the decoder holds part of a character.
inline bool Utf8DecoderHolds(const Utf8Decoder& decoder) { return decoder.needed > 0; }
