/*
 * Checks telnet decoding and encoding as pure byte transformations, with no socket involved.
 * Received bytes go one at a time through a decoder, which collects the caller's data in one
 * string and the replies owed to the client in another, and both are compared with a table. State
 * between bytes lives in the decoder, so one object has to see a whole stream. The sending side is
 * checked separately, by appending encoded text to a string.
 */
#include "door/port/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Decoded {
  std::string data;
  std::string answers;
};

// Starts with empty output but keeps the decoder's state, so a second call continues a command
// that the first left half read.
Decoded Decode(TelnetDecoder& decoder, const std::string& received) {
  Decoded out;
  // A plain char may be signed; the cast passes 0xff on as 255 rather than -1.
  for (char byte : received) DecodeTelnetByte(decoder, static_cast<unsigned char>(byte), out.data, out.answers);
  return out;
}

Decoded Decode(const std::string& received) {
  // A new decoder for each stream, so that an option refused in one case is still answered in the
  // next.
  TelnetDecoder decoder;
  return Decode(decoder, received);
}

const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe", SB = "\xfa", SE = "\xf0";
// BINARY is built by count because a string made from the literal "\0" would be empty.
const std::string BINARY = std::string(1, '\0'), ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f";

TEST(TelnetTest, ReceivedCommandsLeaveTheDataAndGetOnlyTheRepliesOwed) {
  // Refusals are remembered by direction: DO TTYPE twice and then WILL TTYPE twice gets one WONT
  // and one DONT.
  const struct {
    const char* what;
    std::string received, data, answers;
  } cases[] = {
      {"plain keys and every other byte pass", std::string("ab\x01\x7f\xfb\xfa\xf0 z", 9),
       std::string("ab\x01\x7f\xfb\xfa\xf0 z", 9), ""},
      {"IAC IAC is one 255", "a" + IAC + IAC + "b",
       "a\xff"
       "b",
       ""},
      {"CR NUL is one CR", "x\r" + std::string(1, '\0') + "y", "x\ry", ""},
      {"CR LF is one CR", "x\r\ny", "x\ry", ""},
      {"CR CR LF is two", "\r\r\n", "\r\r", ""},
      {"LF and NUL alone pass", std::string("\n\0", 2), std::string("\n\0", 2), ""},
      {"a CR at the end waits for nothing", "ok\r", "ok\r", ""},
      {"DO for what the door does is agreed", IAC + DO + ECHO + IAC + DO + SGA + IAC + DO + BINARY + "k", "k", ""},
      {"WILL for what the door lets the client do is agreed", IAC + WILL + BINARY + IAC + WILL + SGA + "k", "k", ""},
      {"DO what the door does not: WONT", "a" + IAC + DO + TTYPE + "b", "ab", IAC + WONT + TTYPE},
      {"WILL what the door does not want: DONT", IAC + WILL + NAWS + IAC + WILL + ECHO, "",
       IAC + DONT + NAWS + IAC + DONT + ECHO},
      {"WONT and DONT are never answered", IAC + WONT + ECHO + IAC + DONT + ECHO + IAC + WONT + NAWS + "k", "k", ""},
      {"each option is refused once: no loop",
       IAC + DO + TTYPE + IAC + DO + TTYPE + IAC + WILL + TTYPE + IAC + WILL + TTYPE, "",
       IAC + WONT + TTYPE + IAC + DONT + TTYPE},
      {"a subnegotiation goes whole, 255s inside it too",
       "a" + IAC + SB + NAWS + std::string("\0\x50", 2) + IAC + IAC + "\x19" + IAC + SE + "b", "ab", ""},
      {"two-byte commands go: NOP, GA, AYT, a stray SE",
       "a" + IAC + "\xf1" + IAC + "\xf9" + IAC + "\xf6" + IAC + SE + "b", "ab", ""},
      {"an option byte may be anything, IAC included", IAC + DO + IAC + "k", "k", IAC + WONT + IAC},
      {"a subnegotiation whose SE was lost ends at the next command",
       IAC + SB + TTYPE + "xterm" + IAC + DO + NAWS + "k", "k", IAC + WONT + NAWS},
      {"a CR then a command then LF: the LF stays", "\r" + IAC + "\xf1" + "\n", "\r\n", ""},
  };
  for (const auto& c : cases) {
    Decoded got = Decode(c.received);
    EXPECT_EQ(got.data, c.data) << c.what;
    EXPECT_EQ(got.answers, c.answers) << c.what;
  }
}

TEST(TelnetTest, ACommandSplitAcrossReadsIsStillOneCommand) {
  TelnetDecoder decoder;
  const std::string whole = "k" + IAC + DO + TTYPE + IAC + SB + NAWS + "xy" + IAC + SE + "\r\n" + IAC + IAC;
  std::string data, answers;
  // Both ends are included, so either half may be empty. A cut at 2 falls between IAC and DO: the
  // first half gives only "k", the second the WONT. A cut at 12 parts CR from LF, and the LF must
  // still vanish.
  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    TelnetDecoder fresh;
    Decoded first = Decode(fresh, whole.substr(0, cut));
    Decoded second = Decode(fresh, whole.substr(cut));
    EXPECT_EQ(first.data + second.data, "k\r\xff") << "cut at " << cut;
    EXPECT_EQ(first.answers + second.answers, IAC + WONT + TTYPE) << "cut at " << cut;
  }
}

TEST(TelnetTest, SendingDoublesEvery255AndNothingElse) {
  const struct {
    // Literals are split after \xff before a "b", which the hex escape would otherwise take as
    // another digit.
    std::string text, sent;
  } cases[] = {
      {"", ""},
      {"plain\r\n", "plain\r\n"},
      {"\xff", "\xff\xff"},
      {"a\xff\xff"
       "b\xff",
       "a\xff\xff\xff\xff"
       "b\xff\xff"},
      {std::string("\0\xfe\xfa\r", 4), std::string("\0\xfe\xfa\r", 4)},
  };
  for (const auto& c : cases) {
    // Text already in the buffer shows that encoding appends and leaves earlier content alone.
    std::string out = "head:";
    AppendTelnetEncoded(out, c.text);
    EXPECT_EQ(out, "head:" + c.sent);
  }
}

}  // namespace
