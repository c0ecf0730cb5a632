#include "door/port/telnet.h"

#include <cstdint>

namespace {

// The bytes the decoder tells apart.
enum ByteClass : uint8_t { kOther, kNul, kLf, kCr, kSe, kSb, kVerb, kIac, kClasses };

// What a byte does besides moving the decoder on.
enum class Action : uint8_t { Keep, Drop, KeepIac, Verb, Answer };

struct Step {
  TelnetState next;
  Action action;
};

using S = TelnetState;
using A = Action;
constexpr Step kKeep{S::Data, A::Keep};
constexpr Step kDrop{S::Data, A::Drop};
constexpr Step kAnswer{S::Data, A::Answer};
constexpr Step kInSub{S::Sub, A::Drop};

// One row per state, one column per byte class.
constexpr Step kSteps[][kClasses] = {
    // Other   Nul     Lf      Cr                   Se      Sb      Verb                 Iac
    /* Data */ {kKeep, kKeep, kKeep, {S::AfterCr, A::Keep}, kKeep, kKeep, kKeep, {S::Command, A::Drop}},
    // CR NUL and CR LF are the client's Enter: one CR.
    /* AfterCr */ {kKeep, kDrop, kDrop, {S::AfterCr, A::Keep}, kKeep, kKeep, kKeep, {S::Command, A::Drop}},
    // IAC and a two-byte command (NOP, GA, AYT, ...) is dropped whole.
    /* Command */ {kDrop, kDrop, kDrop, kDrop, kDrop, kInSub, {S::Option, A::Verb}, {S::Data, A::KeepIac}},
    /* Option */ {kAnswer, kAnswer, kAnswer, kAnswer, kAnswer, kAnswer, kAnswer, kAnswer},
    /* Sub */ {kInSub, kInSub, kInSub, kInSub, kInSub, kInSub, kInSub, {S::SubCommand, A::Drop}},
    // IAC IAC inside is its data; a command other than SE ends a subnegotiation that lost its SE.
    /* SubCommand */ {kDrop, kDrop, kDrop, kDrop, kDrop, kInSub, {S::Option, A::Verb}, kInSub},
};

ByteClass ClassOf(unsigned char byte) {
  switch (byte) {
    case 0:
      return kNul;
    case '\n':
      return kLf;
    case '\r':
      return kCr;
    case kTelnetSe:
      return kSe;
    case kTelnetSb:
      return kSb;
    case kTelnetWill:
    case kTelnetWont:
    case kTelnetDo:
    case kTelnetDont:
      return kVerb;
    case kTelnetIac:
      return kIac;
    default:
      return kOther;
  }
}

// The options the door already runs with: it sends binary, echoes and never sends go-ahead.
bool DoorDoes(unsigned char option) {
  return option == kTelnetBinary || option == kTelnetEcho || option == kTelnetSuppressGoAhead;
}

// The options the door lets the client use: binary and no go-ahead.
bool DoorLetsClient(unsigned char option) { return option == kTelnetBinary || option == kTelnetSuppressGoAhead; }

void Refuse(std::bitset<256>& refused, unsigned char reply, unsigned char option, std::string& answers) {
  if (refused.test(option)) return;
  refused.set(option);
  answers += static_cast<char>(kTelnetIac);
  answers += static_cast<char>(reply);
  answers += static_cast<char>(option);
}

}  // namespace

void DecodeTelnetByte(TelnetDecoder& decoder, unsigned char byte, std::string& data, std::string& answers) {
  const Step step = kSteps[static_cast<int>(decoder.state)][ClassOf(byte)];
  decoder.state = step.next;
  switch (step.action) {
    case Action::Keep:
      data += static_cast<char>(byte);
      break;
    case Action::KeepIac:
      data += static_cast<char>(kTelnetIac);
      break;
    case Action::Drop:
      break;
    case Action::Verb:
      decoder.verb = byte;
      break;
    case Action::Answer:
      if (decoder.verb == kTelnetDo && !DoorDoes(byte)) Refuse(decoder.refusedDo, kTelnetWont, byte, answers);
      if (decoder.verb == kTelnetWill && !DoorLetsClient(byte)) Refuse(decoder.refusedWill, kTelnetDont, byte, answers);
      break;
  }
}

void AppendTelnetEncoded(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t at = text.find(static_cast<char>(kTelnetIac)); at != std::string_view::npos;
       at = text.find(static_cast<char>(kTelnetIac), at + 1)) {
    out.append(text.substr(start, at + 1 - start));
    out += static_cast<char>(kTelnetIac);
    start = at + 1;
  }
  out.append(text.substr(start));
}
