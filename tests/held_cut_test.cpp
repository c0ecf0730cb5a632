/*
 * Checks, row by row, how much of a held text still goes out when the rest is dropped. HeldToKeep
 * judges from the bytes already written whether an escape sequence, a character or a telnet
 * command was left open. It returns the held bytes that finish it, plus the whole telnet commands
 * found among the dropped ones.
 */
#include "door/port/held_cut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HeldCutTest, WhatIsHeldGoesOnlyAsFarAsTheCallersTerminalNeeds) {
  // The first flag stands for telnet framing, the second for UTF-8.
  constexpr HeldFraming kRaw{false, false}, kTelnet{true, false}, kUtf8{false, true}, kTelnetUtf8{true, true};
  const struct {
    const char* what;
    // Strings with a length, not plain literals, because the subnegotiation row holds a zero byte:
    // its 12 held bytes are 2 dropped, 8 kept and 2 dropped.
    std::string written, held;
    HeldFraming framing;
    std::string kept;
  } cases[] = {
      {"between glyphs nothing more goes", "row 1 of", " the file\r\n", kRaw, ""},
      {"nothing written yet", "", "\x1b[31mrow", kRaw, ""},
      {"an open sequence is finished", "row \x1b[3", "1;1mred text", kRaw, "1;1m"},
      {"an ESC alone waits for its next byte", "row \x1b", "[0mx", kRaw, "[0m"},
      {"a two-byte sequence ends with its second", "row \x1b", "7more", kRaw, "7"},
      {"an intermediate waits for the final", "\x1b(", "Bmore", kRaw, "B"},
      {"a sequence ended before is no matter", "\x1b[0m", "x\x1b[1m", kRaw, ""},
      {"CAN ends an open sequence", "\x1b[3", "\x18more", kRaw, "\x18"},
      {"a held text that never closes it goes whole", "\x1b[3", "1;1", kRaw, "1;1"},
      {"a UTF-8 character is finished", "\xe2\x94", "\x80\xe2\x94\x80", kUtf8, "\x80"},
      {"and one just begun", "ab\xf0", "\x9f\x98\x80z", kUtf8, "\x9f\x98\x80"},
      {"a glyph's bytes are no sequence bytes", "\xc2", "\x9bxyz", kUtf8, "\x9b"},
      {"a doubled 255 is finished", "\xff", "\xffzz", kTelnet, "\xff"},
      {"a command is finished", "\xff\xfb", "\x01zz", kTelnet, "\x01"},
      {"replies among the dropped bytes go", "row", "\xff\xfb\x01more\xff\xff\xff\xfd\x03", kTelnet,
       "\xff\xfb\x01\xff\xfd\x03"},
      {"and a subnegotiation whole", "x",
       std::string("ab\xff\xfa\x18\x00\xff\xff\xff\xf0"
                   "cd",
                   12),
       kTelnet, std::string("\xff\xfa\x18\x00\xff\xff\xff\xf0", 8)},
      {"a doubled 255 inside a sequence is data", "\x1b[",
       "3\xff\xff"
       "1mx",
       kTelnetUtf8,
       "3\xff\xff"
       "1m"},
  };
  for (const auto& c : cases) EXPECT_EQ(HeldToKeep(c.written, c.held, c.framing), c.kept) << c.what;
}

}  // namespace
