#include "door/console/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Returns the keys that bytes decode to, a pause (timeout) after them included.
std::vector<int> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<int> keys;
  for (char byte : bytes) DecodeKeyByte(decoder, static_cast<unsigned char>(byte), keys);
  DecodeKeyTimeout(decoder, keys);
  return keys;
}

TEST(KeyboardTest, EscapeSequencesOfTheCommonTerminals) {
  const struct {
    const char* terminal;
    std::string bytes;
    int key;
  } cases[] = {
      // A table laid out by hand.
      // clang-format off
      {"xterm F1", "\x1bOP", 315},        {"xterm F2", "\x1bOQ", 316},
      {"xterm F3", "\x1bOR", 317},        {"xterm F4", "\x1bOS", 318},
      {"xterm F5", "\x1b[15~", 319},      {"xterm F6", "\x1b[17~", 320},
      {"xterm F7", "\x1b[18~", 321},      {"xterm F8", "\x1b[19~", 322},
      {"xterm F9", "\x1b[20~", 323},      {"xterm F10", "\x1b[21~", 324},
      {"xterm Ctrl-F10", "\x1b[21;5~", 359},
      {"rxvt Ctrl-F10", "\x1b[21^", 359},
      {"xterm Ctrl-F1", "\x1b[1;5P", 350},
      {"xterm Shift-F10", "\x1b[21;2~", 349},
      {"vt220 F1", "\x1b[11~", 315},      {"vt220 F4", "\x1b[14~", 318},
      {"linux F1", "\x1b[[A", 315},       {"linux F5", "\x1b[[E", 319},
      {"xterm Home", "\x1b[H", 327},      {"xterm End", "\x1b[F", 335},
      {"app-mode Home", "\x1bOH", 327},   {"app-mode End", "\x1bOF", 335},
      {"linux/tmux Home", "\x1b[1~", 327}, {"linux/tmux End", "\x1b[4~", 335},
      {"rxvt Home", "\x1b[7~", 327},      {"rxvt End", "\x1b[8~", 335},
      {"PgUp", "\x1b[5~", 329},           {"PgDn", "\x1b[6~", 337},
      {"Insert", "\x1b[2~", 338},         {"Delete", "\x1b[3~", 339},
      {"Up", "\x1b[A", 328},              {"Down", "\x1b[B", 336},
      {"Right", "\x1b[C", 333},           {"Left", "\x1b[D", 331},
      {"app-mode Up", "\x1bOA", 328},     {"app-mode Down", "\x1bOB", 336},
      {"Ctrl-Up", "\x1b[1;5A", 397},      {"Ctrl-PgDn", "\x1b[6;5~", 374},
      // Alt keys arrive as ESC and the key; either case gives the same key.
      {"Alt-A", "\x1b" "a", 286},          {"Alt-Shift-A", "\x1b" "A", 286},
      {"Alt-X", "\x1bx", 301},           {"Alt-Q", "\x1bq", 272},
      {"Alt-P", "\x1bp", 281},           {"Alt-L", "\x1bl", 294},
      {"Alt-Z", "\x1bz", 300},           {"Alt-M", "\x1bM", 306},
      {"Alt-1", "\x1b" "1", 376},          {"Alt-9", "\x1b" "9", 384},
      {"Alt-0", "\x1b" "0", 385},
      {"Alt-o", "\x1bo", 280},           {"Alt-Shift-O, nothing after", "\x1bO", 280},
      // clang-format on
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), std::vector<int>{c.key}) << c.terminal;
}

TEST(KeyboardTest, PlainBytesBreakKeysAndBackspace) {
  EXPECT_EQ(Decode("aZ1 \r"), (std::vector<int>{'a', 'Z', '1', ' ', 13}));
  EXPECT_EQ(Decode("\x7f"), std::vector<int>{8});  // the Backspace key of Linux terminals
  EXPECT_EQ(Decode("\b"), std::vector<int>{8});
  EXPECT_EQ(Decode(std::string("\x03\x1c\x1a\x00", 4)), std::vector<int>{});  // Ctrl-C, Ctrl-\, Ctrl-Z, NUL
}

