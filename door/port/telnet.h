#pragma once
// Telnet framing on a connection the host has already negotiated: the
// caller's commands taken out of what is received (answered only where the
// client waits for an answer), and 255 doubled in what is sent.
#include <bitset>
#include <string>
#include <string_view>

constexpr unsigned char kTelnetIac = 255;
constexpr unsigned char kTelnetDont = 254;
constexpr unsigned char kTelnetDo = 253;
constexpr unsigned char kTelnetWont = 252;
constexpr unsigned char kTelnetWill = 251;
constexpr unsigned char kTelnetSb = 250;
constexpr unsigned char kTelnetSe = 240;
constexpr unsigned char kTelnetBinary = 0;
constexpr unsigned char kTelnetEcho = 1;
constexpr unsigned char kTelnetSuppressGoAhead = 3;

// Where the decoder stands: in the caller's data, after a CR, after IAC,
// after WILL/WONT/DO/DONT, inside a subnegotiation, after IAC inside one.
enum class TelnetState { Data, AfterCr, Command, Option, Sub, SubCommand };

// The receiving side of one connection.
struct TelnetDecoder {
  TelnetState state = TelnetState::Data;
  unsigned char verb = 0;      // the WILL/WONT/DO/DONT whose option comes next
  std::bitset<256> refusedDo;  // options already refused once: never refused again
  std::bitset<256> refusedWill;
};

// Feeds one received byte: appends what it gives the caller's input to data
// and any reply owed to the client to answers. IAC IAC gives 255; CR NUL and
// CR LF give CR; DO x gives IAC WONT x and WILL x IAC DONT x, once per option,
// except for binary, echo and suppress-go-ahead, which the door already does;
// WONT and DONT, being answers or refusals, get no reply. Never fails.
void DecodeTelnetByte(TelnetDecoder& decoder, unsigned char byte, std::string& data, std::string& answers);

// Appends text to out with every 255 doubled. Never fails.
void AppendTelnetEncoded(std::string& out, std::string_view text);
