#include "door/port/held_cut.h"

#include "door/port/telnet.h"

namespace {

constexpr unsigned char kEscape = 0x1b;
constexpr unsigned char kCancel = 0x18, kSubstitute = 0x1a;  // end a sequence unfinished

// Where the caller's terminal and the telnet framing stand after some bytes.
struct LineState {
  enum class Ansi : unsigned char { Text, Escape, Sequence } ansi = Ansi::Text;
  int utf8Left = 0;  // continuation bytes still to come
  enum class Telnet : unsigned char { Data, Command, Option, Subnegotiation, SubnegotiationIac } telnet = Telnet::Data;

  bool Between() const { return ansi == Ansi::Text && utf8Left == 0 && telnet == Telnet::Data; }
};

// The terminal's reading of one byte of data.
void TakeData(LineState& state, unsigned char byte, bool utf8) {
  if (utf8) {
    if (state.utf8Left > 0 && (byte & 0xC0) == 0x80) {
      --state.utf8Left;
      return;
    }
    state.utf8Left = (byte & 0xE0) == 0xC0 ? 1 : (byte & 0xF0) == 0xE0 ? 2 : (byte & 0xF8) == 0xF0 ? 3 : 0;
    if (state.utf8Left > 0) return;  // a glyph's first byte: no sequence byte
  }
  using Ansi = LineState::Ansi;
  const bool ends =
      byte == kCancel || byte == kSubstitute || (state.ansi == Ansi::Sequence && byte >= 0x40 && byte <= 0x7E);
  if (ends) {
    state.ansi = Ansi::Text;
  } else if (byte == kEscape) {
    state.ansi = Ansi::Escape;
  } else if (state.ansi == Ansi::Escape) {
    // ESC [ opens a control sequence; an intermediate waits for its final; anything else ends it.
    state.ansi = byte == '[' ? Ansi::Sequence : (byte >= 0x20 && byte <= 0x2F) ? Ansi::Escape : Ansi::Text;
  }
}

// What one byte of the line was.
enum class Byte : unsigned char {
  Data,          // the caller's terminal reads it
  Command,       // part of a telnet command
  Undecided,     // a 255 that the next byte makes data (another 255) or a command
  DoubledData,   // the second 255 of a doubled one: it and the one before are data
  CommandAfter,  // a command's byte after an undecided 255, which is the command's too
};

// Takes one byte of the line; returns what it was.
Byte Take(LineState& state, unsigned char byte, HeldFraming framing) {
  if (!framing.telnet) {
    TakeData(state, byte, framing.utf8);
    return Byte::Data;
  }
  using Telnet = LineState::Telnet;
  switch (state.telnet) {
    case Telnet::Data:
      if (byte == kTelnetIac) {
        state.telnet = Telnet::Command;
        return Byte::Undecided;
      }
      TakeData(state, byte, framing.utf8);
      return Byte::Data;
    case Telnet::Command:
      if (byte == kTelnetIac) {
        state.telnet = Telnet::Data;
        TakeData(state, byte, framing.utf8);
        return Byte::DoubledData;
      }
      state.telnet = byte == kTelnetSb                              ? Telnet::Subnegotiation
                     : (byte >= kTelnetWill && byte <= kTelnetDont) ? Telnet::Option
                                                                    : Telnet::Data;
      return Byte::CommandAfter;
    case Telnet::Option:
      state.telnet = Telnet::Data;
      return Byte::Command;
    case Telnet::Subnegotiation:
      if (byte == kTelnetIac) state.telnet = Telnet::SubnegotiationIac;
      return Byte::Command;
    case Telnet::SubnegotiationIac:
      state.telnet = byte == kTelnetSe ? Telnet::Data : Telnet::Subnegotiation;
      return Byte::Command;
  }
  return Byte::Data;
}

}  // namespace

std::string HeldToKeep(std::string_view written, std::string_view held, HeldFraming framing) {
  LineState state;
  for (const char byte : written) Take(state, static_cast<unsigned char>(byte), framing);
  // A telnet command cut by the write is finished; so is the terminal's reading.
  size_t at = 0;
  while (at < held.size() && !state.Between()) Take(state, static_cast<unsigned char>(held[at++]), framing);
  std::string kept(held.substr(0, at));
  for (; at < held.size(); ++at) {
    const Byte was = Take(state, static_cast<unsigned char>(held[at]), framing);
    if (was == Byte::Command) kept += held[at];
    if (was == Byte::CommandAfter) kept += {static_cast<char>(kTelnetIac), held[at]};
  }
  return kept;
}