TEST(KeyboardTest, Utf8CharactersBecomeCodePage437) {
  EXPECT_EQ(Decode("\xc3\xa4"), std::vector<int>{0x84});          // a umlaut
  EXPECT_EQ(Decode("\xc3\xa9x"), (std::vector<int>{0x82, 'x'}));  // e acute
  EXPECT_EQ(Decode("\xe2\x96\x91"), std::vector<int>{0xb0});      // light shade
  EXPECT_EQ(Decode("\xe2\x82\xac"), std::vector<int>{});          // the euro sign has no byte
  EXPECT_EQ(Decode("\xf0\x9f\x98\x80z"), std::vector<int>{'z'});  // nor has an emoji
  EXPECT_EQ(Decode("\xc3z"), std::vector<int>{'z'});              // broken: dropped, z kept
  EXPECT_EQ(Decode("\xa4\xff"), std::vector<int>{});              // stray bytes
  EXPECT_EQ(Decode("\xc3"), std::vector<int>{});                  // cut off
}

TEST(KeyboardTest, LoneEscapeAndBrokenSequences) {
  EXPECT_EQ(Decode("\x1b"), std::vector<int>{27});
  EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<int>{27, 27}));
  EXPECT_EQ(Decode("\x1b-"), (std::vector<int>{27, '-'}));  // no Alt key but letters and digits
  EXPECT_EQ(Decode("\x1b\xc3\xa4"), (std::vector<int>{27, 0x84}));
  EXPECT_EQ(Decode("\x1b\x1bq"), (std::vector<int>{27, 272}));
  EXPECT_EQ(Decode("\x1b[1;5Ax\x1bx"), (std::vector<int>{397, 'x', 301}));
  EXPECT_EQ(Decode("\x1b\r"), (std::vector<int>{27, 13}));
  EXPECT_EQ(Decode("\x1b[1;5"), std::vector<int>{});        // cut off: dropped, not typed
  EXPECT_EQ(Decode("\x1b[99~A"), std::vector<int>{'A'});    // unknown key swallowed whole
  EXPECT_EQ(Decode("\x1b[?1;2cB"), std::vector<int>{'B'});  // a terminal report is no key
  EXPECT_EQ(Decode("\x1b[\x1b[A"), std::vector<int>{328});  // a new ESC restarts
  EXPECT_EQ(Decode("\x1b[12345678901234567890~C"), std::vector<int>{'C'});
  // Numbers too long for an int name no key and do not overflow.
  EXPECT_EQ(Decode("\x1b[1234567890123~D"), std::vector<int>{'D'});
  EXPECT_EQ(Decode("\x1b[9999999999999999~E"), std::vector<int>{'E'});
  EXPECT_EQ(Decode("\x1b[1;99999999999999P"), std::vector<int>{350});  // Ctrl-F1: held at the largest int
  EXPECT_EQ(Decode("x\x1b[Ay\x1bOPz"), (std::vector<int>{'x', 328, 'y', 315, 'z'}));

  // Without a timeout the ESC stays pending: more bytes may still come.
  KeyDecoder decoder;
  std::vector<int> keys;
  DecodeKeyByte(decoder, 27, keys);
  EXPECT_TRUE(DecodePending(decoder));
  EXPECT_TRUE(keys.empty());
  DecodeKeyByte(decoder, '[', keys);
  DecodeKeyByte(decoder, 'B', keys);
  EXPECT_FALSE(DecodePending(decoder));
  EXPECT_EQ(keys, std::vector<int>{336});
}

// The live keyboard over a pipe: bytes written are decoded, nothing waits for input.
TEST(KeyboardTest, LiveKeyboardReadsWithoutWaiting) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  KeyboardUseDevice(fds[0]);
  EXPECT_FALSE(LocalKeyWaiting());
  EXPECT_EQ(TakeLocalKey(), -1);
  ASSERT_EQ(write(fds[1], "q\x1b[6~", 5), 5);
  EXPECT_EQ(PeekLocalKey(), 'q');
  EXPECT_EQ(TakeLocalKey(), 'q');
  EXPECT_EQ(TakeLocalKey(), 337);
  EXPECT_EQ(KeyboardMillisToTimeout(), -1);

  ASSERT_EQ(write(fds[1], "\x1b", 1), 1);
  EXPECT_FALSE(LocalKeyWaiting());  // too soon to tell ESC from a sequence
  int left = KeyboardMillisToTimeout();
  EXPECT_GE(left, 0);
  EXPECT_LE(left, kEscapeMillis);
  usleep((kEscapeMillis + 5) * 1000);
  EXPECT_EQ(TakeLocalKey(), 27);

  close(fds[1]);  // the terminal is gone: no more keys, and nothing to wait on
  EXPECT_FALSE(LocalKeyWaiting());
  EXPECT_EQ(KeyboardDevice(), -1);
  close(fds[0]);
  KeyboardUseDevice(STDIN_FILENO);
}

}  // namespace
